#pragma once
// Records that the database worker writes: a record type names its table, knows its create and
// insert statements and hands over its values for binding; it never pastes values into SQL. The
// statements are written per server dialect, since SQLite and MySQL quote and replace alike in
// neither.

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

enum class SqlDialect { SQLite, MySql };

// The dialect's quoting of one identifier (double quotes on SQLite, backquotes on MySQL, the
// quote character doubled inside).
QString quotedIdentifier(SqlDialect dialect, const QString &name);
// "INSERT OR REPLACE INTO t (c, ...) VALUES (?, ...)" or MySQL's "REPLACE INTO".
QString replaceIntoSql(SqlDialect dialect, const QString &table, const QStringList &columns);

class DataInterface {
 public:
  virtual ~DataInterface();
  virtual QString createSql(SqlDialect dialect) const;
  virtual QString insertSql(SqlDialect dialect) const;
  virtual QString tableName() const;
  virtual QString version() const;
  virtual void setTableName(const QString &name);
  virtual QList<QVariant> insertValues() const;

 protected:
  QString m_tableName = QStringLiteral("DataInterface");
  QString m_version = QStringLiteral("1.0.0");
};

struct LidarDataRecord {
  QString serialNum;
  QString time;
  QString lidarName;
  double angle = 0.0;
  double range = 0.0;
  double intensity = 0.0;
};

// One row per serial number: the latest record of each device.
class LidarDataInterface : public DataInterface {
 public:
  LidarDataInterface();
  QString createSql(SqlDialect dialect) const override;
  QString insertSql(SqlDialect dialect) const override;
  QList<QVariant> insertValues() const override;
  void setData(const LidarDataRecord &record);

  LidarDataRecord m_Data;
};

using DataHandle = QSharedPointer<DataInterface>;
Q_DECLARE_METATYPE(DataHandle)
