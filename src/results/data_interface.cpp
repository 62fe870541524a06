/*
 * Turns a record into the text of a parameterised statement and a matching list of values. The
 * caller prepares insertSql() and binds insertValues() by position, so both must follow one column
 * order. setTableName() affects the create and insert text alike, since both read m_tableName when
 * called.
 */
#include "data_interface.h"

// A quote inside the name is doubled so that it cannot end the identifier early: on SQLite a"b
// becomes "a""b".
QString quotedIdentifier(SqlDialect dialect, const QString &name) {
  const QChar quote = dialect == SqlDialect::MySql ? QLatin1Char('`') : QLatin1Char('"');
  QString quoted = name;
  quoted.replace(quote, QString(2, quote));
  return quote + quoted + quote;
}

QString replaceIntoSql(SqlDialect dialect, const QString &table, const QStringList &columns) {
  QStringList quoted;
  for (const QString &column : columns) quoted << quotedIdentifier(dialect, column);
  QStringList marks;
  // One mark per column: two columns a and b on SQLite give ("a", "b") VALUES (?, ?).
  for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  // The arg() overload taking several strings substitutes in one pass, so a "%2" inside a table
  // name stays as it is.
  return QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
      .arg(dialect == SqlDialect::MySql ? QStringLiteral("REPLACE") : QStringLiteral("INSERT OR REPLACE"),
           quotedIdentifier(dialect, table), quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

DataInterface::~DataInterface() = default;
QString DataInterface::createSql(SqlDialect) const { return QString(); }
QString DataInterface::insertSql(SqlDialect) const { return QString(); }
QString DataInterface::tableName() const { return m_tableName; }
QString DataInterface::version() const { return m_version; }
void DataInterface::setTableName(const QString &name) { m_tableName = name; }
QList<QVariant> DataInterface::insertValues() const { return {}; }

namespace {
// Same order as insertValues(); a column added or moved here must change there too.
const QStringList kLidarColumns = {QStringLiteral("serialNum"), QStringLiteral("time"), QStringLiteral("lidarName"),
                                   QStringLiteral("angle"),     QStringLiteral("range"), QStringLiteral("intensity")};
}  // namespace

LidarDataInterface::LidarDataInterface() { m_tableName = QStringLiteral("LidarDataTable"); }

QString LidarDataInterface::createSql(SqlDialect dialect) const {
  const auto q = [dialect](const char *name) { return quotedIdentifier(dialect, QLatin1String(name)); };
  // The primary key on serialNum is what makes the replacing insert overwrite a device's earlier
  // row. A table that already exists keeps its columns, whatever this text says.
  return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 varchar(16) PRIMARY KEY NOT NULL, %3 datetime NOT NULL, "
                        "%4 varchar(10) NOT NULL, %5 double NOT NULL, %6 double NOT NULL, %7 double NOT NULL)")
      .arg(quotedIdentifier(dialect, m_tableName), q("serialNum"), q("time"), q("lidarName"), q("angle"), q("range"),
           q("intensity"));
}

QString LidarDataInterface::insertSql(SqlDialect dialect) const {
  return replaceIntoSql(dialect, m_tableName, kLidarColumns);
}

QList<QVariant> LidarDataInterface::insertValues() const {
  return {m_Data.serialNum, m_Data.time, m_Data.lidarName, m_Data.angle, m_Data.range, m_Data.intensity};
}

void LidarDataInterface::setData(const LidarDataRecord &record) { m_Data = record; }
