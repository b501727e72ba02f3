#pragma once

#include <string>
#include <string_view>

#include "model/output.h"
#include "model/program.h"

namespace d2s {

// Reads a program file into `program` (which must be empty): its relation
// declarations as tables with typed columns, its facts and rules (a rule of
// several heads or with ";" in its body as several rules), and the
// ".input"/".output" marks. Syntax errors go to `output` (Show)
// and reading goes on at the next clause; a file that is not UTF-8 gets one
// error and nothing more is read.
void ReadProgramFile(Program& program, std::string_view bytes, std::string_view fileName,
                     TranslatorOutput& output);
// The same, keeping `bytes` as the program's own copy of the file.
void ReadProgramFile(Program& program, std::string bytes, std::string_view fileName,
                     TranslatorOutput& output);

}  // namespace d2s
