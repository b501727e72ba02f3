// The window under the offscreen platform: its design values, what the
// translation puts into Memo1 and into the message boxes, the keys, the text
// decoding and the modal boxes themselves.
#include <iconv.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/gui/form1.h"
#include "app/gui/message_boxes.h"
#include "app/gui/windows1250.h"
#include "model/io_error.h"
#include "model/output.h"
#include "translator.h"

using d2s::gui::TForm1;

// Lets a QVariant hold an OutputMode, which addColumn and QFETCH in showsAProgramFile need. The
// macro has to stand outside every namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(d2s::OutputMode)

namespace {

// Record fills this by position in a braced list. The two bools stand side by side, so a change of
// their order here would still compile there and swap their meaning without a word.
struct ShownBox {
  QString caption;
  QString text;
  bool aWindowWasVisible;
  // Shown by ShowDiagnostic, in a fixed-width font.
  bool preformatted;
};

// Keeps every message instead of showing it, with whether any window was
// on the screen at the time. Answers OK, or kSkipRest for the box number
// `skipAt` (from 1).
class RecordingBoxes : public d2s::gui::MessageBoxes {
 public:
  // The default 0 matches no box, because Record compares it with the count after adding the box,
  // which is at least 1.
  explicit RecordingBoxes(int skipAt = 0) : skipAt_(skipAt) {}
  d2s::gui::BoxAnswer ShowError(const QString& caption, const QString& text) override {
    return Record(caption, text, false);
  }
  d2s::gui::BoxAnswer ShowDiagnostic(const QString& caption, const QString& text,
                                     d2s::Severity) override {
    // The severity is not kept. A test tells an error from a warning by the caption that the form
    // passes along with it.
    return Record(caption, text, true);
  }
  std::vector<ShownBox> boxes;

 private:
  d2s::gui::BoxAnswer Record(const QString& caption, const QString& text, bool preformatted) {
    // Looks at the windows at the moment of the call. The form calls this from inside its
    // constructor, so a later look, after show(), could no longer tell whether the box came first.
    bool visible = false;
    for (const QWidget* widget : QApplication::topLevelWidgets())
      visible |= widget->isVisible();
    boxes.push_back({caption, text, visible, preformatted});
    // The box is already in the list, so size() is its number from 1: with skipAt 50 the fiftieth
    // call answers kSkipRest. A call after that would get kOk again, so a form that went on asking
    // would be seen by its extra boxes.
    return static_cast<int>(boxes.size()) == skipAt_ ? d2s::gui::BoxAnswer::kSkipRest
                                                     : d2s::gui::BoxAnswer::kOk;
  }

  int skipAt_;
};

// Counts the keys that get through to the watched object.
class KeySpy : public QObject {
 public:
  // Returning false passes the event on, so the text area still handles the key. Releases are left
  // out, so one key click leaves one entry.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
    return false;
  }
  std::vector<int> keys;
};

// Puts `spy` right in front of the text area's own handling, behind the
// form's key preview, and shows the form with the text area active.
bool ShowWithSpyOnMemo(TForm1& form, KeySpy& spy) {
  // Qt asks the filter that was installed last first. The form is therefore taken off and put back
  // after the spy: it sees a key before the spy does, and a key that it swallows never gets into
  // spy.keys. With the two installs in the other order the Escape test would prove nothing.
  QPlainTextEdit* memo = form.Memo1();
  memo->removeEventFilter(&form);
  memo->installEventFilter(&spy);
  memo->installEventFilter(&form);
  form.show();
  form.activateWindow();
  // False when the window does not become active in time. Callers check it, because the tests send
  // keys through the window and these reach the text area only if it has the focus.
  return QTest::qWaitForWindowActive(&form);
}

// A folder with the input files that becomes the current directory for the
// lifetime of the object.
class InputFolder {
 public:
  // The old path is read while the members are set up, before the body changes the current
  // directory.
  InputFolder() : previous_(QDir::currentPath()) {
    QVERIFY(dir_.isValid());
    QDir::setCurrent(dir_.path());
  }
  // Runs before the members are destroyed, so the temporary folder is no longer the current
  // directory when QTemporaryDir removes it.
  ~InputFolder() { QDir::setCurrent(previous_); }
  InputFolder(const InputFolder&) = delete;
  InputFolder& operator=(const InputFolder&) = delete;

  // Writes `bytes` to `name` unless `bytes` is null, which means no file.
  void Write(const QString& name, const QByteArray& bytes) {
    // Null and empty differ here: QByteArray() leaves the file missing, while QByteArray("") is
    // empty but not null and makes a file of 0 bytes.
    if (bytes.isNull()) return;
    // The file is closed, and its buffer written out, when this object goes out of scope, so a
    // form built after the call reads all the bytes.
    QFile file(dir_.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
  }

 private:
  QTemporaryDir dir_;
  QString previous_;
};

// Splitting an empty string would give a list with one empty line. An empty text area is turned
// into an empty list instead, so that it equals the QStringList() that the data rows use for "no
// lines".
QStringList LinesOf(const QPlainTextEdit& memo) {
  const QString text = memo.toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The eight lines that one rule gives in the text area. The three blank ones at the end count too,
// as LinesOf keeps empty parts, and so the results for several rules can simply be added together.
// The closing SELECT is at index 4, which showsWindows1250Letters relies on.
QStringList ViewLines(const QString& view, const QString& select) {
  return {QStringLiteral("CREATE VIEW ") + view + QStringLiteral(" AS ("),
          select,
          QStringLiteral(")"),
          QString(),
          QStringLiteral("SELECT * FROM ") + view + QStringLiteral(" ;"),
          QString(),
          QString(),
          QString()};
}

// glibc's own decoder: nothing if it does not know the byte.
std::optional<char16_t> DecodeWithIconv(unsigned char byte) {
  // UTF-16LE names the byte order, so iconv writes no byte order mark in front of the letter, and
  // the two bytes can be joined in a fixed order below.
  iconv_t cd = iconv_open("UTF-16LE", "CP1250");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  // Unsigned, so that a byte from 0x80 up does not become negative and spoil the upper half when
  // the two are joined. There is room for two UTF-16 units, so that a longer result would be
  // noticed.
  unsigned char out[4] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // Exactly one unit must have been written: 4 bytes of room less 2 leaves 2.
  if (done == static_cast<size_t>(-1) || outLeft != 2) return std::nullopt;
  // The low byte comes first: 0x8A gives the bytes 0x60 0x01, which join to 0x0160, the S with
  // caron.
  return static_cast<char16_t>(out[0] | (out[1] << 8));
}

// Every message that the translation of `schema` and `rules` gives, as the
// command line lists them.
QStringList AllMessages(const std::string& schema, const std::string& rules) {
  // Drops the SQL lines and keeps the messages, decoded from Windows-1250 as the form's expected
  // texts are.
  struct Recorder : d2s::TranslatorOutput {
    void AddLine(std::string_view) override {}
    void Show(const d2s::Diagnostic& diagnostic) override {
      errors << d2s::gui::FromWindows1250(d2s::RenderDiagnostic(diagnostic));
    }
    QStringList errors;
  } recorder;
  // An input file that cannot be read ends the translation with an exception instead of a
  // diagnostic. It becomes the last entry, in the form "dotazy.txt: File not found", after the
  // syntax errors found before it.
  try {
    d2s::Translate(recorder, schema, rules);
  } catch (const d2s::IoError& error) {
    recorder.errors << QString::fromStdString(error.fileName() + ": " + error.text());
  }
  return recorder.errors;
}

// Answers the next modal box with `answer` once it is shown; closes any box
// left after 10 seconds, so that a failing test does not hang.
class ModalBoxAnswerer {
 public:
  // The call that shows a box blocks until the box is left, so the answer has to come from a timer
  // that runs inside the box's own event loop. Create the object before that call and keep it
  // alive until the call returns: the timer's function uses `this`.
  explicit ModalBoxAnswerer(std::function<void(QMessageBox&)> answer) : answer_(std::move(answer)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      // Stopped before the answer is given, since sending keys or clicks may process events, and
      // another timeout would then answer the same box twice.
      poll_.stop();
      answered_ = true;
      answer_(*box);
    });
    poll_.start(20);
    // With poll_ as its context the call is dropped when this object is destroyed, so it cannot
    // close a box that belongs to a later test.
    QTimer::singleShot(10000, &poll_, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
  }
  bool answered() const { return answered_; }

 private:
  std::function<void(QMessageBox&)> answer_;
  QTimer poll_;
  bool answered_ = false;
};

// The lines that the translator writes for a program file, decoded as UTF-8
// and joined by line breaks.
QString ProgramFileText(const std::string& path, d2s::OutputMode mode) {
  // Drops the diagnostics and keeps the text, so that a program with an error gives an empty
  // string here if the translator writes no lines for it.
  struct Recorder : d2s::TranslatorOutput {
    void AddLine(std::string_view line) override {
      // A string_view need not end in a zero byte, so the length is passed along.
      lines << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    void Show(const d2s::Diagnostic&) override {}
    QStringList lines;
  } recorder;
  d2s::TranslateProgram(recorder, path, mode);
  // No line break follows the last line, just as in the plain text of the text area.
  return recorder.lines.join(QLatin1Char('\n'));
}

// Where the caret and the character above it are drawn in `document`, the
// text of a diagnostic whose caret line is the last.
std::pair<qreal, qreal> CaretAndPlaceX(QTextDocument& document, int column) {
  document.size();  // lays the whole text out
  // Turns a position in the whole text into an x coordinate. The layout belongs to one block, so
  // it wants the position counted from the start of that block, both to find the line and to
  // measure in it.
  const auto xOf = [&document](int position) {
    const QTextBlock block = document.findBlock(position);
    const int inBlock = position - block.position();
    return block.layout()->lineForTextPosition(inBlock).cursorToX(inBlock);
  };
  const QString text = document.toPlainText();
  // The search runs from the end, because the caret line is the last and a '^' might also stand in
  // the source text.
  const int caret = static_cast<int>(text.lastIndexOf(QLatin1Char('^')));
  const int caretLine = static_cast<int>(text.lastIndexOf(QLatin1Char('\n'), caret)) + 1;
  // caretLine - 1 is the line break that ends the source line, so the search starts one before it.
  // In the text of modalDiagnosticBoxKeepsTheCaretInPlace the caret line starts at 92; the search
  // from 90 finds the break at 49, and the source line starts at 50. Column 34 is then position 50
  // + 4 + 33 = 87.
  const int sourceLine = static_cast<int>(text.lastIndexOf(QLatin1Char('\n'), caretLine - 2)) + 1;
  // The source line is indented by four blanks; `column` counts from 1.
  return {xOf(caret), xOf(sourceLine + 4 + column - 1)};
}

const QString kCaption = QStringLiteral("Error!");
// Ends with a line break, as kRichRule does, so whatever a test appends starts a new line at Row
// 1. The positions in the expected messages depend on that.
const QByteArray kSchema = "emp(name, dept, salary)\r\n";
const QByteArray kRichRule = "rich(N) :- emp(N, D, S), S > 5000.\r\n";
// A program file's declarations and facts, with letters beyond ASCII.
const QByteArray kRoads =
    ".decl road(a: symbol, b: symbol)\n.decl p(a: symbol)\n.output p\n"
    "road(\"Qu\xc3\xa9"
    "bec\", \"L\xc3\xa9vis\").\n";

}  // namespace

// Qt Test finds the tests by their place among the private slots and runs them in this order. A
// slot whose name ends in _data is no test: it supplies the rows for the slot with the rest of the
// name, which then runs once per row, so the two must be renamed together.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void hasTheDesignedLook();
  void translatesBeforeTheWindowIsShown_data();
  void translatesBeforeTheWindowIsShown();
  void showsTheWorkedExample();
  void showsWindows1250Letters();
  void showsADialectsScript();
  void showsARunsAnswers();
  void showsAProgramFile_data();
  void showsAProgramFile();
  void showsAProgramFilesMessages_data();
  void showsAProgramFilesMessages();
  void decodesEveryByteLikeIconv();
  void escapeEndsTheProgramBeforeTheTextAreaSeesIt();
  void otherKeysReachTheTextArea_data();
  void otherKeysReachTheTextArea();
  void undoStopsAtTheTranslation();
  void errorBoxesStopAtTheLimitOrWhenSkipped_data();
  void errorBoxesStopAtTheLimitOrWhenSkipped();
  void modalBoxHasOneOkButtonAndPlainText();
  void modalBoxTellsHowItWasLeft_data();
  void modalBoxTellsHowItWasLeft();
  void modalDiagnosticBoxKeepsTheCaretInPlace_data();
  void modalDiagnosticBoxKeepsTheCaretInPlace();
};

void WindowTest::hasTheDesignedLook() {
  // The folder stays empty, so neither input file is found wherever the test is started. The
  // messages about that go into `boxes` instead of blocking the test, and the look does not depend
  // on them.
  InputFolder folder;
  RecordingBoxes boxes;
  TForm1 form(boxes, {"databazy.txt", "dotazy.txt"}, [] {});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  QCOMPARE(form.windowTitle(), QStringLiteral("Sql -> Datalog "));
  QCOMPARE(form.objectName(), QStringLiteral("Form1"));
  // The offscreen platform draws no frame: outer and inner size agree.
  QCOMPARE(form.frameGeometry(), QRect(153, 132, 632, 374));
  QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
  QCOMPARE(form.font().pointSize(), 8);
  QCOMPARE(form.font().styleHint(), QFont::SansSerif);

  QPlainTextEdit* memo = form.Memo1();
  QCOMPARE(memo->objectName(), QStringLiteral("Memo1"));
  QCOMPARE(memo->parentWidget(), &form);
  // The text area is the sole direct child widget: the form has no labels, buttons or containers
  // beside it.
  QCOMPARE(form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
  QCOMPARE(memo->geometry(), QRect(8, 8, 601, 321));
  QCOMPARE(memo->font().pointSize(), 8);
  QVERIFY(!memo->isReadOnly());
  QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QVERIFY(form.KeyPreview());

  // One size is smaller than the text area and one larger. The text area keeps its place and size
  // in both, so a layout or an anchor that followed the form would fail here.
  for (const QSize size : {QSize(300, 200), QSize(900, 700)}) {
    form.resize(size);
    // Waits for the size, as a resize of a shown window may take effect only after events have
    // been processed.
    QTRY_COMPARE(form.size(), size);
    QCOMPARE(memo->geometry(), QRect(8, 8, 601, 321));
  }
}

void WindowTest::translatesBeforeTheWindowIsShown_data() {
  // A null byte array stands for a missing file.
  QTest::addColumn<QByteArray>("schema");
  QTest::addColumn<QByteArray>("rules");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QStringList>("lines");

  // The rule's variables are replaced by columns of emp: N is its first column, name, and S its
  // third, salary.
  const QStringList richLines = ViewLines(
      "rich", QStringLiteral("Select    A_a.name  FROM   emp A_a WHERE  A_a.salary > 5000 ;"));
  const QByteArray badSchema = "emp(name, dept, salary)\r\nv a b)\r\nw(\tx)";
  const QStringList badSchemaMessages = {QStringLiteral("Unexpected a<>( at Line 1 Row 3"),
                                         QStringLiteral("Unexpected \t at Line 2 Row 3")};
  // Goes with the row that has no schema. Any message or SQL that came from these rules would make
  // the lists differ from the expected ones.
  const QByteArray badRule = "p(N) :- emp(N, D, S) S.\r\n";

  // Each row gives the schema, the rules, the messages in the order of their boxes, and the lines
  // of the text area.
  QTest::newRow("one rule") << kSchema << kRichRule << QStringList() << richLines;
  // Reading goes on after each error; the SQL is still written.
  QTest::newRow("syntax errors of both files in order")
      << badSchema << kRichRule + "p(N) - emp(N, D, S).\r\n"
      << badSchemaMessages + QStringList{QStringLiteral("Unexpected   at Line 2 Row 7")}
      << richLines + ViewLines("p", QStringLiteral("Select    N  FROM  ;"));
  QTest::newRow("empty rules file") << kSchema << QByteArray("") << QStringList() << QStringList();
  QTest::newRow("no schema file: the rules are not read")
      << QByteArray() << badRule << QStringList{QStringLiteral("databazy.txt: File not found")}
      << QStringList();
  // The schema's own errors come first, then the missing file, and no SQL is written.
  QTest::newRow("no rules file") << badSchema << QByteArray()
                                 << badSchemaMessages +
                                        QStringList{QStringLiteral("dotazy.txt: File not found")}
                                 << QStringList();
  QTest::newRow("no files") << QByteArray() << QByteArray()
                            << QStringList{QStringLiteral("databazy.txt: File not found")}
                            << QStringList();
}

void WindowTest::translatesBeforeTheWindowIsShown() {
  QFETCH(QByteArray, schema);
  QFETCH(QByteArray, rules);
  QFETCH(QStringList, messages);
  QFETCH(QStringList, lines);
  InputFolder folder;
  folder.Write("databazy.txt", schema);
  folder.Write("dotazy.txt", rules);

  // Declared before the form, so that it is still there for as long as the form might use it.
  RecordingBoxes boxes;
  // The constructor does the whole translation, with file names relative to the current directory.
  // The files must therefore be written before this line, and the boxes can be examined right
  // after it.
  TForm1 form(boxes, {"databazy.txt", "dotazy.txt"}, [] {});
  QStringList shown;
  for (const ShownBox& box : boxes.boxes) {
    QCOMPARE(box.caption, kCaption);
    QVERIFY(!box.aWindowWasVisible);
    shown << box.text;
  }
  QCOMPARE(shown, messages);

  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(LinesOf(*form.Memo1()), lines);
  // Counted again after show(): opening the window must not report anything a second time.
  QCOMPARE(boxes.boxes.size(), static_cast<size_t>(messages.size()));
}

void WindowTest::showsTheWorkedExample() {
  const QDir example(QStringLiteral(D2S_EXAMPLES "/worked"));
  // Without the example's expected text the test is skipped, not failed.
  if (!example.exists("expected.txt")) QSKIP("examples/worked is not there");
  QFile expectedFile(example.filePath("expected.txt"));
  QVERIFY(expectedFile.open(QIODevice::ReadOnly));
  QString expected = QString::fromLatin1(expectedFile.readAll());
  QVERIFY(expected.endsWith(QLatin1Char('\n')));
  // The file ends with a line break and the text area's text does not, so the last one is dropped
  // before the two are compared.
  expected.chop(1);

  RecordingBoxes boxes;
  TForm1 form(boxes,
              {example.filePath("databazy.txt").toStdString(),
               example.filePath("dotazy.txt").toStdString()},
              [] {});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(boxes.boxes.empty());
  QCOMPARE(form.Memo1()->toPlainText(), expected);
  // The first line is at the top of the text area, with the cursor on it.
  QCOMPARE(form.Memo1()->textCursor().position(), 0);
  QCOMPARE(form.Memo1()->cursorForPosition(QPoint(0, 0)).blockNumber(), 0);
}

// The window shows the text of `expected` in an example folder, UTF-8,
// for `writer`.
void ShowsTheExamplesText(const char* folder, const char* expected, d2s::OutputMode writer,
                          const QString& mustHold) {
  // A failed check returns from this function alone, though it still fails the running test. Both
  // callers do nothing after the call, so no check runs on a form that was never built.
  const QDir example(QStringLiteral(D2S_EXAMPLES "/") + QString::fromLatin1(folder));
  QVERIFY(example.exists(QString::fromLatin1(expected)));
  QFile expectedFile(example.filePath(QString::fromLatin1(expected)));
  QVERIFY(expectedFile.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(expectedFile.readAll());
  text.chop(1);
  // Looks at the expected file itself, not at the window: if the example lost the text that makes
  // it worth showing, the comparison below could pass without testing it.
  QVERIFY(text.contains(mustHold));

  RecordingBoxes boxes;
  TForm1 form(
      boxes,
      {example.filePath("databazy.txt").toStdString(),
       example.filePath("dotazy.txt").toStdString()},
      [] {}, writer);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(boxes.boxes.empty());
  QCOMPARE(form.Memo1()->toPlainText(), text);
}

// With a dialect the window shows its script, which is UTF-8.
void WindowTest::showsADialectsScript() {
  // The view's name has letters beyond ASCII. Their UTF-8 bytes read as Windows-1250 would come
  // out as other letters, so a wrong choice of decoder is noticed.
  ShowsTheExamplesText("dialect-cases", "expected-sqlite.sql",
                       d2s::OutputMode::Script(d2s::Dialect::kSqlite),
                       QStringLiteral("CREATE VIEW \"\u010Dern\u00FD\" (name) AS"));
}

// With --run the window shows the answers of the run.
void WindowTest::showsARunsAnswers() {
  ShowsTheExamplesText("recursion", "expected-run.txt", d2s::OutputMode::Run(),
                       QStringLiteral("reach(a, d)."));
}

void WindowTest::showsWindows1250Letters() {
  InputFolder folder;
  folder.Write("databazy.txt", kSchema);
  // p + i acute, and a comparison with S caron + c caron; e caron is not a
  // letter of names and is reported.
  const QByteArray rules =
      "p\xed(N) :- emp(N, D, S), N = \x8a\xe8.\r\nq(N) :- emp(N, D, S) \xec.\r\n";
  folder.Write("dotazy.txt", rules);

  RecordingBoxes boxes;
  TForm1 form(boxes, {"databazy.txt", "dotazy.txt"}, [] {});
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  QVERIFY(!boxes.boxes.empty());
  // The reported letter is the byte 0xEC, the 22nd character of the second rule, and it must be
  // decoded in the box as it is in the text area.
  QCOMPARE(boxes.boxes[0].text, QStringLiteral("Unexpected \u011B at Line 2 Row 22"));
  const QStringList lines = LinesOf(*form.Memo1());
  // Makes sure that the indexes up to 4 used below exist.
  QVERIFY(lines.size() > 4);
  QCOMPARE(lines[0], QStringLiteral("CREATE VIEW p\u00ED AS ("));
  QCOMPARE(lines[1],
           QStringLiteral("Select    A_a.name  FROM   emp A_a WHERE  A_a.name = \u0160\u010D ;"));
  QCOMPARE(lines[4], QStringLiteral("SELECT * FROM p\u00ED ;"));

  // Every line and message is what the translator wrote, decoded.
  struct Recorder : d2s::TranslatorOutput {
    void AddLine(std::string_view line) override { lines << d2s::gui::FromWindows1250(line); }
    void Show(const d2s::Diagnostic& diagnostic) override {
      errors << d2s::gui::FromWindows1250(d2s::RenderDiagnostic(diagnostic));
    }
    QStringList lines, errors;
  } recorder;
  // Translates the same two files again by the same relative names, which works because `folder`
  // is still the current directory.
  d2s::Translate(recorder, "databazy.txt", "dotazy.txt");
  QCOMPARE(lines, recorder.lines);
  QStringList shown;
  for (const ShownBox& box : boxes.boxes)
    shown << box.text;
  QCOMPARE(shown, recorder.errors);
}

void WindowTest::showsAProgramFile_data() {
  // The column type works through the Q_DECLARE_METATYPE at the top of the file.
  QTest::addColumn<d2s::OutputMode>("mode");
  QTest::addColumn<QString>("expected");
  QTest::newRow("the script for SQLite")
      << d2s::OutputMode::Script(d2s::Dialect::kSqlite) << "expected-sqlite.sql";
  // The form's default writer: a program file has no views of its own.
  QTest::newRow("no dialect: the script for SQLite")
      << d2s::OutputMode::Views() << "expected-sqlite.sql";
  QTest::newRow("the script for PostgreSQL")
      << d2s::OutputMode::Script(d2s::Dialect::kPostgres) << "expected-postgres.sql";
  QTest::newRow("the answers of a run") << d2s::OutputMode::Run() << "expected-run.txt";
}

// The text of a program file, which is UTF-8, is shown as such.
void WindowTest::showsAProgramFile() {
  QFETCH(d2s::OutputMode, mode);
  QFETCH(QString, expected);
  const QDir example(QStringLiteral(D2S_EXAMPLES "/program-graph"));
  QFile expectedFile(example.filePath(expected));
  QVERIFY(expectedFile.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(expectedFile.readAll());
  QVERIFY(text.endsWith(QLatin1Char('\n')));
  text.chop(1);
  // A check of the expected file: without a letter beyond ASCII the comparison would say nothing
  // about the decoding.
  QVERIFY(text.contains(QStringLiteral("Qu\u00E9bec")));

  RecordingBoxes boxes;
  TForm1 form(
      boxes, {}, [] {}, mode, {}, example.filePath("program.dl").toStdString());
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(boxes.boxes.empty());
  QCOMPARE(form.Memo1()->toPlainText(), text);
}

void WindowTest::showsAProgramFilesMessages_data() {
  QTest::addColumn<QByteArray>("program");
  QTest::addColumn<bool>("run");
  QTest::addColumn<int>("skipAt");
  QTest::addColumn<int>("boxes");
  // Caption and text of the first and of the last box.
  QTest::addColumn<QStringList>("first");
  QTest::addColumn<QStringList>("last");
  // What the text area holds besides; null: nothing at all.
  QTest::addColumn<QString>("shown");

  const QStringList error = {
      QStringLiteral("Error!"),
      QStringLiteral("program.dl:5:31: error: a number compared with a symbol\n"
                     "    p(X) :- road(\"L\u00E9vis\", X), X < 3.\n"
                     "                                  ^")};
  const QStringList warning = {
      QStringLiteral("Warning"),
      QStringLiteral("program.dl:5:17: warning: the variable 'Y' stands only once in the rule: "
                     "write '_' if that is meant\n"
                     "    p(X) :- road(X, Y).\n"
                     "                    ^")};
  const QByteArray withWarning = kRoads + "p(X) :- road(X, Y).\n";
  // The null QString at the end says that the text area must stay empty, which
  // showsAProgramFilesMessages checks with isNull().
  QTest::newRow("an error: its box, and no script")
      << kRoads + "p(X) :- road(\"L\xc3\xa9vis\", X), X < 3.\n"
      << false << 0 << 1 << error << error << QString();
  QTest::newRow("a warning: its box, then the script")
      << withWarning << false << 0 << 1 << warning << warning << QStringLiteral("'Qu\u00E9bec'");
  QTest::newRow("a warning with a run: its box, then the answers")
      << withWarning << true << 0 << 1 << warning << warning
      << QStringLiteral("p(\"Qu\u00E9bec\").");

  // Each rule gives a warning, at line 5 and on.
  QByteArray warnings = ".decl e(a: number, b: number)\n.decl p(a: number)\n.output p\ne(1, 2).\n";
  // 101 rules are one more than the limit of 100 boxes, and each row below adds one rule of its
  // own. With a faulty rule that leaves 1 warning and 1 error uncounted by the boxes, with another
  // warning 2 warnings.
  for (int k = 0; k < 101; ++k)
    warnings += "p(X) :- e(X, Y).\n";
  const QStringList firstOfMany = {
      QStringLiteral("Warning"),
      QStringLiteral("program.dl:5:14: warning: the variable 'Y' stands only once in the rule: "
                     "write '_' if that is meant\n"
                     "    p(X) :- e(X, Y).\n"
                     "                 ^")};
  const QString them = QStringLiteral("; the command line datalog2sql lists them all");
  // Box 101 is the count. Its caption is "Error!" because an error is among the messages left out;
  // with warnings alone it is "Warning".
  QTest::newRow("101 warnings and an error: 100 boxes, the count, no script")
      << warnings + "p(X) :- e(X, _), X < \"a\".\n"
      << false << 0 << 101 << firstOfMany
      << QStringList{QStringLiteral("Error!"),
                     QStringLiteral("... and 1 more error and 1 warning") + them}
      << QString();
  QTest::newRow("102 warnings: 100 boxes, the count, then the script")
      << warnings + "p(X) :- e(X, Y).\n"
      << false << 0 << 101 << firstOfMany
      << QStringList{QStringLiteral("Warning"), QStringLiteral("... and 2 more warnings") + them}
      << QStringLiteral("(1, 2)");
  // Skipping at box 1 leaves out the count as well, so one box is both first and last. The script
  // is written all the same.
  QTest::newRow("102 warnings skipped at the first: then the script")
      << warnings + "p(X) :- e(X, Y).\n"
      << false << 1 << 1 << firstOfMany << firstOfMany << QStringLiteral("(1, 2)");
}

// Errors and warnings in boxes before the window opens, each with its
// lines as the command line writes them; a warning keeps nothing from the
// text area, an error everything.
void WindowTest::showsAProgramFilesMessages() {
  QFETCH(QByteArray, program);
  QFETCH(bool, run);
  QFETCH(int, skipAt);
  QFETCH(int, boxes);
  QFETCH(QStringList, first);
  QFETCH(QStringList, last);
  QFETCH(QString, shown);
  InputFolder folder;
  folder.Write("program.dl", program);
  const d2s::OutputMode mode =
      run ? d2s::OutputMode::Run() : d2s::OutputMode::Script(d2s::Dialect::kSqlite);

  RecordingBoxes recording(skipAt);
  TForm1 form(
      recording, {}, [] {}, mode, {}, "program.dl");
  // Must come before front() and back(), which need a box to be there; each row expects at least
  // one.
  QCOMPARE(static_cast<int>(recording.boxes.size()), boxes);
  // The outer parentheses are needed: the preprocessor would take the comma inside the braces as
  // the start of another macro argument.
  QCOMPARE((QStringList{recording.boxes.front().caption, recording.boxes.front().text}), first);
  QCOMPARE((QStringList{recording.boxes.back().caption, recording.boxes.back().text}), last);
  for (const ShownBox& box : recording.boxes) {
    QVERIFY(!box.aWindowWasVisible);
    // All but the count are in a fixed-width font.
    QCOMPARE(box.preformatted, !box.text.startsWith(QStringLiteral("... and ")));
  }

  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QString text = form.Memo1()->toPlainText();
  // The expected text comes from the translator itself, read from the same file in the same mode.
  // The form has to show it unchanged.
  QCOMPARE(text, ProgramFileText("program.dl", mode));
  QCOMPARE(text.isEmpty(), shown.isNull());
  // Any text contains a null string, so for the row with an error this passes in any case; there
  // the line above does the checking.
  QVERIFY2(text.contains(shown), qPrintable(text));
}

void WindowTest::decodesEveryByteLikeIconv() {
  // The five byte values that the code page leaves out.
  const QList<int> undefined = {0x81, 0x83, 0x88, 0x90, 0x98};
  // A std::string keeps its length, so the zero byte that comes first is a character like the
  // others and does not end the text.
  std::string all;
  for (int byte = 0; byte < 256; ++byte)
    all += static_cast<char>(byte);
  const QString decoded = d2s::gui::FromWindows1250(all);
  // One character per byte, which is what makes decoded[byte] the right one to compare in the
  // loop.
  QCOMPARE(decoded.size(), 256);
  for (int byte = 0; byte < 256; ++byte) {
    const std::optional<char16_t> reference = DecodeWithIconv(static_cast<unsigned char>(byte));
    const char16_t mine = decoded[byte].unicode();
    // For these bytes the two decoders answer differently by design: iconv refuses them, and the
    // window's decoder puts the replacement character in their place.
    if (undefined.contains(byte)) {
      QVERIFY2(!reference, qPrintable(QString::number(byte, 16)));
      QCOMPARE(mine, u'\uFFFD');
    } else {
      QVERIFY2(reference.has_value(), qPrintable(QString::number(byte, 16)));
      QVERIFY2(mine == *reference, qPrintable(QStringLiteral("byte %1: %2, iconv %3")
                                                  .arg(byte, 2, 16)
                                                  .arg(int(mine), 4, 16)
                                                  .arg(int(*reference), 4, 16)));
    }
  }
}

void WindowTest::escapeEndsTheProgramBeforeTheTextAreaSeesIt() {
  InputFolder folder;
  folder.Write("databazy.txt", kSchema);
  folder.Write("dotazy.txt", kRichRule);
  RecordingBoxes boxes;
  int endings = 0;
  // The function that would end the program just counts here, so the form stays usable and Escape
  // can be pressed a second time.
  TForm1 form(boxes, {"databazy.txt", "dotazy.txt"}, [&endings] { ++endings; });
  KeySpy spy;
  QVERIFY(ShowWithSpyOnMemo(form, spy));
  QPlainTextEdit* memo = form.Memo1();
  QCOMPARE(QApplication::focusWidget(), memo);
  const QString before = memo->toPlainText();

  // Through the window, as the keyboard does: the focused text area is the
  // receiver.
  QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
  QCOMPARE(endings, 1);
  // The form's filter swallowed the press: had it let the key through, the spy behind it would
  // have noted it.
  QVERIFY(spy.keys.empty());
  QCOMPARE(memo->toPlainText(), before);
  // Escape calls the given function and does nothing else to the window; closing is left to that
  // function.
  QVERIFY(form.isVisible());

  // The form itself, should it have the focus.
  QTest::keyClick(&form, Qt::Key_Escape);
  QCOMPARE(endings, 2);
  QVERIFY(spy.keys.empty());
}

void WindowTest::otherKeysReachTheTextArea_data() {
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QString>("firstLine");
  QTest::addColumn<QString>("secondLine");

  // The text starts as "rich(N) :- x." with the cursor in front of it, so typed letters land
  // before the r. Keys sent without Shift give small letters.
  QTest::newRow("letters") << QList<int>{Qt::Key_A, Qt::Key_B} << "abrich(N) :- x."
                           << "";
  QTest::newRow("Return") << QList<int>{Qt::Key_Return} << ""
                          << "rich(N) :- x.";
  QTest::newRow("Delete") << QList<int>{Qt::Key_Delete} << "ich(N) :- x."
                          << "";
  QTest::newRow("End then a blank") << QList<int>{Qt::Key_End, Qt::Key_Space} << "rich(N) :- x. "
                                    << "";
}

void WindowTest::otherKeysReachTheTextArea() {
  QFETCH(QList<int>, keys);
  QFETCH(QString, firstLine);
  QFETCH(QString, secondLine);
  RecordingBoxes boxes;
  int endings = 0;
  // Neither file exists, so the text area gets its content from setPlainText below, which also
  // puts the cursor at the start.
  TForm1 form(boxes, {"no-schema-here.txt", "no-rules-here.txt"}, [&endings] { ++endings; });
  KeySpy spy;
  QVERIFY(ShowWithSpyOnMemo(form, spy));
  QPlainTextEdit* memo = form.Memo1();
  memo->setPlainText(QStringLiteral("rich(N) :- x."));

  for (const int key : keys)
    QTest::keyClick(form.windowHandle(), Qt::Key(key));
  // Each key got past the form once, in the order it was pressed.
  QCOMPARE(spy.keys, std::vector<int>(keys.begin(), keys.end()));
  // Two empty strings are added so that lines[0] and lines[1] exist even when the text has one
  // line or none.
  const QStringList lines = LinesOf(*memo) + QStringList{QString(), QString()};
  QCOMPARE(lines[0], firstLine);
  QCOMPARE(lines[1], secondLine);
  QCOMPARE(endings, 0);
}

void WindowTest::undoStopsAtTheTranslation() {
  InputFolder folder;
  folder.Write("databazy.txt", kSchema);
  folder.Write("dotazy.txt", kRichRule);
  RecordingBoxes boxes;
  TForm1 form(boxes, {"databazy.txt", "dotazy.txt"}, [] {});
  form.show();
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QPlainTextEdit* memo = form.Memo1();
  const QString translation = memo->toPlainText();
  QVERIFY(!translation.isEmpty());

  QTest::keyClicks(memo, QStringLiteral("xy"));
  QCOMPARE(memo->toPlainText(), QStringLiteral("xy") + translation);
  // Qt joins letters typed in a row into one undo step, so a single undo takes back both.
  memo->undo();
  QCOMPARE(memo->toPlainText(), translation);
  // Nothing is left to undo. If filling the text area were part of the undo history, this step
  // would empty it.
  memo->undo();
  QCOMPARE(memo->toPlainText(), translation);
}

void WindowTest::errorBoxesStopAtTheLimitOrWhenSkipped_data() {
  // A null byte array stands for a missing file; each @ in the rules is one
  // syntax error, "Unexpected @ at Line 2 Row n".
  QTest::addColumn<QByteArray>("schema");
  QTest::addColumn<QByteArray>("rules");
  QTest::addColumn<int>("skipAt");
  QTest::addColumn<int>("boxes");
  QTest::addColumn<QString>("lastBox");

  const auto errors = [](int count) { return kRichRule + QByteArray(count, '@'); };
  const QString more = QStringLiteral(" more errors; the command line datalog2sql lists them all");

  QTest::newRow("3 errors answered by OK")
      << kSchema << errors(3) << 0 << 3 << QStringLiteral("Unexpected @ at Line 2 Row 3");
  QTest::newRow("100 errors: every one, no count")
      << kSchema << errors(100) << 0 << 100 << QStringLiteral("Unexpected @ at Line 2 Row 100");
  // With a single message left over the wording changes from "errors ... lists them all" to "error
  // ... lists it", so this row spells its text out instead of using `more`.
  QTest::newRow("101 errors: 100 and the count")
      << kSchema << errors(101) << 0 << 101
      << QStringLiteral("... and 1 more error; the command line datalog2sql lists it");
  // 1,100 less the 100 shown leaves 1,000, written with a comma between the thousands.
  QTest::newRow("1,100 errors") << kSchema << errors(1100) << 0 << 101
                                << QStringLiteral("... and 1,000") + more;
  QTest::newRow("360,014 errors") << kSchema << errors(360014) << 0 << 101
                                  << QStringLiteral("... and 359,914") + more;
  QTest::newRow("skipped at the first of 1,000")
      << kSchema << errors(1000) << 1 << 1 << QStringLiteral("Unexpected @ at Line 2 Row 1");
  QTest::newRow("skipped at the 50th")
      << kSchema << errors(1000) << 50 << 50 << QStringLiteral("Unexpected @ at Line 2 Row 50");
  // The skip falls on the last box before the limit, with 900 messages still to come, and it must
  // suppress the count too.
  QTest::newRow("skipped at the 100th: no count")
      << kSchema << errors(1000) << 100 << 100 << QStringLiteral("Unexpected @ at Line 2 Row 100");
  // 152 syntax errors in the schema, then the missing rules file.
  QTest::newRow("a missing file is one of the errors counted")
      << kSchema + QByteArray(150, '@') << QByteArray() << 0 << 101
      << QStringLiteral("... and 53") + more;
  // The file error goes through the same skip as the syntax errors: three of those and the missing
  // file make four messages, and one box is shown.
  QTest::newRow("skipped before a missing file: it is not shown")
      << kSchema + QByteArray(3, '@') << QByteArray() << 1 << 1
      << QStringLiteral("Unexpected @ at Line 1 Row 1");
}

void WindowTest::errorBoxesStopAtTheLimitOrWhenSkipped() {
  QFETCH(QByteArray, schema);
  QFETCH(QByteArray, rules);
  QFETCH(int, skipAt);
  QFETCH(int, boxes);
  QFETCH(QString, lastBox);
  InputFolder folder;
  folder.Write("databazy.txt", schema);
  folder.Write("dotazy.txt", rules);

  RecordingBoxes recording(skipAt);
  TForm1 form(recording, {"databazy.txt", "dotazy.txt"}, [] {});
  QCOMPARE(static_cast<int>(recording.boxes.size()), boxes);
  QCOMPARE(recording.boxes.back().text, lastBox);
  // Every box but one that counts the rest shows the next message.
  const QStringList all = AllMessages("databazy.txt", "dotazy.txt");
  // The count is the form's own text and not one of the translator's messages, so it is left out:
  // 101 boxes stand for 100 messages.
  const int messages = lastBox.startsWith(QStringLiteral("... and ")) ? boxes - 1 : boxes;
  // Keeps all[i] within its range in the loop.
  QVERIFY(all.size() >= messages);
  for (int i = 0; i < boxes; ++i) {
    QCOMPARE(recording.boxes[i].caption, kCaption);
    QVERIFY(!recording.boxes[i].aWindowWasVisible);
    if (i < messages) QCOMPARE(recording.boxes[i].text, all[i]);
  }

  // The window opens with the SQL all the same.
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(static_cast<int>(recording.boxes.size()), boxes);
  const QStringList lines = LinesOf(*form.Memo1());
  // A missing rules file leaves nothing to show. In the other rows the SQL is there however many
  // boxes were shown or skipped.
  if (rules.isNull()) {
    QVERIFY(lines.isEmpty());
  } else {
    QVERIFY(lines.size() > 4);
    QCOMPARE(lines[0], QStringLiteral("CREATE VIEW rich AS ("));
  }
}

void WindowTest::modalBoxHasOneOkButtonAndPlainText() {
  // Text that would read as markup.
  const QString text = QStringLiteral("Unexpected <b>x</b><> at Line 1 Row 2");
  bool inspected = false;
  int attempts = 0;
  QTimer inspector;
  // ShowError blocks, so the box is examined by a timer that fires within the box's event loop. A
  // failed check leaves the function before the Return key is sent, and the timer set below then
  // closes the box.
  QObject::connect(&inspector, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      // Gives up after about 5 seconds, 100 tries at 50 ms, if no box ever appears.
      if (++attempts > 100) inspector.stop();
      return;
    }
    // Stopped first, because the key click at the end may process events and start a second
    // inspection.
    inspector.stop();
    inspected = true;
    QCOMPARE(box->windowTitle(), kCaption);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->parentWidget(), nullptr);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
    QTest::keyClick(box, Qt::Key_Return);
  });
  // Whatever happens above, the box gets closed and ShowError returns.
  QTimer::singleShot(10000, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  inspector.start(50);

  d2s::gui::ModalMessageBoxes boxes;
  QCOMPARE(boxes.ShowError(kCaption, text), d2s::gui::BoxAnswer::kOk);
  // Without this the test would pass even if the checks in the timer had never run.
  QVERIFY(inspected);
}

void WindowTest::modalBoxTellsHowItWasLeft_data() {
  QTest::addColumn<QString>("leaveBy");
  QTest::addColumn<bool>("skipsRest");
  QTest::newRow("Return") << "Return" << false;
  QTest::newRow("Space on OK") << "Space" << false;
  QTest::newRow("a click on OK") << "click" << false;
  QTest::newRow("Escape") << "Escape" << true;
  QTest::newRow("the window system's close") << "close request" << true;
  QTest::newRow("closing the widget") << "close" << true;
}

void WindowTest::modalBoxTellsHowItWasLeft() {
  QFETCH(QString, leaveBy);
  QFETCH(bool, skipsRest);
  // Each way of leaving is tried on the box that ShowError has open. Whichever branch matches has
  // to end the box, since ShowError does not return before that.
  const ModalBoxAnswerer answerer([&leaveBy](QMessageBox& box) {
    QAbstractButton* ok = box.buttons().first();
    // Keys go through the window, as the keyboard's do: to the focused OK
    // button first.
    if (leaveBy == "Return") QTest::keyClick(box.windowHandle(), Qt::Key_Return);
    if (leaveBy == "Space") QTest::keyClick(box.windowHandle(), Qt::Key_Space);
    if (leaveBy == "click") QTest::mouseClick(ok, Qt::LeftButton);
    if (leaveBy == "Escape") QTest::keyClick(box.windowHandle(), Qt::Key_Escape);
    // As the platform reports the window manager's close button.
    if (leaveBy == "close request") box.windowHandle()->close();
    if (leaveBy == "close") box.close();
  });

  d2s::gui::ModalMessageBoxes boxes;
  const d2s::gui::BoxAnswer answer = boxes.ShowError(kCaption, QStringLiteral("a message"));
  // Tells a box that was left in the way under test from one that the 10-second timer closed,
  // which the rows expecting kSkipRest could not tell from the answer alone.
  QVERIFY(answerer.answered());
  QCOMPARE(answer, skipsRest ? d2s::gui::BoxAnswer::kSkipRest : d2s::gui::BoxAnswer::kOk);
}

void WindowTest::modalDiagnosticBoxKeepsTheCaretInPlace_data() {
  QTest::addColumn<bool>("warning");
  QTest::newRow("an error") << false;
  QTest::newRow("a warning") << true;
}

// The box shows the lines as they are, markup and tabs too, in a
// fixed-width font: the caret stands under the place it points at.
void WindowTest::modalDiagnosticBoxKeepsTheCaretInPlace() {
  QFETCH(bool, warning);
  const QString caption = warning ? QStringLiteral("Warning") : kCaption;
  // The text says "error:" in both rows. The caption and the icon must therefore come from the
  // arguments of ShowDiagnostic and not from the text.
  const QString text = QStringLiteral(
      "p.dl:2:34: error: a symbol compared with a number\n"
      "    \tq(X) :- r(\"<b>L\u00E9vis</b>\", X), X < 3.\n"
      "    \t                                ^");
  // Counted in characters after the four blanks of indentation, where the tab is one character.
  const int column = 34;  // the '<' before the 3
  bool inspected = false;
  const ModalBoxAnswerer answerer([&](QMessageBox& box) {
    inspected = true;
    QCOMPARE(box.windowTitle(), caption);
    QCOMPARE(box.icon(), warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    // Rich text is what allows a font of its own for the lines, but it also means that "<b>" in
    // them has to be escaped; the comparison of the plain text below checks that.
    QCOMPARE(box.textFormat(), Qt::RichText);
    QCOMPARE(box.buttons().size(), 1);
    QCOMPARE(box.standardButton(box.buttons().first()), QMessageBox::Ok);
    QLabel* label = nullptr;
    // A message box may have other labels, such as the one for the icon, so the right one is found
    // by its text.
    for (QLabel* child : box.findChildren<QLabel*>())
      if (child->text() == box.text()) label = child;
    QVERIFY(label != nullptr);

    // The label's text, laid out as the label lays it out.
    QTextDocument document;
    // Set before the HTML, so that text without a font of its own is measured in the label's font.
    document.setDefaultFont(label->font());
    document.setHtml(label->text());
    // Markup, tabs and runs of blanks must all come back as they were. It also makes positions in
    // `text` and in `document` the same.
    QCOMPARE(document.toPlainText(), text);
    QTextCursor atCaret(&document);
    atCaret.setPosition(static_cast<int>(document.toPlainText().lastIndexOf(QLatin1Char('^'))));
    // charFormat() describes the character before the cursor, here the blank in front of the
    // caret. QFontInfo reports the font really found on the system, not the one asked for.
    QVERIFY(QFontInfo(atCaret.charFormat().font()).fixedPitch());
    const auto [caretX, placeX] = CaretAndPlaceX(document, column);
    // Rules out that the two positions agree merely because both are 0.
    QVERIFY(caretX > 0);
    QCOMPARE(caretX, placeX);
    QTest::keyClick(box.windowHandle(), Qt::Key_Return);
  });

  d2s::gui::ModalMessageBoxes boxes;
  const d2s::gui::BoxAnswer answer = boxes.ShowDiagnostic(
      caption, text, warning ? d2s::Severity::kWarning : d2s::Severity::kError);
  QVERIFY(answerer.answered());
  QVERIFY(inspected);
  QCOMPARE(answer, d2s::gui::BoxAnswer::kOk);
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
