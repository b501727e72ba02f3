// The window program as datalog2sql-gui runs it, ended as soon as its
// window shows a program's SQL and has been painted once (the workbench:
// once its first translation is shown): the time and memory of showing a
// program's SQL, for bench/window/run.sh.
#include <QCoreApplication>
#include <QTimer>

#include "app/gui/window_program.h"
#include "app/gui/workbench.h"

int main(int argc, char** argv) {
  return d2s::gui::RunWindowProgram(argc, argv, [](QWidget& window) {
    // After the show and the first paint, which are queued before this.
    auto leave = [&window] {
      QTimer::singleShot(0, &window,
                         [] { QTimer::singleShot(0, [] { QCoreApplication::exit(0); }); });
    };
    if (auto* workbench = qobject_cast<d2s::gui::Workbench*>(&window)) {
      QObject::connect(workbench, &d2s::gui::Workbench::Finished, workbench, leave);
      return;
    }
    leave();
  });
}
