// The checks that a program must pass before it is written as SQL.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sqlgen/dialect/analysis.h"
#include "sqlgen/dialect/script_writer.h"

namespace d2s {

namespace {

bool IsVariable(const Program& program, const Arg& arg) {
  return KindOf(program.Text(arg.text)) == ArgKind::kVariable;
}

bool IsAnonymous(const Program& program, const Arg& arg) {
  return KindOf(program.Text(arg.text)) == ArgKind::kAnonymous;
}

bool IsComparisonOperator(std::string_view op) {
  return op == "<" || op == "<=" || op == "=" || op == "=>" || op == ">";
}

struct Problem {
  std::uint32_t line;
  std::uint32_t row;
  std::string text;
};

bool Before(std::uint32_t line, std::uint32_t row, const Problem& b) {
  return line != b.line ? line < b.line : row < b.row;
}

// A problem of a recursive stratum, kept small until it is reported: there
// may be one per literal of the program.
struct CycleProblem {
  enum Kind : std::uint8_t { kNegation, kSubtotal, kMutual, kNotLinear };
  std::uint32_t line;
  std::uint32_t row;
  std::uint32_t cycle;  // index into Checker::cycles()
  NameId name;          // the predicate read through a negation or SUBTOTAL
  Kind kind;
};

class Checker {
 public:
  Checker(const Program& program, const Predicates& predicates)
      : program_(program), predicates_(predicates) {}

  void CheckClause(const Clause& clause);
  void CheckRecursion(CheckTarget target);
  std::vector<Problem>& problems() { return problems_; }
  std::vector<CycleProblem>& cycleProblems() { return cycleProblems_; }
  std::string Text(const CycleProblem& problem) const;

 private:
  std::string Name(NameId id) const { return "'" + std::string(program_.Text(id)) + "'"; }
  void Report(const Arg& at, std::string text) {
    const Position place = program_.PositionOf(at);
    problems_.push_back({static_cast<std::uint32_t>(place.line),
                         static_cast<std::uint32_t>(place.row), std::move(text)});
  }
  void ReportCycle(const Arg& at, CycleProblem::Kind kind, NameId name = kEmptyName) {
    const Position place = program_.PositionOf(at);
    cycleProblems_.push_back({static_cast<std::uint32_t>(place.line),
                              static_cast<std::uint32_t>(place.row),
                              static_cast<std::uint32_t>(cycles_.size() - 1), name, kind});
  }
  void CheckAtom(const Literal& literal);
  void CheckVariables(const Clause& clause);

  const Program& program_;
  const Predicates& predicates_;
  std::vector<Problem> problems_;
  std::vector<CycleProblem> cycleProblems_;
  std::vector<std::string> cycles_;  // "the recursion through 'p', 'q'"
};

std::string Checker::Text(const CycleProblem& problem) const {
  std::string text = cycles_[problem.cycle];
  switch (problem.kind) {
    case CycleProblem::kNegation:
      return text + " passes through the negation of " + Name(problem.name) +
             ": the program cannot be stratified";
    case CycleProblem::kSubtotal:
      return text + " passes through a SUBTOTAL of " + Name(problem.name) +
             ": the program cannot be stratified";
    case CycleProblem::kMutual:
      text += " is mutual";
      break;
    case CycleProblem::kNotLinear:
      text += " is not linear";
      break;
  }
  return text +
         ": a script holds only a predicate whose rules read it at most once each and no other "
         "predicate of its cycle; --run evaluates any recursion";
}

void Checker::CheckAtom(const Literal& literal) {
  const Predicate* p = predicates_.Find(literal.head.text);
  if (p == nullptr) {
    Report(literal.head, "unknown predicate " + Name(literal.head.text) +
                             ": neither a table of the schema nor defined by a rule or fact");
    return;
  }
  if (literal.count != p->arity) {
    Report(literal.head, Name(literal.head.text) + " is used with " +
                             std::to_string(literal.count) + " arguments but has " +
                             std::to_string(p->arity));
  }
}

void Checker::CheckClause(const Clause& clause) {
  const Predicate* head = predicates_.Find(clause.head.text);
  const std::string name = Name(clause.head.text);
  if (clause.kind == ClauseKind::kHeadOnly) {
    Report(clause.head, "the head " + name + " is followed by neither '.' nor ':-'");
    return;
  }
  if (head->schema && clause.kind == ClauseKind::kRule) {
    Report(clause.head,
           "the head " + name + " is a table of the schema: rules may only define new predicates");
  }
  if (program_.HeadArgsOf(clause).size() != head->arity) {
    Report(clause.head, name + " has " + std::to_string(program_.HeadArgsOf(clause).size()) +
                            " arguments here but " + std::to_string(head->arity) +
                            (head->schema ? " in the schema" : " in its first clause"));
  }
  if (clause.kind == ClauseKind::kFact) {
    for (const Arg& arg : program_.HeadArgsOf(clause)) {
      if (IsVariable(program_, arg) || IsAnonymous(program_, arg)) {
        Report(arg, "a fact cannot hold the variable " + Name(arg.text));
      }
    }
    return;
  }
  for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause); ++i) {
    const Literal& literal = program_.literals[i];
    switch (literal.kind) {
      case LiteralKind::kAtom:
      case LiteralKind::kNegatedAtom:
        CheckAtom(literal);
        break;
      case LiteralKind::kComparison:
      case LiteralKind::kNegatedComparison:
        if (!IsComparisonOperator(program_.Text(literal.head.text))) {
          Report(literal.head,
                 Name(literal.head.text) + " is no comparison operator (< <= = => >)");
        }
        break;
      case LiteralKind::kSubtotal: {
        const Literal& inner = program_.literals[i + 1];
        if (inner.kind != LiteralKind::kAtom) {
          Report(literal.head, "the literal inside SUBTOTAL must be an atom");
        }
        break;
      }
    }
  }
  CheckVariables(clause);
}

// The scopes of a rule: the head, each literal of the body, and the inside of
// each SUBTOTAL. A variable bound inside a SUBTOTAL is seen outside only as a
// group item or an aggregate's target.
void Checker::CheckVariables(const Clause& clause) {
  struct Use {
    const Arg* at;
    std::int32_t
        scope;      // the literal (or -1 for the head); a SUBTOTAL's inside is its inner literal
    bool positive;  // bound by a plain atom, a group item or a target
    bool negated;   // inside a negated atom
    bool local;     // inside a SUBTOTAL's literal
  };
  std::unordered_map<NameId, std::vector<Use>> uses;
  std::vector<NameId> order;
  auto use = [&](const Arg& arg, std::int32_t scope, bool positive, bool negated, bool local) {
    if (!IsVariable(program_, arg)) return;
    auto& list = uses[arg.text];
    if (list.empty()) order.push_back(arg.text);
    list.push_back({&arg, scope, positive, negated, local});
  };

  for (const Arg& arg : program_.HeadArgsOf(clause)) {
    if (IsAnonymous(program_, arg)) {
      Report(arg, "'_' in the head is bound by nothing");
      continue;
    }
    use(arg, -1, false, false, false);
  }
  for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause);) {
    const Literal& literal = program_.literals[i];
    const auto scope = static_cast<std::int32_t>(i);
    switch (literal.kind) {
      case LiteralKind::kAtom:
      case LiteralKind::kNegatedAtom:
        for (const Arg& arg : program_.ArgsOf(literal))
          use(arg, scope, literal.kind == LiteralKind::kAtom,
              literal.kind == LiteralKind::kNegatedAtom, false);
        break;
      case LiteralKind::kComparison:
      case LiteralKind::kNegatedComparison:
        for (const Arg& arg : program_.ArgsOf(literal)) {
          if (IsAnonymous(program_, arg)) Report(arg, "'_' in a comparison is bound by nothing");
          use(arg, scope, false, false, false);
        }
        break;
      case LiteralKind::kSubtotal: {
        const Literal& inner = program_.literals[i + 1];
        std::unordered_set<NameId> inside;
        if (inner.kind == LiteralKind::kAtom) {
          for (const Arg& arg : program_.ArgsOf(inner)) {
            use(arg, scope + 1, true, false, true);
            if (IsVariable(program_, arg)) inside.insert(arg.text);
          }
        }
        auto isInside = [&](NameId name) { return inside.count(name) != 0; };
        for (const SubtotalItem& item : program_.ItemsOf(literal)) {
          const auto args = program_.ArgsOf(item);
          if (item.group) {
            for (const Arg& arg : args) {
              if (!IsVariable(program_, arg) || !isInside(arg.text)) {
                Report(arg, "the group item " + Name(arg.text) +
                                " is no variable of the literal inside SUBTOTAL");
              } else {
                use(arg, scope, true, false, false);
              }
            }
            continue;
          }
          const Arg& source = args[0];
          const Arg& target = args[1];
          if (!IsVariable(program_, source) || !isInside(source.text)) {
            Report(source, "the aggregated " + Name(source.text) +
                               " is no variable of the literal inside SUBTOTAL");
          }
          // A result named twice, or bound elsewhere too, is an equality.
          if (!IsVariable(program_, target) || isInside(target.text)) {
            Report(target, "the result " + Name(target.text) +
                               " of an aggregate must be a variable that is not in its literal");
          } else {
            use(target, scope, true, false, false);
          }
        }
        break;
      }
    }
    i = literal.end;
  }

  for (const NameId name : order) {
    const std::vector<Use>& list = uses[name];
    // A variable of the literal inside a SUBTOTAL that is no group item of
    // that SUBTOTAL belongs to the inside: it may stand nowhere else.
    // The uses outside every SUBTOTAL's literal are found by scope: a group
    // item stands at the scope of its SUBTOTAL, just before its literal's.
    std::unordered_set<std::int32_t> outside;
    for (const Use& u : list) {
      if (!u.local) outside.insert(u.scope);
    }
    bool reported = false;
    for (const Use& u : list) {
      if (!u.local || reported) continue;
      if (outside.count(u.scope - 1) != 0) continue;
      for (const Use& other : list) {
        if (other.scope != u.scope) {
          Report(*other.at,
                 "the variable " + Name(name) + " of the literal inside SUBTOTAL (line " +
                     std::to_string(program_.PositionOf(*u.at).line) + ") is used outside it");
          reported = true;
          break;
        }
      }
    }
    if (reported) continue;
    if (std::all_of(list.begin(), list.end(), [](const Use& u) { return u.local; })) continue;
    const bool bound =
        std::any_of(list.begin(), list.end(), [](const Use& u) { return u.positive && !u.local; });
    if (bound) continue;
    // Uses come in the order of the body, so the places of one negated
    // literal stand together.
    std::size_t negatedLiterals = 0;
    std::int32_t lastNegated = -2;
    for (const Use& u : list) {
      if (u.local) continue;
      if (u.negated) {
        if (u.scope != lastNegated) {
          lastNegated = u.scope;
          if (++negatedLiterals == 2) {
            Report(*u.at, "the variable " + Name(name) +
                              " stands only in negated literals, in more than one");
          }
        }
      } else {
        Report(*u.at, "the variable " + Name(name) + " is bound by no positive literal");
      }
    }
  }
}

// A recursive stratum is computed by rounds until nothing new is found,
// which has a meaning only when no predicate of the cycle is read through a
// negation or a SUBTOTAL inside it. A script writes only linear recursion:
// one predicate whose rules read it at most once each.
void Checker::CheckRecursion(CheckTarget target) {
  std::unordered_set<NameId> members;
  for (const Stratum& stratum : predicates_.Strata(program_)) {
    if (!stratum.recursive) continue;
    members.clear();
    std::string names;
    for (const std::uint32_t p : stratum.predicates) {
      members.insert(predicates_.all()[p].name);
      if (!names.empty()) names += ", ";
      names += Name(predicates_.all()[p].name);
    }
    cycles_.push_back("the recursion through " + names);
    bool stratified = true;
    const Arg* secondRead = nullptr;
    for (const std::uint32_t p : stratum.predicates) {
      for (const std::uint32_t c : predicates_.all()[p].clauses) {
        const Clause& clause = program_.clauses[c];
        std::uint32_t reads = 0;
        for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause);) {
          const Literal& literal = program_.literals[i];
          i = literal.end;
          if (literal.kind == LiteralKind::kAtom && members.count(literal.head.text) != 0) {
            if (++reads == 2 && secondRead == nullptr) secondRead = &literal.head;
          } else if (literal.kind == LiteralKind::kNegatedAtom &&
                     members.count(literal.head.text) != 0) {
            ReportCycle(literal.head, CycleProblem::kNegation, literal.head.text);
            stratified = false;
          } else if (literal.kind == LiteralKind::kSubtotal) {
            const Literal& inner = *(&literal + 1);
            if (inner.kind == LiteralKind::kAtom && members.count(inner.head.text) != 0) {
              ReportCycle(inner.head, CycleProblem::kSubtotal, inner.head.text);
              stratified = false;
            }
          }
        }
      }
    }
    if (!stratified || target != CheckTarget::kScript) continue;
    if (stratum.predicates.size() > 1) {
      const Predicate& first = predicates_.all()[stratum.predicates.front()];
      ReportCycle(program_.clauses[static_cast<std::size_t>(first.firstClause)].head,
                  CycleProblem::kMutual);
    } else if (secondRead != nullptr) {
      ReportCycle(*secondRead, CycleProblem::kNotLinear);
    }
  }
}

}  // namespace

// The problems are reported in the order of the file, each clause's as soon
// as it is checked (a clause's problems lie within it, and clauses come in
// file order), merged with those of the cycles, which are found first.
bool CheckProgram(const Program& program, std::string_view rulesFile, TranslatorOutput& output,
                  CheckTarget target) {
  const Predicates predicates(program);
  Checker checker(program, predicates);
  checker.CheckRecursion(target);
  auto& cycles = checker.cycleProblems();
  std::stable_sort(cycles.begin(), cycles.end(), [](const CycleProblem& a, const CycleProblem& b) {
    return a.line != b.line ? a.line < b.line : a.row < b.row;
  });
  std::uint64_t reported = 0;
  std::string message;
  auto report = [&](std::uint32_t line, std::uint32_t row, std::string_view text) {
    message = rulesFile;
    message += ':';
    message += std::to_string(line);
    message += ':';
    message += std::to_string(row);
    message += ": ";
    message += text;
    output.ShowError(message);
    ++reported;
  };
  std::size_t next = 0;
  auto& problems = checker.problems();
  for (const Clause& clause : program.clauses) {
    checker.CheckClause(clause);
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return Before(a.line, a.row, b); });
    for (const Problem& problem : problems) {
      for (; next < cycles.size() && Before(cycles[next].line, cycles[next].row, problem); ++next)
        report(cycles[next].line, cycles[next].row, checker.Text(cycles[next]));
      report(problem.line, problem.row, problem.text);
    }
    problems.clear();
  }
  for (; next < cycles.size(); ++next)
    report(cycles[next].line, cycles[next].row, checker.Text(cycles[next]));
  return reported == 0;
}

}  // namespace d2s
