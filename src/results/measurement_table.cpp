#include "measurement_table.h"

#include "level_loggers.h"
#include "measurement_stamp.h"
#include "results_file.h"
#include "results_sql.h"

#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

namespace {
using results_sql::reasonOf;

// Whether the table holds this very row: the same stamp and the same value in every column.
bool holdsRow(const QSqlDatabase &db, const MeasurementRecord &record) {
  QSqlQuery stored(db);
  stored.setForwardOnly(true);
  if (!stored.prepare(QStringLiteral("SELECT serialnum, lidarName, angle, \"range\" FROM %1 WHERE stamp = :stamp")
                          .arg(results_sql::quotedIdentifier(record.tableName))))
    return false;
  stored.bindValue(QStringLiteral(":stamp"), record.stamp);
  if (!stored.exec() || !stored.next()) return false;
  return stored.value(0).toString() == record.serialNumber && stored.value(1).toString() == record.lidarName &&
         stored.value(2).toDouble() == record.angle && stored.value(3).toDouble() == record.range;
}

// The first stamp from 'from' on that the table does not hold. The key's index is read in stamp
// order from 'from': as many entries as there are taken stamps in a row there. Empty when
// counting on fails (past the year 9999) or the read does.
QString firstFreeStampFrom(const QSqlDatabase &db, const QString &tableName, const QString &from) {
  QSqlQuery taken(db);
  taken.setForwardOnly(true);
  if (!taken.prepare(QStringLiteral("SELECT stamp FROM %1 WHERE stamp >= :from ORDER BY stamp")
                         .arg(results_sql::quotedIdentifier(tableName))))
    return QString();
  taken.bindValue(QStringLiteral(":from"), from);
  if (!taken.exec()) return QString();
  QString candidate = from;
  while (!candidate.isEmpty() && taken.next()) {
    const QString stored = taken.value(0).toString();
    // A text of another form, sorted between two stamps: it takes neither.
    if (stored < candidate) continue;
    if (stored != candidate) break;
    candidate = measurementStampAfter(candidate);
  }
  return candidate;
}

QString createStatement(const QString &tableName) {
  // "range" is quoted too: newer SQLite knows it as a word of window clauses.
  return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                        "stamp datetime PRIMARY KEY NOT NULL, "
                        "serialnum varchar(16), "
                        "lidarName varchar(10), "
                        "angle double NOT NULL, "
                        "\"range\" double NOT NULL)")
      .arg(results_sql::quotedIdentifier(tableName));
}
}  // namespace

QString createMeasurementTable(const QSqlDatabase &db, const QString &tableName) {
  QSqlQuery query(db);
  return query.exec(createStatement(tableName)) ? QString() : reasonOf(query.lastError());
}

QString measurementTableNameRefusal(const QString &tableName, const QSqlDatabase &db) {
  sqlite3 *memory = nullptr;
  if (sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(memory);
    return QString();  // nothing to ask; the table's own creation tells
  }
  const QByteArray statement = createStatement(tableName).toUtf8();
  sqlite3_stmt *prepared = nullptr;
  // With its length: a name holding a NUL character is judged whole, as the driver passes it.
  int result = sqlite3_prepare_v2(memory, statement.constData(), statement.size(), &prepared, nullptr);
  if (result == SQLITE_OK) result = sqlite3_step(prepared);
  const QString refusal =
      result == SQLITE_OK || result == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(memory));
  sqlite3_finalize(prepared);
  sqlite3_close(memory);
  if (!refusal.isEmpty() || !db.isOpen()) return refusal;
  QSqlQuery query(db);
  return query.prepare(createStatement(tableName)) ? QString() : reasonOf(query.lastError());
}

MeasurementTableWriter::MeasurementTableWriter(QString connectionName) : m_connectionName(std::move(connectionName)) {}

bool MeasurementTableWriter::prepare(QSqlDatabase &db, const QString &tableName) {
  if (m_prepared && m_preparedTable == tableName) return true;
  m_tables.insert(tableName);
  m_insert = std::make_unique<QSqlQuery>(db);
  m_prepared = m_insert->prepare(
      QStringLiteral("INSERT INTO %1 (stamp, serialnum, lidarName, angle, \"range\") "
                     "VALUES (:stamp, :serialnum, :lidarName, :angle, :range)")
          .arg(results_sql::quotedIdentifier(tableName)));
  m_preparedTable = tableName;
  return m_prepared;
}

void MeasurementTableWriter::startTable() {
  for (FailureRun &run : m_runs) run.told = false;
  m_prepared = false;
}

void MeasurementTableWriter::remakeTables(const QString &also) {
  m_taken.clear();
  m_remake = m_tables;
  if (!also.isEmpty()) m_remake.insert(also);
  m_prepared = false;
  m_tuned = false;
}

bool MeasurementTableWriter::openAgain(QSqlDatabase &db, const QString &also) {
  if (db.isOpen()) return true;
  if (!results_file::openAgain(db)) return false;
  remakeTables(also);
  return true;
}

void MeasurementTableWriter::release() {
  m_insert.reset();
  m_prepared = false;
  m_tuned = false;
  // The connection may come back on another file, where other stamps are taken.
  m_taken.clear();
}

QString MeasurementTableWriter::makeTable(const QString &tableName) {
  QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
  const bool open = openAgain(db);
  const QString error = open ? createMeasurementTable(db, tableName) : reasonOf(db.lastError());
  m_tables.insert(tableName);
  if (error.isEmpty()) {
    m_unmade.remove(tableName);
    m_remake.remove(tableName);
    return error;
  }
  levelLogger(LogWarn).warn("results table {} not made: {}", tableName.toStdString(), error.toStdString());
  m_unmade.insert(tableName);
  m_runs[tableName].told = true;
  return error;
}

MeasurementTableWriter::Result MeasurementTableWriter::failed(const QString &tableName, const QString &error) {
  m_lastError = error;
  // Dropped, say, and made again empty: what was taken is no longer known.
  m_taken.remove(tableName);
  FailureRun &run = m_runs[tableName];
  // A table not made was logged with its reason when it was tried.
  if (run.rows++ == 0 && !m_unmade.contains(tableName))
    levelLogger(LogWarn).warn("results table {}: row not written: {}", tableName.toStdString(), error.toStdString());
  m_failuresInRow = run.rows;
  if (run.told) return Result::Failed;
  run.told = true;
  return Result::FirstFailure;
}

bool MeasurementTableWriter::execInsert(const MeasurementRecord &record, const QString &stamp, bool *stampTaken) {
  m_insert->bindValue(QStringLiteral(":stamp"), stamp);
  m_insert->bindValue(QStringLiteral(":serialnum"), record.serialNumber);
  m_insert->bindValue(QStringLiteral(":lidarName"), record.lidarName);
  m_insert->bindValue(QStringLiteral(":angle"), record.angle);
  m_insert->bindValue(QStringLiteral(":range"), record.range);
  const bool ok = m_insert->exec();
  // The stamp is the only unique column; a NOT NULL failure (a NaN binds as null) is a fault.
  *stampTaken = !ok && m_insert->lastError().databaseText().contains(QLatin1String("UNIQUE constraint"));
  return ok;
}

bool MeasurementTableWriter::insertUnderFreeStamp(QSqlDatabase &db, const MeasurementRecord &record, bool *stampTaken) {
  const QString &table = record.tableName;
  // Within the stamps last found taken in a row, the search goes on after the last of them.
  const auto known = m_taken.constFind(table);
  const bool withinKnown = known != m_taken.constEnd() && known->first <= record.stamp && record.stamp <= known->last;
  const QString runFirst = withinKnown ? known->first : record.stamp;
  QString from = measurementStampAfter(withinKnown ? known->last : record.stamp);
  // Each turn starts after the stamp that the turn before found taken: another writer on the
  // same table can take a free stamp between the read and the insert.
  while (!from.isEmpty()) {
    const QString stamp = firstFreeStampFrom(db, table, from);
    if (stamp.isEmpty()) return false;
    if (execInsert(record, stamp, stampTaken)) {
      m_taken.insert(table, TakenStamps{runFirst, stamp});
      m_storedStamp = stamp;
      return true;
    }
    if (!*stampTaken) return false;
    from = measurementStampAfter(stamp);
  }
  return false;
}

MeasurementTableWriter::Result MeasurementTableWriter::insert(const MeasurementRecord &record, Origin origin) {
  m_rowsLostBefore = 0;
  m_storedStamp.clear();
  QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
  // At the pace of the rows, as a table not made is tried: saving resumes with the first row
  // after the folder is back.
  if (!openAgain(db, record.tableName)) return failed(record.tableName, reasonOf(db.lastError()));
  if (!m_tuned) {
    results_sql::tuneForFrequentWrites(db);
    m_tuned = true;
  }
  if (m_unmade.contains(record.tableName) || m_remake.contains(record.tableName)) {
    const QString error = createMeasurementTable(db, record.tableName);
    if (!error.isEmpty()) {
      // A full disk took no log either: tuned again once it takes the table.
      m_tuned = false;
      return failed(record.tableName, error);
    }
    if (m_unmade.remove(record.tableName)) levelLogger(LogInfo).info("results table {} made", record.tableName.toStdString());
    m_remake.remove(record.tableName);
  }
  bool stampTaken = false;
  bool ok = prepare(db, record.tableName) && execInsert(record, record.stamp, &stampTaken);
  if (ok) m_storedStamp = record.stamp;
  if (stampTaken) {
    // A row written again into a file that holds it already (after a lost file) loses nothing
    // and adds nothing.
    if (origin == Origin::WrittenAgain && holdsRow(db, record)) {
      m_insert->finish();
      return Result::Duplicate;
    }
    ok = insertUnderFreeStamp(db, record, &stampTaken);
  }
  if (!ok) {
    const QString error = reasonOf(m_insert->lastError());
    // A statement prepared for a table that has since been dropped stays broken: prepare anew.
    if (!stampTaken) m_prepared = false;
    m_insert->finish();
    return failed(record.tableName, error);
  }
  m_insert->finish();

  // Once per run: at scan rate, a clock set back an hour would otherwise log every row of it.
  if (m_storedStamp == record.stamp) {
    if (!m_restamped.isEmpty()) m_restamped.remove(record.tableName);
  } else if (!m_restamped.contains(record.tableName)) {
    m_restamped.insert(record.tableName);
    levelLogger(LogInfo).info("results table {}: stamp {} taken, row stored as {}; the next rows whose stamps are "
                              "taken are stored likewise, logged again once a row keeps its own",
                              record.tableName.toStdString(), record.stamp.toStdString(), m_storedStamp.toStdString());
  }
  const FailureRun run = m_runs.take(record.tableName);
  if (run.rows > 0)
    levelLogger(LogInfo).info("results table {}: writing again after {} failed rows", record.tableName.toStdString(),
                              run.rows);
  m_rowsLostBefore = run.rows;
  m_failuresInRow = 0;
  m_lastError.clear();
  return Result::Written;
}
