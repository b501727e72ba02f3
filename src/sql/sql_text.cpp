/*
 * Builds fragments of SQL and of shell commands as text, most of them appended to a string that
 * the caller owns. AppendQuoted writes both identifiers and string literals: it converts its input
 * from Windows-1250 unless it is told that the bytes are UTF-8 already, so constants of
 * AppendConstant are converted and texts of AppendText are not. AppendFieldValue turns a parsed
 * value into text and passes it on to AppendTypedConstant or AppendText. Nothing is kept between
 * calls except the constant keyword table.
 */
#include "sql/sql_text.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "model/text.h"
#include "model/windows1250.h"

namespace d2s {

namespace {

// The keywords of SQLite and the reserved words of PostgreSQL (with those
// that cannot name a column), in lower case and sorted.
constexpr std::array<std::string_view, 229> kKeywords = {
    "abort",
    "action",
    "add",
    "after",
    "all",
    "alter",
    "always",
    "analyse",
    "analyze",
    "and",
    "any",
    "array",
    "as",
    "asc",
    "asymmetric",
    "attach",
    "authorization",
    "autoincrement",
    "before",
    "begin",
    "between",
    "bigint",
    "binary",
    "bit",
    "boolean",
    "both",
    "by",
    "cascade",
    "case",
    "cast",
    "char",
    "character",
    "check",
    "coalesce",
    "collate",
    "collation",
    "column",
    "commit",
    "concurrently",
    "conflict",
    "constraint",
    "create",
    "cross",
    "current",
    "current_catalog",
    "current_date",
    "current_role",
    "current_schema",
    "current_time",
    "current_timestamp",
    "current_user",
    "database",
    "dec",
    "decimal",
    "default",
    "deferrable",
    "deferred",
    "delete",
    "desc",
    "detach",
    "distinct",
    "do",
    "drop",
    "each",
    "else",
    "end",
    "escape",
    "except",
    "exclude",
    "exclusive",
    "exists",
    "explain",
    "extract",
    "fail",
    "false",
    "fetch",
    "filter",
    "first",
    "float",
    "following",
    "for",
    "foreign",
    "freeze",
    "from",
    "full",
    "generated",
    "glob",
    "grant",
    "greatest",
    "group",
    "grouping",
    "groups",
    "having",
    "if",
    "ignore",
    "ilike",
    "immediate",
    "in",
    "index",
    "indexed",
    "initially",
    "inner",
    "inout",
    "insert",
    "instead",
    "int",
    "integer",
    "intersect",
    "interval",
    "into",
    "is",
    "isnull",
    "join",
    "key",
    "last",
    "lateral",
    "leading",
    "least",
    "left",
    "like",
    "limit",
    "localtime",
    "localtimestamp",
    "match",
    "materialized",
    "national",
    "natural",
    "nchar",
    "no",
    "none",
    "normalize",
    "not",
    "nothing",
    "notnull",
    "null",
    "nullif",
    "nulls",
    "numeric",
    "of",
    "offset",
    "on",
    "only",
    "or",
    "order",
    "others",
    "out",
    "outer",
    "over",
    "overlaps",
    "overlay",
    "partition",
    "placing",
    "plan",
    "position",
    "pragma",
    "preceding",
    "precision",
    "primary",
    "query",
    "raise",
    "range",
    "real",
    "recursive",
    "references",
    "regexp",
    "reindex",
    "release",
    "rename",
    "replace",
    "restrict",
    "returning",
    "right",
    "rollback",
    "row",
    "rows",
    "savepoint",
    "select",
    "session_user",
    "set",
    "setof",
    "similar",
    "smallint",
    "some",
    "substring",
    "symmetric",
    "table",
    "tablesample",
    "temp",
    "temporary",
    "then",
    "ties",
    "time",
    "timestamp",
    "to",
    "trailing",
    "transaction",
    "treat",
    "trigger",
    "trim",
    "true",
    "unbounded",
    "union",
    "unique",
    "update",
    "user",
    "using",
    "vacuum",
    "values",
    "varchar",
    "variadic",
    "verbose",
    "view",
    "virtual",
    "when",
    "where",
    "window",
    "with",
    "without",
    "xmlattributes",
    "xmlconcat",
    "xmlelement",
    "xmlexists",
    "xmlforest",
    "xmlnamespaces",
    "xmlparse",
    "xmlpi",
    "xmlroot",
    "xmlserialize",
    "xmltable",
};

// The binary search holds only while the table stays sorted, and it compares bytes exactly, so
// `name` must be in lower case already. A new keyword goes in at its sorted place, and the size of
// the array changes with it: a size too large would leave empty entries at the end and break the
// order.
bool IsKeyword(std::string_view name) {
  return std::binary_search(kKeywords.begin(), kKeywords.end(), name);
}

// Capitals are ruled out because PostgreSQL folds an unquoted name to lower case: Item left bare
// would come to mean item.
bool IsPlainLowerCase(std::string_view name) {
  return IsPlainIdentifier(name) &&
         std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Copies the runs between quote characters and writes each inner quote twice: a"b in double quotes
// gives the run a, then "", then the run b, so "a""b". Splitting by bytes before the conversion
// works because both quote characters are ASCII, which no byte of a longer UTF-8 sequence can
// equal. An empty text gives just the two outer quotes.
void AppendQuoted(std::string& sql, std::string_view text, char quote,
                  Encoding encoding = Encoding::kWindows1250) {
  sql += quote;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The extra pass at i == text.size() flushes the last run; the size is tested first so that
    // text[i] is not read past the end.
    if (i == text.size() || text[i] == quote) {
      switch (encoding) {
        case Encoding::kWindows1250:
          AppendUtf8FromWindows1250(sql, text.substr(start, i - start));
          break;
        case Encoding::kUtf8:
          sql += text.substr(start, i - start);
          break;
      }
      if (i < text.size()) {
        sql += quote;
        sql += quote;
      }
      start = i + 1;
    }
  }
  sql += quote;
}

}  // namespace

void AppendIdentifier(std::string& sql, std::string_view name, Encoding encoding) {
  // A keyword with capitals, such as Select, already fails the first test, so the lookup needs
  // lower case only.
  if (IsPlainLowerCase(name) && !IsKeyword(name)) {
    sql += name;
  } else {
    AppendQuoted(sql, name, '"', encoding);
  }
}

void AppendText(std::string& sql, std::string_view text, Dialect dialect) {
  if (std::none_of(text.begin(), text.end(), IsControl)) {
    AppendQuoted(sql, text, '\'', Encoding::kUtf8);
    return;
  }
  // A control character stays out of the line: the text is joined from its
  // pieces and the characters' codes.
  const std::string_view character = TraitsOf(dialect).characterFunction;
  // The parentheses keep the joined pieces one operand wherever the literal lands. On SQLite, a, a
  // line break and b become ('a' || char(10) || 'b').
  sql += '(';
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsControl(text[i])) continue;
    // An empty piece is skipped, so two line breaks in a row give two character calls with no ''
    // between them. A start above 0 means that a character call came before this piece and needs
    // the operator.
    if (i > start) {
      if (start > 0) sql += " || ";
      AppendQuoted(sql, text.substr(start, i - start), '\'', Encoding::kUtf8);
    }
    if (i == text.size()) break;
    if (i > 0) sql += " || ";
    sql += character;
    sql += '(';
    sql += std::to_string(static_cast<unsigned char>(text[i]));
    sql += ')';
    start = i + 1;
  }
  sql += ')';
}

std::string ShellText(std::string_view text, Dialect dialect) {
  // An empty text does not count as plain: written bare, it would be no argument at all.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '+' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
  });
  // A leading sign forces quotes, since psql takes a bare -n as an option of its echo commands.
  if (plain && text[0] != '-' && text[0] != '+') return std::string(text);
  std::string quoted;
  switch (dialect) {
    case Dialect::kSqlite:
      // sqlite3 takes a text in single quotes as it stands; one that holds
      // a single quote goes in double quotes with backslash escapes.
      if (text.find('\'') == std::string_view::npos) {
        quoted = "'";
        quoted += text;
        quoted += "'";
        return quoted;
      }
      quoted = "\"";
      for (const char c : text) {
        // Both characters are special within double quotes here: it's "x" becomes "it's \"x\"".
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
      }
      return quoted + "\"";
    case Dialect::kPostgres:
      // psql expands neither variables nor backquotes in single quotes,
      // where '' is a quote and a backslash begins an escape.
      quoted = "'";
      for (const char c : text) {
        // Either character is escaped by writing it twice: it's becomes 'it''s' and a\b becomes
        // 'a\\b'.
        if (c == '\'' || c == '\\') quoted += c;
        quoted += c;
      }
      return quoted + "'";
  }
  return quoted;
}

void AppendTypedConstant(std::string& sql, std::string_view text, ValueType type, Dialect dialect) {
  switch (type) {
    case ValueType::kSymbol:
      AppendText(sql, text, dialect);
      return;
    case ValueType::kNumber:
    case ValueType::kUnsigned:
      sql += text;
      return;
    case ValueType::kFloat: {
      // Without a point or an exponent SQLite would read an integer and divide as one: 3 / 2 is 1,
      // but 3.0 / 2 is 1.5. 1e5 is a float as it stands.
      const bool integral = text.find_first_of(".eE") == std::string_view::npos;
      switch (dialect) {
        case Dialect::kSqlite:
          sql += text;
          if (integral) sql += ".0";
          return;
        case Dialect::kPostgres:
          sql += "CAST(";
          sql += text;
          sql += " AS double precision)";
          return;
      }
      return;
    }
  }
}

void AppendFieldValue(std::string& sql, const FieldValue& value, const ValueType* type,
                      Dialect dialect) {
  // Large enough for the longest number written below, so the error code of to_chars is not looked
  // at.
  char buffer[64];
  switch (value.kind) {
    case FieldValue::Kind::kInteger: {
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.integer).ptr;
      sql.append(buffer, end);
      return;
    }
    case FieldValue::Kind::kFloat: {
      // to_chars gives the shortest text that reads back as the same value, so 2.0 comes out as 2;
      // with a float column's type, AppendTypedConstant makes that 2.0 on SQLite.
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.real).ptr;
      const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
      if (type != nullptr) {
        AppendTypedConstant(sql, text, *type, dialect);
      } else {
        sql += text;
      }
      return;
    }
    case FieldValue::Kind::kText:
      AppendText(sql, value.text, dialect);
      return;
  }
}

// Copies the bytes without conversion, unlike AppendIdentifier by default, and doubles inner
// quotes.
std::string QuotedIdentifier(std::string_view name) {
  std::string sql = "\"";
  for (const char c : name) {
    sql += c;
    if (c == '"') sql += '"';
  }
  sql += '"';
  return sql;
}

void AppendConstant(std::string& sql, std::string_view text, ArgKind kind) {
  switch (kind) {
    case ArgKind::kInteger:
    case ArgKind::kDecimal: {
      std::size_t i = 0;
      // The first byte is read unchecked, so a number must not be empty. A minus is kept and a
      // plus dropped.
      if (text[0] == '-') sql += '-';
      if (text[0] == '-' || text[0] == '+') i = 1;
      // Leading zeros go, but the last digit before a comma or the end stays: -007,50 becomes
      // -7.50, 0,5 becomes 0.5 and 000 becomes 0.
      while (i + 1 < text.size() && text[i] == '0' && text[i + 1] != ',')
        ++i;
      for (; i < text.size(); ++i)
        sql += text[i] == ',' ? '.' : text[i];
      return;
    }
    case ArgKind::kQuoted:
      // The outer quotes of the source are cut off before SQL's own are added; a text too short to
      // hold both gives ''.
      AppendQuoted(sql, text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view(),
                   '\'');
      return;
    case ArgKind::kConstant:
    case ArgKind::kVariable:
    case ArgKind::kAnonymous:
      AppendQuoted(sql, text, '\'');
      return;
  }
}

}  // namespace d2s
