#include "results_sql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace results_sql {

QString quotedIdentifier(const QString &name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString likePrefixPattern(const QString &prefix) {
  QString pattern;
  pattern.reserve(prefix.size() + 1);
  for (const QChar c : prefix) {
    if (c == QLatin1Char(kLikeEscape) || c == QLatin1Char('%') || c == QLatin1Char('_'))
      pattern += QLatin1Char(kLikeEscape);
    pattern += c;
  }
  return pattern + QLatin1Char('%');
}

QStringList userTables(const QSqlDatabase &db) {
  QStringList names;
  if (!db.isOpen()) return names;
  QSqlQuery query(db);
  query.setForwardOnly(true);
  // sqlite_master lists in creation order; "sqlite_" is a reserved prefix of SQLite's own tables.
  if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                 "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid")))
    return names;
  while (query.next()) names.append(query.value(0).toString());
  return names;
}

QDateTime earliestStamp(const QSqlDatabase &db, const QString &tableName) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral("SELECT stamp FROM %1 ORDER BY stamp LIMIT 1").arg(quotedIdentifier(tableName))) ||
      !query.next())
    return QDateTime();
  return QDateTime::fromString(query.value(0).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString reasonOf(const QSqlError &error) {
  const QString database = error.databaseText().trimmed();
  return database.isEmpty() ? error.text() : database;
}

QString dropTable(const QSqlDatabase &db, const QString &tableName) {
  QSqlQuery query(db);
  if (query.exec(QStringLiteral("DROP TABLE %1").arg(quotedIdentifier(tableName)))) return QString();
  return query.lastError().text();
}

void tuneForFrequentWrites(const QSqlDatabase &db) {
  if (!db.isOpen()) return;
  QSqlQuery query(db);
  query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
  query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
  // The writer appends and does not read its pages again: a page cache of 256 KiB holds what an
  // insert touches. SQLite's default of about 2 MB fills with the pages of the first half hour of
  // rows and is kept for as long as the connection, which a long run saw as growing memory.
  query.exec(QStringLiteral("PRAGMA cache_size=-256"));
}

}  // namespace results_sql
