#pragma once
// SQL text pieces shared by everything that reads or writes the results tables. Table names are
// the user's own text: they only ever enter a statement through quotedIdentifier(), and values
// typed by a user only ever enter as bound values.

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace results_sql {

// The whole text in double quotes with every double quote doubled: a name with quotes, blanks,
// dots or brackets stays one identifier and can never end the statement's own quoting.
QString quotedIdentifier(const QString &name);

// The pattern for "field LIKE pattern ESCAPE '\'" that matches every text beginning with prefix
// taken literally: "%", "_" and the escape character match only themselves.
QString likePrefixPattern(const QString &prefix);
constexpr char kLikeEscape = '\\';

// The user tables of an SQLite connection, in the order the database lists them; SQLite's own
// tables ("sqlite_...") and views are left out.
QStringList userTables(const QSqlDatabase &db);

// The earliest stamp of a measurement table, read from its "yyyy-MM-dd HH:mm:ss.zzz" text; an
// invalid date-time when the table has no row or no such column.
QDateTime earliestStamp(const QSqlDatabase &db, const QString &tableName);

// SQLite's own words for a failure ("no such table: x", "database is locked"); Qt's text adds
// its driver's "Unable to execute statement", which says nothing more.
QString reasonOf(const QSqlError &error);

// Drops the table; returns the error text, empty on success.
QString dropTable(const QSqlDatabase &db, const QString &tableName);

// Write-ahead logging with normal syncing: a commit then writes the log without waiting for the
// disk, which keeps one insert per scan on the GUI thread cheap; a crash of the program loses
// nothing, a power cut at most the last commits, and the file stays consistent either way.
// Applied once per connection; harmless when repeated.
void tuneForFrequentWrites(const QSqlDatabase &db);

}  // namespace results_sql
