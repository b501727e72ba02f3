#pragma once

#include <string_view>

namespace d2s {

// The translator's one way to the outside world. Each front end implements
// it: the command line writes to stdout and stderr, the window fills its text
// area and shows message boxes.
class TranslatorOutput {
 public:
  virtual ~TranslatorOutput() = default;
  // Appends `line` (possibly empty, never holding a line break of its own)
  // as the new last line of the output.
  virtual void AddLine(std::string_view line) = 0;
  // Shows one error message and returns once the user has seen it.
  virtual void ShowError(std::string_view message) = 0;
};

}  // namespace d2s
