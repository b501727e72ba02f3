#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/cli.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Blocks of 128 KiB and more are mapped apart and go back to the system
  // as soon as they are freed. glibc would otherwise raise that size once
  // the first such block is freed and keep the later ones in its heap,
  // where what one step of the translation frees stays held by the process
  // (12 MB of a run of a million relations).
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return d2s::RunCommandLine(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
