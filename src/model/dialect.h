#pragma once

#include <array>

namespace d2s {

// The SQL engines that scripts are written for. What each spells its own
// way is its DialectTraits (src/sql/dialect.h).
enum class Dialect { kSqlite, kPostgres };

// Every dialect, in the order of the enum.
inline constexpr std::array<Dialect, 2> kDialects = {Dialect::kSqlite, Dialect::kPostgres};

}  // namespace d2s
