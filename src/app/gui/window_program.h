#pragma once

#include <functional>

namespace d2s::gui {

class TForm1;

inline constexpr const char* kProgramName = "datalog2sql-gui";

// The window program from start to end: reads the arguments, builds the
// window (which translates the input files), shows it and runs the event
// loop until the window is closed or Escape is pressed. `whenShown`, if
// given, runs once the window has been shown and before the event loop
// starts. Returns the exit status.
int RunWindowProgram(int& argc, char** argv,
                     const std::function<void(TForm1&)>& whenShown = nullptr);

}  // namespace d2s::gui
