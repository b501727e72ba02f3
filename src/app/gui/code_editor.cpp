#include "app/gui/code_editor.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace d2s::gui {

namespace {

// The margin beside the text that shows the line numbers; the editor
// paints it.
class Margin : public QWidget {
 public:
  explicit Margin(CodeEditor* editor) : QWidget(editor), editor_(editor) {}
  QSize sizeHint() const override { return {editor_->MarginWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { editor_->PaintMargin(event); }

 private:
  CodeEditor* editor_;
};

}  // namespace

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent), margin_(new Margin(this)) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabStopDistance(4 * fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  connect(this, &QPlainTextEdit::blockCountChanged, this,
          [this] { setViewportMargins(MarginWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::UpdateMargin);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::UpdateSelections);
  setViewportMargins(MarginWidth(), 0, 0, 0);
  UpdateSelections();
}

int CodeEditor::MarginWidth() const {
  int digits = 1;
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
    ++digits;
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

void CodeEditor::UpdateMargin(const QRect& rect, int dy) {
  if (dy != 0) {
    margin_->scroll(0, dy);
  } else {
    margin_->update(0, rect.y(), margin_->width(), rect.height());
  }
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect inside = contentsRect();
  margin_->setGeometry(QRect(inside.left(), inside.top(), MarginWidth(), inside.height()));
}

void CodeEditor::PaintMargin(QPaintEvent* event) {
  QPainter painter(margin_);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  const int current = textCursor().blockNumber();
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible() && top + height >= event->rect().top()) {
      QFont f = font();
      f.setBold(block.blockNumber() == current);
      painter.setFont(f);
      painter.setPen(palette().color(QPalette::PlaceholderText));
      painter.drawText(0, top, margin_->width() - 4, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    block = block.next();
    top += height;
  }
}

void CodeEditor::SetMarks(std::vector<Mark> marks) {
  marks_ = std::move(marks);
  UpdateSelections();
}

void CodeEditor::GoTo(int line, int column) {
  QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
  if (!block.isValid()) block = document()->lastBlock();
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                      std::clamp(column - 1, 0, std::max(0, block.length() - 1)));
  setTextCursor(cursor);
  centerCursor();
  setFocus();
}

// The marked lines, then the line of the cursor over them.
void CodeEditor::UpdateSelections() {
  QList<QTextEdit::ExtraSelection> selections;
  for (const Mark& mark : marks_) {
    const QTextBlock block = document()->findBlockByNumber(mark.line - 1);
    if (!block.isValid()) continue;
    QTextEdit::ExtraSelection selection;
    selection.format.setBackground(mark.warning ? QColor(0xff, 0xf4, 0xc2)
                                                : QColor(0xfd, 0xd8, 0xd8));
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    selection.cursor = QTextCursor(block);
    selections.append(selection);
  }
  QTextEdit::ExtraSelection current;
  current.format.setBackground(QColor(0xe8, 0xf0, 0xfe));
  current.format.setProperty(QTextFormat::FullWidthSelection, true);
  current.cursor = textCursor();
  current.cursor.clearSelection();
  selections.append(current);
  setExtraSelections(selections);
  margin_->update();
}

}  // namespace d2s::gui
