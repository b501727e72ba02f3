#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "app/cli.h"

int main(int argc, char** argv) {
  // A file that would grow past the limit of file sizes (ulimit -f) is a
  // write error with its reason, not the end of the program by SIGXFSZ.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return d2s::RunCommandLine(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
  } catch (const std::bad_alloc&) {
    std::fputs("datalog2sql: out of memory\n", stderr);
  } catch (...) {
    std::fputs("datalog2sql: an unknown error\n", stderr);
  }
  return d2s::kExitFailure;
}
