// The window program as a whole, each run in a process of its own: its
// arguments, starting without a display, and its exit status when the user
// leaves by Escape or by closing the window.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

struct Run {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Runs `program` in `dir` with the environment changed by `set` (a null
// value removes the variable), and `input` on its standard input unless it
// is null. Fails the test if it does not end in time.
Run RunProgram(const QString& program, const QStringList& args, const QString& dir,
               const QList<std::pair<QString, QString>>& set,
               const QByteArray& input = QByteArray()) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : set) {
    if (value.isNull()) {
      environment.remove(name);
    } else {
      environment.insert(name, value);
    }
  }
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(dir);
  process.start(program, args);
  Run run;
  if (!process.waitForStarted(10000)) {
    qWarning() << "could not start" << program;
    return run;
  }
  if (!input.isNull()) {
    process.write(input);
    process.closeWriteChannel();
  }
  if (!process.waitForFinished(60000)) {
    qWarning() << program << "did not end; killed";
    process.kill();
    process.waitForFinished(5000);
    return run;
  }
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
  return run;
}

// An X display number that no server on this machine has taken.
int FreeDisplayNumber() {
  for (int number = 99; number < 1000; ++number) {
    if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) &&
        !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
      return number;
  }
  return -1;
}

const QList<std::pair<QString, QString>> kNoDisplay = {
    {"DISPLAY", QString()}, {"WAYLAND_DISPLAY", QString()}, {"QT_QPA_PLATFORM", QString()}};
const QList<std::pair<QString, QString>> kOffscreen = {{"QT_QPA_PLATFORM", "offscreen"}};

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void leavingEndsWithStatus0_data();
  void leavingEndsWithStatus0();
  void showsAProgramFile_data();
  void showsAProgramFile();
  void withoutDisplaySaysSoAndExits2();
  void unreachableDisplaySaysSoAndExits2_data();
  void unreachableDisplaySaysSoAndExits2();
  void answersArgumentsWithoutWindow_data();
  void answersArgumentsWithoutWindow();
};

void ProgramTest::leavingEndsWithStatus0_data() {
  QTest::addColumn<QString>("leaveBy");
  QTest::newRow("Escape in the text area") << "escape";
  QTest::newRow("closing the window") << "close";
}

void ProgramTest::leavingEndsWithStatus0() {
  QFETCH(QString, leaveBy);
  QTemporaryDir inputs;
  QVERIFY(inputs.isValid());
  const QString schema = inputs.filePath("schema.txt");
  const QString rules = inputs.filePath("rules.txt");
  for (const auto& [name, bytes] :
       {std::pair{schema, QByteArray("emp(name, dept, salary)\r\n")},
        std::pair{rules, QByteArray("rich(N) :- emp(N, D, S), S > 5000.\r\n")}}) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
  }

  // The files come by option; the current directory has none.
  QTemporaryDir elsewhere;
  QVERIFY(elsewhere.isValid());
  const Run run =
      RunProgram(D2S_WINDOW_DRIVER, {"--schema", schema, "--rules", rules}, elsewhere.path(),
                 kOffscreen + QList<std::pair<QString, QString>>{{"D2S_LEAVE_BY", leaveBy}});
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.out, QByteArray("CREATE VIEW rich AS (\n"
                               "Select    A_a.name  FROM   emp A_a WHERE  A_a.salary > 5000 ;\n"
                               ")\n\nSELECT * FROM rich ;\n\n\n"));
}

void ProgramTest::showsAProgramFile_data() {
  // {example} is the folder of a program file, which opens the workbench:
  // its first translation or run shows at once.
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("onStandardInput");
  QTest::addColumn<QString>("expected");
  QTest::newRow("PROGRAM: its script for SQLite")
      << QStringList{"{example}/program.dl"} << false << "expected-sqlite.sql";
  QTest::newRow("--run -: the answers of standard input, as a table")
      << QStringList{"--run", "-"} << true << "expected-run.txt";
}

void ProgramTest::showsAProgramFile() {
  QFETCH(QStringList, args);
  QFETCH(bool, onStandardInput);
  QFETCH(QString, expected);
  const QString example = QStringLiteral(D2S_EXAMPLES "/program-graph");
  args.replaceInStrings("{example}", example);
  QFile expectedFile(example + "/" + expected);
  QVERIFY(expectedFile.open(QIODevice::ReadOnly));
  const QByteArray text = expectedFile.readAll();
  QByteArray input;
  if (onStandardInput) {
    QFile program(example + "/program.dl");
    QVERIFY(program.open(QIODevice::ReadOnly));
    input = program.readAll();
  }

  QTemporaryDir elsewhere;
  QVERIFY(elsewhere.isValid());
  const Run run = RunProgram(D2S_WINDOW_DRIVER, args, elsewhere.path(), kOffscreen, input);
  QCOMPARE(run.exitCode, 0);
  if (!onStandardInput) {
    QCOMPARE(run.out, text);
    return;
  }
  // A table per printed relation: its name and row count, the columns,
  // then each fact's values, in the order of the run.
  const QList<QByteArray> facts = text.trimmed().split('\n');
  const QList<QByteArray> lines = run.out.trimmed().split('\n');
  const auto reach = std::count_if(
      facts.begin(), facts.end(), [](const QByteArray& fact) { return fact.startsWith("reach("); });
  QCOMPARE(lines.value(0), "# reach (" + QByteArray::number(reach) + ")");
  QCOMPARE(lines.value(2), QByteArray("Boston\tBoston"));
  QCOMPARE(lines.value(3), QByteArray("Boston\tPortland, ME"));
  const auto tables = std::count_if(lines.begin(), lines.end(),
                                    [](const QByteArray& line) { return line.startsWith("# "); });
  QCOMPARE(tables, 4);
  QCOMPARE(lines.size(), facts.size() + 2 * tables);
}

void ProgramTest::withoutDisplaySaysSoAndExits2() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const Run run = RunProgram(D2S_GUI_PROGRAM, {}, dir.path(), kNoDisplay);
  QCOMPARE(run.exitCode, 2);
  QCOMPARE(run.out, QByteArray());
  QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
  QVERIFY2(run.err.startsWith("datalog2sql-gui: no display"), run.err.constData());
  QVERIFY2(run.err.contains("command-line tool datalog2sql "), run.err.constData());
}

void ProgramTest::unreachableDisplaySaysSoAndExits2_data() {
  // {display} is an X display without a server, {dir} an empty folder.
  QTest::addColumn<QStringList>("environment");
  QTest::addColumn<QString>("why");

  QTest::newRow("DISPLAY without an X server")
      << QStringList{"DISPLAY=:{display}"}
      << QStringLiteral("cannot connect to the X display ':{display}'");
  QTest::newRow("xcb chosen, DISPLAY without an X server")
      << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:{display}"}
      << QStringLiteral("cannot connect to the X display ':{display}'");
  QTest::newRow("WAYLAND_DISPLAY without a compositor")
      << QStringList{"WAYLAND_DISPLAY=nothing", "XDG_RUNTIME_DIR={dir}"}
      << QStringLiteral("cannot connect to the Wayland display 'nothing' and DISPLAY is not set");
  QTest::newRow("neither answers")
      << QStringList{"WAYLAND_DISPLAY=nothing", "XDG_RUNTIME_DIR={dir}", "DISPLAY=:{display}"}
      << QStringLiteral(
             "cannot connect to the Wayland display 'nothing' and cannot connect to the X "
             "display ':{display}'");
}

// Qt would abort (status 134) with its own messages; the program says why in
// one line instead, before Qt is started.
void ProgramTest::unreachableDisplaySaysSoAndExits2() {
  QFETCH(QStringList, environment);
  QFETCH(QString, why);
  const int display = FreeDisplayNumber();
  QVERIFY(display > 0);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const auto filled = [&](QString text) {
    return text.replace("{display}", QString::number(display)).replace("{dir}", dir.path());
  };
  QList<std::pair<QString, QString>> set = kNoDisplay;
  set.append({"XDG_SESSION_TYPE", QString()});
  for (const QString& entry : environment) {
    const qsizetype eq = entry.indexOf('=');
    set.append({entry.left(eq), filled(entry.mid(eq + 1))});
  }

  const Run run = RunProgram(D2S_GUI_PROGRAM, {}, dir.path(), set);
  QCOMPARE(run.exitCode, 2);
  QCOMPARE(run.out, QByteArray());
  QCOMPARE(QString::fromLocal8Bit(run.err),
           "datalog2sql-gui: no window can be opened: " + filled(why) +
               "; use the command-line tool datalog2sql to get the SQL without a window\n");
}

void ProgramTest::answersArgumentsWithoutWindow_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QByteArray>("outStart");
  QTest::addColumn<QByteArray>("errStart");
  QTest::addColumn<QByteArray>("outHas");

  QTest::newRow("--help")
      << QStringList{"--help"} << 0
      << QByteArray(
             "Usage: datalog2sql-gui [--dialect sqlite|postgres [SCRIPT OPTIONS]] "
             "[--schema PATH] [--rules PATH]\n")
      << QByteArray() << QByteArray("shows the SQL in a window");
  QTest::newRow("-h after an option")
      << QStringList{"--rules", "r.txt", "-h"} << 0 << QByteArray("Usage: datalog2sql-gui ")
      << QByteArray() << QByteArray("--schema PATH");
  QTest::newRow("--version") << QStringList{"--version"} << 0
                             << QByteArray("datalog2sql-gui " DATALOG2SQL_VERSION "\n")
                             << QByteArray() << QByteArray();
  QTest::newRow("unknown argument")
      << QStringList{"--colour"} << 2 << QByteArray()
      << QByteArray("datalog2sql-gui: unknown argument '--colour'") << QByteArray();
  QTest::newRow("--help names PROGRAM")
      << QStringList{"--help"} << 0 << QByteArray("Usage: datalog2sql-gui ") << QByteArray()
      << QByteArray("...] PROGRAM\n");
  QTest::newRow("--rules with a program file")
      << QStringList{"--rules", "r.txt", "p.dl"} << 2 << QByteArray()
      << QByteArray(
             "datalog2sql-gui: '--schema' and '--rules' name the files of a classic program, "
             "not of 'p.dl'\n")
      << QByteArray();
  QTest::newRow("option without its path")
      << QStringList{"--schema"} << 2 << QByteArray() << QByteArray("datalog2sql-gui: '--schema'")
      << QByteArray();
}

void ProgramTest::answersArgumentsWithoutWindow() {
  QFETCH(QStringList, args);
  QFETCH(int, exitCode);
  QFETCH(QByteArray, outStart);
  QFETCH(QByteArray, errStart);
  QFETCH(QByteArray, outHas);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // No display: none is needed for these.
  const Run run = RunProgram(D2S_GUI_PROGRAM, args, dir.path(), kNoDisplay);
  QCOMPARE(run.exitCode, exitCode);
  QVERIFY2(run.out.startsWith(outStart) && (outStart.isEmpty() == run.out.isEmpty()),
           run.out.constData());
  QVERIFY2(run.err.startsWith(errStart) && (errStart.isEmpty() == run.err.isEmpty()),
           run.err.constData());
  QVERIFY2(run.out.contains(outHas), run.out.constData());
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "program_test.moc"
