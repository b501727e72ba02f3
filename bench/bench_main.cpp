// Times the translator on generated programs of growing size, beside the
// floor: reading and tokenising the same bytes and nothing else.
//
//   datalog2sql-bench [RULES...]        default: 1000 10000 100000 1000000
//   datalog2sql-bench --write RULES TABLES DIR
//                                       writes DIR/databazy.txt and DIR/dotazy.txt
//   datalog2sql-bench --tokenize DIR    times reading and tokenising the files in DIR
//   datalog2sql-bench --write-program RULES TABLES FILE
//                                       writes a program file of the same shape

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_generator.h"
#include "reader/input_file.h"
#include "reader/tokenizer.h"
#include "translator.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: datalog2sql-bench [RULES...]\n"
    "       datalog2sql-bench --write RULES TABLES DIR\n"
    "       datalog2sql-bench --tokenize DIR\n"
    "       datalog2sql-bench --write-program RULES TABLES FILE\n"
    "Times the whole translation of generated programs of RULES rules (default:\n"
    "1000 10000 100000 1000000), best of three runs, beside reading and tokenising\n"
    "the same bytes. --write only writes a generated program's two files to DIR;\n"
    "--tokenize times reading and tokenising the two files in DIR. --write-program\n"
    "writes a program file of the same shape as the generated programs.\n";

// Counts what the translator writes, without keeping it.
class CountingOutput : public d2s::TranslatorOutput {
 public:
  void AddLine(std::string_view line) override { bytes += line.size() + 1; }
  void Show(const d2s::Diagnostic&) override { ++errors; }
  std::size_t bytes = 0;
  std::size_t errors = 0;
};

bool ParseCount(const std::string& text, std::uint32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value > 0;
}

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

template <typename Work>
double BestOfThree(Work work) {
  double best = 1e100;
  for (int run = 0; run < 3; ++run) {
    // Give freed memory back, so that every run takes its memory from the
    // system as a fresh process would.
    malloc_trim(0);
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// Reads both files and reads every token of them: the least that any
// translation has to do.
std::size_t Tokenize(const fs::path& dir) {
  CountingOutput output;
  std::size_t tokens = 0;
  for (const char* name : {"databazy.txt", "dotazy.txt"}) {
    const std::string bytes = d2s::ReadInputFile((dir / name).string());
    d2s::Tokenizer lex(bytes, output, 1);
    while (!lex.Next().AtEnd())
      ++tokens;
  }
  return tokens;
}

double InputMb(const fs::path& dir) {
  return static_cast<double>(fs::file_size(dir / "databazy.txt") +
                             fs::file_size(dir / "dotazy.txt")) /
         1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto usageError = [](const std::string& why) {
    std::fprintf(stderr, "datalog2sql-bench: %s\n%s", why.c_str(), kUsage);
    return 2;
  };
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    if (!args.empty() && args[0] == "--write") {
      std::uint32_t rules = 0;
      std::uint32_t tables = 0;
      if (args.size() != 4 || !ParseCount(args[1], rules) || !ParseCount(args[2], tables)) {
        return usageError("--write needs RULES and TABLES (numbers above 0) and DIR");
      }
      WriteProgram(rules, tables, args[3]);
      return 0;
    }
    if (!args.empty() && args[0] == "--write-program") {
      std::uint32_t rules = 0;
      std::uint32_t tables = 0;
      if (args.size() != 4 || !ParseCount(args[1], rules) || !ParseCount(args[2], tables)) {
        return usageError("--write-program needs RULES and TABLES (numbers above 0) and FILE");
      }
      WriteFile(args[3], d2s::bench::GenerateProgramFile(rules, tables));
      return 0;
    }
    if (!args.empty() && args[0] == "--tokenize") {
      if (args.size() != 2) return usageError("--tokenize needs DIR");
      std::size_t tokens = 0;
      const double seconds = BestOfThree([&] { tokens = Tokenize(args[1]); });
      std::printf("%zu tokens in %.3f s, %.1f MB/s\n", tokens, seconds, InputMb(args[1]) / seconds);
      return 0;
    }
    std::vector<std::uint32_t> sizes = {1000, 10000, 100000, 1000000};
    if (!args.empty()) {
      sizes.clear();
      for (const std::string& a : args) {
        std::uint32_t rules = 0;
        if (!ParseCount(a, rules)) return usageError("not a number of rules: '" + a + "'");
        sizes.push_back(rules);
      }
    }

    const fs::path dir = fs::temp_directory_path() / ("d2s-bench-" + std::to_string(getpid()));
    std::printf("%8s %7s %9s %10s %9s %8s %13s %13s\n", "rules", "tables", "input MB", "output MB",
                "seconds", "MB/s", "tokenise s", "tokenise MB/s");
    for (std::uint32_t rules : sizes) {
      WriteProgram(rules, TablesFor(rules), dir);
      const double inputMb = InputMb(dir);
      CountingOutput output;
      const double best = BestOfThree([&] {
        output = CountingOutput();
        d2s::Translate(output, (dir / "databazy.txt").string(), (dir / "dotazy.txt").string());
      });
      const double floor = BestOfThree([&] { Tokenize(dir); });
      if (output.errors != 0) std::fprintf(stderr, "warning: %zu syntax errors\n", output.errors);
      std::printf("%8u %7u %9.2f %10.2f %9.3f %8.1f %13.3f %13.1f\n", rules, TablesFor(rules),
                  inputMb, static_cast<double>(output.bytes) / 1e6, best, inputMb / best, floor,
                  inputMb / floor);
    }
    fs::remove_all(dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "datalog2sql-bench: %s\n", e.what());
    return 2;
  }
  return 0;
}
