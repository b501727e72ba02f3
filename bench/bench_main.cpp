// Times the whole translation (schema, rules, SQL) of generated programs of
// growing size and prints the time and the throughput of each.
//
//   datalog2sql-bench [RULES...]      default: 1000 10000 50000 100000 200000
//   datalog2sql-bench --write RULES TABLES DIR
//                                     writes DIR/databazy.txt and DIR/dotazy.txt

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_generator.h"
#include "translator.h"

namespace {

namespace fs = std::filesystem;

// Counts what the translator writes, without keeping it.
class CountingOutput : public d2s::TranslatorOutput {
 public:
  void AddLine(std::string_view line) override { bytes += line.size() + 1; }
  void ShowError(std::string_view) override { ++errors; }
  std::size_t bytes = 0;
  std::size_t errors = 0;
};

std::uint32_t TablesFor(std::uint32_t rules) {
  return std::clamp<std::uint32_t>(rules / 40, 50, 5000);
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteProgram(std::uint32_t rules, std::uint32_t tables, const fs::path& dir) {
  const auto program = d2s::bench::GenerateProgram(rules, tables);
  fs::create_directories(dir);
  WriteFile(dir / "databazy.txt", program.schema);
  WriteFile(dir / "dotazy.txt", program.rules);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--write") {
    WriteProgram(static_cast<std::uint32_t>(std::stoul(args[1])),
                 static_cast<std::uint32_t>(std::stoul(args[2])), args[3]);
    return 0;
  }
  std::vector<std::uint32_t> sizes = {1000, 10000, 50000, 100000, 200000};
  if (!args.empty()) {
    sizes.clear();
    for (const std::string& a : args)
      sizes.push_back(static_cast<std::uint32_t>(std::stoul(a)));
  }

  const fs::path dir = fs::temp_directory_path() / ("d2s-bench-" + std::to_string(getpid()));
  std::printf("%8s %7s %9s %10s %9s %12s %8s\n", "rules", "tables", "input MB", "output MB",
              "seconds", "rules/s", "MB/s");
  for (std::uint32_t rules : sizes) {
    const std::uint32_t tables = TablesFor(rules);
    WriteProgram(rules, tables, dir);
    const double inputMb = static_cast<double>(fs::file_size(dir / "databazy.txt") +
                                               fs::file_size(dir / "dotazy.txt")) /
                           1e6;
    double best = 1e100;
    CountingOutput output;
    for (int run = 0; run < 3; ++run) {
      // Give freed memory back, so that every run takes its memory from the
      // system as a fresh process would.
      malloc_trim(0);
      output = CountingOutput();
      const auto start = std::chrono::steady_clock::now();
      d2s::Translate(output, (dir / "databazy.txt").string(), (dir / "dotazy.txt").string());
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count());
    }
    if (output.errors != 0) std::fprintf(stderr, "warning: %zu syntax errors\n", output.errors);
    std::printf("%8u %7u %9.2f %10.2f %9.3f %12.0f %8.1f\n", rules, tables, inputMb,
                static_cast<double>(output.bytes) / 1e6, best, rules / best, inputMb / best);
  }
  fs::remove_all(dir);
  return 0;
}
