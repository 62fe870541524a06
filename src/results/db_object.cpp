#include "db_object.h"

#include "level_loggers.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {
const char *const kSourceFile = "db_object.cpp";

// Connection names are never reused within a process: a worker whose connections outlived it
// must not hand them to the next worker, which would then use a connection of another thread.
std::atomic<quint64> nextWorkerId{0};

SqlDialect dialectOf(const QSqlDatabase &db) {
  return db.driverName() == QLatin1String("QMYSQL") ? SqlDialect::MySql : SqlDialect::SQLite;
}
}  // namespace

DBObject::DBObject(QObject *parent) : QObject(parent), m_timer(new QTimer(this)) {
  // Names of this worker's own, so that two workers (or the results tables on the default
  // connection) never share one.
  const QString id = QString::number(++nextWorkerId);
  m_mainName = QStringLiteral("DBObject-%1").arg(id);
  m_cacheName = QStringLiteral("LocalDB-%1").arg(id);
  m_timer->setInterval(kPassMs);
  connect(m_timer, &QTimer::timeout, this, &DBObject::pass);
}

DBObject::~DBObject() {
  qDebug().noquote() << QStringLiteral("Destroy %1->%2,thread id:%3").arg(QStringLiteral("~DBObject"),
                                                                          QLatin1String(kSourceFile), threadText());
}

QString DBObject::threadText() const { return QString::number(quintptr(QThread::currentThreadId())); }
QSqlDatabase DBObject::mainDb() const { return QSqlDatabase::database(m_mainName, false); }
QSqlDatabase DBObject::cacheDb() const { return QSqlDatabase::database(serverMode() ? m_cacheName : m_mainName, false); }

bool DBObject::initDatabase(const DataBaseConifg &config) {
  closeDatabases();
  m_config = config;
  QDir().mkpath(QStringLiteral("dataset"));
  QString cacheFile = config.dbName;
  if (!cacheFile.contains(QLatin1String("dataset/"))) cacheFile.prepend(QLatin1String("dataset/"));
  if (!cacheFile.contains(QLatin1String(".db"))) cacheFile.append(QLatin1String(".db"));

  QSqlDatabase main;
  QSqlDatabase cache;
  if (serverMode()) {
    main = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_mainName);
    // Connect, read and write time-outs bound every wait on a server that is gone.
    main.setConnectOptions(QStringLiteral("MYSQL_OPT_RECONNECT=1;MYSQL_OPT_READ_TIMEOUT=10;"
                                          "MYSQL_OPT_WRITE_TIMEOUT=10;MYSQL_OPT_CONNECT_TIMEOUT=5"));
    main.setHostName(config.host);
    main.setPort(config.port);
    main.setDatabaseName(config.dbName);
    cache = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_cacheName);
  } else {
    main = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_mainName);
    cache = main;
    m_config.dbName = cacheFile;
  }
  main.setUserName(config.user);
  main.setPassword(config.password);
  cache.setDatabaseName(cacheFile);

  if (serverMode() && !cache.isOpen() && !cache.open()) {
    emit error(QStringLiteral("无法创建本地数据库\n原因：%1").arg(cache.lastError().text()));
    return false;
  }
  QString why;
  if (!openMain(why)) {
    emit error(QStringLiteral("无法创建数据库\n原因：%1").arg(why));
    return false;
  }
  return true;
}

bool DBObject::openMain(QString &why) {
  // A refused password file leaves the password empty: logging in with it would be a login the
  // user never configured. The server stays closed; the cache takes the records meanwhile.
  if (serverMode() && !m_config.passwordError.isEmpty()) {
    why = m_config.passwordError;
    return false;
  }
  QSqlDatabase main = mainDb();
  main.close();
  if (main.open()) return true;
  why = main.lastError().text();
  return false;
}

void DBObject::closeDatabases() {
  for (const QString &name : {m_mainName, m_cacheName}) {
    if (!QSqlDatabase::contains(name)) continue;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
  }
}

bool DBObject::createTablesIn(const QList<DataHandle> &records, QSqlDatabase db) {
  bool ok = true;
  db.transaction();
  for (const DataHandle &record : records) {
    QSqlQuery query(db);
    const QString sql = record->createSql(dialectOf(db));
    if (!query.exec(sql)) {
      ok = false;
      emit error(QStringLiteral("创建表(%1)失败: %2").arg(sql, query.lastError().text()));
    }
  }
  db.commit();
  return ok;
}

bool DBObject::createTables(const QList<DataHandle> &records) {
  bool ok = true;
  if (serverMode()) ok = createTablesIn(records, cacheDb());
  return createTablesIn(records, mainDb()) && ok;
}

void DBObject::onStart() {
  if (m_running) return;
  m_failures = 0;
  m_warnedAt = 0;
  onSyncData();
  emit message(QStringLiteral("%1->%2,thread id:%3").arg(QLatin1String(kSourceFile), QStringLiteral("onStart"), threadText()));
  m_running = true;
  m_timer->start();
}

void DBObject::onStop() {
  const bool wasRunning = m_running.exchange(false);
  m_timer->stop();
  if (wasRunning)
    emit message(QStringLiteral("%1->%2,thread id:%3").arg(QStringLiteral("onStop"), QLatin1String(kSourceFile), threadText()));
  // Nothing open (never initialised, or stopped before): nothing can be written.
  if (!QSqlDatabase::contains(m_mainName)) return;
  // Last chance for what is still queued or was set aside, whether or not the loop ever ran;
  // then the connections close on the thread that opened them.
  m_queued += m_setAside.size();
  m_queue = m_setAside + m_queue;
  m_setAside.clear();
  processQueue();
  onSyncData();
  for (const DataHandle &record : m_setAside)
    levelLogger(LogError).error("database worker: record for {} lost: neither the server nor the cache took it",
                                record->tableName().toStdString());
  if (wasRunning)
    qDebug().noquote() << QStringLiteral("stop Object %1->%2,thread id:%3").arg(QStringLiteral("onStart"),
                                                                                QLatin1String(kSourceFile), threadText());
  closeDatabases();
}

void DBObject::onDataRecv(DataHandle record) {
  if (!record) return;
  std::lock_guard<std::mutex> lock(m_inboxMutex);
  m_inbox.append(record);
  ++m_queued;
}

void DBObject::takeInbox() {
  std::lock_guard<std::mutex> lock(m_inboxMutex);
  m_queue.append(m_inbox);
  m_inbox.clear();
}

void DBObject::pass() {
  processQueue();
  warnOnFailures();
  reconnectOnFailures();
}

bool DBObject::writeTo(QSqlDatabase db, const DataHandle &record) {
  if (!db.isValid()) return false;
  QSqlQuery query(db);
  if (!query.prepare(record->insertSql(dialectOf(db)))) return false;
  for (const QVariant &value : record->insertValues()) query.addBindValue(value);
  db.transaction();
  if (query.exec()) return db.commit();
  db.rollback();
  return false;
}

void DBObject::processQueue() {
  takeInbox();
  while (!m_queue.isEmpty()) {
    const DataHandle record = m_queue.first();
    // After failures the cache goes first: its rows are older than this record, and a push
    // after it would put an older row of the same device over the newer one.
    if (m_failures > 0 && serverMode()) onSyncData();
    if (writeTo(mainDb(), record)) {
      m_failures = 0;
      m_warnedAt = 0;
    } else {
      ++m_failures;
      if (!writeTo(cacheDb(), record)) {
        // Neither takes it: set it aside rather than hold every record behind it.
        m_setAside.append(record);
        levelLogger(LogWarn).warn("database worker: a record for {} was set aside", record->tableName().toStdString());
      }
    }
    m_queue.removeFirst();
    --m_queued;
  }
}

void DBObject::warnOnFailures() {
  if (m_failures <= 0 || m_failures % 10 != 0 || m_failures == m_warnedAt) return;
  m_warnedAt = m_failures;
  emit error(QStringLiteral("尝试(%1)次，写入数据依然失败, 请联系管理员!!!").arg(m_failures));
}

void DBObject::reconnectOnFailures() {
  if (m_failures <= 0 || m_failures % 11 != 0) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (now - m_lastReconnectMs < 1000) return;
  m_lastReconnectMs = now;
  if (!mainDb().isOpen()) {
    QString why;
    if (openMain(why))
      m_failures = 0;
    else
      emit error(QStringLiteral("重新连接数据库失败[%1].").arg(why));
  }
  QSqlDatabase cache = cacheDb();
  if (!cache.isOpen()) {
    cache.close();
    if (!cache.open()) emit error(QStringLiteral("重新连接本地数据库失败[%1].").arg(cache.lastError().text()));
  }
}

void DBObject::onSyncData() {
  if (!serverMode()) return;
  QSqlDatabase cache = cacheDb();
  for (const QString &table : cache.tables(QSql::Tables)) {
    if (table.startsWith(QLatin1String("sqlite_"))) continue;
    QSqlQuery query(cache);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM %1").arg(quotedIdentifier(SqlDialect::SQLite, table)))) continue;
    QList<QSqlRecord> rows;
    while (query.next()) rows.append(query.record());
    query.finish();
    if (!rows.isEmpty()) onSyncDataToServer(table, rows);
  }
}

void DBObject::onSyncDataToServer(const QString &table, const QList<QSqlRecord> &rows) {
  if (rows.isEmpty()) return;
  QStringList columns;
  for (int i = 0; i < rows.first().count(); ++i) columns << rows.first().fieldName(i);
  QSqlDatabase main = mainDb();
  QSqlQuery query(main);
  if (!query.prepare(replaceIntoSql(dialectOf(main), table, columns))) return;
  main.transaction();
  for (const QString &column : columns) {
    QVariantList values;
    for (const QSqlRecord &row : rows) values << row.value(column);
    query.addBindValue(values);
  }
  if (query.execBatch() && main.commit()) {
    doClearTable(table);
  } else {
    main.rollback();
  }
}

void DBObject::doClearTable(const QString &table) {
  QSqlDatabase cache = cacheDb();
  cache.transaction();
  QSqlQuery query(cache);
  if (query.exec(QStringLiteral("DELETE FROM %1").arg(quotedIdentifier(SqlDialect::SQLite, table))))
    cache.commit();
  else
    cache.rollback();
  emit message(QStringLiteral("clear Table[%1] %2->%3,thread id:%4")
                   .arg(table, QLatin1String(kSourceFile), QStringLiteral("doClearTable"), threadText()));
}
