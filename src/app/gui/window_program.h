#pragma once

#include <functional>

class QWidget;

namespace d2s::gui {

inline constexpr const char* kProgramName = "datalog2sql-gui";

// The window program from start to end: reads the arguments, builds the
// window, shows it and runs the event loop until the window is closed (or
// Escape is pressed in the form). With the classic pair and no other
// option than its files, a --dialect or --run, the window is the form
// TForm1, which translates the input files as it is built; with a program
// file or --workbench it is the Workbench. `whenShown`, if given, runs
// once the window has been shown and before the event loop starts, with
// the window. Returns the exit status.
int RunWindowProgram(int& argc, char** argv,
                     const std::function<void(QWidget&)>& whenShown = nullptr);

}  // namespace d2s::gui
