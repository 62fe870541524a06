#pragma once
// The rows of the measurement tables, written on a thread of their own so that the scan handler
// on the GUI thread only hands a row over: an SQLite commit waits on the disk, and every few
// hundred commits the write-ahead log is copied back into the file, which takes tens of
// milliseconds, far longer than the views may wait.
//
// Rows are written in the order they were posted, each as its own statement, through a
// MeasurementTableWriter on a connection of the thread's own to the database file of the given
// connection (the application's default one), so that the results browser reading that file
// sees every row once it is written. A row whose stamp its table holds already (two scans within
// one millisecond, another writer on the table) is a measurement all the same: it is stored
// under the first free millisecond after its stamp and logged, not told. The writer makes each
// table it is given; a table that cannot be made, and a run of rows that fail (a full disk, a
// read-only file), is told once with the database's reason, on the thread of the context object
// given with the handler, and the row that is written again after such a run is told with the
// count of the rows lost before it. A table not made is tried again before each of its rows,
// and a connection that SQLite had to open read-only is opened again once its file can be
// written, so that saving resumes by itself.
//
// About once a second while rows come, once more a second after the last one, and before it
// ends, the writer checks that its connection's file is still the file at its path
// (results_file.h). When it has been deleted or replaced, the writer opens the path again, makes
// the tables of its rows there and writes into it the rows it put into the lost file since the
// last check, so that no row after the loss is lost; a row found there as it was stored (a copy
// of the file put at the path) is not written twice. The loss is told once. When no file can be
// made there (its folder gone for good, a full disk), the rows are counted as a run of failures
// and the file is tried again before each row, as a table not made is.
//
// Threads. post(), startTable(), flush() and the handler setters belong to one thread (the GUI
// thread); the writer thread owns its connection and the MeasurementTableWriter. The queue and
// the counts and the listeners between them are guarded by m_mutex.

#include "measurement_record.h"
#include "results_file.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class MeasurementRowQueue {
 public:
  enum class Failure {
    TableNotMade,    // the table the user chose could not be made
    RowsNotWritten,  // the first row of a run of failed rows
  };
  using FailureHandler = std::function<void(const QString &table, const QString &error, Failure what)>;
  // Rows are written again after a run of failures; rowsLost of them were not.
  using ResumedHandler = std::function<void(const QString &table, qint64 rowsLost)>;
  // What became of the lost file: where it lies now when it was renamed (it keeps its rows),
  // whether a new one could be made at its path.
  using FileLostHandler = std::function<void(const results_file::Loss &loss)>;
  // How often, at most, the writer checks its file while rows come, unless the queue is given
  // an interval of its own.
  static constexpr int kFileCheckIntervalMs = 1000;

  explicit MeasurementRowQueue(QString sourceConnection = QLatin1String(QSqlDatabase::defaultConnection),
                               int fileCheckIntervalMs = kFileCheckIntervalMs);
  // Writes every row still queued, then ends the thread.
  ~MeasurementRowQueue();
  MeasurementRowQueue(const MeasurementRowQueue &) = delete;
  MeasurementRowQueue &operator=(const MeasurementRowQueue &) = delete;

  // handler runs on context's thread. The context must outlive the queue (the window that owns
  // it, say): the writer thread posts to it until the queue is destroyed.
  void setFailureHandler(QObject *context, FailureHandler handler);
  void setResumedHandler(QObject *context, ResumedHandler handler);
  // The same for the loss of the database file: told once per loss, with the file's name.
  void setFileLostHandler(QObject *context, FileLostHandler handler);
  // The user chose a table (again): the writer makes it unless it exists (none when the name is
  // empty), its first failure is told once more, and rows from here on go to the file the source
  // connection names now.
  void startTable(const QString &table = QString());
  void post(const MeasurementRecord &record);
  // Waits until every row posted so far is written (or failed); false after timeoutMs.
  bool flush(int timeoutMs = 5000);
  // How many times the writer has checked its file so far; whatever a check tells is posted
  // before the count goes up.
  uint64_t fileChecks() const { return m_fileChecks.load(); }

 private:
  struct Item {
    enum class Kind { Row, StartTable } kind;
    MeasurementRecord record;  // Row
    QString driverName;        // StartTable: the source connection's driver and file
    QString databaseName;
    QString table;             // StartTable: the table to make, if any
  };

  void enqueue(Item item);
  Item startTableItem(const QString &table = QString()) const;
  template <typename Handler>
  struct Listener {
    QObject *context = nullptr;
    Handler handler;
  };

  void run();
  // Queues the listener's call to its context's thread (nothing when none is set).
  template <typename Handler, typename... Args>
  void tell(const Listener<Handler> &listener, const Args &...args);

  const QString m_sourceConnection;
  const QString m_connectionName;  // the writer thread's own
  const int m_fileCheckIntervalMs;

  std::mutex m_mutex;
  std::condition_variable m_wake;  // the writer: items queued, or stop
  std::condition_variable m_done;  // flush(): items written
  std::deque<Item> m_items;
  uint64_t m_posted = 0;
  uint64_t m_written = 0;
  bool m_stop = false;
  std::atomic<uint64_t> m_fileChecks{0};
  Listener<FailureHandler> m_failureListener;
  Listener<ResumedHandler> m_resumedListener;
  Listener<FileLostHandler> m_fileLostListener;

  bool m_started = false;  // the owning thread's: the thread runs and has its first table
  std::thread m_thread;
};
