#include "model/records.h"

namespace d2s {

namespace {

// The last element of `list` named `name`, or the one that `add` appends:
// empty apart from its name, cut to 50 bytes.
template <typename T, typename Add>
T& FindOrAdd(NamedList<T>& list, std::string_view name, Add add) {
  const std::int32_t i = list.IndexOf(name);
  if (i >= 0) return list[static_cast<std::size_t>(i)];
  T fresh;
  fresh.name = name;
  add(fresh);
  return list.back();
}

}  // namespace

Ttable& Tquery::FindOrAddAtom(std::string_view name) {
  return FindOrAdd(atoms, name, [this](const Ttable& atom) { AddAtom(atom); });
}

Tterm& Tquery::FindOrAddTerm(std::string_view name) {
  return FindOrAdd(terms, name, [this](const Tterm& term) { AddTerm(term); });
}

std::string_view ColumnName(const NamedList<Ttable>& tables, std::string_view name,
                            std::int32_t column) {
  const std::int32_t index = tables.IndexOf(name);
  return index < 0 ? std::string_view()
                   : ColumnNameAt(tables[static_cast<std::size_t>(index)], column);
}

std::string_view ColumnNameAt(const Ttable& table, std::int32_t column) {
  if (column < 0 || static_cast<std::size_t>(column) >= table.columns.size()) return {};
  return table.columns[static_cast<std::size_t>(column)].view();
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace d2s
