#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>
#include <vector>

namespace d2s::gui {

// A read-only view of a long text, such as the SQL of a large program: the
// text stays as its bytes with the place where each line begins, and only
// the lines in sight are decoded, laid out and painted, in a monospace
// font with the keywords of SQL, its strings and comments highlighted. So
// showing a text costs little more than its bytes, however many lines it
// has. The mouse selects, Ctrl+C copies the selection, Ctrl+A selects all.
class SqlView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit SqlView(QWidget* parent = nullptr);

  // The text, one line each ending in a line break; `windows1250`: its
  // bytes are in that code page, else UTF-8.
  void SetText(QByteArray bytes, bool windows1250);
  qsizetype LineCount() const { return static_cast<qsizetype>(starts_.size()); }
  const QByteArray& Bytes() const { return bytes_; }
  bool Windows1250() const { return windows1250_; }
  QString Line(qsizetype line) const;
  // The whole text, and the selected part (empty: nothing selected).
  QString Text() const;
  QString SelectedText() const;
  void SelectAll();
  void CopySelection() const;
  // Off: the text is painted as it is, not as SQL.
  void SetHighlighting(bool on) { highlighting_ = on; }
  // On: each line's number in a margin.
  void SetLineNumbers(bool on);
  // Scrolls to `line` and selects it from `column` (both from 1) on.
  void GoTo(int line, int column);
  void PaintNumbers(QWidget& margin) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Place {
    qsizetype line = 0;
    qsizetype column = 0;
  };
  static bool Before(const Place& a, const Place& b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
  }
  Place PlaceAt(const QPoint& point) const;
  void UpdateScrollBars();
  // Paints `line` at `y` with its highlighted parts.
  void PaintLine(QPainter& painter, const QString& line, int x, int y) const;

  QByteArray bytes_;
  bool windows1250_ = false;
  std::vector<quint32> starts_;  // where each line begins in bytes_
  qsizetype longest_ = 0;        // the most bytes in a line
  int lineHeight_ = 1;
  int charWidth_ = 1;
  Place anchor_;
  Place cursor_;
  bool selecting_ = false;
  bool highlighting_ = true;
  int margin_ = 0;  // the width of the line numbers' margin
  QWidget* numbers_ = nullptr;
};

}  // namespace d2s::gui
