#pragma once
// Owns the database worker and its thread: registers the record types, opens the worker's
// connections on the worker's thread, starts and stops its write loop, hands it records and
// shows its errors, one box at a time. Every wait on the worker is bounded, so that a server
// that hangs never hangs the caller's (the GUI) thread.
//
// Threads. The worker lives on the manager's thread until the first start moves it to its own;
// a stop is queued behind everything handed to it, writes that, closes its connections and moves
// it back, so that it is always deleted on the thread it belongs to.

#include "data_interface.h"
#include "database_config.h"
#include "db_object.h"

#include <QList>
#include <QObject>
#include <QMessageBox>
#include <QPointer>

class QThread;

class DataManager : public QObject {
  Q_OBJECT
 public:
  explicit DataManager(QObject *parent = nullptr);
  ~DataManager() override;

  // Opens the worker's connections and creates the registered tables, on the worker's thread.
  // False when either failed or the worker did not answer within timeoutMs.
  bool init(int timeoutMs = 20000);
  void addTable(const DataHandle &record) { m_tables.append(record); }
  const DataBaseConifg &config() const { return m_config; }
  DBObject *worker() const { return m_worker; }
  // The error box on screen, if one is.
  QMessageBox *errorBox() const { return m_errorBox; }

  // Waits until the worker's queue is empty, at most timeoutMs, showing how many records are
  // left. True when it emptied.
  bool waitForSync(int timeoutMs = 10000);

 public slots:
  void startThread();
  void stopThread();
  void onUpdateData(DataHandle record);
  void onUpdateConfig(DataBaseConifg config, bool stopConnection = false);
  void onMessage(QString text);
  void onError(QString text);

 signals:
  void startObj();
  void stopObj();
  void senderData(DataHandle record);

 private:
  // Starts the worker's thread unless it runs; false while a stop that timed out is under way.
  bool ensureThread();

  DBObject *m_worker;
  QThread *m_thread;
  QList<DataHandle> m_tables;
  DataBaseConifg m_config;
  QPointer<QMessageBox> m_errorBox;
  bool m_stopping = false;  // from a stop request until the thread ended
};
