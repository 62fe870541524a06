#pragma once
// A results database of the test's own as the application's default connection, in the test's
// working directory, and helpers that fill measurement tables.

#include "measurement_table.h"
#include "results_sql.h"
#include "small_file_system.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

inline QSqlDatabase openDefaultResultsDatabase(const QString &fileName = QStringLiteral("laserData.db")) {
  QSqlDatabase db = QSqlDatabase::contains(QSqlDatabase::defaultConnection)
                        ? QSqlDatabase::database(QSqlDatabase::defaultConnection, false)
                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
  db.close();
  db.setDatabaseName(fileName);
  db.open();
  return db;
}

// Leaves the results database without tables, for a test that starts from nothing.
inline bool dropAllMeasurementTables() {
  QSqlDatabase db = QSqlDatabase::database();
  for (const QString &table : results_sql::userTables(db))
    if (!results_sql::dropTable(db, table).isEmpty()) return false;
  return true;
}

inline MeasurementRecord measurementRow(const QString &table, const QDateTime &stamp, const QString &lidarName,
                                        double rangeMm, const QString &serial = QStringLiteral("0000000000000000")) {
  MeasurementRecord record;
  record.tableName = table;
  record.stamp = stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  record.serialNumber = serial;
  record.lidarName = lidarName;
  record.angle = 1.5;
  record.range = rangeMm;
  return record;
}

// count rows of one table, one millisecond apart from 'first', ranges 1000, 1001, ...
inline bool fillMeasurementTable(const QString &table, int count, const QDateTime &first,
                                 const QString &lidarName = QStringLiteral("RV7")) {
  QSqlDatabase db = QSqlDatabase::database();
  if (!createMeasurementTable(db, table).isEmpty()) return false;
  db.transaction();
  MeasurementTableWriter writer;
  for (int i = 0; i < count; ++i)
    if (writer.insert(measurementRow(table, first.addMSecs(i), lidarName, 1000 + i)) !=
        MeasurementTableWriter::Result::Written)
      return false;
  return db.commit();
}

inline int tableRowCount(const QString &table) {
  QSqlQuery query(QSqlDatabase::database());
  QString quoted = table;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  if (!query.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(quoted)) || !query.next()) return -1;
  return query.value(0).toInt();
}
