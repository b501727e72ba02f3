// The variables of a rule: where each one is bound, and what is wrong with
// them. A rule's scopes are its head, each literal of its body, and the
// inside of each SUBTOTAL; a variable bound inside a SUBTOTAL is seen
// outside only as a group item or an aggregate's result.

#include <algorithm>

#include "analysis/analyser.h"

namespace d2s {

void Analyser::AnalyseVariables(const Clause& clause) {
  // Each variable gets a number in the order it first stands.
  variableOf_.Clear();
  std::uint32_t variables = 0;
  uses_.clear();
  auto add = [&](const Use& use, bool positive) {
    if (Kind(*use.arg) != ArgKind::kVariable) return;
    const NameId name = use.arg->text;
    if (!variableOf_.Has(name)) variableOf_.Set(name, variables++);
    uses_.push_back({use, variableOf_[name], positive});
  };

  // The names of the atom inside the SUBTOTAL being read, sorted.
  std::uint32_t insideOf = kNoLiteral;
  auto inside = [&](const Arg& arg) {
    return Kind(arg) == ArgKind::kVariable &&
           std::binary_search(insideNames_.begin(), insideNames_.end(), arg.text);
  };
  ForEachUse(program_, clause, [&](const Use& use) {
    const Arg& arg = *use.arg;
    switch (use.kind) {
      case UseKind::kHead:
        if (Kind(arg) == ArgKind::kAnonymous) {
          Report(arg, FindingKind::kAnonymousInHead);
        } else {
          add(use, false);
        }
        return;
      case UseKind::kAtom:
        add(use, true);
        return;
      case UseKind::kNegatedAtom:
        add(use, false);
        return;
      case UseKind::kComparison:
        if (Kind(arg) == ArgKind::kAnonymous) Report(arg, FindingKind::kAnonymousInComparison);
        add(use, false);
        return;
      case UseKind::kInside:
        add(use, true);
        return;
      case UseKind::kGroup:
      case UseKind::kSource:
      case UseKind::kTarget:
        break;
    }
    // An item: its SUBTOTAL's atom is known by the names it holds.
    if (insideOf != use.literal) {
      insideOf = use.literal;
      insideNames_.clear();
      const Literal& atom = program_.literals[use.literal + 1];
      if (atom.kind == LiteralKind::kAtom) {
        for (const Arg& name : program_.ArgsOf(atom)) {
          if (Kind(name) == ArgKind::kVariable) insideNames_.push_back(name.text);
        }
        std::sort(insideNames_.begin(), insideNames_.end());
      }
    }
    switch (use.kind) {
      case UseKind::kGroup:
        if (!inside(arg)) {
          Report(arg, FindingKind::kGroupItemNotInside);
        } else {
          add(use, true);
        }
        return;
      case UseKind::kSource:
        if (!inside(arg)) Report(arg, FindingKind::kSourceNotInside);
        return;
      case UseKind::kTarget:
        // A result named twice, or bound elsewhere too, is an equality.
        if (Kind(arg) != ArgKind::kVariable || inside(arg)) {
          Report(arg, FindingKind::kBadTarget);
        } else {
          add(use, true);
        }
        return;
      default:
        return;
    }
  });

  // The uses of each variable together, in the order they stand.
  usesBegin_.assign(variables + 1, 0);
  for (const VariableUse& u : uses_)
    ++usesBegin_[u.variable + 1];
  for (std::uint32_t v = 0; v < variables; ++v)
    usesBegin_[v + 1] += usesBegin_[v];
  grouped_.resize(uses_.size());
  cursor_.assign(usesBegin_.begin(), usesBegin_.end() - 1);
  for (const VariableUse& u : uses_)
    grouped_[cursor_[u.variable]++] = u;

  auto& bindings = result_.bindings_;
  for (std::uint32_t v = 0; v < variables; ++v) {
    const std::span<const VariableUse> list(grouped_.data() + usesBegin_[v],
                                            usesBegin_[v + 1] - usesBegin_[v]);
    auto local = [](const VariableUse& u) { return u.use.kind == UseKind::kInside; };
    // A variable of the atom inside a SUBTOTAL that is no group item of that
    // SUBTOTAL belongs to the inside: it may stand nowhere else. A group item
    // stands at its SUBTOTAL, the literal just before the atom.
    outside_.clear();
    for (const VariableUse& u : list) {
      if (!local(u)) outside_.push_back(u.use.literal);
    }
    std::sort(outside_.begin(), outside_.end());
    // The first use in another literal than a given one: the first use of
    // all, unless that is in the same literal; then the first use in
    // another literal than the first.
    const auto firstElsewhere = std::find_if(list.begin(), list.end(), [&](const VariableUse& u) {
      return u.use.literal != list.front().use.literal;
    });
    bool reported = false;
    for (const VariableUse& u : list) {
      if (!local(u) || reported) continue;
      if (std::binary_search(outside_.begin(), outside_.end(), u.use.literal - 1)) continue;
      const VariableUse* other = u.use.literal != list.front().use.literal ? &list.front()
                                 : firstElsewhere != list.end()            ? &*firstElsewhere
                                                                           : nullptr;
      if (other == nullptr) continue;
      Report(*other->use.arg, FindingKind::kUsedOutsideSubtotal,
             static_cast<std::uint32_t>(program_.PositionOf(*u.use.arg).line));
      reported = true;
    }
    if (reported || std::all_of(list.begin(), list.end(), local)) continue;
    // Bound at its first positive place outside a SUBTOTAL's atom.
    const auto binding = std::find_if(
        list.begin(), list.end(), [&](const VariableUse& u) { return u.positive && !local(u); });
    if (binding != list.end()) {
      bindings.push_back(program_.IndexOf(*binding->use.arg));
      continue;
    }
    // Uses come in the order of the body, so the places of one negated
    // literal stand together.
    std::size_t negatedLiterals = 0;
    std::uint32_t lastNegated = kNoLiteral;
    for (const VariableUse& u : list) {
      if (local(u)) continue;
      if (u.use.kind == UseKind::kNegatedAtom) {
        if (u.use.literal != lastNegated) {
          lastNegated = u.use.literal;
          if (++negatedLiterals == 2) Report(*u.use.arg, FindingKind::kOnlyInNegations);
        }
      } else {
        Report(*u.use.arg, FindingKind::kUnbound);
      }
    }
  }
}

}  // namespace d2s
