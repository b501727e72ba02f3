#pragma once

#include <iosfwd>
#include <string>
#include <vector>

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

// The result of reading the command-line arguments common to both front
// ends: either files to translate, or a request that ends the program with
// `exitStatus` after `message` (usage, version or a usage error).
struct Arguments {
  InputFiles files;
  bool done = false;
  int exitStatus = kExitOk;
  std::string message;
  bool messageIsError = false;
};

Arguments ParseArguments(const std::vector<std::string>& args, const std::string& program);

// The command-line front end: SQL lines on `out`, messages on `err`.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace d2s
