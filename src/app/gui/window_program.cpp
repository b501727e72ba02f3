/*
 * Answers what needs no window on the standard streams, checks that a display can be used, and
 * only then builds the QApplication and one of two windows. Failures up to that point, and a
 * Workbench that cannot read its file, end with a message on standard error and kExitFailure.
 * Otherwise the event loop's status is returned.
 */
#include "app/gui/window_program.h"

#include <QApplication>
#include <QIcon>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/gui/display_check.h"
#include "app/gui/form1.h"
#include "app/gui/message_boxes.h"
#include "app/gui/workbench.h"
#include "model/io_error.h"

namespace d2s::gui {

namespace {

std::string Usage() {
  // The leading std::string makes each + a string concatenation, since two char pointers cannot be
  // added.
  return std::string("Usage: ") + kProgramName +
         " [--dialect sqlite|postgres [SCRIPT OPTIONS]] [--schema PATH] [--rules PATH]\n"
         "       " +
         kProgramName +
         " --run [--db FILE] [-F DIR] [--query NAME|ATOM]... [--format F]\n"
         "       [--schema PATH] [--rules PATH]\n"
         "       " +
         kProgramName +
         " [--dialect sqlite|postgres [SCRIPT OPTIONS] | --run ...] PROGRAM\n"
         "       " +
         kProgramName +
         " --workbench [OPTIONS] [PROGRAM]\n"
         "SCRIPT OPTIONS: [--materialize] [--create-tables] [--temp] [--sql-only] [-F DIR]\n"
         "Translates a Datalog program into SQL views and shows the SQL in a window;\n"
         "with --run, evaluates it on SQLite and shows its answers instead.\n"
         "PROGRAM is a program file with declarations (- reads standard input); it\n"
         "opens the workbench, which shows its script for SQLite by default.\n"
         "\n" +
         OptionsHelp() +
         "  --workbench    open the workbench (editors, F5, the SQL or the answers,\n"
         "                 the problems) also for the classic pair\n"
         "\n"
         "The classic pair's errors are shown one by one in message boxes before the\n"
         "window opens: the first 100, then the number of the others. Escape or\n"
         "closing a box skips the boxes that remain. Escape or closing the window\n"
         "ends the program. The workbench lists its problems under its editors. To\n"
         "get the SQL and every message without a window, use the command-line tool\n"
         "datalog2sql.\n";
}

// A variable that is set but empty counts as not set.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Without any of these Qt cannot open a window and would abort the program.
bool HasDisplay() {
  // One of the three is enough: QT_QPA_PLATFORM=offscreen passes without a DISPLAY.
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

// Begins with a semicolon because it completes a message already begun, and ends that message's
// line.
const char* const kUseTheCommandLine =
    "; use the command-line tool datalog2sql to get the SQL without a window\n";

}  // namespace

// The order of the steps matters: the display checks have to precede the QApplication, which ends
// the process when it cannot connect, and the QApplication has to precede any widget.
int RunWindowProgram(int& argc, char** argv, const std::function<void(QWidget&)>& whenShown) {
  // Copied before the QApplication is built, as that may take options of its own out of argc and
  // argv.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Arguments arguments = ParseArguments(args);
  // Only kTranslate goes on to a window. Help and version go to standard output and count as
  // success.
  switch (arguments.request) {
    case Request::kHelp:
      std::cout << Usage() << std::flush;
      return kExitOk;
    case Request::kVersion:
      std::cout << VersionText(kProgramName) << std::flush;
      return kExitOk;
    case Request::kUsageError:
      std::cerr << UsageErrorText(kProgramName, arguments.error) << std::flush;
      return kExitFailure;
    case Request::kTranslate:
      break;
  }
  if (arguments.run.answerFiles) {
    std::cerr << UsageErrorText(kProgramName,
                                "'-D' writes the answers into files: that is the command line's")
              << std::flush;
    return kExitFailure;
  }
  if (!HasDisplay()) {
    std::cerr << kProgramName
              << ": no display to open the window on (none of DISPLAY, WAYLAND_DISPLAY, "
                 "QT_QPA_PLATFORM is set)"
              << kUseTheCommandLine;
    return kExitFailure;
  }
  // A display that is named but does not answer would make Qt abort.
  const Environment environment = [](const char* name) { return std::getenv(name); };
  // Asked only once a display is named; a returned text is the reason for giving up, and no value
  // means go on.
  if (const std::optional<std::string> why = WhyNoDisplay(environment)) {
    std::cerr << kProgramName << ": no window can be opened: " << *why << kUseTheCommandLine;
    return kExitFailure;
  }

  // Declared ahead of the windows, so it is destroyed after them. It keeps a reference to argc,
  // which must therefore outlive it.
  QApplication application(argc, argv);
  // Both names become part of the path of the application's data folder, so they are set before a
  // window is built.
  QCoreApplication::setOrganizationName(QStringLiteral("datalog2sql"));
  QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/datalog2sql.svg")));
  if (arguments.workbench || !arguments.program.empty()) {
    // Declared outside the try, which covers construction alone, so that the window lives on
    // through the event loop.
    std::unique_ptr<Workbench> workbench;
    try {
      workbench = std::make_unique<Workbench>(arguments);
    } catch (const IoError& error) {
      std::cerr << kProgramName << ": " << error.fileName() << ": " << error.text() << '\n';
      return kExitFailure;
    }
    workbench->show();
    if (whenShown) whenShown(*workbench);
    return QApplication::exec();
  }
  // The form works with these boxes, so they are declared first and outlive it.
  ModalMessageBoxes boxes;
  TForm1 form(boxes, arguments.files, {}, arguments.mode, arguments.run, arguments.program,
              arguments.script, arguments.data);
  form.show();
  if (whenShown) whenShown(form);
  return QApplication::exec();
}

}  // namespace d2s::gui
