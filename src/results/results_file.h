#pragma once
// The results database's file under connections that stay open for the whole run. The file can
// be deleted or replaced while they are open ("rm dataset/laserData.db*" while saving): SQLite
// then goes on reading and writing the unlinked file, every insert succeeds, and all of it is
// gone when the program ends. Whoever works on such a connection checks it now and then and, when
// its file has gone, opens it again by its name, which makes a new file there.
//
// A file renamed away ("mv laserData.db archived.db" to archive it) keeps every row: SQLite
// does not copy the write-ahead log into a file that has moved when it closes it, so the
// connection does that itself before letting the file go. When it cannot (a full disk; a copy cut
// short leaves the file readable only with its log), the log and index go beside the moved file
// under its name, where SQLite finds them when that file is opened. The log and index left at the
// path are removed only when they are the lost file's and hold nothing that is not in it, never
// when they belong to the file that now lies there. This relies on every connection of this process to the path reopening through
// here: the lost file's log is recognised as the one this process holds open.
//
// One loss is told once: several connections (the row writer's, the application's default one)
// hold the same file and each finds the loss on its own. The first one to reopen after a loss is
// the one to tell; the others find the file it made at the path and follow silently.
//
// Threads: each call works on a connection of the calling thread; the record of which file
// followed a loss is shared under a lock of its own.

#include <QSqlDatabase>
#include <QString>

namespace results_file {

// What became of a lost file, for the user.
struct Loss {
  QString fileName;  // the connection's name for it
  // Where the lost file lies now when it was renamed rather than deleted or replaced (its rows
  // are all there); empty otherwise, and for a caller that is not the first to find the loss.
  QString movedTo;
  // When the log of a renamed file could not be copied into it (a full disk): the log, kept
  // beside it under its name, where SQLite finds it when it opens that file; and why.
  QString logKeptAt;
  QString logError;
  // Whether a file is open at the path again; why not, in SQLite's words.
  bool reopened = false;
  QString openError;
};

// True when the SQLite connection's main file is no longer the file its name points at (deleted,
// renamed away or replaced). False for a closed connection, which holds no file, and for other
// drivers. One stat of the path (and a lookup): cheap, but not for every row.
bool hasMoved(const QSqlDatabase &db);

// Closes db and opens it again by its name, making its folder when that is gone, so that it
// works on the file now at the path: a new, empty one when the old file was deleted. No query of
// the caller's may be alive on db: closing it invalidates them. True when this caller is the
// first to find this loss: the loss (and a failure to open again) is logged here, and the caller
// tells the user with what 'loss' holds. False when another connection lost the same file and
// reopened before.
// When the file was renamed and its log cannot be copied into it, the log goes beside it under
// its name; should that fail too, db stays on the renamed file (nothing is lost, and nothing is
// told: false), and the next call tries again. When the file cannot be opened again (its folder
// cannot be made, say), db is left closed: openAgain() opens it once it can be.
bool reopen(QSqlDatabase &db, Loss *loss = nullptr);

// Opens a closed db by its name, making its folder when that is gone (after a reopen that could
// not open it). True when it is open.
bool openAgain(QSqlDatabase &db);

// True when SQLite opened db read-only (its file could not be written then) and the file can be
// written now. SQLite keeps such a connection read-only until it is opened again.
bool writableAgain(const QSqlDatabase &db);

// Closes db; when its file has moved, its log is copied into that file first, or, when that
// cannot be done, put beside it under its name.
void close(QSqlDatabase &db);

enum class Check {
  Same,      // the file is still the one at the path
  Followed,  // it had gone; db now works on the file at the path, and the loss was told before
  Lost,      // the same, and this caller is the first to find the loss: it tells the user
};
// hasMoved() and, if so, reopen().
Check followIfMoved(QSqlDatabase &db, Loss *loss = nullptr);

}  // namespace results_file
