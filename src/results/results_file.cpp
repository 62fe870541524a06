#include "results_file.h"

#include "level_loggers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>
#include <sys/stat.h>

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

}  // namespace

namespace results_file {

bool hasMoved(const QSqlDatabase &db) {
  sqlite3 *connection = sqliteOf(db);
  if (!connection) return false;
  // SQLite compares the path's inode with that of the file it holds open.
  int moved = 0;
  if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
  return moved != 0;
}

bool reopen(QSqlDatabase &db) {
  const QString path = QFileInfo(db.databaseName()).absoluteFilePath();
  // Held across the reopen, so that of two connections reopening at once one makes the file and
  // the other finds it made.
  std::lock_guard<std::mutex> lock(followersMutex);
  const std::optional<FileId> before = fileAt(path);
  const auto followed = followedFiles().constFind(path);
  const bool firstToTell = !(before && followed != followedFiles().constEnd() && *followed == *before);

  // The last connection of a file to close deletes its log and index by their names, which may
  // be the new file's by now: this one is told to leave them.
  if (sqlite3 *connection = sqliteOf(db)) {
    int keep = 1;
    sqlite3_file_control(connection, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
  }
  db.close();
  // A write-ahead log and index left at the path without their database (the file alone was
  // deleted or renamed away) are the lost file's: opened beside the new file, they would be
  // taken as its own. The lost file's connections keep theirs open, unaffected.
  if (!before)
    for (const char *suffix : {"-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
  QDir().mkpath(QFileInfo(path).absolutePath());
  const bool open = db.open();
  if (const std::optional<FileId> after = fileAt(path)) followedFiles().insert(path, *after);

  if (firstToTell) {
    if (open)
      levelLogger(LogWarn).warn(
          "results database {} was deleted or replaced while open; rows go on into the file now at that path",
          path.toStdString());
    else
      levelLogger(LogError).error("results database {} was deleted or replaced while open, and does not open again: {}",
                                  path.toStdString(), db.lastError().text().toStdString());
  }
  return firstToTell;
}

Check followIfMoved(QSqlDatabase &db) {
  if (!hasMoved(db)) return Check::Same;
  return reopen(db) ? Check::Lost : Check::Followed;
}

}  // namespace results_file
