// The analysis of a program: its predicates and strata, where the variables
// of each rule are bound, the columns of each predicate, and the checks.

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "analysis/analyser.h"
#include "analysis/program_file_analysis.h"

namespace d2s {

void Analyser::Run() {
  result_.program_ = &program_;
  FindPredicates();
  MakeStrata();
  auto& findings = result_.findings_;
  reserved_.resize(result_.predicates_.size());
  for (PredicateId p = 0; p < reserved_.size(); ++p)
    reserved_[p] = SqliteReserves(Text(result_.predicates_[p].name));
  for (std::uint32_t c = 0; c < program_.clauses.size(); ++c) {
    const Clause& clause = program_.clauses[c];
    const std::size_t before = findings.size();
    const auto bindingsBefore = static_cast<std::uint32_t>(result_.bindings_.size());
    CheckClause(clause);
    if (result_.bindings_.size() != bindingsBefore) result_.rules_.push_back({c, bindingsBefore});
    // A clause's problems lie inside it, and clauses come in file order.
    std::stable_sort(findings.begin() + before, findings.end(),
                     [](const Finding& a, const Finding& b) { return a.at < b.at; });
  }
  // A number that reads as something else gives answers that the file
  // does not mean: in file order among the problems of the clauses.
  if (!program_.misreadings.empty()) {
    for (const Misreading& misreading : program_.misreadings) {
      findings.push_back(Finding{misreading.text.at, misreading.text.text,
                                 static_cast<std::uint32_t>(misreading.kind),
                                 FindingKind::kMisreadNumber});
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.at < b.at; });
  }
  // Those of the cycles go before the first problem of a clause that
  // stands after them.
  const std::vector<Finding> cycles = CheckRecursion();
  if (!cycles.empty()) {
    PodVector<Finding> merged;
    merged.resize(findings.size() + cycles.size());
    std::merge(findings.begin(), findings.end(), cycles.begin(), cycles.end(), merged.begin(),
               [](const Finding& a, const Finding& b) { return a.at < b.at; });
    findings = std::move(merged);
  }
  NameColumns();
}

std::span<const std::uint32_t> AnalysedProgram::BindingsOf(std::uint32_t clause) const {
  const auto rule = std::lower_bound(rules_.begin(), rules_.end(), clause,
                                     [](const Rule& r, std::uint32_t c) { return r.clause < c; });
  if (rule == rules_.end() || rule->clause != clause) return {};
  const std::uint32_t end = rule + 1 == rules_.end() ? static_cast<std::uint32_t>(bindings_.size())
                                                     : (rule + 1)->bindingsBegin;
  return {bindings_.data() + rule->bindingsBegin, end - rule->bindingsBegin};
}

AnalysedProgram Analyse(const Program& program) {
  AnalysedProgram result;
  switch (program.syntax) {
    case Syntax::kClassic:
      Analyser(program, result).Run();
      break;
    case Syntax::kProgramFile:
      AnalyseProgramFile(program, result);
      break;
  }
#if defined(__GLIBC__)
  // What the steps freed goes back to the system rather than staying in
  // the heap while the script is written or the program runs: glibc keeps
  // blocks of some MB there once it has freed one such (12 MB of a run of
  // a million relations).
  malloc_trim(0);
#endif
  return result;
}

}  // namespace d2s
