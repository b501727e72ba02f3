#pragma once

#include <QString>
#include <QtGlobal>

#include "model/output.h"

namespace d2s::gui {

// How the user left a message box.
enum class BoxAnswer {
  kOk,        // by its OK button (or Return): the next message may come
  kSkipRest,  // by Escape or by closing the box: no more messages, please
};

// The window program's way to show a message to the user and wait until it
// has been seen. The form reports every error through it, so that a test
// can record the messages instead of answering modal boxes.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual BoxAnswer ShowError(const QString& caption, const QString& text) = 0;
  // A message about a program file: several lines, among them a line of the
  // file with a caret under a place in it, which stays there only in a
  // fixed-width font. By default shown as ShowError shows a message.
  virtual BoxAnswer ShowDiagnostic(const QString& caption, const QString& text, Severity severity) {
    (void)severity;
    return ShowError(caption, text);
  }
};

// Shows each message in a modal box of its own, with no owner window, no
// icon and one OK button; returns when the box has been closed, and how.
// Escape and the window manager's close button leave the box as OK does,
// but answer kSkipRest.
class ModalMessageBoxes : public MessageBoxes {
 public:
  BoxAnswer ShowError(const QString& caption, const QString& text) override;
  // The same box with the text as PreformattedText; a warning has the
  // warning icon.
  BoxAnswer ShowDiagnostic(const QString& caption, const QString& text, Severity severity) override;

  // Rich text that shows `text` as it is, line by line and blank by blank,
  // in the system's fixed-width font.
  static QString PreformattedText(const QString& text);
};

// The messages of one translation, each in a box of its own, until the user
// has seen enough: at most kMaxShown boxes, then one that tells how many
// more messages there were; and none after a box answered with kSkipRest.
// The messages that are not shown are still counted.
class ErrorBoxes {
 public:
  static constexpr qint64 kMaxShown = 100;

  // Errors have `caption`, warnings `warningCaption`.
  ErrorBoxes(MessageBoxes& boxes, QString caption, QString warningCaption = QString());

  void Report(const QString& text);
  // A message about a program file, of either severity.
  void ReportDiagnostic(const QString& text, Severity severity);
  // Call after the last Report: shows the box with the count of the
  // messages that had no box, if there were any and the user did not skip
  // them.
  void Finish();

  // "... and 359,914 more errors; the command line datalog2sql lists them all"
  static QString MoreErrorsText(qint64 count);
  // The same for errors and warnings: "... and 3 more errors and 1 warning;
  // ...", and with no error "... and 2 more warnings; ...".
  static QString MoreMessagesText(qint64 errors, qint64 warnings);

 private:
  // Counts a message; true when it gets a box.
  bool Counts(Severity severity);

  MessageBoxes& boxes_;
  QString caption_;
  QString warningCaption_;
  qint64 reported_ = 0;
  qint64 hiddenErrors_ = 0;
  qint64 hiddenWarnings_ = 0;
  bool skipped_ = false;
};

}  // namespace d2s::gui
