#include "results_file.h"

#include "level_loggers.h"
#include "path_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <mutex>
#include <optional>

namespace {

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId &other) const { return device == other.device && inode == other.inode; }
};

std::optional<FileId> fileAt(const QString &path) {
  struct stat status;
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
  return FileId{status.st_dev, status.st_ino};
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
    struct stat status;
    if (::fstat(int(descriptor), &status) == 0 && FileId{status.st_dev, status.st_ino} == file) {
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

// Copies the write-ahead log into the connection's file through the connection's own
// descriptors, wherever the file now is: SQLite leaves that out when it closes a file that has
// moved, and the log at the old path is then the only copy of the rows since the last copy.
void copyLogIntoMovedFile(sqlite3 *connection, const QString &path) {
  // A statement still stepping holds a read of the log, which the copy may not pass; closing the
  // connection ends every statement anyway.
  for (sqlite3_stmt *statement = sqlite3_next_stmt(connection, nullptr); statement;
       statement = sqlite3_next_stmt(connection, statement))
    sqlite3_reset(statement);
  int logFrames = 0;
  int copied = 0;
  if (sqlite3_wal_checkpoint_v2(connection, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied) != SQLITE_OK)
    levelLogger(LogError).error("results database {} moved; its last rows were not copied into it: {}",
                                path.toStdString(), sqlite3_errmsg(connection));
  else if (copied < logFrames)
    // Another connection reads an older state; it copies the rest when it lets the file go.
    levelLogger(LogInfo).info("results database {} moved; {} of {} log pages copied into it, the rest follow",
                              path.toStdString(), copied, logFrames);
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

bool reopen(QSqlDatabase &db, QString *movedTo) {
  // Where SQLite keeps the file: it follows symbolic links and puts the log and index beside the
  // file they lead to, not beside the link.
  const QString path = pathThroughLinks(db.databaseName());
  // Held across the reopen, so that of two connections reopening at once one makes the file and
  // the other finds it made.
  std::lock_guard<std::mutex> lock(followersMutex);
  const std::optional<FileId> before = fileAt(path);
  const auto followed = followedFiles().constFind(path);
  const bool firstToTell = !(before && followed != followedFiles().constEnd() && *followed == *before);

  // The log and index at the path are the lost file's when the file alone went (nothing lies at
  // the path now) or when this process holds them open (a file was put at the path, and they
  // are still those of the one it replaced). Opened beside the file at the path, they would be
  // taken as its own, and the lost file's rows would overwrite its pages. The lost file's other
  // connections keep theirs open, unaffected. After a reopen before this one they are the
  // followed file's.
  // Found while this connection still holds the lost file open.
  const std::optional<FileId> lost = knownFileOf(db);
  const QString lostName = firstToTell && lost ? currentNameOf(*lost) : QString();
  if (movedTo) *movedTo = lostName;
  QStringList lostFiles;
  if (firstToTell) {
    for (const char *suffix : {"-wal", "-shm"}) {
      const QString name = path + QLatin1String(suffix);
      if (const std::optional<FileId> file = fileAt(name))
        if (!before || openInThisProcess(*file)) lostFiles << name;
    }
    if (!before) lostFiles << path + QLatin1String("-journal");
  }
  close(db);
  for (const QString &name : lostFiles) QFile::remove(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  const bool open = db.open();
  if (const std::optional<FileId> after = fileAt(path)) followedFiles().insert(path, *after);
  if (open) rememberFile(db);

  if (firstToTell) {
    if (open && !lostName.isEmpty())
      levelLogger(LogWarn).warn("results database {} was moved to {} while open; rows go on into a new file at {}",
                                path.toStdString(), lostName.toStdString(), path.toStdString());
    else if (open)
      levelLogger(LogWarn).warn(
          "results database {} was deleted or replaced while open; rows go on into the file now at that path",
          path.toStdString());
    else
      levelLogger(LogError).error("results database {} was deleted or replaced while open, and does not open again: {}",
                                  path.toStdString(), db.lastError().text().toStdString());
  }
  return firstToTell;
}

bool writableAgain(const QSqlDatabase &db) {
  sqlite3 *connection = sqliteOf(db);
  if (!connection || sqlite3_db_readonly(connection, "main") != 1) return false;
  const QByteArray path = QFile::encodeName(QFileInfo(db.databaseName()).absoluteFilePath());
  return ::access(path.constData(), W_OK) == 0;
}

void close(QSqlDatabase &db) {
  if (sqlite3 *connection = sqliteOf(db); connection && hasMoved(db)) {
    keepLogOnClose(connection);
    copyLogIntoMovedFile(connection, QFileInfo(db.databaseName()).absoluteFilePath());
  }
  forgetFile(db);
  db.close();
}

Check followIfMoved(QSqlDatabase &db, QString *movedTo) {
  if (!hasMoved(db)) return Check::Same;
  return reopen(db, movedTo) ? Check::Lost : Check::Followed;
}

}  // namespace results_file
