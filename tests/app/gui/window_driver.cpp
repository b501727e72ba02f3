// The window program as datalog2sql-gui runs it, with a user who reads the
// window and then leaves: it prints what the window shows on stdout (the
// lines of Memo1, or what the workbench's first translation or run shows)
// and then either presses Escape in the text area (D2S_LEAVE_BY=escape,
// the default) or closes the window (D2S_LEAVE_BY=close; the workbench is
// always closed).
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>

#include "app/gui/form1.h"
#include "app/gui/window_program.h"
#include "app/gui/workbench.h"

namespace {

void Print(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool close = qgetenv("D2S_LEAVE_BY") == "close";
  return d2s::gui::RunWindowProgram(argc, argv, [close](QWidget& window) {
    if (auto* workbench = qobject_cast<d2s::gui::Workbench*>(&window)) {
      QObject::connect(workbench, &d2s::gui::Workbench::Finished, workbench, [workbench] {
        Print(workbench->OutputText());
        QTimer::singleShot(0, workbench, [workbench] { workbench->close(); });
      });
      return;
    }
    auto& form = static_cast<d2s::gui::TForm1&>(window);
    Print(form.Memo1()->toPlainText());
    QTimer::singleShot(0, &form, [&form, close] {
      if (close) {
        form.close();
        return;
      }
      QCoreApplication::postEvent(
          form.Memo1(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b"));
    });
  });
}
