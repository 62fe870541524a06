#include "results_file.h"

#include "level_loggers.h"
#include "path_links.h"
#include "results_sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <mutex>
#include <optional>

namespace {

struct FileId {
  dev_t device;
  ino_t inode;
  // When the file was made, where the file system keeps that: a file deleted gives its inode
  // number back, and the next file made may take it.
  int64_t bornSec = 0;
  uint32_t bornNsec = 0;
  bool operator==(const FileId &other) const {
    return device == other.device && inode == other.inode && bornSec == other.bornSec && bornNsec == other.bornNsec;
  }
};

// The file at 'path' (relative to 'folder'), or with AT_EMPTY_PATH the one 'folder' is open on.
std::optional<FileId> fileIdOf(int folder, const char *path, int flags) {
  struct statx status;
  if (::statx(folder, path, flags, STATX_INO | STATX_BTIME, &status) != 0) return std::nullopt;
  FileId id{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino};
  if (status.stx_mask & STATX_BTIME) {
    id.bornSec = status.stx_btime.tv_sec;
    id.bornNsec = status.stx_btime.tv_nsec;
  }
  return id;
}

std::optional<FileId> fileAt(const QString &path) {
  return fileIdOf(AT_FDCWD, QFile::encodeName(path).constData(), 0);
}

// For every path that lost its file: the file that the first reopen after the loss found or made
// there. Another connection that finds this file at the path follows a loss already told.
std::mutex followersMutex;
QHash<QString, FileId> &followedFiles() {
  static QHash<QString, FileId> files;
  return files;
}

sqlite3 *sqliteOf(const QSqlDatabase &db) {
  if (!db.isOpen() || !db.driver()) return nullptr;
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3 *const *>(handle.constData());
}

// A descriptor of this process open on the file, if any.
std::optional<int> descriptorOf(const FileId &file) {
  DIR *descriptors = ::opendir("/proc/self/fd");
  if (!descriptors) return std::nullopt;
  std::optional<int> found;
  while (const dirent *entry = ::readdir(descriptors)) {
    char *end = nullptr;
    const long descriptor = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    if (fileIdOf(int(descriptor), "", AT_EMPTY_PATH) == file) {
      found = int(descriptor);
      break;
    }
  }
  ::closedir(descriptors);
  return found;
}

// Whether a descriptor of this process is open on the file: the log and index of a file that one
// of its connections holds are open, those of a file that was put at the path are not.
bool openInThisProcess(const FileId &file) { return descriptorOf(file).has_value(); }

// Where a file that this process holds open lies now, as the kernel follows it through renames;
// empty when it has no name left (deleted, or replaced by another file moved over it) or none
// that leads to it from here (its file system taken away).
QString currentNameOf(const FileId &file) {
  const std::optional<int> descriptor = descriptorOf(file);
  struct stat status;
  if (!descriptor || ::fstat(*descriptor, &status) != 0 || status.st_nlink == 0) return QString();
  char name[PATH_MAX];
  const QByteArray link = "/proc/self/fd/" + QByteArray::number(*descriptor);
  const ssize_t length = ::readlink(link.constData(), name, sizeof name - 1);
  if (length <= 0) return QString();
  name[length] = '\0';
  const QString path = QFile::decodeName(name);
  const std::optional<FileId> named = fileAt(path);
  return named && *named == file ? path : QString();
}

// The file each connection worked on when it was first checked or last reopened, by connection
// name, with the name it was opened under: after a loss, the file to look for. A lock of its own,
// as hasMoved() takes it and reopen() calls that under followersMutex.
struct KnownFile {
  QString databaseName;
  FileId file;
};
std::mutex knownMutex;
QHash<QString, KnownFile> &knownFiles() {
  static QHash<QString, KnownFile> files;
  return files;
}

void rememberFile(const QSqlDatabase &db) {
  const std::optional<FileId> file = fileAt(db.databaseName());
  std::lock_guard<std::mutex> lock(knownMutex);
  if (file) knownFiles().insert(db.connectionName(), KnownFile{db.databaseName(), *file});
}

// The connection's file as first seen; once per connection and name, so that a check stays one
// stat (SQLite's) and a lookup.
void rememberFirstSight(const QSqlDatabase &db) {
  {
    std::lock_guard<std::mutex> lock(knownMutex);
    const auto known = knownFiles().constFind(db.connectionName());
    if (known != knownFiles().constEnd() && known->databaseName == db.databaseName()) return;
  }
  rememberFile(db);
}

std::optional<FileId> knownFileOf(const QSqlDatabase &db) {
  std::lock_guard<std::mutex> lock(knownMutex);
  const auto known = knownFiles().constFind(db.connectionName());
  if (known == knownFiles().constEnd() || known->databaseName != db.databaseName()) return std::nullopt;
  return known->file;
}

void forgetFile(const QSqlDatabase &db) {
  std::lock_guard<std::mutex> lock(knownMutex);
  knownFiles().remove(db.connectionName());
}

// The last connection of a file to close deletes its log and index by their names, which may be
// another file's by now: this one is told to leave them.
void keepLogOnClose(sqlite3 *connection) {
  int keep = 1;
  sqlite3_file_control(connection, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
}

// What became of a copy of the log into its moved file.
struct LogCopy {
  bool complete = true;  // every page of the log is in the file
  QString error;         // SQLite's reason when the copy failed
};

// Copies the write-ahead log into the connection's file through the connection's own
// descriptors, wherever the file now is: SQLite leaves that out when it closes a file that has
// moved, and the log at the old path is then the only copy of the rows since the last copy.
LogCopy copyLogIntoMovedFile(sqlite3 *connection, const QString &path) {
  // A statement still stepping holds a read of the log, which the copy may not pass; closing the
  // connection ends every statement anyway.
  for (sqlite3_stmt *statement = sqlite3_next_stmt(connection, nullptr); statement;
       statement = sqlite3_next_stmt(connection, statement))
    sqlite3_reset(statement);
  int logFrames = 0;
  int copied = 0;
  if (sqlite3_wal_checkpoint_v2(connection, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied) != SQLITE_OK) {
    const QString error = QString::fromUtf8(sqlite3_errmsg(connection));
    levelLogger(LogError).error("results database {} moved; its last rows were not copied into it: {}",
                                path.toStdString(), error.toStdString());
    return LogCopy{false, error};
  }
  if (copied < logFrames) {
    // Another connection reads an older state; it copies the rest when it lets the file go.
    levelLogger(LogInfo).info("results database {} moved; {} of {} log pages copied into it, the rest follow",
                              path.toStdString(), copied, logFrames);
    return LogCopy{false, QString()};
  }
  return LogCopy{};
}

const char *const kLogSuffix = "-wal";
const char *const kIndexSuffix = "-shm";

// Renames the log and index among 'files' (those at 'path') to the names SQLite looks for beside
// 'movedTo'. The index goes with the log: the lost file's other connections of this process keep
// both open, and whoever opens the moved file then shares them with those. When one cannot be
// moved, what was moved goes back and the reason is returned.
QString moveLogBeside(const QStringList &files, const QString &path, const QString &movedTo) {
  QStringList moved;
  for (const char *suffix : {kLogSuffix, kIndexSuffix}) {
    const QString from = path + QLatin1String(suffix);
    if (!files.contains(from)) continue;
    const QString to = movedTo + QLatin1String(suffix);
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
      const QString error = qt_error_string(errno);
      for (const QString &back : moved)
        ::rename(QFile::encodeName(movedTo + back.mid(path.size())).constData(), QFile::encodeName(back).constData());
      return error;
    }
    moved << from;
  }
  return QString();
}

// The lost file's log, index and journal at the path: when the file alone went (nothing lies at
// the path now) or when this process holds them open (a file was put at the path, and they are
// still those of the one it replaced). Opened beside the file at the path, they would be taken
// as its own, and the lost file's rows would overwrite its pages. After a reopen before this one
// they are the followed file's: none then.
QStringList lostFilesAt(const QString &path, const std::optional<FileId> &atPath, bool firstToTell) {
  QStringList files;
  if (!firstToTell || path.isEmpty()) return files;
  for (const char *suffix : {kLogSuffix, kIndexSuffix}) {
    const QString name = path + QLatin1String(suffix);
    if (const std::optional<FileId> file = fileAt(name))
      if (!atPath || openInThisProcess(*file)) files << name;
  }
  if (!atPath) files << path + QLatin1String("-journal");
  return files;
}

// Letting go of a file that may have gone from its path.
struct LetGo {
  // The lost file's log and index left at the path, holding nothing the file lacks.
  QStringList leftovers;
  QString logKeptAt;  // the log put beside the moved file, when it could not be copied into it
  QString logError;
  bool kept = false;  // the log could not be put there either: the connection stays on the file
};

// Copies the log of a moved file into it, or puts it beside it, and closes db; unless neither
// can be done and 'mayKeep' allows db to stay open on its file, where every row it holds is kept.
// 'movedTo': where the file lies now, when it was renamed. Under followersMutex.
LetGo letGo(QSqlDatabase &db, const QString &path, const QStringList &lostFiles, const QString &movedTo, bool mayKeep) {
  LetGo result;
  result.leftovers = lostFiles;
  sqlite3 *connection = sqliteOf(db);
  if (connection && results_file::hasMoved(db)) {
    keepLogOnClose(connection);
    const LogCopy copy = copyLogIntoMovedFile(connection, movedTo.isEmpty() ? path : movedTo);
    if (!copy.complete && !movedTo.isEmpty()) {
      const QString error = moveLogBeside(lostFiles, path, movedTo);
      if (error.isEmpty()) {
        for (const char *suffix : {kLogSuffix, kIndexSuffix}) result.leftovers.removeAll(path + QLatin1String(suffix));
        if (lostFiles.contains(path + QLatin1String(kLogSuffix))) {
          result.logKeptAt = movedTo + QLatin1String(kLogSuffix);
          result.logError = copy.error;
          levelLogger(LogWarn).warn("results database {}: its log is kept beside it as {}", movedTo.toStdString(),
                                    result.logKeptAt.toStdString());
        }
      } else {
        levelLogger(LogError).error("results database {}: its log {} cannot be put beside it: {}", movedTo.toStdString(),
                                    (path + QLatin1String(kLogSuffix)).toStdString(), error.toStdString());
        // At the path, the log would be taken for the new file's (and dropped by SQLite, the file
        // being empty): the rows stay where they are until it can be copied or moved.
        if (mayKeep) {
          result.kept = true;
          return result;
        }
        result.leftovers.clear();
      }
    }
  }
  forgetFile(db);
  db.close();
  return result;
}

// What a connection whose file may have gone from its path goes by. Under followersMutex.
struct Finding {
  std::optional<FileId> atPath;  // the file at the path now
  // No connection has followed this loss yet: its log and index at the path are the lost
  // file's, and this one tells.
  bool first = true;
  QString movedTo;  // for the first: where the lost file lies now, when it was renamed
};

Finding findLoss(const QSqlDatabase &db, const QString &path) {
  Finding finding;
  finding.atPath = path.isEmpty() ? std::nullopt : fileAt(path);
  const auto followed = followedFiles().constFind(path);
  finding.first = !(finding.atPath && followed != followedFiles().constEnd() && *followed == *finding.atPath);
  // Found while this connection still holds the lost file open.
  const std::optional<FileId> lost = knownFileOf(db);
  if (finding.first && lost) finding.movedTo = currentNameOf(*lost);
  return finding;
}

// Opens db by its name, making the folder the path leads to. Under followersMutex.
bool openAt(QSqlDatabase &db, const QString &path) {
  if (!path.isEmpty()) QDir().mkpath(QFileInfo(path).absolutePath());
  const bool open = db.open();
  if (!path.isEmpty())
    if (const std::optional<FileId> after = fileAt(path)) followedFiles().insert(path, *after);
  if (open) rememberFile(db);
  return open;
}

}  // namespace

namespace results_file {

bool hasMoved(const QSqlDatabase &db) {
  sqlite3 *connection = sqliteOf(db);
  if (!connection) return false;
  // SQLite compares the path's inode with that of the file it holds open.
  int moved = 0;
  if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
  if (moved == 0) rememberFirstSight(db);
  return moved != 0;
}

bool reopen(QSqlDatabase &db, Loss *loss) {
  // Where SQLite keeps the file: it follows symbolic links and puts the log and index beside the
  // file they lead to, not beside the link. Empty when the links go round in a loop: nothing is
  // there to remove or to make, and the open fails.
  const QString path = pathThroughLinks(db.databaseName());
  // Held across the reopen, so that of two connections reopening at once one makes the file and
  // the other finds it made.
  std::lock_guard<std::mutex> lock(followersMutex);
  const Finding finding = findLoss(db, path);
  const bool firstToTell = finding.first;

  Loss told;
  told.fileName = db.databaseName();
  told.movedTo = finding.movedTo;
  // The lost file's other connections keep theirs open, unaffected.
  const LetGo gone = letGo(db, path, lostFilesAt(path, finding.atPath, firstToTell), told.movedTo, true);
  if (gone.kept) {
    if (loss) *loss = told;
    return false;
  }
  for (const QString &name : gone.leftovers) QFile::remove(name);
  told.logKeptAt = gone.logKeptAt;
  told.logError = gone.logError;
  told.reopened = openAt(db, path);
  if (!told.reopened) told.openError = results_sql::reasonOf(db.lastError());

  if (firstToTell) {
    if (told.reopened && !told.movedTo.isEmpty())
      levelLogger(LogWarn).warn("results database {} was moved to {} while open; rows go on into a new file at {}",
                                path.toStdString(), told.movedTo.toStdString(), path.toStdString());
    else if (told.reopened)
      levelLogger(LogWarn).warn(
          "results database {} was deleted or replaced while open; rows go on into the file now at that path",
          path.toStdString());
    else
      levelLogger(LogError).error("results database {} was deleted or replaced while open, and does not open again: {}",
                                  db.databaseName().toStdString(), told.openError.toStdString());
  }
  if (loss) *loss = told;
  return firstToTell;
}

bool openAgain(QSqlDatabase &db) {
  if (db.isOpen()) return true;
  // A database in memory, or SQLite's temporary one, has no path to make.
  const QString name = db.databaseName();
  const QString path = name.isEmpty() || name == QLatin1String(":memory:") ? QString() : pathThroughLinks(name);
  std::lock_guard<std::mutex> lock(followersMutex);
  return openAt(db, path);
}

bool writableAgain(const QSqlDatabase &db) {
  sqlite3 *connection = sqliteOf(db);
  if (!connection || sqlite3_db_readonly(connection, "main") != 1) return false;
  const QByteArray path = QFile::encodeName(QFileInfo(db.databaseName()).absoluteFilePath());
  return ::access(path.constData(), W_OK) == 0;
}

void close(QSqlDatabase &db) {
  if (!hasMoved(db)) {
    forgetFile(db);
    db.close();
    return;
  }
  const QString path = pathThroughLinks(db.databaseName());
  std::lock_guard<std::mutex> lock(followersMutex);
  const Finding finding = findLoss(db, path);
  const LetGo gone = letGo(db, path, lostFilesAt(path, finding.atPath, finding.first), finding.movedTo, false);
  // What a renamed file's log held is in the file now, or beside it.
  if (!finding.movedTo.isEmpty())
    for (const QString &name : gone.leftovers) QFile::remove(name);
}

Check followIfMoved(QSqlDatabase &db, Loss *loss) {
  if (!hasMoved(db)) return Check::Same;
  const bool first = reopen(db, loss);
  // Still on its moved file, which keeps its log until it can take it: as it was.
  if (hasMoved(db)) return Check::Same;
  return first ? Check::Lost : Check::Followed;
}

}  // namespace results_file
