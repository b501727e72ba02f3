#pragma once

// Tables of the words of a closed set: one row per value of an enum, row i
// for the value i, so that the word of a value is read at its index and the
// value of a word by a walk over the rows.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace d2s {

// A value of an enum and the word that names it.
template <typename Enum>
struct EnumWord {
  Enum value;
  std::string_view word;
};

// Whether `rows` hold every value of an enum from 0 to `last` once, row i
// (its `member`) the value i; a table checked by it in a static_assert
// stops the build when a value is added to the enum but not to the table.
template <typename Row, std::size_t N, typename Enum>
constexpr bool CoversInOrder(const std::array<Row, N>& rows, Enum Row::*member, Enum last) {
  if (N != static_cast<std::size_t>(last) + 1) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].*member) != i) return false;
  }
  return true;
}

// The value of the first row whose `word` is `word`, or none.
template <typename Row, std::size_t N>
constexpr auto ValueNamed(const std::array<Row, N>& rows, std::string_view word)
    -> std::optional<decltype(Row::value)> {
  for (const Row& row : rows) {
    // The first bytes tell most words apart before the whole is compared.
    if (row.word.size() == word.size() && !word.empty() && row.word[0] == word[0] &&
        row.word == word) {
      return row.value;
    }
  }
  return std::nullopt;
}

}  // namespace d2s
