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
//
// The stamp is the table's key, and two rows can come with the same one: two scans handled
// within one millisecond (the GUI thread catching up after a stall), the clock set back, the hour
// that a change to winter time repeats, another writer on the same table. Each is a measurement
// of its own, even with the same values: a row whose stamp is taken is stored under the first
// free millisecond after it (storedStamp()). That millisecond is read off the key's index from
// the stamp on, never by going through the table; the stamps the writer last found taken in a
// row are kept per table, so that a run of rows with one stamp reads each taken stamp once. A
// run of rows stored under other stamps than their own is logged once.
class MeasurementTableWriter {
 public:
  enum class Result {
    Written,
    // Written again (Origin::WrittenAgain) into a file that holds the very row under its stamp,
    // equal in every column: nothing is lost, and nothing is added.
    Duplicate,
    Failed,
    // The first failure of a run, or the first since the table was chosen: the one to tell the
    // user about.
    FirstFailure,
  };
  enum class Origin {
    Posted,        // a new measurement
    WrittenAgain,  // a row written before, into a file that was lost since: it may be there already
  };

  explicit MeasurementTableWriter(QString connectionName = QLatin1String(QSqlDatabase::defaultConnection));

  // Makes the table unless it exists; returns the database's reason when it could not, and
  // then makes it again before each row. That failure opens the table's run of failures as
  // told: the caller tells it.
  QString makeTable(const QString &tableName);
  Result insert(const MeasurementRecord &record, Origin origin = Origin::Posted);
  // After a Written row: the stamp it is stored under, its own or the first free one after it.
  QString storedStamp() const { return m_storedStamp; }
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
  // Stamps of one table known to be taken, every one from 'first' to 'last'.
  struct TakenStamps {
    QString first, last;
  };
  bool prepare(QSqlDatabase &db, const QString &tableName);
  // Runs the prepared insert with the record's values under 'stamp'. 'stampTaken': it failed only
  // because the table holds that stamp.
  bool execInsert(const MeasurementRecord &record, const QString &stamp, bool *stampTaken);
  // Stores the record, whose own stamp is taken, under the first free stamp after it; false when
  // it could not (the error is the insert's), or when its stamp is not one to count from.
  bool insertUnderFreeStamp(QSqlDatabase &db, const MeasurementRecord &record, bool *stampTaken);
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
  QHash<QString, TakenStamps> m_taken;  // per table, the stamps last found taken in a row
  QSet<QString> m_restamped;          // tables whose last row went under another stamp than its own
  QString m_storedStamp;
  QString m_lastError;
  qint64 m_failuresInRow = 0;
  qint64 m_rowsLostBefore = 0;
  bool m_tuned = false;
};
