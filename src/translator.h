#pragma once

#include <string>

#include "model/output.h"

namespace d2s {

inline constexpr const char* kDefaultSchemaFile = "databazy.txt";
inline constexpr const char* kDefaultRulesFile = "dotazy.txt";

// The start-up work: reads the schema file, then the rules file, and writes
// the SQL of the rules to `output` when the rules file has been read to its
// end. Syntax errors go to `output` one by one and reading goes on. An
// input/output error (IoError) ends the work; lines already written stay.
void Translate(TranslatorOutput& output, const std::string& schemaFile = kDefaultSchemaFile,
               const std::string& rulesFile = kDefaultRulesFile);

}  // namespace d2s
