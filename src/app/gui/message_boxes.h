#pragma once

#include <QString>

namespace d2s::gui {

// The window program's way to show a message to the user and wait until it
// has been seen. The form reports every error through it, so that a test
// can record the messages instead of answering modal boxes.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void ShowError(const QString& caption, const QString& text) = 0;
};

// Shows each message in a modal box of its own, with no owner window, no
// icon and one OK button; returns when the box has been closed.
class ModalMessageBoxes : public MessageBoxes {
 public:
  void ShowError(const QString& caption, const QString& text) override;
};

}  // namespace d2s::gui
