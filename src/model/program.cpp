#include "model/program.h"

#include <algorithm>
#include <vector>

#include "model/windows1250.h"

namespace d2s {

ArgKind KindOf(std::string_view text) {
  if (text.empty()) return ArgKind::kConstant;
  const char c = text[0];
  if (c == '"' || c == '`') return ArgKind::kQuoted;
  if (text == "_") return ArgKind::kAnonymous;
  if ((c >= 'A' && c <= 'Z') || c == '_') return ArgKind::kVariable;
  std::size_t i = (c == '+' || c == '-') ? 1 : 0;
  const std::size_t digitsFrom = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    ++i;
  if (i == digitsFrom) return ArgKind::kConstant;
  if (i == text.size()) return ArgKind::kInteger;
  if (text[i] != ',' || i + 1 == text.size()) return ArgKind::kConstant;
  for (++i; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return ArgKind::kConstant;
  }
  return ArgKind::kDecimal;
}

std::string Program::Utf8Name(NameId id) const {
  return Utf8Text(Text(id));
}

std::string Program::Utf8Text(std::string_view text) const {
  switch (encoding) {
    case Encoding::kWindows1250: {
      std::string utf8;
      AppendUtf8FromWindows1250(utf8, text);
      return utf8;
    }
    case Encoding::kUtf8:
      return std::string(text);
  }
  return {};
}

std::int32_t Program::TableOf(std::string_view name) const {
  const std::int64_t id = names.Find(name);
  return id < 0 ? -1 : TableOf(static_cast<NameId>(id));
}

NameId Program::ColumnName(NameId table, std::int64_t column) const {
  const std::int32_t index = TableOf(table);
  return index < 0 ? kEmptyName : ColumnAt(static_cast<std::size_t>(index), column);
}

NameId Program::ColumnAt(std::size_t table, std::int64_t column) const {
  const Table& t = tables[table];
  if (column < 0 || column >= t.columnCount) return kEmptyName;
  return columns[t.firstColumn + static_cast<std::size_t>(column)];
}

Position Program::PositionOf(const Arg& arg) const {
  // The line is the last one that begins at or before `at`; a line that
  // begins exactly at `at` holds the place before its first byte.
  const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), arg.at);
  if (after == lineStarts.begin()) return Position{1, arg.at};
  return Position{after - lineStarts.begin(), arg.at - *(after - 1)};
}

std::span<const Arg> Program::HeadArgsOf(const Clause& clause) const {
  // The head's arguments end where the body's begin: at the first literal
  // inside the SUBTOTALs that open the body, if any. A clause without body
  // has no other arguments.
  std::size_t end = 0;
  std::uint32_t literal = clause.firstLiteral;
  if (literal < LiteralEnd(clause)) {
    while (literals[literal].kind == LiteralKind::kSubtotal)
      ++literal;
    end = literals[literal].first;
  } else {
    const Clause* next = &clause + 1;
    end = next == clauses.end() ? args.size() : next->firstHeadArg;
  }
  return {args.data() + clause.firstHeadArg, end - clause.firstHeadArg};
}

std::uint32_t Program::CopyOperands(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> copies(count);
  for (std::uint32_t k = 0; k < count; ++k)
    copies[k] = CopyExpr(operands[first + k]);
  const auto begin = static_cast<std::uint32_t>(operands.size());
  for (const std::uint32_t e : copies)
    operands.push_back(e);
  return begin;
}

std::uint32_t Program::CopyExpr(std::uint32_t e) {
  Expr copy = exprs[e];
  if (copy.kind == ExprKind::kAggregate) {
    const auto of = BodyOf(copy);
    std::vector<BodyLiteral> literals(of.begin(), of.end());
    for (BodyLiteral& literal : literals)
      literal.first = CopyOperands(literal.first, literal.count);
    const auto begin = static_cast<std::uint32_t>(body.size());
    for (const BodyLiteral& literal : literals)
      body.push_back(literal);
    copy.first = CopyOperands(copy.first, copy.count);
    AddBodyRange(begin, static_cast<std::uint32_t>(body.size()));
  } else {
    copy.first = CopyOperands(copy.first, copy.count);
  }
  exprs.push_back(copy);
  return static_cast<std::uint32_t>(exprs.size() - 1);
}

std::uint32_t Program::AddTable(const Table& table) {
  const auto index = static_cast<std::uint32_t>(tables.size());
  tables.push_back(table);
  if (table.name >= tableOfName_.size()) tableOfName_.resize(names.size(), -1);
  tableOfName_[table.name] = static_cast<std::int32_t>(index);
  return index;
}

}  // namespace d2s
