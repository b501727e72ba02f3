#include "engine/answers.h"

#include <charconv>
#include <cmath>

#include "model/text.h"
#include "sql/sql_text.h"

namespace d2s {

namespace {

bool IsBare(std::string_view text) {
  return !text.empty() && text[0] >= 'a' && text[0] <= 'z' && IsPlainIdentifier(text);
}

}  // namespace

void AppendSymbol(std::string& out, std::string_view text) {
  if (IsBare(text)) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendInteger(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void AppendNumber(std::string& out, double value) {
  // Whole numbers within the exact range of a double print as integers.
  if (std::isfinite(value) && value == std::trunc(value) &&
      std::fabs(value) < 9.007199254740992e15) {
    AppendInteger(out, static_cast<std::int64_t>(value));
    return;
  }
  // std::to_chars without a precision gives the shortest form that reads
  // back as the same value.
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void AppendQuotedSymbol(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

void AppendFloat(std::string& out, double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  out += text;
  if (std::isfinite(value) && text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

namespace {

// A value of a program file's column, as that syntax writes a constant of
// the column's type.
void AppendTypedValue(std::string& out, Statement& rows, int k, ValueType type) {
  sqlite3_stmt* const row = rows.handle();
  if (sqlite3_column_type(row, k) == SQLITE_NULL) {
    out += "NULL";
    return;
  }
  switch (type) {
    case ValueType::kNumber:
    case ValueType::kUnsigned:
      if (sqlite3_column_type(row, k) == SQLITE_FLOAT) {
        AppendNumber(out, sqlite3_column_double(row, k));
      } else {
        AppendInteger(out, sqlite3_column_int64(row, k));
      }
      return;
    case ValueType::kFloat:
      AppendFloat(out, sqlite3_column_double(row, k));
      return;
    case ValueType::kSymbol:
      AppendQuotedSymbol(out, rows.Text(k));
      return;
  }
}

}  // namespace

void PrintAnswers(const AnalysedProgram& analysed, Database& db, const Storage& storage,
                  PredicateId p, TranslatorOutput& output, std::string_view shownAs) {
  const Predicate& predicate = analysed.predicate(p);
  const Program& program = analysed.program();
  const std::string name =
      shownAs.empty() ? program.Utf8Name(predicate.name) : std::string(shownAs);
  const bool file = program.syntax == Syntax::kProgramFile;
  const std::string& source = storage.Source(p);
  if (predicate.arity == 0) {
    Statement any(db, "SELECT 1 FROM " + source + " AS r LIMIT 1");
    if (any.Step()) output.AddLine(name + (file ? "()." : "."));
    return;
  }
  std::string sql = "SELECT * FROM " + source + " AS r ORDER BY ";
  const std::vector<std::string>& columns = storage.Columns(p);
  for (std::size_t k = 0; k < columns.size(); ++k)
    sql += (k ? ", " : "") + QuotedIdentifier(columns[k]) + " COLLATE BINARY";
  Statement rows(db, sql);
  sqlite3_stmt* const row = rows.handle();
  std::string line;
  while (rows.Step()) {
    line = name;
    line += '(';
    for (int k = 0; k < static_cast<int>(predicate.arity); ++k) {
      if (k) line += ", ";
      if (file) {
        const Table& table = program.tables[static_cast<std::size_t>(predicate.table)];
        AppendTypedValue(line, rows, k, program.ColumnTypesOf(table)[static_cast<std::size_t>(k)]);
        continue;
      }
      switch (sqlite3_column_type(row, k)) {
        case SQLITE_INTEGER:
          AppendInteger(line, sqlite3_column_int64(row, k));
          break;
        case SQLITE_FLOAT:
          AppendNumber(line, sqlite3_column_double(row, k));
          break;
        case SQLITE_NULL:
          line += "NULL";
          break;
        case SQLITE_BLOB: {
          const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, k));
          std::string hex = "x'";
          for (int b = 0; b < sqlite3_column_bytes(row, k); ++b)
            AppendHex(hex, bytes[b], HexDigits::kLower);
          AppendSymbol(line, hex + "'");
          break;
        }
        default:
          AppendSymbol(line, rows.Text(k));
          break;
      }
    }
    line += ").";
    output.AddLine(line);
  }
}

}  // namespace d2s
