#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <string>

#include "app/cli.h"
#include "app/gui/message_boxes.h"

class QKeyEvent;
class QPlainTextEdit;

namespace d2s::gui {

// The program's one window. Constructing it builds the window and its text
// area from the design values below and then runs FormCreate, which does the
// whole translation: the errors go to `boxes`, in order, while the window is
// not yet shown (the first ErrorBoxes::kMaxShown of them, then one box that
// counts the rest; none after a box that the user skipped); the SQL lines
// are in Memo1 once it is. Warnings are among the boxes, and a program
// file's errors and warnings come as the text of MessageBoxes::ShowDiagnostic.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Sql -> Datalog ";
  static constexpr const char* kErrorCaption = "Error!";
  static constexpr const char* kWarningCaption = "Warning";
  // Position and outer size of the window, in screen pixels.
  static constexpr QRect kGeometry{153, 132, 632, 374};
  // Position and size of the text area inside the window.
  static constexpr QRect kMemoGeometry{8, 8, 601, 321};
  static constexpr int kFontPointSize = 8;

  // `endProgram` is what Escape does; by default it makes the running event
  // loop return 0 at once, without a close request to the window.
  // `writer` chooses the SQL: the views (the default) or a dialect's script;
  // or kRun, the answers of a run with `run`. A `program` file ("-":
  // standard input), when given, is translated instead of `files`; its
  // views are the script for SQLite. `script` says how a script keeps the
  // derived predicates, `data` where the files of facts are.
  TForm1(MessageBoxes& boxes, InputFiles files, std::function<void()> endProgram = {},
         OutputMode mode = OutputMode::Views(), RunOptions run = {}, std::string program = {},
         ScriptOptions script = {}, DataOptions data = {});
  ~TForm1() override;

  QPlainTextEdit* Memo1() const { return memo1_; }
  // Whether the form sees every key before the focused control does.
  bool KeyPreview() const { return keyPreview_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void FormCreate();
  // Handles a key meant for the form or, with key preview, for its text
  // area. Returns true when the key must go no further.
  bool FormKeyPress(const QKeyEvent& event);
  void AddPendingLines();
  void SetKeyPreview(bool on);
  void FitOuterSize();

  MessageBoxes& boxes_;
  InputFiles files_;
  std::function<void()> endProgram_;
  OutputMode mode_;
  RunOptions run_;
  ScriptOptions script_;
  DataOptions data_;
  std::string program_;
  QPlainTextEdit* memo1_ = nullptr;
  // The lines of the translation until the window is first shown, as the
  // bytes they are: UTF-8 (`utf8_`) or Windows-1250.
  std::string pendingLines_;
  bool utf8_ = false;
  bool keyPreview_ = false;
  bool outerSizeFitted_ = false;
};

}  // namespace d2s::gui
