#include "app/gui/message_boxes.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <utility>

namespace d2s::gui {

namespace {

// A message box with one OK button that remembers whether it was left by
// Escape or by a request to close it. QMessageBox takes both for a click on
// its only button, so exec() cannot tell them apart from OK.
class ErrorBox : public QMessageBox {
 public:
  ErrorBox(const QString& caption, const QString& text)
      : QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok) {
    // Messages quote pieces of the input, which may look like markup.
    setTextFormat(Qt::PlainText);
    connect(this, &QMessageBox::buttonClicked, this, [this] { clicked_ = true; });
  }

  BoxAnswer answer() const { return skipRest_ ? BoxAnswer::kSkipRest : BoxAnswer::kOk; }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel)) skipRest_ = true;
    QMessageBox::keyPressEvent(event);
  }

  // A close request that comes before any button was clicked is the user's
  // (the window manager's close button, or the system's); closing the box
  // after a click is the box's own doing.
  void closeEvent(QCloseEvent* event) override {
    QMessageBox::closeEvent(event);
    if (event->isAccepted() && !clicked_) skipRest_ = true;
  }

 private:
  bool clicked_ = false;
  bool skipRest_ = false;
};

}  // namespace

BoxAnswer ModalMessageBoxes::ShowError(const QString& caption, const QString& text) {
  ErrorBox box(caption, text);
  box.exec();
  return box.answer();
}

ErrorBoxes::ErrorBoxes(MessageBoxes& boxes, QString caption)
    : boxes_(boxes), caption_(std::move(caption)) {}

void ErrorBoxes::Report(const QString& text) {
  ++reported_;
  if (skipped_ || reported_ > kMaxShown) return;
  skipped_ = boxes_.ShowError(caption_, text) == BoxAnswer::kSkipRest;
}

void ErrorBoxes::Finish() {
  if (skipped_ || reported_ <= kMaxShown) return;
  boxes_.ShowError(caption_, MoreErrorsText(reported_ - kMaxShown));
  skipped_ = true;
}

QString ErrorBoxes::MoreErrorsText(qint64 count) {
  // Grouped by thousands with commas whatever the user's locale: the rest of
  // the program's text is English too.
  const QString number = QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
  return count == 1
             ? QStringLiteral("... and 1 more error; the command line datalog2sql lists it")
             : QStringLiteral("... and ") + number +
                   QStringLiteral(" more errors; the command line datalog2sql lists them all");
}

}  // namespace d2s::gui
