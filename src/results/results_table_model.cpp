/*
 * Reads a table's filtered rows into one flat list of cells and answers views, the graph series
 * and deletions from that list. Choosing a table or filter reads nothing; select() builds the
 * statement, runs it and replaces columns and cells inside one model reset. Deletion takes its
 * keys from the cells in memory and then selects again, so row numbers and cell pointers held from
 * before no longer apply. Header texts are kept apart from the cells and outlast both.
 */
#include "results_table_model.h"

#include "level_loggers.h"
#include "results_sql.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {
const QString kSecondFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime wholeSecond(const QDateTime &when) {
  QDateTime second = when;
  second.setTime(QTime(when.time().hour(), when.time().minute(), when.time().second()));
  return second;
}
}  // namespace

// Both bounds are compared with stamps as text, which works because the format has fixed-width
// fields from year down to second. With an end of 12:00:05.700, untilText ends in 12:00:06: a
// stamp at 12:00:05.999 passes, one at 12:00:06.000 does not.
ResultsFilter ResultsFilter::timeRange(const QDateTime &from, const QDateTime &to) {
  ResultsFilter filter;
  filter.kind = Kind::TimeRange;
  filter.fromText = wholeSecond(from).toString(kSecondFormat);
  // Stamps carry milliseconds: "12:00:00.500" sorts after "12:00:00" but before "12:00:01".
  filter.untilText = wholeSecond(to).addSecs(1).toString(kSecondFormat);
  return filter;
}

ResultsFilter ResultsFilter::startsWith(const QString &column, const QString &prefix) {
  ResultsFilter filter;
  filter.kind = Kind::Prefix;
  filter.column = column;
  filter.prefix = prefix;
  return filter;
}

ResultsTableModel::ResultsTableModel(QString connectionName, QObject *parent)
    : QAbstractTableModel(parent), m_connectionName(std::move(connectionName)) {}

void ResultsTableModel::setTable(const QString &tableName) {
  clear();
  m_table = tableName;
}

void ResultsTableModel::clear() {
  beginResetModel();
  m_columns.clear();
  m_cells.clear();
  endResetModel();
}

// False with an empty lastError() means no table was set; a failed statement leaves its text
// there. Either way the old rows are already gone and the model is empty.
bool ResultsTableModel::select() {
  using results_sql::quotedIdentifier;
  beginResetModel();
  m_columns.clear();
  m_cells.clear();
  m_lastError.clear();

  QSqlDatabase db = QSqlDatabase::database(m_connectionName, true);
  QSqlQuery query(db);
  query.setForwardOnly(true);
  QString sql = QStringLiteral("SELECT * FROM %1").arg(quotedIdentifier(m_table));
  switch (m_filter.kind) {
    case ResultsFilter::Kind::All:
      break;
    case ResultsFilter::Kind::TimeRange:
      sql += QStringLiteral(" WHERE stamp >= :from AND stamp < :until");
      break;
    case ResultsFilter::Kind::Prefix:
      sql += QStringLiteral(" WHERE %1 LIKE :prefix ESCAPE '%2'")
                 .arg(quotedIdentifier(m_filter.column))
                 .arg(QLatin1Char(results_sql::kLikeEscape));
      break;
  }
  // Bind only the placeholders the chosen filter put into the statement.
  bool ok = !m_table.isEmpty() && query.prepare(sql);
  if (ok) {
    if (m_filter.kind == ResultsFilter::Kind::TimeRange) {
      query.bindValue(QStringLiteral(":from"), m_filter.fromText);
      query.bindValue(QStringLiteral(":until"), m_filter.untilText);
    } else if (m_filter.kind == ResultsFilter::Kind::Prefix) {
      query.bindValue(QStringLiteral(":prefix"), results_sql::likePrefixPattern(m_filter.prefix));
    }
    ok = query.exec();
  }
  if (ok) {
    const QSqlRecord record = query.record();
    // Column names come from the result's record, not from a row, so a table without matching rows
    // still shows its headers.
    for (int i = 0; i < record.count(); ++i) m_columns.append(record.fieldName(i));
    const int columns = m_columns.size();
    while (query.next())
      for (int i = 0; i < columns; ++i) m_cells.append(query.value(i));
  } else if (!m_table.isEmpty()) {
    m_lastError = query.lastError().text();
    levelLogger(LogDebug).debug("results table {}: not read: {}", m_table.toStdString(), m_lastError.toStdString());
  }
  query.finish();
  endResetModel();
  return ok;
}

QVariant ResultsTableModel::value(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns.size()) return QVariant();
  // With 3 columns, row 2, column 1 is cell 2 * 3 + 1 = 7.
  return m_cells[row * m_columns.size() + column];
}

const QVariant *ResultsTableModel::rowCells(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return m_cells.constData() + row * m_columns.size();
}

bool ResultsTableModel::deleteRows(QList<int> rows) {
  // indexOf() gives -1 when there is no stamp column; the first column then serves as the key.
  const int key = std::max(0, m_columns.indexOf(QStringLiteral("stamp")));
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  // unique() drops only neighbouring duplicates, so it needs the sort before it.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QSqlQuery query(QSqlDatabase::database(m_connectionName, true));
  // Without columns nothing is prepared; rowCount() is then 0 and the loop skips whatever it is
  // given.
  bool ok = m_columns.isEmpty() ||
            query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = :key")
                              .arg(results_sql::quotedIdentifier(m_table),
                                   results_sql::quotedIdentifier(m_columns.value(key))));
  for (int row : rows) {
    // After the first failure the remaining rows are skipped. The cells stay unchanged during the
    // loop, so row numbers keep their meaning.
    if (!ok || row < 0 || row >= rowCount()) continue;
    query.bindValue(QStringLiteral(":key"), value(row, key));
    if (!query.exec()) {
      ok = false;
      m_lastError = query.lastError().text();
    }
  }
  query.finish();
  // Read again even after a failure, as some rows may already be deleted.
  const bool reread = select();
  return ok && reread;
}

int ResultsTableModel::rowCount(const QModelIndex &parent) const {
  // The column check also guards the division below.
  if (parent.isValid() || m_columns.isEmpty()) return 0;
  return m_cells.size() / m_columns.size();
}

int ResultsTableModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : m_columns.size();
}

QVariant ResultsTableModel::data(const QModelIndex &index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
  return value(index.row(), index.column());
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0) {
    // Sections that resize() merely filled in are null and fall through to the column name; a
    // header set to an empty text is shown empty.
    if (section < m_headers.size() && !m_headers[section].isNull()) return m_headers[section];
    if (section < m_columns.size()) return m_columns[section];
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

bool ResultsTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) {
  if (orientation != Qt::Horizontal || section < 0 || (role != Qt::EditRole && role != Qt::DisplayRole)) return false;
  if (m_headers.size() <= section) m_headers.resize(section + 1);
  m_headers[section] = value.toString();
  emit headerDataChanged(orientation, section, section);
  return true;
}

RangeSeries rangeSeriesOf(const ResultsTableModel &model) {
  RangeSeries series;
  const int rows = model.rowCount();
  series.seconds.reserve(rows);
  series.ranges.reserve(rows);
  const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
  for (int row = 0; row < rows; ++row) {
    if (row == 0) {
      series.title = model.value(0, 2).toString();
      if (series.title.isEmpty()) series.title = QStringLiteral("default");
    }
    const QDateTime stamp = QDateTime::fromString(model.value(row, 0).toString(), format);
    // Skipping before either append keeps seconds and ranges the same length, index for index.
    if (!stamp.isValid()) continue;
    series.seconds.append(double(stamp.toMSecsSinceEpoch()) / 1000.0);
    series.ranges.append(model.value(row, 4).toDouble());
  }
  return series;
}
