// Hostile inputs through the command line: each a small fixture with the
// message it must give and the exit status, and for the scripts the lines
// that keep the shells of the engines from running anything of the input.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/cli.h"
#include "model/text.h"
#include "test_support.h"

namespace d2s {
namespace {

using testing::TempDir;

// Runs the command line in-process on small fixture files and checks its exit status, standard
// output and standard error. A table of cases drives one loop: the files of a case go into a
// temporary directory, the command line runs there, and the captured result is compared with the
// texts the case expects or forbids. Small helpers build the long sums and nested aggregates that
// would be unreadable if written out. After the checks of a case, its standard output is also
// scanned for control characters.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The arguments begin with the first option or file name; no program name stands in front.
Outcome RunIn(const TempDir& dir, std::vector<std::string> args) {
  const auto previous = std::filesystem::current_path();
  // Fixtures are named by relative paths, and some cases name no file at all, so the current
  // directory decides what is read. It also keeps the temporary path out of messages such as
  // "x.dl:3:5".
  std::filesystem::current_path(dir.path());
  std::ostringstream out;
  std::ostringstream err;
  Outcome outcome;
  outcome.status = RunCommandLine(args, out, err);
  // The current directory belongs to the whole process, so without this step later cases and tests
  // would start inside this fixture.
  std::filesystem::current_path(previous);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

// A term of `terms` terms: Y+1+1+...
std::string Chain(int terms) {
  // Y is itself the first term, hence the loop from 1: Chain(3) gives "Y+1+1", and Chain(1) or
  // less gives just "Y". With Y = 1 the sum equals the number of terms.
  std::string chain = "Y";
  for (int k = 1; k < terms; ++k)
    chain += "+1";
  return chain;
}

// Aggregates each in the condition of the one around it.
std::string NestedCounts(int depth) {
  // Built from the inside out, with Y innermost and the highest index outermost. NestedCounts(2)
  // is "count : { t(Q1), Q1 < count : { t(Q0), Q0 < Y } }". A separate variable for each level
  // keeps the conditions from sharing one.
  std::string term = "Y";
  for (int k = 0; k < depth; ++k)
    term = "count : { t(Q" + std::to_string(k) + "), Q" + std::to_string(k) + " < " + term + " }";
  return term;
}

const std::string kT = ".decl t(a: number)\n.decl r(a: number)\n.output r\nt(1).\n";

// The rows below fill the fields by position, so their order matters. File contents are
// std::string because some hold a NUL byte.
struct Case {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;
  int status;
  // Empty is a strict demand here, while an empty text in the next two fields switches their check
  // off.
  std::string err;   // a part of standard error ("" : none at all)
  std::string out;   // a part of standard output, or ""
  std::string none;  // what standard output must not hold, or ""
};

TEST(HostileInput, ClearMessagesAndSafeScripts) {
  const std::string nulFact = std::string(".decl t(a: symbol)\n.output t\nt(\"a\0b\").\n", 37);
  // Columns in the messages can be counted from the sources. In "r(X) :- t(Y), X = " the term
  // starts at column 19, where the nested aggregates are reported. In a chain the k-th plus stands
  // at column 18 + 2k, so 420 is the 201st plus; Chain(200) has 199 and passes. Several sources
  // appear twice, once for each dialect, because the outcome differs: a limit or reserved name of
  // SQLite must not stop a PostgreSQL script.
  const Case cases[] = {
      {"a NUL byte in a string of a program",
       {{"x.dl", nulFact}},
       {"x.dl"},
       kExitSyntaxErrors,
       "x.dl:3:5: error: a NUL byte (0x00) in a string: no text of a script or a run can hold it",
       "",
       "INSERT"},
      {"a NUL byte in a field of a TSV file",
       {{"x.dl", ".decl t(a: symbol)\n.input t\n.output t\n"},
        {"t.facts", std::string("ok\nbad\0x\n", 9)}},
       {"--run", "x.dl"},
       kExitFailure,
       "t.facts:2: a NUL byte at column 4: no text of a script or a run can hold it",
       "",
       "t("},
      {"a NUL byte in a quoted field of a CSV file",
       {{"x.dl", ".decl t(a: symbol)\n.input t(filename=\"t.csv\", delimiter=\",\")\n.output t\n"},
        {"t.csv", std::string("\"a\0b\"\n", 6)}},
       {"--dialect", "postgres", "x.dl"},
       kExitFailure,
       "t.csv:1: a NUL byte at column 3",
       "",
       "INSERT"},
      {"a tab and other control characters of a text stay out of the line",
       {{"x.dl", ".decl t(a: symbol)\n.output t\nt(\"a\tb\x01\x7f\").\n"}},
       {"x.dl"},
       kExitOk,
       "",
       "  (('a' || char(9) || 'b' || char(1) || char(127)))) AS facts",
       ""},
      {"a predicate name that psql would run as a command",
       {{"databazy.txt", "t(a)\r\n"}, {"dotazy.txt", "`id`(X) :- t(X).\r\n"}},
       {"--dialect", "postgres"},
       kExitOk,
       "",
       "\\qecho '`id`'\n",
       "\\qecho `id`"},
      {"the same name for sqlite3",
       {{"databazy.txt", "t(a)\r\n"}, {"dotazy.txt", "`id`(X) :- t(X).\r\n"}},
       {"--dialect", "sqlite"},
       kExitOk,
       "",
       ".print '`id`'\n",
       ""},
      {"a relation named like a catalog of PostgreSQL",
       {{"x.dl",
         ".decl pg_description(a: symbol)\n.output pg_description\n"
         "pg_description(\"x\").\n"}},
       {"--dialect", "postgres", "x.dl"},
       kExitOk,
       "",
       "DO $$BEGIN PERFORM set_config('search_path', ",
       ""},
      {"a classic table named like a catalog is made, so that it is never the catalog's",
       {{"databazy.txt", "pg_class(relname)\r\nemp(name)\r\n"},
        {"dotazy.txt", "p(X) :- pg_class(X).\r\nq(X) :- emp(X).\r\n"}},
       {"--dialect", "postgres"},
       kExitOk,
       "",
       "DROP VIEW IF EXISTS p;\n\nCREATE TABLE IF NOT EXISTS pg_class (relname "
       "pg_catalog.text);\n\n"
       "CREATE VIEW",
       "CREATE TABLE IF NOT EXISTS emp"},
      {"without such a name the path stays",
       {{"x.dl", kT + "r(X) :- t(X).\n"}},
       {"--dialect", "postgres", "x.dl"},
       kExitOk,
       "",
       "CREATE TABLE IF NOT EXISTS t (a bigint);",
       "search_path"},
      {"a relation that SQLite keeps for itself",
       {{"x.dl", ".decl sqlite_master(a: number)\n.output sqlite_master\nsqlite_master(1).\n"}},
       {"--run", "x.dl"},
       kExitSyntaxErrors,
       "x.dl:1:7: error: 'sqlite_master' begins with 'sqlite_', which SQLite keeps for its own "
       "tables: name it otherwise, or use --dialect postgres",
       "",
       "sqlite_master("},
      {"the same on PostgreSQL",
       {{"x.dl", ".decl sqlite_master(a: number)\n.output sqlite_master\nsqlite_master(1).\n"}},
       {"--dialect", "postgres", "x.dl"},
       kExitOk,
       "",
       "CREATE TABLE IF NOT EXISTS sqlite_master (a bigint);",
       ""},
      {"a classic predicate that SQLite keeps for itself",
       {{"databazy.txt", "t(a)\r\n"}, {"dotazy.txt", "p(X) :- t(X).\r\nSQLITE_x(X) :- p(X).\r\n"}},
       {"--dialect", "sqlite"},
       kExitSyntaxErrors,
       "dotazy.txt:2:1: 'SQLITE_x' begins with 'sqlite_', which SQLite keeps for its own tables",
       "",
       "CREATE"},
      {"a chain of ten thousand terms",
       {{"x.dl", kT + "r(X) :- t(Y), X = " + Chain(10000) + ".\n"}},
       {"--run", "x.dl"},
       kExitSyntaxErrors,
       "x.dl:5:420: error: nested too deeply",
       "",
       "r("},
      {"a sum of 25 terms runs",
       {{"x.dl", kT + "r(X) :- t(Y), X = " + Chain(25) + ".\n"}},
       {"--run", "x.dl"},
       kExitOk,
       "",
       "r(25).\n",
       ""},
      {"a sum of 200 terms in the SQLite script",
       {{"x.dl", kT + "r(X) :- t(Y), X = " + Chain(200) + ".\n"}},
       {"x.dl"},
       kExitOk,
       "",
       "SELECT DISTINCT +(t1.a + 1 + 1",
       ""},
      {"aggregates nested 8 deep",
       {{"x.dl", kT + "r(X) :- t(Y), X = " + NestedCounts(8) + ".\n"}},
       {"--run", "x.dl"},
       kExitSyntaxErrors,
       "x.dl:5:19: error: nested too deeply for SQLite",
       "",
       "r("},
      {"aggregates nested 8 deep on PostgreSQL",
       {{"x.dl", kT + "r(X) :- t(Y), X = " + NestedCounts(8) + ".\n"}},
       {"--dialect", "postgres", "x.dl"},
       kExitOk,
       "",
       "CREATE VIEW r (a) AS",
       ""},
  };
  for (const Case& c : cases) {
    // A new directory for each case, since many reuse names such as x.dl and a leftover
    // databazy.txt could change what a run without file names reads.
    TempDir dir;
    for (const auto& [name, bytes] : c.files)
      dir.Write(name, bytes);
    const Outcome outcome = RunIn(dir, c.args);
    // EXPECT rather than ASSERT, so one failing case does not hide the rest; the name of the case
    // tells which row failed.
    EXPECT_EQ(outcome.status, c.status) << c.what << "\n" << outcome.err;
    // An empty text is found in every string, so a search alone would let an unexpected message
    // pass.
    if (c.err.empty()) {
      EXPECT_EQ(outcome.err, "") << c.what;
    } else {
      EXPECT_NE(outcome.err.find(c.err), std::string::npos) << c.what << "\n" << outcome.err;
    }
    if (!c.out.empty()) {
      EXPECT_NE(outcome.out.find(c.out), std::string::npos) << c.what << "\n" << outcome.out;
    }
    // The guard is needed: searching for an empty text gives position 0, never npos, and the check
    // would fail for each case that forbids nothing.
    if (!c.none.empty()) {
      EXPECT_EQ(outcome.out.find(c.none), std::string::npos) << c.what << "\n" << outcome.out;
    }
    // Whatever the input, no line of a script holds a control character.
    for (const char ch : outcome.out) {
      // The newline is the one exception, as it separates the lines. The scan also covers output
      // of --run and of failing cases.
      if (ch != '\n') {
        EXPECT_FALSE(IsControl(ch)) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace d2s
