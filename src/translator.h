#pragma once

#include <string>
#include <string_view>

#include "model/io_error.h"
#include "model/output.h"

namespace d2s {

inline constexpr const char* kDefaultSchemaFile = "databazy.txt";
inline constexpr const char* kDefaultRulesFile = "dotazy.txt";

// What is written: the views of the window's text (the default), or a
// script for SQLite or PostgreSQL.
enum class SqlWriter { kViews, kSqlite, kPostgres };

// The whole work of a run, in three steps: read the schema file, read the
// rules file into a program, then write the program's SQL to `output`.
// Syntax errors go to `output` one by one and reading goes on. An
// input/output error (IoError) ends the work; lines already written stay.
// A script (kSqlite, kPostgres) is written only when nothing was reported:
// the program is checked first, and each problem is reported too.
void Translate(TranslatorOutput& output, const std::string& schemaFile = kDefaultSchemaFile,
               const std::string& rulesFile = kDefaultRulesFile,
               SqlWriter writer = SqlWriter::kViews);

// The same from the two files' bytes; `rulesFile` names the rules file in
// the checks' messages.
void TranslateText(TranslatorOutput& output, std::string_view schema, std::string_view rules,
                   SqlWriter writer = SqlWriter::kViews,
                   std::string_view rulesFile = kDefaultRulesFile);

}  // namespace d2s
