// The order in which a rule reads its scans: each one joined to one read
// before it where the rule allows, so that no two are read as a cross
// product while a join could lead from one to the other.

#include "plan/join_order.h"

namespace d2s {

std::vector<std::uint32_t> JoinOrder(const RulePlan& plan, std::uint32_t first) {
  const auto scans = static_cast<std::uint32_t>(plan.scans.size());
  std::vector<std::uint32_t> order;
  if (scans == 0) return order;
  // The scans that each variable stands in; those of a subquery are read
  // there, not in the join.
  std::vector<std::vector<std::uint32_t>> scansOf(plan.variableCount);
  std::vector<bool> placed(scans, false);
  std::uint32_t joined = 0;
  for (std::uint32_t s = 0; s < scans; ++s) {
    if (plan.scans[s].subquery != kNone) {
      placed[s] = true;
      continue;
    }
    ++joined;
    for (const Term& term : plan.TermsOf(plan.scans[s])) {
      if (term.kind == Term::Kind::kVariable) scansOf[term.variable].push_back(s);
    }
  }
  order.reserve(joined);
  std::uint32_t next = 0;  // the next scan of the body to start from
  while (next < scans && placed[next])
    ++next;
  std::uint32_t start = first < scans && !placed[first] ? first : next;
  while (order.size() < joined) {
    std::size_t read = order.size();
    placed[start] = true;
    order.push_back(start);
    for (; read < order.size(); ++read) {
      for (const Term& term : plan.TermsOf(plan.scans[order[read]])) {
        if (term.kind != Term::Kind::kVariable) continue;
        auto& sharing = scansOf[term.variable];
        for (const std::uint32_t s : sharing) {
          if (!placed[s]) {
            placed[s] = true;
            order.push_back(s);
          }
        }
        sharing.clear();  // each variable leads on once
      }
    }
    while (next < scans && placed[next])
      ++next;
    start = next;
  }
  return order;
}

void JoinedColumns(std::span<const Term> terms, const std::vector<bool>& bound,
                   std::vector<bool>& joined) {
  joined.assign(terms.size(), false);
  for (std::size_t j = 0; j < terms.size(); ++j) {
    switch (terms[j].kind) {
      case Term::Kind::kVariable:
        joined[j] = bound[terms[j].variable];
        break;
      case Term::Kind::kConstant:
        joined[j] = true;
        break;
      case Term::Kind::kFree:
      case Term::Kind::kAnonymous:
        break;
    }
  }
}

void Bind(std::span<const Term> terms, std::vector<bool>& bound) {
  for (const Term& term : terms) {
    if (term.kind == Term::Kind::kVariable) bound[term.variable] = true;
  }
}

}  // namespace d2s
