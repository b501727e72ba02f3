// Runs of programs on SQLite: the answers, their order and form, --query,
// a database file, and the errors that stop a run.

#include "engine/run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/answers.h"
#include "test_support.h"
#include "translator.h"

namespace d2s {
namespace {

using testing::RecordingOutput;
using testing::TempDir;

// The answers of a run of `rules` over `schema`, with the messages.
struct RunOf {
  RunOf(std::string_view schema, std::string_view rules, RunOptions options = {}) {
    TranslateText(output, schema, rules, OutputMode::kRun, "r.txt", options);
  }
  std::string Answers() const { return output.Text(); }
  RecordingOutput output;
};

TEST(AnswerText, SymbolsAndNumbers) {
  const struct {
    std::string_view symbol;
    const char* written;
  } symbols[] = {
      {"ann", "ann"},         {"a_B9", "a_B9"},
      {"Ann", "\"Ann\""},     {"", "\"\""},
      {"007", "\"007\""},     {"two words", "\"two words\""},
      {"a\"b", "\"a\\\"b\""}, {"a\\b", "\"a\\\\b\""},
      {"a\nb", "\"a\\nb\""},  {"\xc4\x8d", "\"\xc4\x8d\""},
  };
  for (const auto& s : symbols) {
    std::string out;
    AppendSymbol(out, s.symbol);
    EXPECT_EQ(out, s.written) << s.symbol;
  }
  const struct {
    double value;
    const char* written;
  } numbers[] = {{2.75, "2.75"},
                 {1.0, "1"},
                 {-3.0, "-3"},
                 {0.1, "0.1"},
                 {1.0 / 3, "0.3333333333333333"},
                 {-0.5, "-0.5"},
                 {1e20, "1e+20"},
                 {0.30000000000000004, "0.30000000000000004"}};
  for (const auto& n : numbers) {
    std::string out;
    AppendNumber(out, n.value);
    EXPECT_EQ(out, n.written) << n.value;
  }
}

TEST(Run, RowsAreSortedNumbersByValueBeforeSymbolsBytewise) {
  const RunOf run("t(a)\n",
                  "t(b). t(10). t(\"B\"). t(9). t(2,5). t(a). t(-1). t(\"b-c\").\n"
                  "p(X) :- t(X).\n");
  EXPECT_TRUE(run.output.errors.empty());
  EXPECT_EQ(run.Answers(),
            "p(-1).\np(2.5).\np(9).\np(10).\np(\"B\").\np(a).\np(b).\np(\"b-c\").\n");
}

TEST(Run, PredicatesInDependencyOrderTiesInFileOrder) {
  const RunOf run("e(a, b)\n",
                  "e(1, 2).\n"
                  "late(X) :- early(X).\n"
                  "early(X) :- e(X, Y).\n"
                  "other(Y) :- e(X, Y).\n"
                  "yes :- e(1, 2).\n"
                  "no :- e(2, 1).\n"
                  "avg(A) :- SUBTOTAL(e(X, Y), [], [avg(Y, A)]).\n");
  EXPECT_TRUE(run.output.errors.empty());
  EXPECT_EQ(run.Answers(), "early(1).\nlate(1).\nother(2).\nyes.\navg(2).\n");
}

// The rule with two recursive atoms needs one variant per atom: on the
// chain 1 -> 2 -> 3 -> 4, (1, 4) comes from (1, 2) and (2, 4), of which
// (2, 4) is new only in the round after (1, 2).
TEST(Run, RecursionNonLinearMutualAndOverLowerStrata) {
  const RunOf run("g(a, b)\n",
                  "g(1, 2). g(2, 3). g(3, 4). g(4, 2).\n"
                  "t(X, Y) :- g(X, Y), X < 3.\n"
                  "t(X, Y) :- t(X, Z), t(Z, Y), g(X, Z).\n"
                  "ev(1).\n"
                  "od(Y) :- ev(X), g(X, Y), not t(Y, X).\n"
                  "ev(Y) :- od(X), g(X, Y).\n"
                  "n(C) :- SUBTOTAL(ev(X), [], [count(X, C)]).\n"
                  "reach(X, Y) :- g(X, Y).\n"
                  "reach(X, Y) :- reach(X, Z), reach(Z, Y).\n");
  ASSERT_TRUE(run.output.errors.empty()) << run.output.errors[0];
  EXPECT_EQ(run.Answers(),
            "t(1, 2).\nt(1, 3).\nt(2, 3).\n"
            "ev(1).\nev(2).\nev(3).\nev(4).\nod(2).\nod(3).\nod(4).\n"
            "n(4).\n"
            "reach(1, 2).\nreach(1, 3).\nreach(1, 4).\nreach(2, 2).\nreach(2, 3).\n"
            "reach(2, 4).\nreach(3, 2).\nreach(3, 3).\nreach(3, 4).\nreach(4, 2).\n"
            "reach(4, 3).\nreach(4, 4).\n");
}

TEST(Run, ChainOfTheNonLinearRuleGivesItsLongestPair) {
  const RunOf run("g(a, b)\n",
                  "g(1, 2). g(2, 3). g(3, 4).\n"
                  "t(X, Y) :- g(X, Y).\n"
                  "t(X, Y) :- t(X, Z), t(Z, Y), g(X, Z).\n");
  EXPECT_EQ(run.Answers(), "t(1, 2).\nt(1, 3).\nt(1, 4).\nt(2, 3).\nt(2, 4).\nt(3, 4).\n");
}

TEST(Run, QueryPrintsOnlyItsPredicatesInDependencyOrder) {
  RunOptions options;
  options.queries = {"late", "e",
                     "\xc4\x8d"
                     "ern\xc3\xbd"};
  const RunOf run("e(a)\n",
                  "e(1).\n"
                  "\xe8"
                  "ern\xfd(X) :- e(X).\n"
                  "late(X) :- mid(X).\n"
                  "mid(X) :- e(X).\n",
                  options);
  EXPECT_TRUE(run.output.errors.empty());
  EXPECT_EQ(run.Answers(),
            "e(1).\n\xc4\x8d"
            "ern\xc3\xbd(1).\nlate(1).\n");

  options.queries = {"mid", "nothing"};
  const RunOf unknown("e(a)\n", "e(1).\nmid(X) :- e(X).\n", options);
  EXPECT_EQ(unknown.output.errors,
            std::vector<std::string>{"--query nothing: no predicate of that name"});
  EXPECT_TRUE(unknown.output.lines.empty());
}

// A query atom gives the rows of its predicate that match it, computed
// through the magic-set rewrite: the rows of the full run, filtered.
TEST(Run, QueryAtomsPrintTheMatchingRows) {
  const char* const rules =
      "par(2, 1). par(3, 1). par(4, 2). par(5, 2). par(6, 3). par(7, 3). par(x, 7).\n"
      "sg(X, Y) :- par(X, P), par(Y, P).\n"
      "sg(X, Y) :- par(X, A), sg(A, B), par(Y, B).\n"
      "q :- sg(4, 7).\n"
      "far(X) :- sg(4, X), not sg(X, 5), not(X = 4).\n"
      "n(X, N) :- par(X, _), SUBTOTAL(sg(X, Y), [X] [COUNT(Y, N)]).\n";
  const struct {
    std::vector<std::string> queries;
    const char* answers;
    const char* message = "";  // of an empty answer
  } cases[] = {
      {{"sg(4, Y)"}, "sg(4, 4).\nsg(4, 5).\nsg(4, 6).\nsg(4, 7).\n"},
      {{"sg(Y, 6)", "sg(x, Y)"}, "sg(4, 6).\nsg(5, 6).\nsg(6, 6).\nsg(7, 6).\nsg(x, x).\n"},
      {{"sg(X, X)"},
       "sg(2, 2).\nsg(3, 3).\nsg(4, 4).\nsg(5, 5).\nsg(6, 6).\nsg(7, 7).\nsg(x, x).\n"},
      {{"sg(4, 99)", "sg(99, _)"},
       "",
       "nothing to print: the printed relations are empty (5 relations computed, 3 with rows)"},
      // In the order of a run: sg's stratum before q's.
      {{"q", "sg(2, 3)"}, "sg(2, 3).\nq.\n"},
      {{"far(X)"},
       "",
       "nothing to print: the printed relations are empty (6 relations computed, 4 with rows)"},
      {{"n(4, N)", "par(X, 7)"}, "par(x, 7).\nn(4, 4).\n"},
      // The name prints all rows; the atom adds none.
      {{"sg(2, Y)", "sg"},
       "sg(2, 2).\nsg(2, 3).\nsg(3, 2).\nsg(3, 3).\nsg(4, 4).\nsg(4, 5).\nsg(4, 6).\n"
       "sg(4, 7).\nsg(5, 4).\nsg(5, 5).\nsg(5, 6).\nsg(5, 7).\nsg(6, 4).\nsg(6, 5).\n"
       "sg(6, 6).\nsg(6, 7).\nsg(7, 4).\nsg(7, 5).\nsg(7, 6).\nsg(7, 7).\nsg(x, x).\n"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.queries = c.queries;
    const RunOf run("par(child, parent)\n", rules, options);
    const std::string messages = run.output.messages.empty() ? "" : run.output.messages[0];
    EXPECT_EQ(messages, c.message) << c.queries[0];
    EXPECT_EQ(run.Answers(), c.answers) << c.queries[0];
  }
}

// A query atom on the command line is UTF-8; the rules file and its names
// are Windows-1250.
TEST(Run, QueryAtomInUtf8MeetsTheNamesOfTheRulesFile) {
  RunOptions options;
  options.queries = {
      "\xc4\x8d"
      "as(\xc4\x8d"
      "aj, X)"};
  const RunOf run("e(a, b)\n",
                  "e(\xe8"
                  "aj, 1). e(tea, 2).\n\xe8"
                  "as(A, B) :- e(A, B).\n",
                  options);
  EXPECT_TRUE(run.output.messages.empty());
  EXPECT_EQ(run.Answers(),
            "\xc4\x8d"
            "as(\"\xc4\x8d"
            "aj\", 1).\n");
}

TEST(Run, ErrorsOfTheChecksStopTheRun) {
  const struct {
    const char* rules;
    const char* message;
  } cases[] = {
      {"p(X) :- e(X), not q(X).\nq(X) :- e(X), p(X).\n",
       "r.txt:1:19: the recursion through 'p', 'q' passes through the negation of 'q': the "
       "program cannot be stratified"},
      {"c(N) :- e(X), SUBTOTAL(c(Y), [], [count(Y, N)]).\n",
       "r.txt:1:24: the recursion through 'c' passes through a SUBTOTAL of 'c': the program "
       "cannot be stratified"},
      {"p(X, Y) :- e(X).\n", "r.txt:1:6: the variable 'Y' is bound by no positive literal"},
  };
  for (const auto& c : cases) {
    const RunOf run("e(a)\n", c.rules);
    EXPECT_EQ(run.output.errors, std::vector<std::string>{c.message}) << c.rules;
    EXPECT_TRUE(run.output.lines.empty()) << c.rules;
  }
}

// A STDEV of one value is NULL; a recursive rule that carries it must not
// add it again each round.
TEST(Run, NullIsOneValueAndEndsTheRecursion) {
  const RunOf run("e(a, b)\n",
                  "e(1, 5). e(2, 6).\n"
                  "dev(X, D) :- SUBTOTAL(e(X, Y), [X], [stdev(Y, D)]).\n"
                  "r(X, D) :- dev(X, D).\n"
                  "r(Y, D) :- r(X, D), e(X, Z), e(Y, Z).\n");
  EXPECT_TRUE(run.output.errors.empty());
  EXPECT_EQ(run.Answers(), "dev(1, NULL).\ndev(2, NULL).\nr(1, NULL).\nr(2, NULL).\n");
}

// Past the tables of their own (64 base tables, 64 predicates of
// recursive strata), relations share a table of their width: base tables,
// predicates computed at once, and recursive ones, whose rounds go as in
// tables of their own; with a NULL among the rows, and without.
TEST(Run, ManyRelationsShareTables) {
  for (const bool null : {false, true}) {
    std::string schema;
    std::string rules;
    std::string answers;
    for (int k = 0; k < 70; ++k) {
      const std::string n = std::to_string(k);
      schema += "e" + n + "(a, b)\n";
      rules += "e" + n + "(1, 2). e" + n + "(2, 3). e" + n + "(3, 1).\n";
      rules += "t" + n + "(X, Y) :- e" + n + "(X, Y), X < 3.\n";
      rules += "t" + n + "(X, Z) :- t" + n + "(X, Y), e" + n + "(Y, Z).\n";
      rules += "c" + n + "(X) :- t" + n + "(X, 1).\n";
      answers += "t" + n + "(1, 1).\nt" + n + "(1, 2).\nt" + n + "(1, 3).\nt" + n + "(2, 1).\nt" +
                 n + "(2, 2).\nt" + n + "(2, 3).\nc" + n + "(1).\nc" + n + "(2).\n";
    }
    if (null) {
      rules += "dev(X, D) :- SUBTOTAL(e0(X, Y), [X], [stdev(Y, D)]).\n";
      answers += "dev(1, NULL).\ndev(2, NULL).\ndev(3, NULL).\n";
    }
    const RunOf run(schema, rules);
    EXPECT_TRUE(run.output.errors.empty()) << null;
    EXPECT_EQ(run.Answers(), answers) << null;
  }
}

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void MakeDatabase(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The file's rows and the facts of the rules file together; the file's
// column types hold for the facts too ("5" into an INTEGER column is 5),
// a table that the file lacks is empty, and the file stays as it was.
TEST(RunOnAFile, ReadsItsTablesAndLeavesItUnchanged) {
  TempDir dir;
  const auto db = dir.path() / "data.db";
  MakeDatabase(db,
               "CREATE TABLE emp (who TEXT, pay INTEGER);"
               "INSERT INTO emp VALUES ('ann', 10), ('bob', 20);"
               "CREATE TABLE edge (a INTEGER, b INTEGER);"
               "INSERT INTO edge VALUES (1, 2), (2, 3);");
  const std::string before = Bytes(db);
  dir.Write("s.txt", "emp(name, salary)\nedge(x, y)\nmissing(m)\n");
  dir.Write("r.txt",
            "emp(cid, \"5\").\n"
            "pay(N, S) :- emp(N, S).\n"
            "path(X, Y) :- edge(X, Y).\n"
            "path(X, Y) :- path(X, Z), edge(Z, Y).\n"
            "none(M) :- missing(M).\n");
  RunOptions options;
  options.database = db.string();
  RecordingOutput output;
  Translate(output, (dir.path() / "s.txt").string(), (dir.path() / "r.txt").string(),
            OutputMode::kRun, options);
  EXPECT_TRUE(output.errors.empty());
  EXPECT_EQ(output.Text(),
            "pay(ann, 10).\npay(bob, 20).\npay(cid, 5).\n"
            "path(1, 2).\npath(1, 3).\npath(2, 3).\n");
  EXPECT_EQ(Bytes(db), before);
}

TEST(RunOnAFile, DatabaseErrorsNameTheFile) {
  TempDir dir;
  const auto db = dir.path() / "data.db";
  MakeDatabase(db, "CREATE TABLE emp (who TEXT, pay INTEGER, extra);");
  dir.Write("not-a-db", "this is text, not a database file, and long enough to say so....");
  dir.Write("s.txt", "emp(name, salary)\n");
  dir.Write("r.txt", "pay(N) :- emp(N, S).\n");
  const struct {
    std::filesystem::path file;
    const char* text;
  } cases[] = {
      {db, "the table \"emp\" has 3 columns, the schema gives it 2"},
      {dir.path() / "not-a-db", "file is not a database"},
      {dir.path() / "absent.db", "unable to open database file"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.database = c.file.string();
    RecordingOutput output;
    try {
      Translate(output, (dir.path() / "s.txt").string(), (dir.path() / "r.txt").string(),
                OutputMode::kRun, options);
      ADD_FAILURE() << "no error for " << c.file;
    } catch (const IoError& error) {
      EXPECT_EQ(error.fileName(), c.file.string());
      EXPECT_EQ(error.text(), c.text);
    }
    EXPECT_TRUE(output.lines.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent.db"));
}

}  // namespace
}  // namespace d2s

namespace d2s {
namespace {

// A run told to stop from another thread ends where it is, with no answer
// (the whole closure of the chain would take a minute).
TEST(Run, StopsWhenToldFromAnotherThread) {
  std::string rules;
  for (int n = 1; n < 3000; ++n)
    rules += "e(" + std::to_string(n) + ", " + std::to_string(n + 1) + ").\n";
  rules += "tc(X, Y) :- e(X, Y).\ntc(X, Y) :- tc(X, Z), tc(Z, Y).\n";
  std::atomic<bool> stop = false;
  RunOptions options;
  options.stop = &stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  testing::RecordingOutput output;
  std::string failure;
  try {
    TranslateText(output, "e(a, b)\n", rules, OutputMode::kRun, "r.txt", options);
  } catch (const IoError& e) {
    failure = e.text();
  }
  stopper.join();
  EXPECT_EQ(failure, "interrupted");
  EXPECT_TRUE(output.lines.empty());
}

}  // namespace
}  // namespace d2s
