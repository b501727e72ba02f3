#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/run.h"
#include "model/io_error.h"
#include "model/output.h"
#include "sqlgen/script/script_writer.h"

namespace d2s {

// A command line that asks for something the program cannot give: a
// --query atom of another number of arguments than its predicate's, or a
// constant of another type than its column's.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kDefaultSchemaFile = "databazy.txt";
inline constexpr const char* kDefaultRulesFile = "dotazy.txt";

// What is written: the views of the window's text (the default), a script
// for SQLite or PostgreSQL, or the answers of a run on SQLite.
enum class OutputMode { kViews, kSqliteScript, kPostgresScript, kRun };

// Where a script or a run finds facts besides the program's own: the
// folder of the files of facts (-F DIR); empty: none for the classic pair,
// the program file's own folder for a program file.
struct DataOptions {
  std::string factsDirectory;
};

// The whole work of a run, in three steps: read the schema file, read the
// rules file into a program, then write the program's SQL to `output`.
// Syntax errors go to `output` one by one and reading goes on. An
// input/output error (IoError) ends the work; lines already written stay.
// A script (kSqliteScript, kPostgresScript) is written, and a run (kRun, with `run`)
// made, only when nothing was reported: the program is checked first, and
// each problem is reported too. A database that a run cannot use is an
// IoError.
void Translate(TranslatorOutput& output, const std::string& schemaFile = kDefaultSchemaFile,
               const std::string& rulesFile = kDefaultRulesFile,
               OutputMode mode = OutputMode::kViews, const RunOptions& run = {},
               const ScriptOptions& script = {}, const DataOptions& data = {});

// The same from the two files' bytes; `rulesFile` and `schemaFile` name
// the files in the messages.
void TranslateText(TranslatorOutput& output, std::string_view schema, std::string_view rules,
                   OutputMode mode = OutputMode::kViews,
                   std::string_view rulesFile = kDefaultRulesFile, const RunOptions& run = {},
                   const ScriptOptions& script = {}, const DataOptions& data = {},
                   std::string_view schemaFile = kDefaultSchemaFile);

// A program file, "-" for standard input: read it, check it, and write
// its script for SQLite (kSqliteScript, also for kViews, whose form cannot
// hold a program file) or PostgreSQL, or run it. Its messages name
// `path` (standard input: "<stdin>"), with the line and a caret.
void TranslateProgram(TranslatorOutput& output, const std::string& path, OutputMode mode,
                      const RunOptions& run = {}, const ScriptOptions& script = {},
                      const DataOptions& data = {});

// The same from the file's bytes.
void TranslateProgramText(TranslatorOutput& output, std::string_view bytes,
                          std::string_view fileName, OutputMode mode, const RunOptions& run = {},
                          const ScriptOptions& script = {}, const DataOptions& data = {});

}  // namespace d2s
