#include "app/gui/message_boxes.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFontDatabase>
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
  // Messages quote pieces of the input, which may look like markup: they
  // are plain text unless they come as rich text made for the box.
  ErrorBox(const QString& caption, const QString& text, Qt::TextFormat format = Qt::PlainText,
           Icon icon = QMessageBox::NoIcon)
      : QMessageBox(icon, caption, text, QMessageBox::Ok) {
    setTextFormat(format);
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

BoxAnswer ModalMessageBoxes::ShowDiagnostic(const QString& caption, const QString& text,
                                            Severity severity) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (severity) {
    case Severity::kError:
      break;
    case Severity::kWarning:
      icon = QMessageBox::Warning;
      break;
  }
  ErrorBox box(caption, PreformattedText(text), Qt::RichText, icon);
  box.exec();
  return box.answer();
}

QString ModalMessageBoxes::PreformattedText(const QString& text) {
  const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  return QStringLiteral("<pre style=\"font-family: '") + family.toHtmlEscaped() +
         QStringLiteral("'\">") + text.toHtmlEscaped() + QStringLiteral("</pre>");
}

ErrorBoxes::ErrorBoxes(MessageBoxes& boxes, QString caption, QString warningCaption)
    : boxes_(boxes), caption_(std::move(caption)), warningCaption_(std::move(warningCaption)) {}

bool ErrorBoxes::Counts(Severity severity) {
  ++reported_;
  if (reported_ <= kMaxShown) return !skipped_;
  switch (severity) {
    case Severity::kError:
      ++hiddenErrors_;
      break;
    case Severity::kWarning:
      ++hiddenWarnings_;
      break;
  }
  return false;
}

void ErrorBoxes::Report(const QString& text) {
  if (!Counts(Severity::kError)) return;
  skipped_ = boxes_.ShowError(caption_, text) == BoxAnswer::kSkipRest;
}

void ErrorBoxes::ReportDiagnostic(const QString& text, Severity severity) {
  if (!Counts(severity)) return;
  QString caption;
  switch (severity) {
    case Severity::kError:
      caption = caption_;
      break;
    case Severity::kWarning:
      caption = warningCaption_;
      break;
  }
  skipped_ = boxes_.ShowDiagnostic(caption, text, severity) == BoxAnswer::kSkipRest;
}

void ErrorBoxes::Finish() {
  if (skipped_ || reported_ <= kMaxShown) return;
  boxes_.ShowError(hiddenErrors_ > 0 ? caption_ : warningCaption_,
                   MoreMessagesText(hiddenErrors_, hiddenWarnings_));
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

QString ErrorBoxes::MoreMessagesText(qint64 errors, qint64 warnings) {
  if (warnings == 0) return MoreErrorsText(errors);
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  // "more" goes with the first count only.
  const auto counted = [&english](qint64 count, const QString& what, bool first) {
    return english.toString(count) + (first ? QStringLiteral(" more ") : QStringLiteral(" ")) +
           what + (count == 1 ? QString() : QStringLiteral("s"));
  };
  QString text = QStringLiteral("... and ");
  if (errors > 0) text += counted(errors, QStringLiteral("error"), true) + QStringLiteral(" and ");
  text += counted(warnings, QStringLiteral("warning"), errors == 0);
  return text + (errors + warnings == 1
                     ? QStringLiteral("; the command line datalog2sql lists it")
                     : QStringLiteral("; the command line datalog2sql lists them all"));
}

}  // namespace d2s::gui
