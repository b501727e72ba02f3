// Which platforms Qt will try, as the environment says, and why none of them
// can reach its display server: X displays without a server, Wayland sockets
// without a compositor, and sockets that do answer.
#include "app/gui/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

using d2s::gui::Environment;

namespace {

// An environment of "NAME=value" entries; a variable not among them is not
// set.
class FakeEnvironment {
 public:
  // Splits at the first '=', so a value may hold more of them, as in
  // QT_QPA_PLATFORM=wayland-egl:foo=1. Each entry needs a '='; "NAME=" makes a variable that is
  // set but empty, which the tests tell apart from one that is not set.
  explicit FakeEnvironment(const QStringList& entries) {
    for (const QString& entry : entries) {
      const qsizetype eq = entry.indexOf(QLatin1Char('='));
      variables_[entry.left(eq).toStdString()] = entry.mid(eq + 1).toStdString();
    }
  }
  // Answers as getenv does, with null for a variable that is not set. The function captures `this`
  // and returns pointers into `variables_`, so the object must outlive both.
  Environment lookup() const {
    return [this](const char* name) -> const char* {
      const auto found = variables_.find(name);
      return found == variables_.end() ? nullptr : found->second.c_str();
    };
  }

 private:
  std::map<std::string, std::string> variables_;
};

// An X display number that no server on this machine has taken.
int FreeDisplayNumber() {
  // A local X server on display N keeps the socket /tmp/.X11-unix/XN and the lock file
  // /tmp/.XN-lock; a number counts as free when both are absent. If 99 to 999 are all taken the
  // result is -1, which the caller has to check.
  for (int number = 99; number < 1000; ++number) {
    if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) &&
        !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
      return number;
  }
  return -1;
}

// A Unix socket that listens at `path` for as long as the object lives, as
// a compositor's does.
class ListeningSocket {
 public:
  // Does not throw: on a failure it leaves `listening_` false, so a test must check listening()
  // before it relies on the socket.
  explicit ListeningSocket(const QString& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // A path as long as sun_path is refused too, because the copy below takes one byte more than
    // the path, its closing NUL.
    if (fd_ < 0 || static_cast<size_t>(bytes.size()) >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    // Nothing accepts the connections. The kernel completes a connect while the queue has room,
    // which is enough for a check that only asks whether somebody listens.
    listening_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 4) == 0;
  }
  // Closing the descriptor leaves the socket's file behind; it goes with the temporary folder.
  ~ListeningSocket() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;
  bool listening() const { return listening_; }

 private:
  int fd_;
  bool listening_ = false;
};

// `text` with {display} replaced by the free display's number and {dir} by
// the folder of the test's sockets.
QString Filled(QString text, int display, const QString& dir) {
  return text.replace(QStringLiteral("{display}"), QString::number(display))
      .replace(QStringLiteral("{dir}"), dir);
}

}  // namespace

// Qt Test runs each private slot as a test. A slot named with _data fills a table first, and the
// slot of the same name without it then runs once for each row.
class DisplayCheckTest : public QObject {
  Q_OBJECT

 private slots:
  void platformsAsQtPicksThem_data();
  void platformsAsQtPicksThem();
  void whyNoDisplay_data();
  void whyNoDisplay();
};

void DisplayCheckTest::platformsAsQtPicksThem_data() {
  QTest::addColumn<QStringList>("environment");
  QTest::addColumn<QStringList>("platforms");

  // xcb is the fallback even without DISPLAY; whether it can connect is the matter of
  // whyNoDisplay.
  QTest::newRow("nothing set") << QStringList() << QStringList{"xcb"};
  QTest::newRow("DISPLAY") << QStringList{"DISPLAY=:0"} << QStringList{"xcb"};
  QTest::newRow("WAYLAND_DISPLAY first")
      << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-1"} << QStringList{"wayland", "xcb"};
  // For WAYLAND_DISPLAY being set is what counts, even if empty; an empty QT_QPA_PLATFORM, in the
  // last row, is ignored.
  QTest::newRow("WAYLAND_DISPLAY set but empty")
      << QStringList{"WAYLAND_DISPLAY="} << QStringList{"wayland", "xcb"};
  QTest::newRow("a Wayland session")
      << QStringList{"XDG_SESSION_TYPE=wayland"} << QStringList{"wayland", "xcb"};
  QTest::newRow("an X11 session") << QStringList{"XDG_SESSION_TYPE=x11"} << QStringList{"xcb"};
  QTest::newRow("QT_QPA_PLATFORM decides")
      << QStringList{"QT_QPA_PLATFORM=offscreen", "WAYLAND_DISPLAY=w", "DISPLAY=:0"}
      << QStringList{"offscreen"};
  // ';' separates platforms and ':' starts a platform's arguments, which are cut off. The empty
  // entry between the two ';' is dropped, which leaves wayland-egl and xcb.
  QTest::newRow("a list with arguments")
      << QStringList{"QT_QPA_PLATFORM=wayland-egl:foo=1;;xcb:bar"}
      << QStringList{"wayland-egl", "xcb"};
  QTest::newRow("empty QT_QPA_PLATFORM is not set")
      << QStringList{"QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=w"} << QStringList{"wayland", "xcb"};
}

void DisplayCheckTest::platformsAsQtPicksThem() {
  QFETCH(QStringList, environment);
  QFETCH(QStringList, platforms);
  const FakeEnvironment env(environment);
  QStringList got;
  for (const std::string& platform : d2s::gui::PlatformsToTry(env.lookup()))
    got << QString::fromStdString(platform);
  // Compares the order as well, since the platforms are tried from first to last.
  QCOMPARE(got, platforms);
}

void DisplayCheckTest::whyNoDisplay_data() {
  // {display} is an X display without a server; {dir} holds a socket
  // "live" that listens and nothing else.
  QTest::addColumn<QStringList>("environment");
  // The expected reason. Success is a null QString(), not an empty string, because the test asks
  // isNull().
  QTest::addColumn<QString>("why");  // null: a window can be opened

  QTest::newRow("X display without a server")
      << QStringList{"DISPLAY=:{display}"}
      << QStringLiteral("cannot connect to the X display ':{display}'");
  // Over TCP display N is port 6000 + N, so 6099 for display 99.
  QTest::newRow("X display over TCP without a server")
      << QStringList{"DISPLAY=127.0.0.1:{display}"}
      << QStringLiteral("cannot connect to the X display '127.0.0.1:{display}'");
  QTest::newRow("xcb chosen, DISPLAY not set")
      << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringLiteral("DISPLAY is not set");
  // The line break in the value must come out as the four characters \x0A, or the reason would
  // take two lines.
  QTest::newRow("no display name, kept on one line")
      << QStringList{"DISPLAY=:{display}\nx"}
      << QStringLiteral("DISPLAY ':{display}\\x0Ax' is no X display name");
  // With two platforms to try, the reasons are joined by "and" in the order of trying.
  QTest::newRow("Wayland display without a compositor, no DISPLAY")
      << QStringList{"WAYLAND_DISPLAY=nothing", "XDG_RUNTIME_DIR={dir}"}
      << QStringLiteral("cannot connect to the Wayland display 'nothing' and DISPLAY is not set");
  // The socket "live" does listen, but a plain name is looked up in XDG_RUNTIME_DIR, so without
  // that variable it cannot be found.
  QTest::newRow("Wayland display without XDG_RUNTIME_DIR")
      << QStringList{"WAYLAND_DISPLAY=live", "DISPLAY=:{display}"}
      << QStringLiteral(
             "cannot connect to the Wayland display 'live' (XDG_RUNTIME_DIR is not set) and "
             "cannot connect to the X display ':{display}'");
  QTest::newRow("Wayland session: wayland-0 is looked for")
      << QStringList{"XDG_SESSION_TYPE=wayland", "XDG_RUNTIME_DIR={dir}", "DISPLAY=:{display}"}
      << QStringLiteral(
             "cannot connect to the Wayland display 'wayland-0' and cannot connect to the X "
             "display ':{display}'");
  // Both platforms fail for the same reason, which must not be repeated. A display given as a full
  // path needs no XDG_RUNTIME_DIR.
  QTest::newRow("wayland chosen, twice: one reason")
      << QStringList{"QT_QPA_PLATFORM=wayland;wayland-egl", "WAYLAND_DISPLAY={dir}/nothing"}
      << QStringLiteral("cannot connect to the Wayland display '{dir}/nothing'");

  // One platform that can connect is enough, although the X display here has no server.
  QTest::newRow("a compositor in XDG_RUNTIME_DIR")
      << QStringList{"WAYLAND_DISPLAY=live", "XDG_RUNTIME_DIR={dir}", "DISPLAY=:{display}"}
      << QString();
  QTest::newRow("a compositor by its path")
      << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY={dir}/live"} << QString();
  // WAYLAND_SOCKET holds the number of a descriptor that is already connected, so this row needs
  // neither a display name nor a folder.
  QTest::newRow("a connection handed down")
      << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_SOCKET=3"} << QString();
  QTest::newRow("a platform without a server")
      << QStringList{"QT_QPA_PLATFORM=offscreen", "DISPLAY=:{display}"} << QString();
  // xcb cannot connect, but minimal needs no server, so a window can still be opened.
  QTest::newRow("a platform without a server after xcb")
      << QStringList{"QT_QPA_PLATFORM=xcb;minimal", "DISPLAY=:{display}"} << QString();
}

void DisplayCheckTest::whyNoDisplay() {
  QFETCH(QStringList, environment);
  QFETCH(QString, why);
  const int display = FreeDisplayNumber();
  QVERIFY(display > 0);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // Declared after `dir`, so the descriptor is closed before the folder is removed, and kept until
  // the check below has run.
  const ListeningSocket live(dir.filePath(QStringLiteral("live")));
  QVERIFY(live.listening());

  QStringList filled;
  for (const QString& entry : environment)
    filled << Filled(entry, display, dir.path());
  const FakeEnvironment env(filled);
  const std::optional<std::string> got = d2s::gui::WhyNoDisplay(env.lookup());
  if (why.isNull()) {
    QVERIFY2(!got, got ? got->c_str() : "");
  } else {
    QVERIFY(got.has_value());
    // The reason is filled with the same number and folder as the environment, so the whole text
    // can be compared.
    QCOMPARE(QString::fromStdString(*got), Filled(why, display, dir.path()));
  }
}

// Creates no application object, so the test loads no platform plugin and needs no display itself.
QTEST_APPLESS_MAIN(DisplayCheckTest)
#include "display_check_test.moc"
