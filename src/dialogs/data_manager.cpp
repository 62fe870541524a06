#include "data_manager.h"

#include "level_loggers.h"
#include "thread_hand_off.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
// Longer than the worker's own server time-outs (10 s read, 5 s connect): a stop waits for a
// write in progress, but not for ever.
constexpr int kStopTimeoutMs = 15000;
}  // namespace

DataManager::DataManager(QObject *parent) : QObject(parent), m_worker(new DBObject), m_thread(new QThread(this)) {
  qRegisterMetaType<DataHandle>("QSharedPointer<DataInterface>");
  qRegisterMetaType<DataHandle>("QSharedPointer<DataInterface>&");
  qRegisterMetaType<DataHandle>("DataHandle");
  qRegisterMetaType<DataBaseConifg>("DataBaseConifg");
  // Direct: the worker's inbox takes records from any thread under its own lock, so a record
  // handed over is there before any stop that follows it.
  connect(this, &DataManager::senderData, m_worker, &DBObject::onDataRecv, Qt::DirectConnection);
  connect(m_worker, &DBObject::message, this, &DataManager::onMessage);
  connect(m_worker, &DBObject::error, this, &DataManager::onError);
  connect(this, &DataManager::startObj, m_worker, &DBObject::onStart);
  connect(this, &DataManager::stopObj, m_worker, &DBObject::onStop);
}

DataManager::~DataManager() {
  stopThread();
  if (m_thread->isRunning()) {
    // The worker is stuck in a server call: leave both to end on their own rather than block.
    // Its hand-over home is queued before this deletion, so it is deleted on this thread.
    levelLogger(LogError).error("database worker did not stop within {} ms; left to end by itself", kStopTimeoutMs);
    m_thread->setParent(nullptr);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_worker->deleteLater();
    return;
  }
  // Never started, or handed home by its stop: the worker is this thread's again.
  delete m_worker;
}

bool DataManager::ensureThread() {
  if (m_thread->isRunning()) {
    // A stop that timed out is still under way: the worker will come home, not stay.
    return !m_stopping;
  }
  m_stopping = false;
  if (m_worker->thread() != m_thread) m_worker->moveToThread(m_thread);
  m_thread->start(QThread::InheritPriority);
  return true;
}

bool DataManager::init(int timeoutMs) {
  if (!ensureThread()) return false;
  // Shared with the worker's answer, so that a late answer after a time-out touches nothing freed.
  struct Answer {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool ok = false;
  };
  auto answer = std::make_shared<Answer>();
  const DataBaseConifg config = m_config;
  const QList<DataHandle> tables = m_tables;
  DBObject *worker = m_worker;
  thread_hand_off::post(m_worker, [worker, config, tables, answer] {
    const bool opened = worker->initDatabase(config);
    const bool created = worker->createTables(tables);
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->ok = opened && created;
    answer->done = true;
    answer->ready.notify_all();
  });
  std::unique_lock<std::mutex> lock(answer->mutex);
  answer->ready.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&answer] { return answer->done; });
  return answer->done && answer->ok;
}

void DataManager::startThread() {
  if (ensureThread()) emit startObj();
}

void DataManager::stopThread() {
  if (m_stopping || !m_thread->isRunning()) return;
  m_stopping = true;
  emit stopObj();
  // Queued behind the stop and behind every record handed over before it, so that the thread
  // ends only after the worker wrote them and closed its connections. (Quitting the thread
  // directly would end its event loop before those queued calls ran.) The worker then moves
  // back to this thread, where it is deleted and from where the next start moves it again.
  QThread *home = thread();
  QThread *workerThread = m_thread;
  DBObject *worker = m_worker;
  thread_hand_off::post(m_worker, [worker, workerThread, home] {
    worker->moveToThread(home);
    SCANVALE_HANDOVER_RELEASE(worker);  // the worker's last writes on its thread, handed to this one
    workerThread->quit();
  });
  if (m_thread->wait(kStopTimeoutMs))
    SCANVALE_HANDOVER_ACQUIRE(worker);
  else
    levelLogger(LogWarn).warn("database worker still stopping after {} ms", kStopTimeoutMs);
}

void DataManager::onUpdateData(DataHandle record) { emit senderData(record); }

void DataManager::onUpdateConfig(DataBaseConifg config, bool stopConnection) {
  m_config = config;
  if (!stopConnection) return;
  emit stopObj();
  waitForSync();
  stopThread();
}

void DataManager::onMessage(QString text) { qDebug().noquote() << text; }

void DataManager::onError(QString text) {
  levelLogger(LogWarn).warn("database worker: {}", text.toStdString());
  // One box at a time; the ones that arrive while it is open are dropped. Not run modally: the
  // worker's errors come at any moment, and a nested event loop here would re-enter its callers.
  if (m_errorBox) return;
  m_errorBox = new QMessageBox(QMessageBox::Critical, tr("数据库异常"), text, QMessageBox::Ok);
  m_errorBox->setAttribute(Qt::WA_DeleteOnClose);
  m_errorBox->show();
}

bool DataManager::waitForSync(int timeoutMs) {
  if (!m_worker || m_worker->queuedCount() == 0) return true;
  QMessageBox box(QMessageBox::Critical, tr("数据库异常"), QString(), QMessageBox::NoButton);
  QElapsedTimer clock;
  clock.start();
  // A stopped worker empties nothing: then there is nothing to wait for.
  while (m_worker->queuedCount() > 0 && m_worker->isRunning() && clock.elapsed() < timeoutMs) {
    box.setText(tr("正在同步数据(%1)到服务器, 请稍等.....").arg(m_worker->queuedCount()));
    if (box.isHidden()) box.show();
    QThread::msleep(100);
    QCoreApplication::processEvents();
  }
  box.close();
  return m_worker->queuedCount() == 0;
}
