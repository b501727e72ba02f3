#include "translator.h"

#include <utility>

#include "analysis/analysed_program.h"
#include "analysis/checks.h"
#include "analysis/program_file_analysis.h"
#include "model/program.h"
#include "reader/input_file.h"
#include "reader/program_file_reader.h"
#include "reader/readers.h"
#include "sqlgen/classic/view_writer.h"
#include "sqlgen/script/script_writer.h"

namespace d2s {

namespace {

// Passes everything on, and remembers whether an error was shown.
class ErrorWatch : public TranslatorOutput {
 public:
  explicit ErrorWatch(TranslatorOutput& output) : output_(output) {}
  void AddLine(std::string_view line) override { output_.AddLine(line); }
  void ShowError(std::string_view message) override {
    any_ = true;
    output_.ShowError(message);
  }
  void ShowDiagnostic(std::string_view text, Severity severity) override {
    if (severity == Severity::kError) any_ = true;
    output_.ShowDiagnostic(text, severity);
  }
  bool any() const { return any_; }

 private:
  TranslatorOutput& output_;
  bool any_ = false;
};

}  // namespace

namespace {

// A script or a run of a program that a message was about would be a
// failure reported as success: after any message there is none.
void Write(const Program& program, ErrorWatch& watch, TranslatorOutput& output,
           std::string_view rulesFile, OutputMode mode, const RunOptions& run,
           const ScriptOptions& script) {
  if (mode == OutputMode::kViews) {
    WriteViews(program, output);
    return;
  }
  if (watch.any()) return;
  const AnalysedProgram analysed = Analyse(program);
  switch (mode) {
    case OutputMode::kViews:
      return;
    case OutputMode::kSqliteScript:
      if (!ReportFindings(analysed, rulesFile, output, CheckTarget::kScript)) return;
      WriteScript(analysed, Dialect::kSqlite, output, script);
      return;
    case OutputMode::kPostgresScript:
      if (!ReportFindings(analysed, rulesFile, output, CheckTarget::kScript)) return;
      WriteScript(analysed, Dialect::kPostgres, output, script);
      return;
    case OutputMode::kRun:
      for (const std::string& query : UnknownQueries(analysed, run.queries))
        watch.ShowError("--query " + query + ": no predicate of that name");
      if (!ReportFindings(analysed, rulesFile, watch, CheckTarget::kRun) || watch.any()) return;
      RunProgram(analysed, run, output);
      return;
  }
}

}  // namespace

void Translate(TranslatorOutput& output, const std::string& schemaFile,
               const std::string& rulesFile, OutputMode mode, const RunOptions& run,
               const ScriptOptions& script) {
  ErrorWatch watch(output);
  Program program;
  ReadDatabase(program, ReadInputFile(schemaFile), watch);
  {
    // The program keeps its own copy of every name: the bytes of the rules
    // are given back before the SQL is written.
    const std::string rules = ReadInputFile(rulesFile);
    ReadQueries(program, rules, watch);
  }
  Write(program, watch, output, rulesFile, mode, run, script);
}

void TranslateText(TranslatorOutput& output, std::string_view schema, std::string_view rules,
                   OutputMode mode, std::string_view rulesFile, const RunOptions& run,
                   const ScriptOptions& script) {
  ErrorWatch watch(output);
  Program program;
  ReadDatabase(program, schema, watch);
  ReadQueries(program, rules, watch);
  Write(program, watch, output, rulesFile, mode, run, script);
}

namespace {

void TranslateProgramBytes(TranslatorOutput& output, std::string bytes, std::string_view fileName,
                           OutputMode mode, const RunOptions& run, const ScriptOptions& script) {
  ErrorWatch watch(output);
  Program program;
  // The program keeps the file's bytes for its messages: they are moved in,
  // not copied.
  ReadProgramFile(program, std::move(bytes), fileName, watch);
  // The clauses that were read are checked too, so that one pass shows
  // every problem; but nothing is written.
  const bool syntaxErrors = watch.any();
  const AnalysedProgram analysed = Analyse(program);
  FileTarget target = FileTarget::kSqliteScript;
  Dialect dialect = Dialect::kSqlite;
  switch (mode) {
    case OutputMode::kViews:
    case OutputMode::kSqliteScript:
      break;
    case OutputMode::kPostgresScript:
      target = FileTarget::kPostgresScript;
      dialect = Dialect::kPostgres;
      break;
    case OutputMode::kRun:
      target = FileTarget::kRun;
      for (const std::string& query : UnknownQueries(analysed, run.queries))
        watch.ShowError("--query " + query + ": no relation of that name");
      break;
  }
  if (!ReportProblems(analysed, watch, target) || watch.any() || syntaxErrors) return;
  if (target == FileTarget::kRun) {
    RunProgram(analysed, run, output);
  } else {
    WriteScript(analysed, dialect, output, script);
  }
}

}  // namespace

void TranslateProgramText(TranslatorOutput& output, std::string_view bytes,
                          std::string_view fileName, OutputMode mode, const RunOptions& run,
                          const ScriptOptions& script) {
  TranslateProgramBytes(output, std::string(bytes), fileName, mode, run, script);
}

void TranslateProgram(TranslatorOutput& output, const std::string& path, OutputMode mode,
                      const RunOptions& run, const ScriptOptions& script) {
  const bool standardInput = path == "-";
  TranslateProgramBytes(output, standardInput ? ReadStandardInput() : ReadInputFile(path),
                        standardInput ? "<stdin>" : path, mode, run, script);
}

}  // namespace d2s
