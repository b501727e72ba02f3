// The messages of a program file's problems.

#include <algorithm>
#include <optional>
#include <string>

#include "analysis/checks.h"
#include "analysis/program_file_analysis.h"
#include "model/diagnostic.h"

namespace d2s {

namespace {

std::string Quoted(std::string_view name) {
  return "'" + std::string(name) + "'";
}

// How a problem of `kind` is shown when `target` is made: as a warning, as
// an error that keeps it from being made, or not at all.
std::optional<Severity> SeverityFor(Problem kind, FileTarget target) {
  switch (kind) {
    case Problem::kUnusedRelation:
      return Severity::kWarning;
    case Problem::kMutualRecursion:
    case Problem::kNonLinearRecursion:
      if (target == FileTarget::kRun) return std::nullopt;
      return Severity::kError;
    case Problem::kMatchInSqlite:
      if (target != FileTarget::kSqliteScript) return std::nullopt;
      return Severity::kError;
    case Problem::kTooDeepForSqlite:
    case Problem::kSqliteName:
      if (target == FileTarget::kPostgresScript) return std::nullopt;
      return Severity::kError;
    case Problem::kUndeclared:
    case Problem::kArity:
    case Problem::kVariableInFact:
    case Problem::kExpressionInFact:
    case Problem::kUnbound:
    case Problem::kTypeMismatch:
    case Problem::kAnonymousInHead:
    case Problem::kCycleThroughNegation:
    case Problem::kCycleThroughAggregate:
    case Problem::kTooLarge:
    case Problem::kNestedTooDeeply:
      return Severity::kError;
  }
  return Severity::kError;
}

std::string TypeMessage(std::uint32_t value) {
  const auto what = static_cast<TypeProblem::What>(value >> 16);
  const std::string found(TypeName(static_cast<ValueType>((value >> 8) & 0xFF)));
  const std::string expected(TypeName(static_cast<ValueType>(value & 0xFF)));
  switch (what) {
    case TypeProblem::What::kColumn:
      return "a " + found + " where the column holds a " + expected;
    case TypeProblem::What::kCompared:
      return "a " + found + " compared with a " + expected;
    case TypeProblem::What::kOperand:
      return "a " + found + " where a " + expected + " is needed";
  }
  return {};
}

}  // namespace

bool Refuses(const AnalysedProgram& analysed, FileTarget target) {
  return std::any_of(analysed.problems().begin(), analysed.problems().end(),
                     [&](const ProgramProblem& problem) {
                       return SeverityFor(problem.kind, target) == Severity::kError;
                     });
}

bool ReportProblems(const AnalysedProgram& analysed, TranslatorOutput& output, FileTarget target,
                    std::span<const ProgramProblem> more) {
  const Program& program = analysed.program();
  std::vector<ProgramProblem> merged;
  std::span<const ProgramProblem> problems = analysed.problems();
  if (!more.empty()) {
    merged.assign(problems.begin(), problems.end());
    merged.insert(merged.end(), more.begin(), more.end());
    std::stable_sort(merged.begin(), merged.end(),
                     [](const ProgramProblem& a, const ProgramProblem& b) { return a.at < b.at; });
    problems = merged;
  }
  bool clean = true;
  // Every message shows its line: past a bound on their bytes, the rest are
  // counted, not shown.
  const std::size_t limit = (std::size_t{1} << 20) + 4 * program.source.size();
  std::size_t bytes = 0;
  std::size_t left = 0;
  const ProgramProblem* last = nullptr;
  for (const ProgramProblem& problem : problems) {
    const std::optional<Severity> severity = SeverityFor(problem.kind, target);
    if (!severity) continue;
    if (*severity == Severity::kError) clean = false;
    if (bytes > limit) {
      ++left;
      last = &problem;
      continue;
    }
    const std::string name = Quoted(program.Text(problem.name));
    std::string message;
    std::string note;
    switch (problem.kind) {
      case Problem::kUndeclared:
        message = "unknown predicate " + name + ": no relation of that name is declared";
        if (problem.value != kEmptyName)
          note = "did you mean " + Quoted(program.Text(problem.value)) + "?";
        break;
      case Problem::kArity: {
        const PredicateId p = analysed.Find(problem.name);
        const Predicate& predicate = analysed.predicate(p);
        message = name + " is used with " + std::to_string(problem.value) + " arguments but has " +
                  std::to_string(predicate.arity);
        note =
            "the declaration is at " +
            PlaceText(program, program.declarations[static_cast<std::size_t>(predicate.table)].at);
        break;
      }
      case Problem::kVariableInFact:
        message = "a fact cannot hold the variable " + name;
        break;
      case Problem::kExpressionInFact:
        message = "a fact holds constants only: write the value, or make it a rule";
        break;
      case Problem::kUnbound:
        message = "the variable " + name + " is bound by no positive literal";
        note =
            "a variable gets its value from a plain atom, or from '=' with a value that can "
            "be computed";
        break;
      case Problem::kTypeMismatch:
        message = TypeMessage(problem.value);
        break;
      case Problem::kAnonymousInHead:
        message = "'_' in the head is bound by nothing";
        break;
      case Problem::kCycleThroughNegation:
        message = RecursionThrough(analysed, problem.value) + " passes through the negation of " +
                  name + ": the program cannot be stratified";
        break;
      case Problem::kCycleThroughAggregate:
        message = RecursionThrough(analysed, problem.value) + " passes through an aggregate of " +
                  name + ": the program cannot be stratified";
        break;
      case Problem::kMutualRecursion:
        message =
            RecursionThrough(analysed, problem.value) + " is mutual" + std::string(kScriptsOnly);
        break;
      case Problem::kNonLinearRecursion:
        message = RecursionThrough(analysed, problem.value) + " is not linear" +
                  std::string(kScriptsOnly);
        break;
      case Problem::kMatchInSqlite:
        message =
            "'match' needs regular expressions, which a SQLite script does not have: "
            "use --run or --dialect postgres";
        break;
      case Problem::kTooLarge:
        message =
            "the values of the rule, written out in SQL, would take more than a million "
            "terms: each variable that is equal to a value is written as that value";
        break;
      case Problem::kSqliteName:
        message = name +
                  " begins with 'sqlite_', which SQLite keeps for its own tables: name it "
                  "otherwise, or use --dialect postgres";
        break;
      case Problem::kNestedTooDeeply:
        message =
            "nested too deeply: with the values of the variables it reads written in, the "
            "value is " +
            std::to_string(problem.value) + " terms high, and SQL holds " +
            std::to_string(kMaxValueHeight) + " at most";
        break;
      case Problem::kTooDeepForSqlite:
        message =
            "nested too deeply for SQLite: written as SQL, with the values of the variables "
            "it reads written in, the value nests " +
            std::to_string(problem.value) + " levels, and SQLite's parser takes " +
            std::to_string(kSqliteLevels) + " at most";
        note =
            "the operators of a chain (1 + 2 - 3) are one level, an aggregate is five; "
            "--dialect postgres takes it";
        break;
      case Problem::kUnusedRelation:
        message = "the relation " + name + " is declared but never used";
        break;
    }
    const Diagnostic diagnostic =
        SourceDiagnostic(program, problem.at, *severity, std::move(message), std::move(note));
    bytes += RenderDiagnostic(diagnostic).size();
    output.Show(diagnostic);
  }
  if (left > 0) {
    const Severity severity = clean ? Severity::kWarning : Severity::kError;
    output.Show(SourceDiagnostic(program, last->at, severity,
                                 std::to_string(left) + " more problems are not shown"));
  }
  return clean;
}

}  // namespace d2s
