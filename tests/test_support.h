#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/output.h"
#include "model/program.h"
#include "reader/readers.h"
#include "sqlgen/classic/view_writer.h"

namespace d2s::testing {

// Keeps what the translator writes: the lines and, in order, the messages.
// Numbers from a fixed seed (a linear congruential generator): the same
// inputs on every run.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t operator()(std::uint32_t bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % bound;
  }

 private:
  std::uint32_t state_;
};

class RecordingOutput : public TranslatorOutput {
 public:
  void AddLine(std::string_view line) override { lines.emplace_back(line); }
  // Each message as its form shows it.
  void Show(const Diagnostic& diagnostic) override {
    const std::string text = RenderDiagnostic(diagnostic);
    (diagnostic.severity == Severity::kError ? errors : warnings).push_back(text);
    messages.push_back(text);
    diagnostics.push_back(diagnostic);
  }

  std::string Text() const {
    std::string text;
    for (const std::string& line : lines)
      text += line + "\n";
    return text;
  }

  std::vector<std::string> lines;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  // The errors and warnings in the order they came, as text and as values.
  std::vector<std::string> messages;
  std::vector<Diagnostic> diagnostics;
};

// A program read from a schema text and a rules text in memory, with the
// messages of both readers in `output`.
struct ProgramOf {
  explicit ProgramOf(std::string_view schema, std::string_view rules = {}) {
    ReadDatabase(program, schema, output);
    ReadQueries(program, rules, output);
  }

  // The SQL of the program, line by line.
  std::vector<std::string> Sql() const {
    RecordingOutput sql;
    WriteViews(program, sql);
    return sql.lines;
  }
  std::string_view Text(NameId id) const { return program.Text(id); }
  // The program lowered into rules, for the analysis (once; the view
  // writer reads it no more).
  Program& Lowered() {
    if (!lowered_) LowerClassic(program);
    lowered_ = true;
    return program;
  }

  RecordingOutput output;
  Program program;

 private:
  bool lowered_ = false;
};

// A name as a test's: its letters and digits, "_" for the rest.
inline std::string TestName(std::string name) {
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Turns "a\nb" into "a\r\nb": the line ends of the examples in the docs.
inline std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A fresh directory for input files, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "d2s-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes `name` (its folders made where needed).
  std::string Write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  // The bytes of `name`; empty when there is none.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The names in `folder`, sorted, one a line, each with " -> target" when it
// is a link.
inline std::string Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (entry.is_symlink()) name += " -> " + std::filesystem::read_symlink(entry.path()).string();
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names)
    listing += name + "\n";
  return listing;
}

}  // namespace d2s::testing
