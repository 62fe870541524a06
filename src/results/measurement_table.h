#pragma once
// The measurement tables: one per name the user gives, five columns (stamp, serialnum,
// lidarName, angle in radians, range in millimetres), all in the results database on the
// application's default connection.

#include "measurement_record.h"

#include <QSqlDatabase>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QString>

#include <memory>

// Creates the table unless one of that name exists. Returns the statement's error text, empty
// when it succeeded.
QString createMeasurementTable(const QSqlDatabase &db, const QString &tableName);

// Why SQLite would refuse a table of this name, in its own words; empty for a name it takes.
// Names it reserves ("object name reserved for internal use") are asked of a database in memory;
// given an open database, also the names its other objects hold there ("there is already an
// index named x"), by preparing the statement without running it. Nothing is made.
QString measurementTableNameRefusal(const QString &tableName, const QSqlDatabase &db = QSqlDatabase());

// Writes one row per call into the record's table. The insert stays prepared while the table
// name stays the same. A table's failures come in runs, each ended by a row written: a run is
// logged once, its first row is marked so that the caller can tell the user once rather than at
// scan rate, and the row that ends it says how many rows the run lost. A table that could not
// be made is made again before each of its rows, so that its rows start when the database takes
// writes again (space freed, say). A closed connection is opened again before each row, making
// its folder (results_file::openAgain): once it opens, it may be on a new file, and every table
// the writer has written is made there before its next row.
class MeasurementTableWriter {
 public:
  enum class Result {
    Written,
    // The very row is already there, equal in every column (written again after a lost file):
    // nothing is lost. A different row under a stamp already taken is a failure.
    Duplicate,
    Failed,
    // The first failure of a run, or the first since the table was chosen: the one to tell the
    // user about.
    FirstFailure,
  };

  explicit MeasurementTableWriter(QString connectionName = QLatin1String(QSqlDatabase::defaultConnection));

  // Makes the table unless it exists; returns the database's reason when it could not, and
  // then makes it again before each row. That failure opens the table's run of failures as
  // told: the caller tells it.
  QString makeTable(const QString &tableName);
  Result insert(const MeasurementRecord &record);
  // The user chose a table (again): its first failure is worth telling once more.
  void startTable();
  // The connection is on another file now (its own was lost): each table the writer has made or
  // written, and 'also', is made before its next row, until it can be.
  void remakeTables(const QString &also = QString());
  // Drops the prepared insert, before its connection closes; what is known of the tables stays.
  void release();
  // Why the last insert failed, in the database's own words; empty after a success.
  QString lastError() const { return m_lastError; }
  // Failed inserts of the last insert's table since its last success.
  qint64 failuresInRow() const { return m_failuresInRow; }
  // After a Written row: the rows of its table that failed just before it (0 when the row before
  // it was written too).
  qint64 rowsLostBefore() const { return m_rowsLostBefore; }

 private:
  struct FailureRun {
    qint64 rows = 0;
    bool told = false;
  };
  bool prepare(QSqlDatabase &db, const QString &tableName);
  Result failed(const QString &tableName, const QString &error);
  // Opens a closed connection again (results_file::openAgain), which may put it on a new file:
  // every table, and 'also', is then made there before its next row. True when it is open.
  bool openAgain(QSqlDatabase &db, const QString &also = QString());

  QString m_connectionName;
  // Made by prepare() on the writer's connection: a query made without one would take the
  // application's default connection, which may belong to another thread.
  std::unique_ptr<QSqlQuery> m_insert;
  QString m_preparedTable;
  bool m_prepared = false;
  QHash<QString, FailureRun> m_runs;  // the tables whose last row failed
  QSet<QString> m_unmade;             // tables that could not be made
  QSet<QString> m_tables;             // every table made or prepared
  QSet<QString> m_remake;             // tables to make on a file the connection moved to
  QString m_lastError;
  qint64 m_failuresInRow = 0;
  qint64 m_rowsLostBefore = 0;
  bool m_tuned = false;
};
