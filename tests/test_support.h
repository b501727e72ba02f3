#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/output.h"
#include "model/tparser.h"

namespace d2s::testing {

// Keeps what the translator writes: the lines and, in order, the messages.
class RecordingOutput : public TranslatorOutput {
 public:
  void AddLine(std::string_view line) override { lines.emplace_back(line); }
  void ShowError(std::string_view message) override { errors.emplace_back(message); }

  std::string Text() const {
    std::string text;
    for (const std::string& line : lines)
      text += line + "\n";
    return text;
  }

  std::vector<std::string> lines;
  std::vector<std::string> errors;
};

// A parser whose input is a text in memory.
struct ParserOn {
  explicit ParserOn(std::string bytes) : parser(output) { parser.src.OpenBytes(std::move(bytes)); }
  RecordingOutput output;
  Tparser parser;
};

// Turns "a\nb" into "a\r\nb": the line ends of the examples in the docs.
inline std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace d2s::testing

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace d2s::testing {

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

  std::string Write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace d2s::testing
