#include "measurement_table.h"

#include "level_loggers.h"
#include "results_sql.h"

#include <QSqlError>
#include <QVariant>

namespace {
// SQLite's own words ("no such table: x", "database is locked"); Qt's text adds its driver's
// "Unable to execute statement", which says nothing more.
QString reasonOf(const QSqlError &error) {
  const QString database = error.databaseText().trimmed();
  return database.isEmpty() ? error.text() : database;
}
}  // namespace

QString createMeasurementTable(const QSqlDatabase &db, const QString &tableName) {
  QSqlQuery query(db);
  // "range" is quoted too: newer SQLite knows it as a word of window clauses.
  const bool ok = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                            "stamp datetime PRIMARY KEY NOT NULL, "
                                            "serialnum varchar(16), "
                                            "lidarName varchar(10), "
                                            "angle double NOT NULL, "
                                            "\"range\" double NOT NULL)")
                                 .arg(results_sql::quotedIdentifier(tableName)));
  return ok ? QString() : query.lastError().text();
}

MeasurementTableWriter::MeasurementTableWriter(QString connectionName) : m_connectionName(std::move(connectionName)) {}

bool MeasurementTableWriter::prepare(QSqlDatabase &db, const QString &tableName) {
  if (m_prepared && m_preparedTable == tableName) return true;
  m_insert = std::make_unique<QSqlQuery>(db);
  m_prepared = m_insert->prepare(
      QStringLiteral("INSERT INTO %1 (stamp, serialnum, lidarName, angle, \"range\") "
                     "VALUES (:stamp, :serialnum, :lidarName, :angle, :range)")
          .arg(results_sql::quotedIdentifier(tableName)));
  m_preparedTable = tableName;
  return m_prepared;
}

void MeasurementTableWriter::startTable() {
  m_reportedTable.clear();
  m_prepared = false;
}

MeasurementTableWriter::Result MeasurementTableWriter::insert(const MeasurementRecord &record) {
  QSqlDatabase db = QSqlDatabase::database(m_connectionName, true);
  bool ok = db.isOpen();
  QString error = ok ? QString() : reasonOf(db.lastError());
  bool duplicate = false;
  if (ok) {
    if (!m_tuned) {
      results_sql::tuneForFrequentWrites(db);
      m_tuned = true;
    }
    ok = prepare(db, record.tableName);
    if (ok) {
      m_insert->bindValue(QStringLiteral(":stamp"), record.stamp);
      m_insert->bindValue(QStringLiteral(":serialnum"), record.serialNumber);
      m_insert->bindValue(QStringLiteral(":lidarName"), record.lidarName);
      m_insert->bindValue(QStringLiteral(":angle"), record.angle);
      m_insert->bindValue(QStringLiteral(":range"), record.range);
      ok = m_insert->exec();
    }
    if (!ok) {
      const QSqlError sqlError = m_insert->lastError();
      error = reasonOf(sqlError);
      // The stamp is the only unique column; a NOT NULL failure (a NaN binds as null) is a fault.
      duplicate = m_prepared && sqlError.databaseText().contains(QLatin1String("UNIQUE constraint"));
      // A statement prepared for a table that has since been dropped stays broken: prepare anew.
      if (!duplicate) m_prepared = false;
    }
    m_insert->finish();
  }

  if (ok) {
    if (m_failuresInRow > 0)
      levelLogger(LogInfo).info("results table {}: writing again after {} failed rows",
                                record.tableName.toStdString(), m_failuresInRow);
    m_failuresInRow = 0;
    m_lastError.clear();
    return Result::Written;
  }
  if (duplicate) return Result::Duplicate;

  m_lastError = error;
  if (m_failuresInRow++ == 0)
    levelLogger(LogWarn).warn("results table {}: row not written: {}", record.tableName.toStdString(),
                              error.toStdString());
  if (m_reportedTable == record.tableName) return Result::Failed;
  m_reportedTable = record.tableName;
  return Result::FirstFailure;
}
