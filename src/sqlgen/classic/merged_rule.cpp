#include "sqlgen/classic/merged_rule.h"

namespace d2s {

void MergedRule::Merge(const Program& program, const Clause& clause) {
  atoms.clear();
  terms.clear();
  comparisons.clear();
  places_.clear();
  atomIndex_.Clear();
  termIndex_.Clear();

  for (const Arg& arg : program.HeadArgsOf(clause))
    TermOf(arg.text).inHead = true;

  // Literals in the order they were read. A SUBTOTAL reads its inner literal
  // first and its items after it, so a chain of SUBTOTALs is walked down to
  // its innermost literal and its items are replayed on the way back out.
  for (std::uint32_t i = clause.firstLiteral; i < program.LiteralEnd(clause);) {
    const std::uint32_t next = program.literals[i].end;
    stack_.clear();
    std::uint32_t at = i;
    while (program.literals[at].kind == LiteralKind::kSubtotal) {
      stack_.push_back(at);
      ++at;
    }
    const Literal& innermost = program.literals[at];
    if (innermost.kind == LiteralKind::kComparison ||
        innermost.kind == LiteralKind::kNegatedComparison) {
      const auto operands = program.ArgsOf(innermost);
      comparisons.push_back({operands[0].text, innermost.head.text, operands[1].text,
                             innermost.kind == LiteralKind::kNegatedComparison});
    } else {
      ReplayAtom(program, innermost);
    }
    while (!stack_.empty()) {
      ReplayItems(program, program.literals[stack_.back()]);
      stack_.pop_back();
    }
    i = next;
  }

  // The columns of each atom together, in the order they were read.
  std::vector<MergedAtom>& list = atoms;
  for (const Place& place : places_)
    ++list[place.atom].columnCount;
  std::uint32_t start = 0;
  for (MergedAtom& atom : list) {
    atom.firstColumn = start;
    start += atom.columnCount;
    atom.columnCount = 0;
  }
  columns_.resize(places_.size());
  for (const Place& place : places_) {
    MergedAtom& atom = list[place.atom];
    columns_[atom.firstColumn + atom.columnCount++] = place.text;
  }
}

template <typename T>
void MergedRule::Index(const std::vector<T>& list, NameMap& index) {
  if (list.size() <= kScanLimit) return;
  const std::size_t from = list.size() == kScanLimit + 1 ? 0 : list.size() - 1;
  for (std::size_t i = from; i < list.size(); ++i)
    index.Set(list[i].name, static_cast<std::uint32_t>(i));
}

MergedAtom& MergedRule::AtomOf(NameId name) {
  std::int32_t i = AtomIndex(name);
  if (i < 0) {
    i = static_cast<std::int32_t>(atoms.size());
    atoms.push_back(MergedAtom{name, false, 0, 0});
    Index(atoms, atomIndex_);
  }
  return atoms[static_cast<std::size_t>(i)];
}

MergedTerm& MergedRule::TermOf(NameId name) {
  std::int32_t i = TermIndex(name);
  if (i < 0) {
    i = static_cast<std::int32_t>(terms.size());
    MergedTerm term;
    term.name = name;
    terms.push_back(term);
    Index(terms, termIndex_);
  }
  return terms[static_cast<std::size_t>(i)];
}

// Constants begin with a double quote, a digit, the backquote or a small
// letter; variables with a capital or "_". Anything else keeps the class.
void MergedRule::Classify(const Program& program, MergedTerm& term, NameId text) {
  if (text == kEmptyName) return;
  const auto c = static_cast<unsigned char>(program.names.FirstByte(text));
  if (c == '"' || (c >= '0' && c <= '9') || (c >= '`' && c <= 'z')) {
    term.isConst = true;
  } else if ((c >= 'A' && c <= 'Z') || c == '_') {
    term.isConst = false;
  }
}

void MergedRule::ReplayAtom(const Program& program, const Literal& literal) {
  const NameId predicate = literal.head.text;
  const bool negated = literal.kind == LiteralKind::kNegatedAtom;
  AtomOf(predicate).negated = negated;
  const auto atom = static_cast<std::uint32_t>(AtomIndex(predicate));
  std::int32_t position = 0;
  for (const Arg& arg : program.ArgsOf(literal)) {
    MergedTerm& term = TermOf(arg.text);
    // Inside a negated literal a term is bound only when no plain atom binds
    // it already: an atom that exists only inside NOT EXISTS cannot be
    // selected from.
    bool binds = !negated || term.table == kEmptyName;
    if (!binds) {
      const std::int32_t bound = AtomIndex(term.table);
      binds = bound >= 0 && atoms[static_cast<std::size_t>(bound)].negated;
    }
    if (binds) {
      term.column = position;
      term.table = predicate;
    }
    Classify(program, term, arg.text);
    places_.push_back({atom, arg.text});
    ++position;
  }
}

void MergedRule::ReplayItems(const Program& program, const Literal& subtotal) {
  for (const SubtotalItem& item : program.ItemsOf(subtotal)) {
    const auto args = program.ArgsOf(item);
    if (item.group) {
      for (const Arg& name : args)
        TermOf(name.text).groupBy = true;
      continue;
    }
    // The source's binding is copied before the target is looked up: adding
    // the target may move the terms.
    const MergedTerm& source = TermOf(args[0].text);
    const NameId table = source.table;
    const std::int32_t column = source.column;
    MergedTerm& target = TermOf(args[1].text);
    target.isAggregate = true;
    target.function = item.aggregate;
    target.table = table;
    target.column = column;
  }
}

}  // namespace d2s
