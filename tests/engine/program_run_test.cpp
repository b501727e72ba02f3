// Runs of program files: what SQLite would do silently that a run must not
// (an integer that overflows, a division by zero), and the functions a run
// adds to SQLite.

#include <gtest/gtest.h>

#include "model/io_error.h"
#include "test_support.h"
#include "translator.h"

namespace d2s {
namespace {

struct Case {
  const char* program;
  const char* answers;
  const char* failure;  // the run's error, or empty
};

TEST(ProgramRun, ArithmeticAndMatchOnSqlite) {
  const char* const decls = ".decl n(x: number)\n.decl t(s: symbol)\n.decl r(x: number)\n";
  const Case cases[] = {
      {"n(9223372036854775807). r(X + 1) :- n(X).", "",
       "integer overflow: a value beyond 64-bit integers"},
      {"n(-9223372036854775807). r(X * 2) :- n(X).", "",
       "integer overflow: a value beyond 64-bit integers"},
      {"n(4611686018427387903). r(X * 2) :- n(X).", "r(9223372036854775806).\n", ""},
      {"n(7). n(0). r(Y) :- n(X), n(Z), Y = X / Z.", "r(0).\nr(1).\n", ""},
      {"n(7). n(0). r(X) :- n(X), !n(X % 0).", "", ""},
      {"t(\"a.txt\"). t(\"b.txt.bak\"). t(\"c\"). r(strlen(S)) :- t(S), match(\"[a-z]+[.]txt\", "
       "S).",
       "r(5).\n", ""},
      {"t(\"x\"). r(1) :- t(S), match(\"(\", S).", "", "match: "},
  };
  for (const Case& c : cases) {
    testing::RecordingOutput output;
    std::string failure;
    try {
      TranslateProgramText(output, std::string(decls) + c.program, "p.dl", OutputMode::kRun);
    } catch (const IoError& e) {
      failure = e.text();
    }
    std::string answers;
    for (const std::string& line : output.lines)
      answers += line + "\n";
    EXPECT_EQ(answers, c.answers) << c.program;
    EXPECT_TRUE(output.errors.empty()) << c.program << ": " << output.errors.front();
    EXPECT_TRUE(std::string_view(failure).starts_with(c.failure) &&
                failure.empty() == (*c.failure == '\0'))
        << c.program << ": " << failure;
  }
}

}  // namespace
}  // namespace d2s
