// The window program as datalog2sql-gui runs it, ended as soon as its
// window has been shown and painted once: the time and memory of showing a
// program's SQL, for bench/window/run.sh.
#include <QCoreApplication>
#include <QTimer>

#include "app/gui/form1.h"
#include "app/gui/window_program.h"

int main(int argc, char** argv) {
  return d2s::gui::RunWindowProgram(argc, argv, [](d2s::gui::TForm1& window) {
    // After the show and the first paint, which are queued before this.
    QTimer::singleShot(0, &window, [] { QTimer::singleShot(0, [] { QCoreApplication::exit(0); }); });
  });
}
