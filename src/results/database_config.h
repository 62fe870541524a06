#pragma once
// Where the database worker writes: SQLite only (type 0), or a MySQL-compatible server with a
// local SQLite cache. Host, port, database, user and the password file are settings; the
// password itself is never stored in the settings, nor built in: it is read from a file that
// only its owner may read.

#include <QMetaType>
#include <QSettings>
#include <QString>

struct DataBaseConifg {
  int type = 0;
  QString host = QStringLiteral("127.0.0.1");
  int port = 3306;
  QString dbName = QStringLiteral("factory");
  QString user = QStringLiteral("marivo");
  QString password;
  // Why the named password file was refused (missing, unreadable, or readable by others); empty
  // when it was read or none is named. The worker does not connect to the server with a refused
  // file, whose password would be empty: its records wait in the local cache, as when the
  // server is down, and this reason is its error.
  QString passwordError;

  // Reads "Universal/databaseType", "...Host", "...Port", "...Name", "...User" and takes the
  // password from the file named by "Universal/databasePasswordFile". A password file that
  // cannot be read, or that others may read, is refused: the password stays empty, and
  // passwordError and 'error' say why.
  static DataBaseConifg fromSettings(const QSettings &settings, QString *error = nullptr);
};
Q_DECLARE_METATYPE(DataBaseConifg)

// The first line of the file, when the file is readable by its owner alone.
bool readPasswordFile(const QString &fileName, QString &password, QString &error);
