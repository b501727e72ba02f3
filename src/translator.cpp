#include "translator.h"

#include "analysis/analysed_program.h"
#include "analysis/checks.h"
#include "model/program.h"
#include "reader/input_file.h"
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
  bool any() const { return any_; }

 private:
  TranslatorOutput& output_;
  bool any_ = false;
};

}  // namespace

namespace {

void Write(const Program& program, ErrorWatch& watch, TranslatorOutput& output,
           std::string_view rulesFile, SqlWriter writer, const RunOptions& run) {
  if (writer == SqlWriter::kViews) {
    WriteViews(program, output);
    return;
  }
  // A script that runs but lacks what a message was about would be a
  // failure reported as success: any message, and there is no script.
  if (watch.any()) return;
  if (writer == SqlWriter::kRun) {
    for (const std::string& query : UnknownQueries(program, run.queries))
      watch.ShowError("--query " + query + ": no predicate of that name");
    const AnalysedProgram analysed = Analyse(program);
    if (!ReportFindings(analysed, rulesFile, watch, CheckTarget::kRun) || watch.any()) return;
    RunProgram(program, run, output);
    return;
  }
  const AnalysedProgram analysed = Analyse(program);
  if (!ReportFindings(analysed, rulesFile, output, CheckTarget::kScript)) return;
  WriteScript(analysed, writer == SqlWriter::kSqlite ? Dialect::kSqlite : Dialect::kPostgres,
              output);
}

}  // namespace

void Translate(TranslatorOutput& output, const std::string& schemaFile,
               const std::string& rulesFile, SqlWriter writer, const RunOptions& run) {
  ErrorWatch watch(output);
  Program program;
  ReadDatabase(program, ReadInputFile(schemaFile), watch);
  {
    // The program keeps its own copy of every name: the bytes of the rules
    // are given back before the SQL is written.
    const std::string rules = ReadInputFile(rulesFile);
    ReadQueries(program, rules, watch);
  }
  Write(program, watch, output, rulesFile, writer, run);
}

void TranslateText(TranslatorOutput& output, std::string_view schema, std::string_view rules,
                   SqlWriter writer, std::string_view rulesFile, const RunOptions& run) {
  ErrorWatch watch(output);
  Program program;
  ReadDatabase(program, schema, watch);
  ReadQueries(program, rules, watch);
  Write(program, watch, output, rulesFile, writer, run);
}

}  // namespace d2s
