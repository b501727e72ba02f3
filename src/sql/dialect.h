#pragma once

namespace d2s {

// The SQL engines that scripts are written for.
enum class Dialect { kSqlite, kPostgres };

}  // namespace d2s
