#include "measurement_row_queue.h"

#include "measurement_table.h"
#include "results_file.h"
#include "thread_hand_off.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {
// Connection names are never reused within a process, so that no queue can pick up a
// connection that another thread opened.
std::atomic<quint64> nextQueueId{0};
}  // namespace

MeasurementRowQueue::MeasurementRowQueue(QString sourceConnection, int fileCheckIntervalMs)
    : m_sourceConnection(std::move(sourceConnection)),
      m_connectionName(QStringLiteral("measurement-rows-%1").arg(++nextQueueId)),
      m_fileCheckIntervalMs(fileCheckIntervalMs) {}

MeasurementRowQueue::~MeasurementRowQueue() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
}

void MeasurementRowQueue::setFailureHandler(QObject *context, FailureHandler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failureListener = {context, std::move(handler)};
}

void MeasurementRowQueue::setResumedHandler(QObject *context, ResumedHandler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_resumedListener = {context, std::move(handler)};
}

void MeasurementRowQueue::setFileLostHandler(QObject *context, FileLostHandler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fileLostListener = {context, std::move(handler)};
}

MeasurementRowQueue::Item MeasurementRowQueue::startTableItem(const QString &table) const {
  // Read here, on the thread that owns the source connection.
  const QSqlDatabase source = QSqlDatabase::database(m_sourceConnection, false);
  return Item{Item::Kind::StartTable, {}, source.driverName(), source.databaseName(), table};
}

void MeasurementRowQueue::startTable(const QString &table) {
  enqueue(startTableItem(table));
}

void MeasurementRowQueue::post(const MeasurementRecord &record) {
  enqueue(Item{Item::Kind::Row, record, {}, {}, {}});
}

void MeasurementRowQueue::enqueue(Item item) {
  if (!m_started) {
    m_started = true;
    // A row before any table was chosen still goes to the source connection's file.
    if (item.kind == Item::Kind::Row) {
      Item first = startTableItem();
      std::lock_guard<std::mutex> lock(m_mutex);
      m_items.push_back(std::move(first));
      ++m_posted;
    }
    m_thread = std::thread([this] { run(); });
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.push_back(std::move(item));
    ++m_posted;
  }
  m_wake.notify_one();
}

bool MeasurementRowQueue::flush(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const uint64_t target = m_posted;
  return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, target] { return m_written >= target; });
}

template <typename Handler, typename... Args>
void MeasurementRowQueue::tell(const Listener<Handler> &listener, const Args &...args) {
  Listener<Handler> copy;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    copy = listener;
  }
  if (!copy.context || !copy.handler) return;
  thread_hand_off::post(copy.context, [handler = std::move(copy.handler), args...] { handler(args...); });
}

void MeasurementRowQueue::run() {
  using Clock = std::chrono::steady_clock;
  const auto checkInterval = std::chrono::milliseconds(m_fileCheckIntervalMs);
  {
    QSqlDatabase db;
    // Made, used and destroyed on this thread, before its connection is removed.
    std::unique_ptr<MeasurementTableWriter> writer;
    std::deque<Item> batch;
    // The rows written since the file last passed its check: if it fails the next one, they
    // went into the lost file and are written again.
    std::vector<MeasurementRecord> sinceCheck;
    Clock::time_point lastCheck = Clock::now();
    // A row refused is told as the first of its run, and the row written after a run with the
    // count of the rows it lost; the same for rows written again into a new file.
    const auto writeRow = [&](const MeasurementRecord &row, MeasurementTableWriter::Origin origin) {
      const MeasurementTableWriter::Result result = writer->insert(row, origin);
      if (result == MeasurementTableWriter::Result::Written && writer->rowsLostBefore() > 0)
        tell(m_resumedListener, row.tableName, writer->rowsLostBefore());
      if (result == MeasurementTableWriter::Result::FirstFailure)
        tell(m_failureListener, row.tableName, writer->lastError(), Failure::RowsNotWritten);
      // Kept as stored, under the stamp it went in with: written again, it is found as it is.
      if (result == MeasurementTableWriter::Result::Written) {
        sinceCheck.push_back(row);
        sinceCheck.back().stamp = writer->storedStamp();
      }
    };
    const auto followFile = [&](const QString &table) {
      lastCheck = Clock::now();
      if (results_file::writableAgain(db)) {
        writer->release();
        results_file::close(db);
        db.open();
      }
      if (!results_file::hasMoved(db)) {
        sinceCheck.clear();
        ++m_fileChecks;
        return;
      }
      // Its statement belongs to the connection about to close.
      writer->release();
      results_file::Loss loss;
      const bool firstToTell = results_file::reopen(db, &loss);
      if (firstToTell) tell(m_fileLostListener, loss);
      // The tables are made before their next rows, in the new file, or once one can be made.
      writer->remakeTables(table);
      // A file renamed away holds every row put into it; the rows put into a file deleted or
      // replaced are written again (a copy put at the path may hold them already). Into no file,
      // they are rows lost, counted.
      std::vector<MeasurementRecord> lost;
      lost.swap(sinceCheck);
      if (loss.movedTo.isEmpty())
        for (const MeasurementRecord &row : lost) writeRow(row, MeasurementTableWriter::Origin::WrittenAgain);
      ++m_fileChecks;
    };
    for (;;) {
      bool stopping = false;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_written += batch.size();
        batch.clear();
        m_done.notify_all();
        const auto due = [this] { return m_stop || !m_items.empty(); };
        // Rows written since the last check get one more a second after the last row, so
        // that rows put into a file deleted just before saving stopped are not left there.
        if (sinceCheck.empty())
          m_wake.wait(lock, due);
        else
          m_wake.wait_until(lock, lastCheck + checkInterval, due);
        stopping = m_stop && m_items.empty();
        batch.swap(m_items);
      }
      if (stopping) break;  // everything is written
      if (batch.empty()) {
        followFile(QString());
        continue;
      }
      for (const Item &item : batch) {
        if (item.kind == Item::Kind::StartTable) {
          if (!db.isValid() || db.driverName() != item.driverName || db.databaseName() != item.databaseName) {
            if (!sinceCheck.empty()) followFile(QString());
            writer.reset();
            results_file::close(db);
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            // No source connection: no connection here either, and every row fails (told once).
            if (!item.driverName.isEmpty()) {
              db = QSqlDatabase::addDatabase(item.driverName, m_connectionName);
              db.setDatabaseName(item.databaseName);
              // Open before its first check, which takes note of the file, so that a file renamed
              // later can be told where it went. A failure to open is told with the first row.
              db.open();
            }
            writer = std::make_unique<MeasurementTableWriter>(m_connectionName);
          }
          writer->startTable();
          followFile(item.table);
          if (!item.table.isEmpty()) {
            const QString error = writer->makeTable(item.table);
            if (!error.isEmpty()) tell(m_failureListener, item.table, error, Failure::TableNotMade);
          }
        } else {
          if (Clock::now() - lastCheck >= checkInterval) followFile(item.record.tableName);
          writeRow(item.record, MeasurementTableWriter::Origin::Posted);
        }
      }
    }
    // The last check: rows of the last second may have gone into a file deleted since.
    if (writer && !sinceCheck.empty()) followFile(QString());
    writer.reset();
    results_file::close(db);
  }
  QSqlDatabase::removeDatabase(m_connectionName);
}
