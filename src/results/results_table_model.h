#pragma once
// One measurement table as the results browser shows it: every row that passes the current
// filter, read in one go (so the graph, the export and the deletion see all of them, and no
// statement stays open on the shared connection between two refreshes), read-only.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// Which rows of the table the browser shows: all, those within a time range, or those whose
// field begins with a typed prefix.
struct ResultsFilter {
  enum class Kind { All, TimeRange, Prefix };
  Kind kind = Kind::All;
  QString fromText;   // "yyyy-MM-dd HH:mm:ss", inclusive
  QString untilText;  // the second after the end bound: the end's whole second is included
  QString column;     // "lidarName" or "serialnum"
  QString prefix;     // taken literally; letter case as SQLite's LIKE treats it

  // Seconds of both bounds count, their milliseconds are dropped.
  static ResultsFilter timeRange(const QDateTime &from, const QDateTime &to);
  static ResultsFilter startsWith(const QString &column, const QString &prefix);
};

class ResultsTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ResultsTableModel(QString connectionName = QLatin1String(QSqlDatabase::defaultConnection),
                             QObject *parent = nullptr);

  void setTable(const QString &tableName);
  QString tableName() const { return m_table; }
  void setFilter(const ResultsFilter &filter) { m_filter = filter; }
  const ResultsFilter &filter() const { return m_filter; }
  // Reads the rows anew. A table that does not exist gives no rows and no columns.
  bool select();
  void clear();
  QString lastError() const { return m_lastError; }

  QVariant value(int row, int column) const;
  // The row's columnCount() cells in place, valid until the next select(); null outside the model.
  const QVariant *rowCells(int row) const;
  // Deletes the rows (by their stamp, the table's key) from the table, highest row first, then
  // reads the rows anew. Rows outside the model are ignored.
  bool deleteRows(QList<int> rows);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                     int role = Qt::EditRole) override;

 private:
  QString m_connectionName;
  QString m_table;
  ResultsFilter m_filter;
  QStringList m_columns;
  QVector<QVariant> m_cells;  // row after row, m_columns.size() cells each
  QVector<QString> m_headers;
  QString m_lastError;
};

// The browser's graph of a table: x the stamp in seconds since 1970 (local time as written),
// y the range (column 4). Rows whose stamp does not read as "yyyy-MM-dd HH:mm:ss.zzz" are left
// out. The title is the first row's lidar name (column 2), "default" when that is empty, and
// empty when there is no row.
struct RangeSeries {
  QString title;
  QVector<double> seconds;
  QVector<double> ranges;
};
RangeSeries rangeSeriesOf(const ResultsTableModel &model);
