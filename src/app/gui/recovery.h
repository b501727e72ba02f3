#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "translator.h"

namespace d2s::gui {

// One tab of the workbench in a recovery copy: the file it stands for
// (empty: untitled), whether its editor held changes that were not saved,
// and the editor's text.
struct RecoveredFile {
  QString path;
  bool modified = false;
  // The editor's text as UTF-8, which keeps every character (the bytes of a
  // file of the classic pair would have lost those that Windows-1250
  // lacks); none for a large file shown as it is, which its file holds.
  std::optional<QByteArray> text;
};

// What the workbench's editors held: the classic pair (two files, the
// schema and the rules) or a program file (one), whether the files' lines
// end in CR LF, and the mode.
struct RecoveryCopy {
  bool classic = false;
  bool crlf = false;
  OutputMode mode = OutputMode::Script(Dialect::kSqlite);
  std::vector<RecoveredFile> files;
};

QByteArray CopyBytes(const RecoveryCopy& copy);
// The copy that `bytes` hold; none, and `why`, where they hold none.
std::optional<RecoveryCopy> ReadCopy(const QByteArray& bytes, QString* why);

// A recovery copy that a workbench which no longer runs left behind,
// locked for this one as long as this object lives (or until Discard or
// SetAside).
class LeftCopy {
 public:
  LeftCopy(QString path, std::unique_ptr<QLockFile> lock);
  ~LeftCopy();
  LeftCopy(const LeftCopy&) = delete;
  LeftCopy& operator=(const LeftCopy&) = delete;

  const QString& Path() const { return path_; }
  QDateTime Written() const;
  // The copy; none, and `why`, where it cannot be read or holds none.
  std::optional<RecoveryCopy> Read(QString* why) const;
  // Removes the copy.
  void Discard();
  // Renames the copy to PATH.broken, which is never offered, and gives that
  // name; empty where it cannot be renamed.
  QString SetAside();

 private:
  void Unlock();

  QString path_;
  std::unique_ptr<QLockFile> lock_;
};

// The folder of the recovery copies. Each workbench writes its own copy,
// ID.recovery, ID being its own, and holds the lock file ID.lock while it
// has one; a copy whose lock nobody holds was left by a workbench that did
// not end cleanly.
class RecoveryFolder {
 public:
  explicit RecoveryFolder(QString path);
  ~RecoveryFolder();
  RecoveryFolder(const RecoveryFolder&) = delete;
  RecoveryFolder& operator=(const RecoveryFolder&) = delete;

  // The folder "recovery" of the application's own data
  // (~/.local/share/datalog2sql/datalog2sql-gui on Linux).
  static QString DefaultPath();

  const QString& Path() const { return path_; }
  // This workbench's copy.
  const QString& CopyPath() const { return copyPath_; }
  // Writes this workbench's copy in place of the one before, whole or not
  // at all; false, and `error`, where it cannot.
  bool Write(const RecoveryCopy& copy, QString* error);
  // Removes this workbench's copy, if it has one, and its lock.
  void Remove();
  // The copies that workbenches which no longer run left behind, the
  // newest first, each locked for this one.
  std::vector<std::unique_ptr<LeftCopy>> FindLeft() const;

 private:
  QString path_;
  QString id_;
  QString copyPath_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace d2s::gui
