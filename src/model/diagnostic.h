#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/output.h"
#include "model/program.h"

namespace d2s {

// A message about a place of a program file, in the layout of compilers:
//
//   prog.dl:7:8: error: expected '.' after the rule
//       big(X) :- out(X, V) V > 2.
//                           ^
//   note: did you mean 'out'?
//
// The line is shown as it is written, its control characters but tabs as
// blanks, and the caret stands under the place's character. `note`, when
// not empty, is a last line of its own.
std::string Diagnose(const Program& program, std::uint32_t offset, Severity severity,
                     std::string_view message, std::string_view note = {});

// "prog.dl:7:8" for a place of a program file.
std::string PlaceText(const Program& program, std::uint32_t offset);

}  // namespace d2s
