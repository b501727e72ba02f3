#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/analysed_program.h"
#include "engine/database.h"
#include "engine/storage.h"
#include "model/output.h"

namespace d2s {

// The answers of a run are written as Datalog facts: `pred(a, 1).`

// Writes the rows of predicate `p` through `output`, one fact per line (of
// a program file in its syntax),
// sorted as a Datalog engine sorts them (numbers by value before symbols,
// symbols bytewise); a predicate without arguments is `name.` when it
// holds. `name`, when not empty, is printed instead of the predicate's own.
void PrintAnswers(const AnalysedProgram& analysed, Database& db, const Storage& storage,
                  PredicateId p, TranslatorOutput& output, std::string_view name = {});

// Appends a symbol: bare when it is [a-z][A-Za-z0-9_]*, otherwise in double
// quotes with `"` and `\` (and a line break, as \n) escaped.
void AppendSymbol(std::string& out, std::string_view text);

// Appends a symbol of a program file: always in double quotes, with `"`,
// `\`, line breaks and tabs escaped.
void AppendQuotedSymbol(std::string& out, std::string_view text);

// Appends a float of a program file: the shortest form that reads back as
// the same double, always with a point or an exponent (2.0, 0.1, 1e+20).
void AppendFloat(std::string& out, double value);

// Appends an integer.
void AppendInteger(std::string& out, std::int64_t value);

// Appends a number: without fraction as an integer (1.0 is 1), otherwise in
// the shortest form that reads back as the same double (2.75, 0.1).
void AppendNumber(std::string& out, double value);

}  // namespace d2s
