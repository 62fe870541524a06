#pragma once
// The database worker: lives on a thread of its own and writes queued records to the server,
// or, while the server cannot take them, to a local SQLite cache, which it pushes to the server
// and empties once the server takes writes again.
//
// Threads. Every slot and every database call runs on the worker's thread, where its own two
// connections are opened and closed; no other thread touches them, and the application's default
// connection is never used here. Records arrive from any thread through onDataRecv(), which
// only puts them in an inbox under its lock; the worker takes them from there on its thread.
// The manager's thread also reads queuedCount() and isRunning(), atomics. onStop() writes what
// is queued and closes both connections, so a worker that is not on its thread holds none.

#include "data_interface.h"
#include "database_config.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <atomic>
#include <mutex>

class QTimer;

class DBObject : public QObject {
  Q_OBJECT
 public:
  explicit DBObject(QObject *parent = nullptr);
  ~DBObject() override;

  // Worker thread only.
  bool initDatabase(const DataBaseConifg &config);
  bool createTables(const QList<DataHandle> &records);
  void closeDatabases();
  QString cacheFileName() const { return m_config.dbName; }
  QString mainConnectionName() const { return m_mainName; }
  QString cacheConnectionName() const { return m_cacheName; }
  int failureCount() const { return m_failures; }
  // Records that neither the server nor the cache took; tried again when the loop stops.
  int setAsideCount() const { return m_setAside.size(); }

  // Any thread.
  int queuedCount() const { return m_queued.load(); }
  bool isRunning() const { return m_running.load(); }

  // One pass of the write loop every this many milliseconds.
  static constexpr int kPassMs = 10;

 public slots:
  void onStart();
  void onStop();
  // Any thread: the record waits in the inbox until the worker's next pass.
  void onDataRecv(DataHandle record);
  void onSyncData();
  void onSyncDataToServer(const QString &table, const QList<QSqlRecord> &rows);

 signals:
  void message(QString text);
  void error(QString text);

 private:
  void pass();
  void takeInbox();
  void processQueue();
  void warnOnFailures();
  void reconnectOnFailures();
  bool serverMode() const { return m_config.type != 0; }
  // Opens the main connection unless the configuration forbids it; why says what failed.
  bool openMain(QString &why);
  bool writeTo(QSqlDatabase db, const DataHandle &record);
  bool createTablesIn(const QList<DataHandle> &records, QSqlDatabase db);
  void doClearTable(const QString &table);
  QSqlDatabase mainDb() const;
  QSqlDatabase cacheDb() const;
  QString threadText() const;

  DataBaseConifg m_config;
  std::mutex m_inboxMutex;
  QList<DataHandle> m_inbox;  // guarded by m_inboxMutex
  QList<DataHandle> m_queue;
  QList<DataHandle> m_setAside;
  std::atomic<int> m_queued{0};  // inbox and queue
  std::atomic<bool> m_running{false};
  int m_failures = 0;
  int m_warnedAt = 0;           // failure count of the last warning: one warning per count
  qint64 m_lastReconnectMs = 0;  // reconnects at most once a second
  QTimer *m_timer;
  QString m_mainName;
  QString m_cacheName;
};
