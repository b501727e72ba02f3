/*
 * Opens a SQLite connection and runs statements on it, turning a failed open, Exec, prepare or
 * step into an IoError with the database's label and SQLite's message. A Statement reports through
 * a pointer to its Database, which must therefore outlive it.
 */
#include "engine/database.h"

#include "model/io_error.h"

namespace d2s {

Database::Database(const std::string& file)
    : label_(file.empty() ? std::string("in-memory database") : file) {
  // One thread uses the connection: no locks.
  const int flags = SQLITE_OPEN_NOMUTEX |
                    (file.empty() ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY
                                  : SQLITE_OPEN_READONLY);
  const int status =
      sqlite3_open_v2(file.empty() ? ":memory:" : file.c_str(), &db_, flags, nullptr);
  if (status != SQLITE_OK) {
    // A failed open still gives a handle, which holds the message; no
    // destructor runs after a throw from here.
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw IoError(label_, message);
  }
}

// Call it right after the failure: sqlite3_errmsg describes the connection's most recent call.
void Database::Fail() const {
  throw IoError(label_, db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
}

void Database::Exec(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
}

Statement::Statement(Database& db, const std::string& sql) : db_(&db) {
  if (sqlite3_prepare_v3(db.handle(), sql.c_str(), static_cast<int>(sql.size() + 1),
                         SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
    db.Fail();
  }
}

bool Statement::Step() {
  const int status = sqlite3_step(statement_);
  if (status == SQLITE_ROW) return true;
  if (status != SQLITE_DONE) db_->Fail();
  return false;
}

// The view points into SQLite's memory and is valid only until the next Step or Reset. The text is
// fetched before its size, so that the size is that of the converted UTF-8; NULL gives an empty
// view.
std::string_view Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return {text != nullptr ? text : "",
          static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

}  // namespace d2s
