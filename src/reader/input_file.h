#pragma once

#include <string>

namespace d2s {

// The whole content of the named file (relative to the current directory).
// Throws IoError.
std::string ReadInputFile(const std::string& fileName);

// All of standard input (a pipe or a file). Throws IoError.
std::string ReadStandardInput();

}  // namespace d2s
