// A translation or run of the workbench, on a thread of its own: the
// translator's lines gathered as the SQL's bytes or, for a run, its rows as tables,
// and its messages as problems with their places.

#include "app/gui/workbench_job.h"

#include <QRegularExpression>
#include <chrono>
#include <exception>
#include <string_view>

#include "app/gui/windows1250.h"
#include "model/io_error.h"
#include "reader/readers.h"

namespace d2s::gui {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Gathers what the translator writes into a JobResult. The classic pair's
// errors are in its code page, the rest UTF-8; the first `schemaErrors`
// syntax errors are those of the schema file.
class JobOutput : public TranslatorOutput {
 public:
  JobOutput(JobResult& result, const JobInput& input, int schemaErrors)
      : result_(result), input_(input), schemaErrors_(schemaErrors) {}

  void AddLine(std::string_view line) override {
    result_.text.append(line.data(), static_cast<qsizetype>(line.size()));
    result_.text.append('\n');
  }

  void AddRow(std::span<const std::string_view> values) override {
    QStringList row;
    row.reserve(static_cast<qsizetype>(values.size()));
    for (const std::string_view value : values)
      row.append(FromUtf8(value));
    table_->rows.push_back(std::move(row));
  }

  void ShowError(std::string_view message) override {
    if (input_.programFile) {
      result_.problems.push_back(ParseProblem(FromUtf8(message), false));
      return;
    }
    const QString text = FromWindows1250(message);
    const bool syntax = text.startsWith(QStringLiteral("Unexpected "));
    const bool schema = syntax && syntaxErrors_++ < schemaErrors_;
    result_.problems.push_back(
        ParseProblem(text, false, FromUtf8(schema ? input_.schemaName : input_.rulesName), schema));
  }

  void ShowDiagnostic(std::string_view text, Severity severity) override {
    result_.problems.push_back(ParseProblem(FromUtf8(text), severity == Severity::kWarning));
  }

  void BeginRelation(std::string_view name, std::span<const std::string> columns) override {
    if (name.empty()) {
      table_ = nullptr;
      return;
    }
    AnswerTable& table = result_.tables.emplace_back();
    table.name = FromUtf8(name);
    for (const std::string& column : columns)
      table.columns.append(FromUtf8(column));
    table_ = &table;
  }

 private:
  JobResult& result_;
  const JobInput& input_;
  int schemaErrors_;
  int syntaxErrors_ = 0;
  AnswerTable* table_ = nullptr;
};

// Counts the messages of the schema file, which the translation reads
// first.
class Counter : public TranslatorOutput {
 public:
  void AddLine(std::string_view) override {}
  void ShowError(std::string_view) override { ++count; }
  int count = 0;
};

}  // namespace

Problem ParseProblem(const QString& text, bool warning, const QString& classicFile,
                     bool schemaLines) {
  Problem problem;
  problem.details = text;
  problem.warning = warning;
  const QString first = text.section(QLatin1Char('\n'), 0, 0);
  problem.message = first;
  static const QRegularExpression placed(
      QStringLiteral(R"(^(.+?):(\d+):(\d+): (?:(error|warning): )?(.*)$)"));
  static const QRegularExpression lined(QStringLiteral(R"(^(.+?):(\d+): (.*)$)"));
  static const QRegularExpression syntax(QStringLiteral(R"( at Line (\d+) Row (\d+)$)"));
  if (const auto m = placed.match(first); m.hasMatch()) {
    problem.file = m.captured(1);
    problem.line = m.captured(2).toInt();
    problem.column = m.captured(3).toInt();
    problem.message = m.captured(5);
    if (m.captured(4) == QLatin1String("warning")) problem.warning = true;
  } else if (const auto s = syntax.match(first); s.hasMatch() && !classicFile.isEmpty()) {
    problem.file = classicFile;
    problem.line = s.captured(1).toInt() + (schemaLines ? 1 : 0);
    problem.column = s.captured(2).toInt();
  } else if (const auto l = lined.match(first); l.hasMatch()) {
    problem.file = l.captured(1);
    problem.line = l.captured(2).toInt();
    problem.message = l.captured(3);
  }
  return problem;
}

JobResult RunJob(JobInput input, const std::atomic<bool>& stop,
                 const std::function<void(const QString&)>& progress) {
  const auto start = std::chrono::steady_clock::now();
  JobResult result;
  int schemaErrors = 0;
  if (!input.programFile) {
    Program schema;
    Counter counter;
    ReadDatabase(schema, std::string_view(input.schema.constData(), input.schema.size()), counter);
    schemaErrors = counter.count;
  }
  result.windows1250 = !input.programFile && input.mode == OutputMode::kViews;
  JobOutput output(result, input, schemaErrors);
  RunOptions run = input.run;
  run.stop = &stop;
  run.answerFiles = input.mode == OutputMode::kRun;
  if (progress) {
    run.progress = [&](const RunPlace& place) { progress(FromUtf8(RunPlaceText(place))); };
  }
  auto fail = [&](const QString& message) {
    result.problems.push_back(ParseProblem(message, false));
    result.failed = true;
  };
  try {
    auto view = [](const QByteArray& bytes) {
      return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    if (input.programFile) {
      TranslateProgramText(output, view(input.program), input.programName, input.mode, run,
                           input.script, input.data);
    } else {
      TranslateText(output, view(input.schema), view(input.rules), input.mode, input.rulesName, run,
                    input.script, input.data);
    }
  } catch (const RunStopped&) {
    result.stopped = true;
  } catch (const IoError& error) {
    fail(QString::fromStdString(error.fileName()) + QStringLiteral(": ") +
         QString::fromStdString(error.text()));
  } catch (const std::exception& error) {
    fail(QString::fromUtf8(error.what()));
  }
  if (stop.load()) result.stopped = true;
  for (const Problem& problem : result.problems) {
    if (!problem.warning) result.failed = true;
  }
  for (const AnswerTable& table : result.tables)
    result.rows += static_cast<std::int64_t>(table.rows.size());
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace d2s::gui
