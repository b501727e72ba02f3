#include "app/gui/recovery.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <utility>

namespace d2s::gui {

namespace {

// The first bytes of a copy ("D2SR"), and the version of its layout.
constexpr quint32 kMagic = 0x44325352;
constexpr quint32 kVersion = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

const QLatin1String kCopySuffix(".recovery");
const QLatin1String kLockSuffix(".lock");
const QLatin1String kBrokenSuffix(".broken");

// A mode in a copy: "views", "run", or a script's dialect by its name.
QString ModeKey(OutputMode mode) {
  switch (mode.kind) {
    case OutputMode::Kind::kViews:
      return QStringLiteral("views");
    case OutputMode::Kind::kScript: {
      const std::string_view name = TraitsOf(mode.dialect).name;
      return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    case OutputMode::Kind::kRun:
      return QStringLiteral("run");
  }
  return {};
}

std::optional<OutputMode> ModeOfKey(const QString& key) {
  for (const OutputMode mode : kOutputModes) {
    if (key == ModeKey(mode)) return mode;
  }
  return std::nullopt;
}

// The lock of the copy at `copyPath`, which holds for as long as its
// holder runs, however long that is.
std::unique_ptr<QLockFile> LockOf(const QString& copyPath) {
  auto lock = std::make_unique<QLockFile>(copyPath.chopped(kCopySuffix.size()) + kLockSuffix);
  lock->setStaleLockTime(0);
  return lock;
}

}  // namespace

QByteArray CopyBytes(const RecoveryCopy& copy) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(kStreamVersion);
  out << kMagic << kVersion << ModeKey(copy.mode) << copy.classic << copy.crlf
      << static_cast<qint32>(copy.files.size());
  for (const RecoveredFile& file : copy.files) {
    out << file.path << file.modified << file.text.has_value() << file.text.value_or(QByteArray());
  }
  return bytes;
}

std::optional<RecoveryCopy> ReadCopy(const QByteArray& bytes, QString* why) {
  QDataStream in(bytes);
  in.setVersion(kStreamVersion);
  quint32 magic = 0;
  quint32 version = 0;
  in >> magic >> version;
  if (magic != kMagic) {
    *why = QStringLiteral("not a recovery copy");
    return std::nullopt;
  }
  if (version != kVersion) {
    *why = QStringLiteral("a recovery copy of another version (%1)").arg(version);
    return std::nullopt;
  }
  RecoveryCopy copy;
  QString modeKey;
  qint32 count = 0;
  in >> modeKey >> copy.classic >> copy.crlf >> count;
  const std::optional<OutputMode> mode = ModeOfKey(modeKey);
  if (in.status() == QDataStream::Ok && !mode) {
    *why = QStringLiteral("an unknown mode '%1'").arg(modeKey);
    return std::nullopt;
  }
  if (in.status() == QDataStream::Ok && count != (copy.classic ? 2 : 1)) {
    *why = QStringLiteral("%1 files for %2")
               .arg(count)
               .arg(copy.classic ? QStringLiteral("the classic pair")
                                 : QStringLiteral("a program file"));
    return std::nullopt;
  }
  copy.mode = mode.value_or(OutputMode::Script(Dialect::kSqlite));
  for (qint32 k = 0; k < count && in.status() == QDataStream::Ok; ++k) {
    RecoveredFile file;
    bool hasText = false;
    QByteArray text;
    in >> file.path >> file.modified >> hasText >> text;
    if (hasText) file.text = std::move(text);
    copy.files.push_back(std::move(file));
  }
  if (in.status() != QDataStream::Ok) {
    *why = QStringLiteral("cut short");
    return std::nullopt;
  }
  for (const RecoveredFile& file : copy.files) {
    if (file.modified && !file.text) {
      *why = QStringLiteral("changes of %1 without their text").arg(file.path);
      return std::nullopt;
    }
  }
  if (!in.atEnd()) {
    *why = QStringLiteral("bytes after its end");
    return std::nullopt;
  }
  return copy;
}

LeftCopy::LeftCopy(QString path, std::unique_ptr<QLockFile> lock)
    : path_(std::move(path)), lock_(std::move(lock)) {}

LeftCopy::~LeftCopy() {
  Unlock();
}

void LeftCopy::Unlock() {
  if (lock_ != nullptr) lock_->unlock();
  lock_.reset();
}

QDateTime LeftCopy::Written() const {
  return QFileInfo(path_).lastModified();
}

std::optional<RecoveryCopy> LeftCopy::Read(QString* why) const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = file.errorString();
    return std::nullopt;
  }
  return ReadCopy(file.readAll(), why);
}

void LeftCopy::Discard() {
  QFile::remove(path_);
  Unlock();
}

QString LeftCopy::SetAside() {
  const QString aside = path_ + kBrokenSuffix;
  QFile::remove(aside);
  const bool renamed = QFile::rename(path_, aside);
  Unlock();
  return renamed ? aside : QString();
}

RecoveryFolder::RecoveryFolder(QString path)
    : path_(std::move(path)),
      id_(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      copyPath_(path_ + QLatin1Char('/') + id_ + kCopySuffix),
      lock_(LockOf(copyPath_)) {}

// The lock is let go, but a copy that is left stays: the workbench did not
// end cleanly.
RecoveryFolder::~RecoveryFolder() = default;

QString RecoveryFolder::DefaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
         QStringLiteral("/recovery");
}

bool RecoveryFolder::Write(const RecoveryCopy& copy, QString* error) {
  if (!QFileInfo::exists(path_)) {
    if (!QDir().mkpath(path_)) {
      *error = path_ + QStringLiteral(": the folder cannot be made");
      return false;
    }
    // The copies hold the programs' text: the folder is the user's alone.
    QFile::setPermissions(path_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  if (!lock_->isLocked() && !lock_->tryLock(0)) {
    *error = lock_->fileName() + QStringLiteral(": cannot be locked");
    return false;
  }
  QSaveFile file(copyPath_);
  const QByteArray bytes = CopyBytes(copy);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    *error = copyPath_ + QStringLiteral(": ") + file.errorString();
    return false;
  }
  return true;
}

void RecoveryFolder::Remove() {
  if (!lock_->isLocked()) return;
  QFile::remove(copyPath_);
  lock_->unlock();
}

std::vector<std::unique_ptr<LeftCopy>> RecoveryFolder::FindLeft() const {
  std::vector<std::unique_ptr<LeftCopy>> left;
  const QFileInfoList copies =
      QDir(path_).entryInfoList({QLatin1Char('*') + kCopySuffix}, QDir::Files, QDir::Time);
  for (const QFileInfo& copy : copies) {
    const QString path = copy.absoluteFilePath();
    if (path == QFileInfo(copyPath_).absoluteFilePath()) continue;
    std::unique_ptr<QLockFile> lock = LockOf(path);
    // Held: its workbench still runs. Gone once locked: it ended cleanly
    // just now.
    if (!lock->tryLock(0)) continue;
    if (!QFileInfo::exists(path)) continue;
    left.push_back(std::make_unique<LeftCopy>(path, std::move(lock)));
  }
  return left;
}

}  // namespace d2s::gui
