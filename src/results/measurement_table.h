#pragma once
// The measurement tables: one per name the user gives, five columns (stamp, serialnum,
// lidarName, angle in radians, range in millimetres), all in the results database on the
// application's default connection.

#include "measurement_record.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>

// Creates the table unless one of that name exists. Returns the statement's error text, empty
// when it succeeded.
QString createMeasurementTable(const QSqlDatabase &db, const QString &tableName);

// Writes one row per call into the record's table. The insert stays prepared while the table
// name stays the same. Failures are logged once per run of failures, and the first failure for
// a table is marked so that the caller can tell the user once rather than at scan rate.
class MeasurementTableWriter {
 public:
  enum class Result {
    Written,
    // A row with the same stamp (two inserts within one millisecond) is already there: the
    // first one is kept, as the primary key wants; nothing is wrong.
    Duplicate,
    Failed,
    // The first failure since the table was chosen: the one to tell the user about.
    FirstFailure,
  };

  explicit MeasurementTableWriter(QString connectionName = QLatin1String(QSqlDatabase::defaultConnection));

  Result insert(const MeasurementRecord &record);
  // The user chose a table (again): its first failure is worth telling once more.
  void startTable();
  // Why the last insert failed, in the database's own words; empty after a success.
  QString lastError() const { return m_lastError; }
  // Failed inserts since the last success.
  qint64 failuresInRow() const { return m_failuresInRow; }

 private:
  bool prepare(QSqlDatabase &db, const QString &tableName);

  QString m_connectionName;
  // Made by prepare() on the writer's connection: a query made without one would take the
  // application's default connection, which may belong to another thread.
  std::unique_ptr<QSqlQuery> m_insert;
  QString m_preparedTable;
  bool m_prepared = false;
  QString m_reportedTable;  // the table whose first failure has been reported
  QString m_lastError;
  qint64 m_failuresInRow = 0;
  bool m_tuned = false;
};
