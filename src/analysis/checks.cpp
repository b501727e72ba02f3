// The checks that a program must pass before it is written as SQL or run,
// and their messages.

#include "analysis/checks.h"

#include <algorithm>
#include <string>

#include "analysis/analyser.h"
#include "model/text.h"

namespace d2s {

namespace {

bool IsComparisonOperator(std::string_view op) {
  return op == "<" || op == "<=" || op == "=" || op == "=>" || op == ">";
}

}  // namespace

bool SqliteReserves(std::string_view name) {
  return name.size() >= 7 && EqualsIgnoringCase(name.substr(0, 7), "SQLITE_");
}

void Analyser::CheckName(const Arg& name) {
  const PredicateId p = result_.Find(name.text);
  if (p == kNone || !reserved_[p]) return;
  reserved_[p] = false;
  Report(name, FindingKind::kSqliteName);
}

// A clause's own problems: its head, and each literal of its body as
// written, nested ones included; then its variables.
void Analyser::CheckClause(const Clause& clause) {
  CheckName(clause.head);
  for (const Literal& literal : program_.LiteralsOf(clause)) {
    if (literal.kind == LiteralKind::kAtom || literal.kind == LiteralKind::kNegatedAtom) {
      CheckName(literal.head);
    }
  }
  const Predicate& head = *PredicateOf(clause.head.text);
  if (clause.kind == ClauseKind::kHeadOnly) {
    Report(clause.head, FindingKind::kHeadWithoutBody);
    return;
  }
  if (head.base && clause.kind == ClauseKind::kRule) {
    Report(clause.head, FindingKind::kRuleForBaseTable);
  }
  const auto headArgs = program_.HeadArgsOf(clause);
  if (headArgs.size() != head.arity) {
    Report(clause.head, FindingKind::kHeadArity, static_cast<std::uint32_t>(headArgs.size()));
  }
  if (clause.kind == ClauseKind::kFact) {
    for (const Arg& arg : headArgs) {
      const ArgKind kind = Kind(arg);
      if (kind == ArgKind::kVariable || kind == ArgKind::kAnonymous) {
        Report(arg, FindingKind::kVariableInFact);
      }
    }
    return;
  }
  for (const Literal& literal : program_.LiteralsOf(clause)) {
    switch (literal.kind) {
      case LiteralKind::kAtom:
      case LiteralKind::kNegatedAtom: {
        const Predicate* p = PredicateOf(literal.head.text);
        if (p == nullptr) {
          Report(literal.head, FindingKind::kUnknownPredicate);
        } else if (literal.count != p->arity) {
          Report(literal.head, FindingKind::kAtomArity, literal.count);
        }
        break;
      }
      case LiteralKind::kComparison:
      case LiteralKind::kNegatedComparison:
        if (!IsComparisonOperator(Text(literal.head.text))) {
          // not(X, Y): a predicate named "not" in some letter case, read as
          // the negation of a comparison.
          Report(literal.head, FindingKind::kNoComparisonOperator,
                 literal.kind == LiteralKind::kNegatedComparison && Text(literal.head.text) == ","
                     ? 1
                     : 0);
        }
        break;
      case LiteralKind::kSubtotal:
        if ((&literal)[1].kind != LiteralKind::kAtom) {
          Report(literal.head, FindingKind::kSubtotalOfNoAtom);
        }
        break;
    }
  }
  AnalyseVariables(clause);
}

// A recursive stratum is computed by rounds until nothing new is found,
// which has a meaning only when no predicate of the cycle is read through a
// negation or a SUBTOTAL inside it. A script writes only linear recursion:
// one predicate whose rules read it at most once each.
void Analyser::CheckRecursion() {
  auto& found = result_.cycleFindings_;
  const auto strata = result_.strata();
  for (std::uint32_t s = 0; s < strata.size(); ++s) {
    const Stratum& stratum = strata[s];
    if (!stratum.recursive) continue;
    auto member = [&](NameId name) {
      const Predicate* p = PredicateOf(name);
      return p != nullptr && p->stratum == s;
    };
    bool stratified = true;
    const Arg* secondRead = nullptr;
    for (const PredicateId p : result_.PredicatesOf(stratum)) {
      for (const std::uint32_t c : result_.ClausesOf(result_.predicate(p))) {
        const Clause& clause = program_.clauses[c];
        std::uint32_t reads = 0;
        for (const Literal& literal : program_.BodyOf(clause)) {
          if (literal.kind == LiteralKind::kAtom && member(literal.head.text)) {
            if (++reads == 2 && secondRead == nullptr) secondRead = &literal.head;
          } else if (literal.kind == LiteralKind::kNegatedAtom && member(literal.head.text)) {
            found.push_back({literal.head, s, FindingKind::kCycleThroughNegation});
            stratified = false;
          } else if (literal.kind == LiteralKind::kSubtotal) {
            const Literal& inner = *(&literal + 1);
            if (inner.kind == LiteralKind::kAtom && member(inner.head.text)) {
              found.push_back({inner.head, s, FindingKind::kCycleThroughSubtotal});
              stratified = false;
            }
          }
        }
      }
    }
    if (!stratified) continue;
    if (stratum.count > 1) {
      const Predicate& first = result_.predicate(result_.PredicatesOf(stratum).front());
      found.push_back({program_.clauses[first.firstClause].head, s, FindingKind::kMutualRecursion});
    } else if (secondRead != nullptr) {
      found.push_back({*secondRead, s, FindingKind::kNonLinearRecursion});
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Finding& a, const Finding& b) { return a.at.at < b.at.at; });
}

namespace {

std::string InQuotes(std::string_view name) {
  std::string quoted = "'";
  quoted += name;
  quoted += '\'';
  return quoted;
}

}  // namespace

std::string RecursionThrough(const AnalysedProgram& analysed, std::uint32_t stratum) {
  std::string text = "the recursion through ";
  bool first = true;
  for (const PredicateId p : analysed.PredicatesOf(analysed.strata()[stratum])) {
    if (!first) text += ", ";
    first = false;
    text += InQuotes(analysed.program().Text(analysed.predicate(p).name));
  }
  return text;
}

namespace {

std::string DecimalComma(std::string_view text) {
  std::string comma(text);
  std::replace(comma.begin(), comma.end(), '.', ',');
  return comma;
}

// The message of a finding.
std::string MessageOf(const AnalysedProgram& analysed, const Finding& finding) {
  const Program& program = analysed.program();
  const std::string name = InQuotes(program.Text(finding.at.text));
  auto arity = [&] {
    return std::to_string(analysed.predicate(analysed.Find(finding.at.text)).arity);
  };
  auto cycle = [&] { return RecursionThrough(analysed, finding.value); };
  switch (finding.kind) {
    case FindingKind::kHeadWithoutBody:
      return "the head " + name + " is followed by neither '.' nor ':-'";
    case FindingKind::kRuleForBaseTable:
      return "the head " + name + " is a table of the schema: rules may only define new predicates";
    case FindingKind::kHeadArity: {
      const bool base = analysed.predicate(analysed.Find(finding.at.text)).base;
      return name + " has " + std::to_string(finding.value) + " arguments here but " + arity() +
             (base ? " in the schema" : " in its first clause");
    }
    case FindingKind::kVariableInFact:
      return "a fact cannot hold the variable " + name;
    case FindingKind::kUnknownPredicate:
      return "unknown predicate " + name +
             ": neither a table of the schema nor defined by a rule or fact";
    case FindingKind::kAtomArity:
      return name + " is used with " + std::to_string(finding.value) + " arguments but has " +
             arity();
    case FindingKind::kNoComparisonOperator:
      return name + " is no comparison operator (< <= = => >)" +
             (finding.value != 0
                  ? "; 'not' in any letter case is the negation keyword, so no predicate can "
                    "have that name"
                  : "");
    case FindingKind::kSubtotalOfNoAtom:
      return "the literal inside SUBTOTAL must be an atom";
    case FindingKind::kAnonymousInHead:
      return "'_' in the head is bound by nothing";
    case FindingKind::kAnonymousInComparison:
      return "'_' in a comparison is bound by nothing";
    case FindingKind::kGroupItemNotInside:
      return "the group item " + name + " is no variable of the literal inside SUBTOTAL";
    case FindingKind::kSourceNotInside:
      return "the aggregated " + name + " is no variable of the literal inside SUBTOTAL";
    case FindingKind::kBadTarget:
      return "the result " + name +
             " of an aggregate must be a variable that is not in its literal";
    case FindingKind::kUsedOutsideSubtotal:
      return "the variable " + name + " of the literal inside SUBTOTAL (line " +
             std::to_string(finding.value) + ") is used outside it";
    case FindingKind::kOnlyInNegations:
      return "the variable " + name + " stands only in negated literals, in more than one";
    case FindingKind::kUnbound:
      return "the variable " + name + " is bound by no positive literal";
    case FindingKind::kCycleThroughNegation:
      return cycle() + " passes through the negation of " + name +
             ": the program cannot be stratified";
    case FindingKind::kCycleThroughSubtotal:
      return cycle() + " passes through a SUBTOTAL of " + name +
             ": the program cannot be stratified";
    case FindingKind::kMutualRecursion:
      return cycle() + " is mutual" + std::string(kScriptsOnly);
    case FindingKind::kNonLinearRecursion:
      return cycle() + " is not linear" + std::string(kScriptsOnly);
    case FindingKind::kMisreadNumber:
      switch (static_cast<Misreading::Kind>(finding.value)) {
        case Misreading::Kind::kNumberAndWord:
          return name +
                 " reads as a number and the name after it: a number ends where a letter "
                 "begins; write it in quotes for a text, or use a program file, where " +
                 name + " is a number";
        case Misreading::Kind::kDecimalPoint:
          return name +
                 " reads as a number that ends the clause and a fact after it: decimals "
                 "are written with a comma here (" +
                 DecimalComma(program.Text(finding.at.text)) + "), or use a program file, where " +
                 name + " is a number";
      }
      return {};
    case FindingKind::kSqliteName:
      return name +
             " begins with 'sqlite_', which SQLite keeps for its own tables: name it "
             "otherwise, or use --dialect postgres";
  }
  return {};
}

bool ScriptsOnly(FindingKind kind) {
  return kind == FindingKind::kMutualRecursion || kind == FindingKind::kNonLinearRecursion;
}

}  // namespace

// The problems of the clauses come in the order of the file; those of the
// cycles are merged in before the first problem of a clause that stands
// after them.
bool ReportFindings(const AnalysedProgram& analysed, std::string_view rulesFile,
                    TranslatorOutput& output, CheckTarget target) {
  const Program& program = analysed.program();
  std::uint64_t reported = 0;
  auto report = [&](const Finding& finding) {
    if (target == CheckTarget::kRun && ScriptsOnly(finding.kind)) return;
    if (target == CheckTarget::kPostgresScript && finding.kind == FindingKind::kSqliteName) return;
    const Position place = program.PositionOf(finding.at);
    Diagnostic diagnostic = LineDiagnostic(MessageOf(analysed, finding), std::string(rulesFile),
                                           static_cast<std::uint32_t>(place.line),
                                           static_cast<std::uint32_t>(place.row));
    diagnostic.code = TextCode::kWindows1250;
    // An argument's place is one past its first byte (its column from 1).
    diagnostic.offset = static_cast<std::int64_t>(finding.at.at) - 1;
    output.Show(diagnostic);
    ++reported;
  };
  const auto cycles = analysed.cycleFindings();
  std::size_t next = 0;
  for (const Finding& finding : analysed.findings()) {
    for (; next < cycles.size() && cycles[next].at.at < finding.at.at; ++next)
      report(cycles[next]);
    report(finding);
  }
  for (; next < cycles.size(); ++next)
    report(cycles[next]);
  return reported == 0;
}

}  // namespace d2s
