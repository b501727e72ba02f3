#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace d2s {

// One connection to SQLite, used by one thread; every failure is an
// IoError that names the database ("in-memory database", or the file).
class Database {
 public:
  // An empty `file`: a new database in memory; otherwise the file, opened
  // read-only.
  explicit Database(const std::string& file);
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  [[noreturn]] void Fail() const;
  void Exec(const std::string& sql);
  // The rows that the last statement inserted, changed or deleted.
  std::int64_t Changes() const { return sqlite3_changes64(db_); }
  sqlite3* handle() const { return db_; }
  const std::string& label() const { return label_; }

 private:
  std::string label_;
  sqlite3* db_ = nullptr;
};

// A prepared statement of a Database, kept for use again.
class Statement {
 public:
  Statement(Database& db, const std::string& sql);
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(Statement&& other) noexcept
      : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  // True while there is a row to read.
  bool Step();
  void Reset() { sqlite3_reset(statement_); }
  void Bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  void Bind(int index, const std::string& text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  sqlite3_stmt* handle() const { return statement_; }
  std::string_view Text(int column) const;

 private:
  Database* db_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace d2s
