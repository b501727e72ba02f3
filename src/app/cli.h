#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "translator.h"

namespace d2s {

// Exit statuses of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitSyntaxErrors = 1;
inline constexpr int kExitFailure = 2;

// Where the input files are; shared by both front ends.
struct InputFiles {
  std::string schema;
  std::string rules;
};

// What the command line asks for.
enum class Request { kTranslate, kHelp, kVersion, kUsageError };

// The command-line arguments common to both front ends: the files to
// translate, or help, the version, or a usage error described by `error`.
struct Arguments {
  Request request = Request::kTranslate;
  InputFiles files;
  OutputMode mode = OutputMode::Views();
  RunOptions run;         // --db, --query and --format, with --run
  ScriptOptions script;   // --materialize, --create-tables, --temp, --sql-only: a script
  DataOptions data;       // -F DIR
  std::string outputDir;  // -D DIR, with --run: the folder of the answers' files
  // A program file ("-": standard input) instead of the classic pair.
  std::string program;
  // The window program's workbench, also for the classic pair.
  bool workbench = false;
  std::string error;
};

Arguments ParseArguments(const std::vector<std::string>& args);

// The lines of the usage text that describe the options.
std::string OptionsHelp();
std::string VersionText(const std::string& program);
std::string UsageErrorText(const std::string& program, const std::string& error);

// A message as one line: its control bytes (below 0x20, and 0x7F) written as
// \n, \r, \t or \xNN.
std::string OneLine(std::string_view text);

// The command-line front end: SQL lines on `out`, messages on `err`. When
// `errIsTerminal`, a run that takes more than a second shows how far it got
// on one line of `err`, which it clears at the end.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal = false);

}  // namespace d2s
