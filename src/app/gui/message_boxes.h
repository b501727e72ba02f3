#pragma once

#include <QString>
#include <QtGlobal>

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
};

// Shows each message in a modal box of its own, with no owner window, no
// icon and one OK button; returns when the box has been closed, and how.
// Escape and the window manager's close button leave the box as OK does,
// but answer kSkipRest.
class ModalMessageBoxes : public MessageBoxes {
 public:
  BoxAnswer ShowError(const QString& caption, const QString& text) override;
};

// The errors of one translation, each in a box of its own, until the user
// has seen enough: at most kMaxShown boxes, then one that tells how many
// more errors there were; and none after a box answered with kSkipRest.
// The errors that are not shown are still counted.
class ErrorBoxes {
 public:
  static constexpr qint64 kMaxShown = 100;

  ErrorBoxes(MessageBoxes& boxes, QString caption);

  void Report(const QString& text);
  // Call after the last Report: shows the box with the count of the errors
  // that had no box, if there were any and the user did not skip them.
  void Finish();

  // "... and 359,914 more errors; the command line datalog2sql lists them all"
  static QString MoreErrorsText(qint64 count);

 private:
  MessageBoxes& boxes_;
  QString caption_;
  qint64 reported_ = 0;
  bool skipped_ = false;
};

}  // namespace d2s::gui
