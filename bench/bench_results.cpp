// The results tables and the table export.
//
// Export: one measurement table of 10^5 and 10^6 rows, written to a workbook by our exporter
// (libxlsxwriter in constant-memory mode) and by python3-openpyxl in write-only mode, the two
// run back to back in pairs so that both meet the same load, the ratio taken per pair. Once
// with both reading the table as they write, once with the rows already in memory (the results
// browser's export button: its model holds them). Each export runs in a child process of its
// own, so that its peak resident memory is its own (wait4); the time is the child's own measure
// of the export, interpreter start-up left out. A summary with the ratios follows the table.
//
// Inserts: sustained rows per second on a default connection, and the cost of one results row
// on the GUI thread (stamp text, record, hand-over) when rows come at scan rate (one per 10 ms):
// handed to the writer thread as the window does, and, for comparison, inserted on the calling
// thread on the tuned connection and with SQLite's default rollback journal.
// path:0 is the window's, path:1 what it did before, path:2 SQLite's defaults.
//
// Rows under stamps taken: the cost of a row stored under the next free millisecond.
//
// File check: one check by the row writer that its database file is still the one at its path.
#include "excel_exports.h"
#include "measurement_row_queue.h"
#include "measurement_stamp.h"
#include "measurement_table.h"
#include "results_file.h"
#include "results_sql.h"
#include "results_table_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const QString kTable = QStringLiteral("RV7 bench");
QTemporaryDir *workDir = nullptr;

QString databaseFor(int64_t rows) { return workDir->filePath(QStringLiteral("rows%1.db").arg(rows)); }

// A table of 'rows' rows as the main window writes them: one per scan, 10 ms apart.
void makeDatabase(int64_t rows) {
  const QString file = databaseFor(rows);
  if (QFile::exists(file)) return;
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
  db.setDatabaseName(file);
  db.open();
  createMeasurementTable(db, kTable);
  db.transaction();
  QSqlQuery insert(db);
  insert.prepare(QStringLiteral("INSERT INTO \"RV7 bench\" VALUES (?, ?, ?, ?, ?)"));
  const QDateTime first(QDate(2024, 5, 1), QTime(8, 0));
  for (int64_t i = 0; i < rows; ++i) {
    insert.addBindValue(first.addMSecs(i * 10).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    insert.addBindValue(QStringLiteral("0102030405060708"));
    insert.addBindValue(QStringLiteral("RV7"));
    insert.addBindValue(3.14159 + double(i % 7) * 1e-4);
    insert.addBindValue(3000.0 + double(i % 101) * 0.25);
    insert.exec();
  }
  db.commit();
  insert.finish();
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

struct ChildRun {
  bool ok = false;
  double seconds = 0;      // the export itself
  double loadSeconds = 0;  // reading the rows into the browser's model first (not the export's)
  double peakMiB = 0;
};

// Runs argv, reads the seconds it prints (the export's, then optionally the load's), and its
// peak resident memory.
ChildRun runChild(const std::vector<std::string> &args) {
  int pipeFds[2];
  ChildRun run;
  if (pipe(pipeFds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  std::istringstream numbers(out);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && (numbers >> run.seconds);
  if (run.ok && !(numbers >> run.loadSeconds)) run.loadSeconds = 0;
  run.peakMiB = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return run;
}

std::string selfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// One export of ours and one of openpyxl on the same rows, run back to back so that both see
// the same load on a shared machine.
struct ExportPair {
  ChildRun ours;
  ChildRun openpyxl;
};
std::map<std::string, std::map<int64_t, std::vector<ExportPair>>> pairs;

// source "table": both read the table from the database as they write (our exporter row by
// row over a forward-only query). source "browser": the rows are in memory first, as in the
// results browser when its export button is pressed (its model was filled when the page was
// shown), and openpyxl gets them as a fetched list.
void exportPairs(benchmark::State &state, const std::string &source) {
  const int64_t rows = state.range(0);
  makeDatabase(rows);
  const std::string db = databaseFor(rows).toStdString();
  const auto outFile = [rows](const char *who) {
    return workDir->filePath(QStringLiteral("%1-%2.xlsx").arg(QLatin1String(who)).arg(rows)).toStdString();
  };
  const bool loaded = source == "browser";
  std::vector<std::string> python = {"/usr/bin/python3", std::string(SCANVALE_BENCH_DIR) + "/openpyxl_export.py"};
  if (loaded) python.push_back("--loaded");
  python.insert(python.end(), {db, kTable.toStdString(), outFile("openpyxl")});
  const std::vector<std::string> ours = {selfPath(), "--export-child", loaded ? "model" : "stream", db, outFile("ours")};
  std::vector<ExportPair> &runs = pairs[source][rows];
  for (auto _ : state) {
    ExportPair pair;
    // Alternate who goes first, so that neither always meets the same moment of the load.
    if (runs.size() % 2 == 0) {
      pair.ours = runChild(ours);
      pair.openpyxl = runChild(python);
    } else {
      pair.openpyxl = runChild(python);
      pair.ours = runChild(ours);
    }
    if (!pair.ours.ok || !pair.openpyxl.ok) {
      state.SkipWithError("an export failed");
      return;
    }
    state.SetIterationTime(pair.ours.seconds);
    runs.push_back(pair);
  }
  std::vector<double> ratios, pySeconds;
  for (const ExportPair &pair : runs) {
    ratios.push_back(pair.openpyxl.seconds / pair.ours.seconds);
    pySeconds.push_back(pair.openpyxl.seconds);
  }
  state.counters["peak_MiB"] = runs.back().ours.peakMiB;
  state.counters["openpyxl_s"] = median(pySeconds);
  state.counters["ratio"] = median(ratios);
}

void BM_Export_from_table(benchmark::State &state) { exportPairs(state, "table"); }
void BM_Export_from_browser_rows(benchmark::State &state) { exportPairs(state, "browser"); }
BENCHMARK(BM_Export_from_table)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export_from_table)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export_from_browser_rows)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export_from_browser_rows)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The child side of the export benchmarks.
int exportChild(const QString &variant, const QString &database, const QString &out) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
  db.setDatabaseName(database);
  if (!db.open()) return 2;
  const QStringList headers = {QStringLiteral("时间"), QStringLiteral("序列号"), QStringLiteral("雷达名"),
                               QStringLiteral("角度"), QStringLiteral("距离")};
  QElapsedTimer clock;
  ExportResult result;
  double loadSeconds = 0;
  if (variant == QLatin1String("model")) {
    clock.start();
    ResultsTableModel model;
    model.setTable(kTable);
    model.select();
    loadSeconds = double(clock.nsecsElapsed()) / 1e9;
    clock.start();
    int row = 0;
    result = exportTableWorkbook(out, headers, [&](RowCells &cells) {
      if (row >= model.rowCount()) return false;
      cells = {model.rowCells(row++), model.columnCount()};
      return true;
    });
  } else {
    clock.start();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT * FROM %1").arg(results_sql::quotedIdentifier(kTable)));
    QVector<QVariant> values(query.record().count());
    result = exportTableWorkbook(out, headers, [&](RowCells &cells) {
      if (!query.next()) return false;
      for (int i = 0; i < values.size(); ++i) values[i] = query.value(i);
      cells = {values.constData(), values.size()};
      return true;
    });
  }
  if (!result.ok) return 3;
  std::printf("%.6f %.6f\n", double(clock.nsecsElapsed()) / 1e9, loadSeconds);
  return 0;
}

QString stampOf(int64_t n) {
  return QDateTime(QDate(2024, 5, 1), QTime(8, 0)).addMSecs(n).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void BM_InsertSustained(benchmark::State &state) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
  db.setDatabaseName(workDir->filePath(QStringLiteral("sustained.db")));
  db.open();
  createMeasurementTable(db, kTable);
  MeasurementTableWriter writer;
  MeasurementRecord record;
  record.tableName = kTable;
  record.lidarName = QStringLiteral("RV7");
  // The benchmark runs this function more than once on the same table: stamps go on counting.
  static int64_t n = 0;
  for (auto _ : state) {
    record.stamp = stampOf(n++);
    record.range = double(n % 1000);
    if (writer.insert(record) != MeasurementTableWriter::Result::Written) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertSustained)->MinTime(2.0);

// One results row as the scan handler stores it (its stamp text, the record, the hand-over),
// every 10 ms; the pacing is not timed. How it is
// stored: handed to the writer thread (what the window does), or, for comparison, inserted on
// the calling thread on the tuned connection (write-ahead log) or with SQLite's default
// rollback journal.
enum class RowPath { Queued = 0, DirectWal = 1, DirectRollback = 2 };

void BM_ResultsRowAtScanRate(benchmark::State &state) {
  const auto path = RowPath(state.range(0));
  static int run = 0;
  const QString connection = QStringLiteral("paced-%1").arg(++run);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(workDir->filePath(QStringLiteral("paced-%1.db").arg(run)));
    db.open();
    createMeasurementTable(db, kTable);
  }
  QSqlDatabase db = QSqlDatabase::database(connection);
  std::unique_ptr<MeasurementRowQueue> queue;
  if (path == RowPath::Queued) {
    queue = std::make_unique<MeasurementRowQueue>(connection);
    queue->startTable();
  }
  MeasurementTableWriter writer(connection);
  QSqlQuery plain(db);
  plain.prepare(QStringLiteral("INSERT INTO \"RV7 bench\" VALUES (:stamp, :serialnum, :lidarName, :angle, :range)"));
  MeasurementRecord record;
  record.tableName = kTable;
  record.lidarName = QStringLiteral("RV7");
  std::vector<double> costs;
  std::set<QString> stamps;
  auto next = std::chrono::steady_clock::now();
  for (auto _ : state) {
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    const auto start = std::chrono::steady_clock::now();
    record.stamp = measurementStampNow();
    record.angle = 1.0;
    record.range = 3000.0;
    switch (path) {
      case RowPath::Queued:
        queue->post(record);
        break;
      case RowPath::DirectWal:
        writer.insert(record);
        break;
      case RowPath::DirectRollback:
        plain.bindValue(QStringLiteral(":stamp"), record.stamp);
        plain.bindValue(QStringLiteral(":serialnum"), record.serialNumber);
        plain.bindValue(QStringLiteral(":lidarName"), record.lidarName);
        plain.bindValue(QStringLiteral(":angle"), record.angle);
        plain.bindValue(QStringLiteral(":range"), record.range);
        plain.exec();
        break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    costs.push_back(seconds * 1e3);
    stamps.insert(record.stamp);
  }
  // Every row must have landed, or the figure means nothing: the queue writes what it holds
  // before it goes.
  queue.reset();
  plain = QSqlQuery();
  QSqlQuery count(db);
  const int64_t rows = count.exec(QStringLiteral("SELECT count(*) FROM \"RV7 bench\"")) && count.next() ? count.value(0).toLongLong() : -1;
  count.finish();
  // After a stall the pacing catches up at once: the writer keeps two rows of one millisecond,
  // the plain insert the first of them.
  const int64_t expected = path == RowPath::DirectRollback ? int64_t(stamps.size()) : int64_t(costs.size());
  if (rows != expected) state.SkipWithError("rows were lost");
  std::sort(costs.begin(), costs.end());
  state.counters["p50_ms"] = costs[costs.size() / 2];
  state.counters["p99_ms"] = costs[costs.size() * 99 / 100];
  state.counters["max_ms"] = costs.back();
  count = QSqlQuery();
  db.close();
}
BENCHMARK(BM_ResultsRowAtScanRate)
    ->ArgName("path")
    ->Arg(int(RowPath::Queued))
    ->Arg(int(RowPath::DirectWal))
    ->Arg(int(RowPath::DirectRollback))
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A row whose stamp its table holds already, stored under the next free millisecond, in a table
// of 10^5 and 10^6 rows 10 ms apart (the stamps of rows spread over the table), and rows all
// posted with one stamp, each going after the run of those before it: what a row costs the
// writer thread when scans come within one millisecond, or the clock was set back.
void BM_RowUnderATakenStamp(benchmark::State &state) {
  const int64_t rows = state.range(0);
  const bool oneStamp = state.range(1) != 0;
  makeDatabase(rows);
  static int run = 0;
  const QString file = workDir->filePath(QStringLiteral("taken-%1.db").arg(++run));
  QFile::remove(file);
  QFile::copy(databaseFor(rows), file);
  const QString connection = QStringLiteral("taken-%1").arg(run);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    db.open();
    MeasurementTableWriter writer(connection);
    MeasurementRecord record;
    record.tableName = kTable;
    record.lidarName = QStringLiteral("RV7");
    record.range = 3000.0;
    int64_t n = 0;
    for (auto _ : state) {
      // A prime step: the rows met lie all over the table, no two the same.
      record.stamp = stampOf((oneStamp ? rows / 2 : (n * 7919) % rows) * 10);
      ++n;
      if (writer.insert(record) != MeasurementTableWriter::Result::Written ||
          writer.storedStamp() == record.stamp) {
        state.SkipWithError("the row was not stored under another stamp");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations());
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
}
BENCHMARK(BM_RowUnderATakenStamp)
    ->ArgNames({"rows", "one_stamp"})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

// The writer's check that its file is still the one at its path, on an open connection to a
// file with rows: what it adds about once a second while rows come.
void BM_ResultsFileCheck(benchmark::State &state) {
  static int run = 0;
  const QString connection = QStringLiteral("checked-%1").arg(++run);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(workDir->filePath(QStringLiteral("checked.db")));
    db.open();
    createMeasurementTable(db, kTable);
    bool moved = false;
    for (auto _ : state) moved |= results_file::hasMoved(db);
    if (moved) state.SkipWithError("the file counts as moved");
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
}
BENCHMARK(BM_ResultsFileCheck)->Unit(benchmark::kMicrosecond);

void printSummary() {
  std::printf("\nTable export, ours against openpyxl's write-only mode, run in pairs on the same rows "
              "(medians of the pairs):\n");
  std::printf("%-8s %9s %10s %10s %12s %12s %8s %8s %12s\n", "source", "rows", "ours s", "ours MiB", "openpyxl s",
              "openpyxl MiB", "ratio", "worst", "load s");
  for (const auto &source : pairs) {
    for (const auto &entry : source.second) {
      std::vector<double> ours, py, ratios, loads, oursMiB, pyMiB;
      for (const ExportPair &pair : entry.second) {
        ours.push_back(pair.ours.seconds);
        py.push_back(pair.openpyxl.seconds);
        ratios.push_back(pair.openpyxl.seconds / pair.ours.seconds);
        loads.push_back(pair.ours.loadSeconds);
        oursMiB.push_back(pair.ours.peakMiB);
        pyMiB.push_back(pair.openpyxl.peakMiB);
      }
      if (ratios.empty()) continue;
      std::printf("%-8s %9lld %10.3f %10.1f %12.3f %12.1f %7.1fx %7.1fx %12.3f\n", source.first.c_str(),
                  (long long)entry.first, median(ours), median(oursMiB), median(py), median(pyMiB), median(ratios),
                  *std::min_element(ratios.begin(), ratios.end()), median(loads));
    }
  }
  std::printf("(browser: the rows are in memory before the clock starts, on both sides; \"load s\" is our model "
              "reading them, done when the page is shown, not by the export)\n");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 5 && std::string(argv[1]) == "--export-child") {
    QCoreApplication app(argc, argv);
    return exportChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
  }
  QCoreApplication app(argc, argv);
  // On the disk the program's working directory would be on, not a memory file system.
  QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_results-XXXXXX")));
  workDir = &dir;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printSummary();
  return 0;
}
