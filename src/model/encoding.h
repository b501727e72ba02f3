#pragma once

#include <cstdint>

namespace d2s {

// How the names and texts of a program, and the messages that show them,
// are written: a classic program's in Windows-1250, a program file's in
// UTF-8.
enum class Encoding : std::uint8_t { kWindows1250, kUtf8 };

}  // namespace d2s
