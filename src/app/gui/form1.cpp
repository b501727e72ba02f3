#include "app/gui/form1.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>
#include <exception>
#include <string_view>
#include <utility>

#include "app/gui/windows1250.h"
#include "translator.h"

namespace d2s::gui {

namespace {

// Collects the translator's lines, as the bytes they are, and hands its
// errors to the error boxes. The lines go into the text area later, in
// large pieces: a widget update per line would make a large program take
// minutes to show.
class CollectingOutput : public TranslatorOutput {
 public:
  // The views are text of the input's code page; a dialect's script and
  // the answers are UTF-8, and each message says its own.
  explicit CollectingOutput(ErrorBoxes& errors) : errors_(errors) {}

  void AddLine(std::string_view line) override {
    if (lines_ > 0) bytes_ += '\n';
    bytes_ += line;
    ++lines_;
  }

  // An error of one line as an error; a warning, and a message about a
  // place of a program file with its line and caret, as a diagnostic.
  void Show(const Diagnostic& diagnostic) override {
    const std::string text = RenderDiagnostic(diagnostic);
    const QString shown =
        diagnostic.encoding == Encoding::kWindows1250 ? FromWindows1250(text) : FromUtf8(text);
    if (diagnostic.form != DiagnosticForm::kSource && diagnostic.severity == Severity::kError) {
      errors_.Report(shown);
      return;
    }
    errors_.ReportDiagnostic(shown, diagnostic.severity);
  }

  // The lines so far, joined by line breaks.
  std::string TakeText() { return std::exchange(bytes_, std::string()); }

 private:
  static QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }

  ErrorBoxes& errors_;
  std::string bytes_;
  qsizetype lines_ = 0;
};

// How many lines go into one paragraph of the text area's document, joined
// by line separators (U+2028), which it shows, copies and gives back as
// line breaks. Each paragraph costs the document time and memory of its
// own, and it lays out only the paragraphs in sight: a few dozen lines a
// paragraph make a text of a million lines quick to show.
constexpr int kLinesPerParagraph = 64;

}  // namespace

TForm1::TForm1(MessageBoxes& boxes, InputFiles files, std::function<void()> endProgram,
               OutputMode mode, RunOptions run, std::string program, ScriptOptions script,
               DataOptions data)
    : boxes_(boxes),
      files_(std::move(files)),
      endProgram_(std::move(endProgram)),
      mode_(mode),
      run_(std::move(run)),
      script_(script),
      data_(std::move(data)),
      program_(std::move(program)) {
  if (!endProgram_) endProgram_ = [] { QCoreApplication::exit(0); };

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kCaption));
  move(kGeometry.topLeft());
  // The size of the frame is known only once a window manager has framed the
  // window; until then the outer size is taken for the inner one.
  resize(kGeometry.size());
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  QFont sans(QStringLiteral("Sans Serif"), kFontPointSize);
  sans.setStyleHint(QFont::SansSerif);
  setFont(sans);

  // No layout: the text area keeps its place and size when the window is
  // resized.
  memo1_ = new QPlainTextEdit(this);
  memo1_->setObjectName(QStringLiteral("Memo1"));
  memo1_->setGeometry(kMemoGeometry);
  memo1_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // No scroll bars, as designed. One that came and went with the length of
  // the text would change the width of the text, and each change of width
  // lays out every line again.
  memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo1_->setPlainText(QStringLiteral("Memo1"));
  memo1_->setFocus();

  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  memo1_->clear();
  SetKeyPreview(true);
  ErrorBoxes errors(boxes_, QString::fromLatin1(kErrorCaption),
                    QString::fromLatin1(kWarningCaption));
  const bool programFile = !program_.empty();
  utf8_ = programFile || mode_.kind != OutputMode::Kind::kViews;
  CollectingOutput output(errors);
  try {
    if (programFile) {
      TranslateProgram(output, program_, mode_, run_, script_, data_);
    } else {
      Translate(output, files_.schema, files_.rules, mode_, run_, script_, data_);
    }
  } catch (const IoError& error) {
    errors.Report(QString::fromLocal8Bit(error.fileName()) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(error.text()));
  } catch (const std::exception& error) {
    errors.Report(QString::fromLocal8Bit(error.what()));
  }
  errors.Finish();
  pendingLines_ = output.TakeText();
}

// Laying out a text makes a layout object for each of its lines, and the
// text area lays its whole text out again whenever its width changes, which
// happens once more when it is first shown. The lines therefore go in only
// then, when the text area has its final size, before anything is painted.
void TForm1::AddPendingLines() {
  if (pendingLines_.empty()) return;
  const std::string bytes = std::exchange(pendingLines_, std::string());
  QTextDocument& document = *memo1_->document();
  document.setUndoRedoEnabled(false);
  QTextCursor end(&document);
  // Piece by piece, each decoded when it goes in: the whole text is never
  // held twice.
  const std::string_view all = bytes;
  std::size_t begin = 0;
  int line = 0;
  constexpr std::size_t kPiece = 1 << 20;  // bytes, up to the next line break
  while (begin < all.size()) {
    const std::size_t stop = all.find('\n', std::min(all.size(), begin + kPiece));
    const std::size_t length =
        stop == std::string_view::npos ? all.size() - begin : stop - begin + 1;
    const std::string_view piece = all.substr(begin, length);
    QString text = FromBytes(piece, !utf8_);
    for (QChar& c : text) {
      if (c == QLatin1Char('\n') && ++line % kLinesPerParagraph != 0) c = QChar::LineSeparator;
    }
    end.insertText(text);
    begin += length;
  }
  document.setUndoRedoEnabled(true);
  memo1_->moveCursor(QTextCursor::Start);
}

void TForm1::SetKeyPreview(bool on) {
  if (on == keyPreview_) return;
  keyPreview_ = on;
  // The text area is the form's only control, so it is the only one whose
  // keys the form has to see first.
  if (on) {
    memo1_->installEventFilter(this);
  } else {
    memo1_->removeEventFilter(this);
  }
}

bool TForm1::FormKeyPress(const QKeyEvent& event) {
  if (event.key() != Qt::Key_Escape) return false;
  endProgram_();
  return true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (keyPreview_ && watched == memo1_ && event->type() == QEvent::KeyPress &&
      FormKeyPress(static_cast<const QKeyEvent&>(*event))) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyPress(*event)) QWidget::keyPressEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  AddPendingLines();
  FitOuterSize();
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FitOuterSize();
}

// Once a window manager has put a frame around the window, shrinks the
// inside so that the frame keeps the designed outer size. Done once only:
// later the user's size counts.
void TForm1::FitOuterSize() {
  if (outerSizeFitted_ || !windowHandle()) return;
  const QMargins frame = windowHandle()->frameMargins();
  if (frame.isNull()) return;
  outerSizeFitted_ = true;
  resize(kGeometry.width() - frame.left() - frame.right(),
         kGeometry.height() - frame.top() - frame.bottom());
}

}  // namespace d2s::gui
