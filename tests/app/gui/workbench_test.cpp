// The workbench in this process, under the offscreen platform: opening a
// program, editing it, F5 in each mode, the problems and a click to their
// line, the answers' tables, Stop on a long run, a run past its memory
// bound, and the question before unsaved changes are lost.

#include "app/gui/workbench.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include "app/gui/answers_view.h"
#include "app/gui/code_editor.h"
#include "app/gui/sql_view.h"

namespace d2s::gui {
namespace {

// A workbench whose questions the test answers: what AskToSave returns,
// and the file that AskForFile gives.
class TestWorkbench : public Workbench {
 public:
  explicit TestWorkbench(const Arguments& arguments) : Workbench(arguments) {}
  Choice answer = Choice::kCancel;
  int asked = 0;
  QString file;
  QStringList told;

 protected:
  Choice AskToSave(const QString&) override {
    ++asked;
    return answer;
  }
  QString AskForFile(bool, const QString&) override { return file; }
  void Tell(const QString& message) override { told.append(message); }
};

Arguments ProgramArguments(const QString& path, OutputMode mode = OutputMode::kViews) {
  Arguments arguments;
  arguments.files = {kDefaultSchemaFile, kDefaultRulesFile};
  arguments.program = path.toStdString();
  arguments.mode = mode;
  return arguments;
}

// Waits for the translation or run that F5 (or the start) began.
bool Finishes(Workbench& workbench, int ms = 20000) {
  QSignalSpy finished(&workbench, &Workbench::Finished);
  return finished.wait(ms);
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kProgram =
    ".decl edge(a: number, b: number)\n"
    ".decl path(a: number, b: number)\n"
    ".output path\n"
    "edge(1, 2). edge(2, 3). edge(3, 10).\n"
    "path(X, Y) :- edge(X, Y).\n"
    "path(X, Z) :- path(X, Y), edge(Y, Z).\n";

}  // namespace

class WorkbenchTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("datalog2sql-test"));
  }
  void opensAProgramAndTranslatesItInEachMode();
  void translatesWhatTheEditorHoldsNotTheFile();
  void classicPairShowsItsViewsAndRuns();
  void problemsListTheirPlaceAndAClickGoesThere();
  void answersSortAsARunDoesAndCopyAsTsv();
  void stopEndsALongRunWithoutAnswers();
  void aRunPastItsMemoryBoundEndsWithOneProblem();
  void asksBeforeUnsavedChangesAreLost();
  void savesAndRemembersRecentFiles();
  void showsALargeFileAsItIsUntilEdit();
};

void WorkbenchTest::opensAProgramAndTranslatesItInEachMode() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("graph.dl"));
  Write(path, kProgram);
  TestWorkbench workbench(ProgramArguments(path));
  workbench.show();
  // The file is translated at once, for SQLite by default.
  QVERIFY(Finishes(workbench));
  QCOMPARE(workbench.windowTitle(), QStringLiteral("graph.dl[*] - datalog2sql"));
  QCOMPARE(workbench.CurrentMode(), Workbench::Mode::kSqlite);
  QVERIFY(workbench.OutputText().contains(QStringLiteral(".print path")));
  QVERIFY(workbench.StatusText().startsWith(QStringLiteral("SQLite script | ")));

  workbench.SetMode(Workbench::Mode::kPostgres);
  QTest::keyClick(&workbench, Qt::Key_F5);
  QVERIFY(Finishes(workbench));
  QVERIFY(workbench.OutputText().contains(QStringLiteral("\\qecho path")));
  QVERIFY(workbench.OutputText().contains(QStringLiteral("WITH RECURSIVE path")));

  workbench.SetMode(Workbench::Mode::kRun);
  QTest::keyClick(&workbench, Qt::Key_F5);
  QVERIFY(Finishes(workbench));
  AnswersView* answers = workbench.Answers();
  QCOMPARE(answers->count(), 1);
  QCOMPARE(answers->tabText(0), QStringLiteral("path (6)"));
  QCOMPARE(answers->Tsv(0), QStringLiteral("a\tb\n1\t2\n1\t3\n1\t10\n2\t3\n2\t10\n3\t10\n"));
  QVERIFY(workbench.StatusText().endsWith(QStringLiteral("6 rows in 1 relation")));
}

void WorkbenchTest::translatesWhatTheEditorHoldsNotTheFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("graph.dl"));
  Write(path, kProgram);
  TestWorkbench workbench(ProgramArguments(path, OutputMode::kRun));
  QVERIFY(Finishes(workbench));
  CodeEditor* editor = workbench.Editor(0);
  editor->moveCursor(QTextCursor::End);
  editor->insertPlainText(QStringLiteral("edge(10, 11).\n"));
  QVERIFY(workbench.isWindowModified());
  QCOMPARE(workbench.windowTitle(), QStringLiteral("graph.dl[*] - datalog2sql"));
  workbench.Translate();
  QVERIFY(Finishes(workbench));
  QCOMPARE(workbench.Answers()->tabText(0), QStringLiteral("path (10)"));
  // Find selects the next place of its text.
  workbench.show();
  workbench.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&workbench));
  editor->moveCursor(QTextCursor::Start);
  QTest::keyClick(&workbench, Qt::Key_F, Qt::ControlModifier);
  auto* find = workbench.findChild<QLineEdit*>(QStringLiteral("find"));
  QTRY_VERIFY(find->isVisible());
  QTest::keyClicks(find, QStringLiteral("edge(3"));
  QTest::keyClick(find, Qt::Key_Return);
  QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("edge(3"));
  QCOMPARE(editor->textCursor().blockNumber(), 3);
  // Undone, the text is the file's again.
  editor->undo();
  QVERIFY(!workbench.isWindowModified());
  workbench.Translate();
  QVERIFY(Finishes(workbench));
  QCOMPARE(workbench.Answers()->tabText(0), QStringLiteral("path (6)"));
  QCOMPARE(Read(path), kProgram);
}

void WorkbenchTest::classicPairShowsItsViewsAndRuns() {
  QTemporaryDir dir;
  Write(dir.filePath(QStringLiteral("databazy.txt")), "emp(name, dept, salary)\r\n");
  Write(dir.filePath(QStringLiteral("dotazy.txt")),
        "emp(ann, it, 6000). emp(bob, it, 4000).\r\nrich(N) :- emp(N, D, S), S > 5000.\r\n");
  Arguments arguments = ProgramArguments({});
  arguments.workbench = true;
  arguments.program.clear();
  arguments.files = {dir.filePath(QStringLiteral("databazy.txt")).toStdString(),
                     dir.filePath(QStringLiteral("dotazy.txt")).toStdString()};
  TestWorkbench workbench(arguments);
  QVERIFY(Finishes(workbench));
  QVERIFY(workbench.ClassicPair());
  QCOMPARE(workbench.CurrentMode(), Workbench::Mode::kViews);
  QCOMPARE(workbench.OutputText(),
           QStringLiteral("CREATE VIEW rich AS (\n"
                          "Select    A_a.name  FROM   emp A_a WHERE  A_a.salary > 5000 ;\n"
                          ")\n\nSELECT * FROM rich ;\n\n\n\n"));
  QCOMPARE(workbench.Editor(0)->toPlainText(), QStringLiteral("emp(name, dept, salary)\n"));
  workbench.SetMode(Workbench::Mode::kRun);
  workbench.Translate();
  QVERIFY(Finishes(workbench));
  QCOMPARE(workbench.Answers()->Tsv(0), QStringLiteral("name\nann\n"));
}

void WorkbenchTest::problemsListTheirPlaceAndAClickGoesThere() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bad.dl"));
  Write(path,
        ".decl e(x: number)\n.decl p(x: number)\n.output p\ne(1).\n"
        "p(X) :- e(X), q(X).\np(Y) :- e(X).\n");
  TestWorkbench workbench(ProgramArguments(path, OutputMode::kRun));
  QVERIFY(Finishes(workbench));
  QTreeWidget* problems = workbench.Problems();
  QVERIFY(problems->topLevelItemCount() >= 2);
  QTreeWidgetItem* unknown = nullptr;
  for (int k = 0; k < problems->topLevelItemCount(); ++k) {
    if (problems->topLevelItem(k)->text(3).contains(QStringLiteral("'q'"))) {
      unknown = problems->topLevelItem(k);
    }
  }
  QVERIFY(unknown != nullptr);
  QCOMPARE(unknown->text(0), path);
  QCOMPARE(unknown->text(1), QStringLiteral("5"));
  QCOMPARE(unknown->text(2), QStringLiteral("15"));
  QVERIFY(unknown->text(3).contains(QStringLiteral("unknown predicate 'q'")));
  // No answers come of a program with an error.
  QVERIFY(workbench.OutputText().contains(QStringLiteral("No answers")));
  // The click puts the cursor at the place of the problem.
  const QRect row = problems->visualItemRect(unknown);
  workbench.show();
  QVERIFY(QTest::qWaitForWindowExposed(&workbench));
  QTest::mouseClick(problems->viewport(), Qt::LeftButton, {}, row.center());
  const QTextCursor cursor = workbench.Editor(0)->textCursor();
  QCOMPARE(cursor.blockNumber() + 1, 5);
  QCOMPARE(cursor.positionInBlock() + 1, 15);
  // A warning is listed too.
  bool warned = false;
  for (int k = 0; k < problems->topLevelItemCount(); ++k)
    warned = warned || problems->topLevelItem(k)->text(3).startsWith(QStringLiteral("warning: "));
  QVERIFY(warned);
}

void WorkbenchTest::answersSortAsARunDoesAndCopyAsTsv() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mixed.dl"));
  Write(path,
        ".decl v(n: number, s: symbol)\n.output v\n"
        "v(10, \"b\"). v(9, \"a\"). v(-1, \"c\"). v(100, \"tab\\there\").\n");
  TestWorkbench workbench(ProgramArguments(path, OutputMode::kRun));
  QVERIFY(Finishes(workbench));
  QTableView* table = workbench.Answers()->Table(0);
  QVERIFY(table != nullptr);
  // In the order of the run: numbers by value.
  QCOMPARE(workbench.Answers()->Tsv(0),
           QStringLiteral("n\ts\n-1\tc\n9\ta\n10\tb\n100\ttab\\there\n"));
  table->sortByColumn(1, Qt::DescendingOrder);
  QCOMPARE(workbench.Answers()->Tsv(0),
           QStringLiteral("n\ts\n100\ttab\\there\n-1\tc\n10\tb\n9\ta\n"));
  table->sortByColumn(0, Qt::DescendingOrder);
  QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("100"));
  workbench.Answers()->findChild<QPushButton*>(QStringLiteral("copyTsv"))->click();
  QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("n\ts\n100\t")));
}

void WorkbenchTest::stopEndsALongRunWithoutAnswers() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.dl"));
  QByteArray program = ".decl e(a: number, b: number)\n.decl t(a: number, b: number)\n.output t\n";
  for (int n = 1; n < 3000; ++n)
    program += "e(" + QByteArray::number(n) + ", " + QByteArray::number(n + 1) + ").\n";
  program += "t(X, Y) :- e(X, Y).\nt(X, Y) :- t(X, Z), t(Z, Y).\n";
  Write(path, program);
  TestWorkbench workbench(ProgramArguments(path, OutputMode::kRun));
  workbench.show();
  QTRY_VERIFY_WITH_TIMEOUT(workbench.Busy(), 5000);
  // After half a second the window says that it is busy; the editor still
  // takes keys.
  QTRY_VERIFY_WITH_TIMEOUT(workbench.findChild<QProgressBar*>()->isVisible(), 5000);
  QTest::keyClicks(workbench.Editor(0), QStringLiteral("// still here"));
  QTest::keyClick(workbench.Editor(0), Qt::Key_Return);
  QVERIFY(workbench.Editor(0)->toPlainText().startsWith(QStringLiteral("// still here")));
  QSignalSpy finished(&workbench, &Workbench::Finished);
  QTest::keyClick(&workbench, Qt::Key_F5, Qt::ShiftModifier);
  QVERIFY(finished.wait(20000));
  QVERIFY(!workbench.Busy());
  QCOMPARE(workbench.Answers()->count(), 0);
  QVERIFY(workbench.OutputText().startsWith(QStringLiteral("Stopped")));
  QVERIFY(workbench.StatusText().endsWith(QStringLiteral("stopped")));
}

// The window's runs have the bound of the command line: the run ends with
// the one message, which names no file, and no answers.
void WorkbenchTest::aRunPastItsMemoryBoundEndsWithOneProblem() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("runaway.dl"));
  Write(path, ".decl n(x: number)\n.output n\nn(0).\nn(x + 1) :- n(x).\n");
  Arguments arguments = ProgramArguments(path, OutputMode::kRun);
  arguments.run.maxMemory = std::int64_t{8} << 20;
  TestWorkbench workbench(arguments);
  QVERIFY(Finishes(workbench));
  QTreeWidget* problems = workbench.Problems();
  QCOMPARE(problems->topLevelItemCount(), 1);
  QCOMPARE(problems->topLevelItem(0)->text(0), QString());
  QVERIFY2(problems->topLevelItem(0)->text(3).startsWith(
               QStringLiteral("the run stopped at --max-memory 8 MiB: stratum 1 of 1 (n), round ")),
           qPrintable(problems->topLevelItem(0)->text(3)));
  QCOMPARE(workbench.Answers()->count(), 0);
  QVERIFY(workbench.OutputText().contains(QStringLiteral("No answers")));
}

void WorkbenchTest::asksBeforeUnsavedChangesAreLost() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("graph.dl"));
  Write(path, kProgram);
  TestWorkbench workbench(ProgramArguments(path));
  QVERIFY(Finishes(workbench));
  workbench.show();
  // Unchanged: no question.
  QVERIFY(workbench.close());
  QCOMPARE(workbench.asked, 0);
  workbench.show();
  workbench.Editor(0)->insertPlainText(QStringLiteral("// a change\n"));
  workbench.answer = Workbench::Choice::kCancel;
  QVERIFY(!workbench.close());
  QCOMPARE(workbench.asked, 1);
  QVERIFY(workbench.isVisible());
  workbench.answer = Workbench::Choice::kSave;
  QVERIFY(workbench.close());
  QCOMPARE(workbench.asked, 2);
  QVERIFY(Read(path).startsWith("// a change\n"));
  // Discarded: the file stays as it was.
  workbench.show();
  workbench.Editor(0)->insertPlainText(QStringLiteral("// another\n"));
  workbench.answer = Workbench::Choice::kDiscard;
  QVERIFY(workbench.close());
  QVERIFY(!Read(path).contains("another"));
}

void WorkbenchTest::savesAndRemembersRecentFiles() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("graph.dl"));
  Write(path, kProgram);
  {
    TestWorkbench workbench(ProgramArguments(path));
    QVERIFY(Finishes(workbench));
    const QString copy = dir.filePath(QStringLiteral("copy.dl"));
    workbench.Editor(0)->insertPlainText(QStringLiteral("// copied\n"));
    QVERIFY(workbench.SaveAs(copy));
    QCOMPARE(workbench.windowTitle(), QStringLiteral("copy.dl[*] - datalog2sql"));
    QVERIFY(!workbench.isWindowModified());
    QVERIFY(Read(copy).startsWith("// copied\n"));
    QCOMPARE(Read(path), kProgram);
  }
  // A new window lists the files opened and saved, newest first.
  TestWorkbench again(ProgramArguments(path));
  QVERIFY(Finishes(again));
  QStringList files;
  for (const QMenu* menu : again.findChildren<QMenu*>()) {
    if (menu->title() != QStringLiteral("Open &Recent")) continue;
    for (const QAction* action : menu->actions())
      files.append(action->text());
  }
  QVERIFY(files.size() >= 2);
  QCOMPARE(files.value(0), QFileInfo(path).absoluteFilePath());
  QCOMPARE(files.value(1), QFileInfo(dir.filePath(QStringLiteral("copy.dl"))).absoluteFilePath());
}

// A file of more than a megabyte is shown as it is, read only, and
// translated from its bytes; Edit puts it into an editor.
void WorkbenchTest::showsALargeFileAsItIsUntilEdit() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("large.dl"));
  QByteArray program = ".decl e(a: number, b: number)\n.decl n(c: number)\n.output n\n";
  for (int k = 0; program.size() <= (1 << 20); ++k)
    program += "e(" + QByteArray::number(k) + ", " + QByteArray::number(k % 7) + ").\n";
  program += "n(C) :- C = count : { e(_, 3) }.\n";
  Write(path, program);
  TestWorkbench workbench(ProgramArguments(path, OutputMode::kRun));
  QVERIFY(Finishes(workbench));
  QVERIFY(workbench.Editor(0) == nullptr);
  SqlView* view = workbench.View(0);
  QVERIFY(view != nullptr);
  QCOMPARE(view->Line(0), QStringLiteral(".decl e(a: number, b: number)"));
  QCOMPARE(view->Bytes(), program);
  QVERIFY(workbench.Answers()->Tsv(0).startsWith(QStringLiteral("c\n")));
  workbench.Edit(0);
  QVERIFY(workbench.Editor(0) != nullptr);
  QCOMPARE(workbench.Editor(0)->toPlainText().toUtf8(), program);
  QVERIFY(!workbench.isWindowModified());
}

}  // namespace d2s::gui

QTEST_MAIN(d2s::gui::WorkbenchTest)
#include "workbench_test.moc"
