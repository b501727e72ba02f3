/*
 * Keeps a text as bytes plus an index of line starts, and turns single lines into strings when
 * they are painted, measured or copied. SetText builds the index and resets selection and
 * scrolling; painting, the mouse and SelectedText then fetch their lines through Line. The
 * selection lies between anchor_ and cursor_, which may stand in either order, so its readers swap
 * local copies first. The vertical scroll bar counts lines and the horizontal one pixels. Painting
 * and PlaceAt share one grid of charWidth_ by lineHeight_ cells and must change together.
 */
#include "app/gui/sql_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <algorithm>
#include <cstring>

#include "app/gui/windows1250.h"

namespace d2s::gui {

namespace {

// The words of SQL that the scripts and views use, in capitals.
bool IsKeyword(const QString& word) {
  static const QSet<QString> keywords = {
      QStringLiteral("ALL"),       QStringLiteral("AND"),       QStringLiteral("AS"),
      QStringLiteral("AVG"),       QStringLiteral("BY"),        QStringLiteral("CASE"),
      QStringLiteral("CAST"),      QStringLiteral("COLLATE"),   QStringLiteral("COUNT"),
      QStringLiteral("CREATE"),    QStringLiteral("CROSS"),     QStringLiteral("DISTINCT"),
      QStringLiteral("DROP"),      QStringLiteral("ELSE"),      QStringLiteral("END"),
      QStringLiteral("EXCEPT"),    QStringLiteral("EXISTS"),    QStringLiteral("FROM"),
      QStringLiteral("GROUP"),     QStringLiteral("IF"),        QStringLiteral("IN"),
      QStringLiteral("INSERT"),    QStringLiteral("INTEGER"),   QStringLiteral("INTO"),
      QStringLiteral("IS"),        QStringLiteral("JOIN"),      QStringLiteral("LATERAL"),
      QStringLiteral("LIMIT"),     QStringLiteral("MAX"),       QStringLiteral("MIN"),
      QStringLiteral("NOT"),       QStringLiteral("NULL"),      QStringLiteral("ON"),
      QStringLiteral("OR"),        QStringLiteral("ORDER"),     QStringLiteral("REAL"),
      QStringLiteral("RECURSIVE"), QStringLiteral("SELECT"),    QStringLiteral("SUM"),
      QStringLiteral("TABLE"),     QStringLiteral("TEMP"),      QStringLiteral("TEXT"),
      QStringLiteral("THEN"),      QStringLiteral("TRUE"),      QStringLiteral("UNION"),
      QStringLiteral("VALUES"),    QStringLiteral("VIEW"),      QStringLiteral("WHEN"),
      QStringLiteral("WHERE"),     QStringLiteral("WITH"),      QStringLiteral("BIGINT"),
      QStringLiteral("NUMERIC"),   QStringLiteral("PRECISION"), QStringLiteral("DOUBLE"),
      QStringLiteral("STDEV"),
  };
  // The set holds capitals only, so the word is raised first: "select" and "Select" match too.
  return keywords.contains(word.toUpper());
}

// Letters of every script count, so a name with accented letters stays one word when PaintLine
// splits a line.
bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_');
}

}  // namespace

SqlView::SqlView(QWidget* parent) : QAbstractScrollArea(parent) {
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(mono);
  viewport()->setFont(mono);
  const QFontMetrics metrics(mono);
  // Both sizes are divisors later on (GoTo, UpdateScrollBars, PlaceAt), so they are held at 1 or
  // more.
  lineHeight_ = std::max(1, metrics.lineSpacing());
  charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Finds the line starts in one pass. "a\nbcd" gives the starts 0 and 2 and a longest_ of 3; a line
// break at the very end opens no further line, and an empty text has no lines at all.
void SqlView::SetText(QByteArray bytes, bool windows1250) {
  bytes_ = std::move(bytes);
  windows1250_ = windows1250;
  starts_.clear();
  longest_ = 0;
  const char* data = bytes_.constData();
  const auto size = static_cast<std::size_t>(bytes_.size());
  for (std::size_t at = 0; at < size;) {
    starts_.push_back(static_cast<quint32>(at));
    const void* end = std::memchr(data + at, '\n', size - at);
    const std::size_t next = end == nullptr ? size : static_cast<const char*>(end) - data + 1;
    // Counts bytes, its line break included. Decoding never gives more UTF-16 units than there
    // were bytes, so this bounds the columns of a line without decoding it.
    longest_ = std::max<qsizetype>(longest_, static_cast<qsizetype>(next - at));
    at = next;
  }
  // Places in the old text may lie beyond the new one, so the selection is dropped.
  anchor_ = cursor_ = Place{};
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

// `line` counts from 0, and one out of range gives an empty string. GoTo and PlaceAt rely on that
// for a text without lines. Only the '\n' is cut off.
QString SqlView::Line(qsizetype line) const {
  if (line < 0 || line >= LineCount()) return {};
  const qsizetype begin = starts_[static_cast<std::size_t>(line)];
  qsizetype end =
      line + 1 < LineCount() ? starts_[static_cast<std::size_t>(line + 1)] : bytes_.size();
  if (end > begin && bytes_[end - 1] == '\n') --end;
  const std::string_view bytes(bytes_.constData() + begin, static_cast<std::size_t>(end - begin));
  return FromBytes(bytes, windows1250_);
}

QString SqlView::Text() const {
  return FromBytes(std::string_view(bytes_.constData(), static_cast<std::size_t>(bytes_.size())),
                   windows1250_);
}

QString SqlView::SelectedText() const {
  Place from = anchor_;
  Place to = cursor_;
  if (Before(to, from)) std::swap(from, to);
  if (from.line == to.line && from.column == to.column) return {};
  QString text;
  for (qsizetype line = from.line; line <= to.line && line < LineCount(); ++line) {
    const QString whole = Line(line);
    // GoTo stores a column without checking it against the line's length, hence the limit here.
    const qsizetype begin = line == from.line ? std::min(from.column, whole.size()) : 0;
    const qsizetype end = line == to.line ? std::min(to.column, whole.size()) : whole.size();
    text += whole.mid(begin, end - begin);
    if (line != to.line) text += QLatin1Char('\n');
  }
  return text;
}

// The end is column 0 of the line after the last, so SelectedText puts a line break after each
// line, the last one included.
void SqlView::SelectAll() {
  anchor_ = Place{};
  cursor_ = Place{LineCount(), 0};
  viewport()->update();
}

void SqlView::CopySelection() const {
  const QString text = SelectedText();
  // With nothing selected, the clipboard keeps what it had.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

// The margin fits the number of lines held at the time of this call: at least three digits, and
// one more for each further power of ten, plus one cell of space. 12345 lines take 5 digits, so 6
// cells.
void SqlView::SetLineNumbers(bool on) {
  int digits = 3;
  for (qsizetype n = LineCount(); n >= 1000; n /= 10)
    ++digits;
  margin_ = on ? (digits + 1) * charWidth_ : 0;
  setViewportMargins(margin_, 0, 0, 0);
  // Built when first switched on and owned by this view as its parent; later calls only show, hide
  // and resize it.
  if (on && numbers_ == nullptr) {
    // The margin beside the viewport, which the view paints.
    class Numbers : public QWidget {
     public:
      explicit Numbers(SqlView* view) : QWidget(view), view_(view) {}

     protected:
      void paintEvent(QPaintEvent*) override { view_->PaintNumbers(*this); }

     private:
      SqlView* view_;
    };
    numbers_ = new Numbers(this);
    // The margin is a widget apart from the viewport, so without this its numbers would stand
    // still while the text scrolls.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, numbers_,
            [this] { numbers_->update(); });
  }
  if (numbers_ != nullptr) {
    numbers_->setVisible(on);
    numbers_->setGeometry(frameWidth(), frameWidth(), margin_, viewport()->height());
  }
  viewport()->update();
}

void SqlView::GoTo(int line, int column) {
  // The inner max keeps the upper bound from falling to -1 for an empty text, as std::clamp needs
  // it no lower than the lower one.
  const qsizetype at = std::clamp<qsizetype>(line - 1, 0, std::max<qsizetype>(LineCount() - 1, 0));
  anchor_ = Place{at, std::max(0, column - 1)};
  cursor_ = Place{at, Line(at).size()};
  const int visible = std::max(1, viewport()->height() / lineHeight_);
  verticalScrollBar()->setValue(static_cast<int>(std::max<qsizetype>(0, at - visible / 2)));
  viewport()->update();
  setFocus();
}

// Depends on the text and the viewport's size, so SetText and resizeEvent both call it. 100 lines
// with 30 visible give a vertical range of 0 to 70, which leaves the last line at the bottom.
void SqlView::UpdateScrollBars() {
  const int visible = std::max(1, viewport()->height() / lineHeight_);
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<qsizetype>(0, LineCount() - visible)));
  const qsizetype width = longest_ * charWidth_ + 2 * charWidth_;
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(charWidth_);
  // The limit is applied before the cast, so that a very long line cannot overflow the int.
  horizontalScrollBar()->setRange(
      0, static_cast<int>(std::clamp<qsizetype>(width - viewport()->width(), 0, 1 << 30)));
}

void SqlView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  if (numbers_ != nullptr) {
    numbers_->setGeometry(frameWidth(), frameWidth(), margin_, viewport()->height());
  }
}

// `y` is the top of the row, while drawText wants the baseline. Each line is split with no state
// from the line before, which lets painting start at any line.
void SqlView::PaintLine(QPainter& painter, const QString& line, int x, int y) const {
  const QPalette colours = palette();
  const int baseline = y + QFontMetrics(font()).ascent();
  if (!highlighting_) {
    painter.setFont(font());
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(x, baseline, line);
    return;
  }
  // Places a part by its column, not by the width of what was drawn before it, so bold keywords
  // cannot push the rest off the grid that the selection and PlaceAt use.
  auto draw = [&](qsizetype begin, qsizetype end, const QColor& colour, bool bold) {
    if (end <= begin) return;
    QFont f = font();
    f.setBold(bold);
    painter.setFont(f);
    painter.setPen(colour);
    painter.drawText(x + static_cast<int>(begin) * charWidth_, baseline,
                     line.mid(begin, end - begin));
  };
  const QColor text = colours.color(QPalette::Text);
  const QColor keyword(0x1f, 0x3f, 0xa0);
  const QColor string(0x2e, 0x7d, 0x32);
  const QColor comment(0x80, 0x80, 0x80);
  const QColor number(0x9c, 0x27, 0x27);
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n) {
    const QChar c = line[i];
    // Two hyphens inside a string never get here, because the string branch consumes the whole
    // string at once.
    if (c == QLatin1Char('-') && i + 1 < n && line[i + 1] == QLatin1Char('-')) {
      draw(i, n, comment, false);
      return;
    }
    if (c == QLatin1Char('\'')) {
      qsizetype end = i + 1;
      while (end < n) {
        if (line[end] == QLatin1Char('\'')) {
          // A doubled quote is a quote within the string: 'it''s' is one part of 7 characters. A
          // string left open runs to the end of the line.
          if (end + 1 < n && line[end + 1] == QLatin1Char('\'')) {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
      draw(i, end, string, false);
      i = end;
      continue;
    }
    if (IsWordChar(c)) {
      qsizetype end = i;
      while (end < n && IsWordChar(line[end]))
        ++end;
      const QString word = line.mid(i, end - i);
      // The first character decides, so 1e5 is one number, while 2.5 is two with a plain point
      // between them.
      if (c.isDigit()) {
        draw(i, end, number, false);
      } else {
        const bool key = IsKeyword(word);
        draw(i, end, key ? keyword : text, key);
      }
      i = end;
      continue;
    }
    // Starting at i + 1 takes at least one character, so a lone hyphen cannot stall the loop.
    // Stopping before a quote or hyphen leaves those to the tests above.
    qsizetype end = i + 1;
    while (end < n && !IsWordChar(line[end]) && line[end] != QLatin1Char('\'') &&
           line[end] != QLatin1Char('-'))
      ++end;
    draw(i, end, text, false);
    i = end;
  }
}

// Walks from the top line in sight until the viewport is full. The selection is filled before the
// text, which would otherwise be covered.
void SqlView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  Place from = anchor_;
  Place to = cursor_;
  if (Before(to, from)) std::swap(from, to);
  const int x = charWidth_ / 2 - horizontalScrollBar()->value();
  const qsizetype first = verticalScrollBar()->value();
  const QColor selection = palette().color(QPalette::Highlight).lighter(170);
  for (qsizetype line = first, y = 0; line < LineCount() && y < viewport()->height();
       ++line, y += lineHeight_) {
    const QString text = Line(line);
    if (line >= from.line && line <= to.line && Before(from, to)) {
      const qsizetype begin = line == from.line ? from.column : 0;
      // A line selected through its end gets one more cell for its line break, so empty lines show
      // as selected too.
      const qsizetype end = line == to.line ? to.column : text.size() + 1;
      painter.fillRect(x + static_cast<int>(begin) * charWidth_, static_cast<int>(y),
                       static_cast<int>(std::max<qsizetype>(end - begin, 0)) * charWidth_,
                       lineHeight_, selection);
    }
    PaintLine(painter, text, x, static_cast<int>(y));
  }
}

// Steps through the same rows as paintEvent, which keeps the numbers level with their lines.
void SqlView::PaintNumbers(QWidget& margin) const {
  QPainter numbers(&margin);
  numbers.fillRect(margin.rect(), palette().color(QPalette::Window));
  numbers.setPen(palette().color(QPalette::PlaceholderText));
  numbers.setFont(font());
  for (qsizetype line = verticalScrollBar()->value(), y = 0;
       line < LineCount() && y < margin.height(); ++line, y += lineHeight_) {
    numbers.drawText(0, static_cast<int>(y), margin_ - charWidth_ / 2, lineHeight_, Qt::AlignRight,
                     QString::number(line + 1));
  }
}

// Reverses paintEvent's layout and rounds to the nearest gap between characters. With 8-pixel
// cells and no scrolling, x = 17 gives (13 + 4) / 8 = column 2, and x = 15 gives column 1.
SqlView::Place SqlView::PlaceAt(const QPoint& point) const {
  Place place;
  place.line = std::clamp<qsizetype>(verticalScrollBar()->value() + point.y() / lineHeight_, 0,
                                     std::max<qsizetype>(LineCount() - 1, 0));
  const int x = point.x() + horizontalScrollBar()->value() - charWidth_ / 2;
  place.column =
      std::clamp<qsizetype>((x + charWidth_ / 2) / charWidth_, 0, Line(place.line).size());
  return place;
}

void SqlView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  cursor_ = PlaceAt(event->position().toPoint());
  // With Shift the anchor stays, so the click extends the selection.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  selecting_ = true;
  viewport()->update();
}

void SqlView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  cursor_ = PlaceAt(event->position().toPoint());
  viewport()->update();
}

// The keys scroll the view and leave the selection alone; the scroll bars themselves keep the
// values within range.
void SqlView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  QScrollBar* vertical = verticalScrollBar();
  switch (event->key()) {
    case Qt::Key_Down:
      vertical->setValue(vertical->value() + 1);
      return;
    case Qt::Key_Up:
      vertical->setValue(vertical->value() - 1);
      return;
    case Qt::Key_PageDown:
      vertical->setValue(vertical->value() + vertical->pageStep());
      return;
    case Qt::Key_PageUp:
      vertical->setValue(vertical->value() - vertical->pageStep());
      return;
    case Qt::Key_Home:
      vertical->setValue(0);
      return;
    case Qt::Key_End:
      vertical->setValue(vertical->maximum());
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

}  // namespace d2s::gui
