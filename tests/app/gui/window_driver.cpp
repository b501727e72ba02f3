// The window program as datalog2sql-gui runs it, with a user who reads the
// text area and then leaves: it prints the lines of Memo1 on stdout once the
// window is shown, and then either presses Escape in the text area
// (D2S_LEAVE_BY=escape, the default) or closes the window
// (D2S_LEAVE_BY=close).
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>

#include "app/gui/form1.h"
#include "app/gui/window_program.h"

int main(int argc, char** argv) {
  const bool close = qgetenv("D2S_LEAVE_BY") == "close";
  return d2s::gui::RunWindowProgram(argc, argv, [close](d2s::gui::TForm1& form) {
    const QByteArray text = form.Memo1()->toPlainText().toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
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
