#include "engine/functions.h"

#include <regex.h>

#include <string>

namespace d2s {

namespace {

struct Compiled {
  regex_t regex;
};

void Free(void* compiled) {
  regfree(&static_cast<Compiled*>(compiled)->regex);
  delete static_cast<Compiled*>(compiled);
}

// regexp(pattern, text); SQLite keeps the compiled pattern of a constant
// between rows.
void Regexp(sqlite3_context* context, int, sqlite3_value** values) {
  if (sqlite3_value_type(values[0]) == SQLITE_NULL ||
      sqlite3_value_type(values[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // (SQLite gives no text when it is out of memory.)
  const auto* patternText = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  const auto* textText = reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
  if (patternText == nullptr || textText == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  auto* compiled = static_cast<Compiled*>(sqlite3_get_auxdata(context, 0));
  if (compiled == nullptr) {
    const std::string pattern =
        "^(" + std::string(patternText, static_cast<std::size_t>(sqlite3_value_bytes(values[0]))) +
        ")$";
    compiled = new Compiled;
    if (const int status = regcomp(&compiled->regex, pattern.c_str(), REG_EXTENDED | REG_NOSUB);
        status != 0) {
      char why[256];
      regerror(status, &compiled->regex, why, sizeof why);
      delete compiled;
      sqlite3_result_error(context, (std::string("match: ") + why).c_str(), -1);
      return;
    }
    sqlite3_set_auxdata(context, 0, compiled, Free);
    compiled = static_cast<Compiled*>(sqlite3_get_auxdata(context, 0));
    if (compiled == nullptr) {
      sqlite3_result_error_nomem(context);
      return;
    }
  }
  const std::string text(textText, static_cast<std::size_t>(sqlite3_value_bytes(values[1])));
  sqlite3_result_int(context, regexec(&compiled->regex, text.c_str(), 0, nullptr, 0) == 0);
}

void CheckedInteger(sqlite3_context* context, int, sqlite3_value** values) {
  if (sqlite3_value_type(values[0]) == SQLITE_FLOAT) {
    sqlite3_result_error(context, "integer overflow: a value beyond 64-bit integers", -1);
    return;
  }
  sqlite3_result_value(context, values[0]);
}

}  // namespace

void AddFunctions(Database& db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (sqlite3_create_function(db.handle(), "regexp", 2, flags, nullptr, Regexp, nullptr, nullptr) !=
          SQLITE_OK ||
      sqlite3_create_function(db.handle(), "checked_integer", 1, flags, nullptr, CheckedInteger,
                              nullptr, nullptr) != SQLITE_OK) {
    db.Fail();
  }
}

}  // namespace d2s
