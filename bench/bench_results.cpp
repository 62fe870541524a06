// The results tables and the table export.
//
// Export: one measurement table of 10^5 and 10^6 rows, written to a workbook by our exporter
// (libxlsxwriter in constant-memory mode, reading the table row by row), by the same exporter
// after loading the rows into the browser's model (what the browser's button does), and by
// python3-openpyxl in write-only mode. Each runs in a child process of its own, so that its
// peak resident memory is its own (wait4); the time is the child's own measure of the export,
// interpreter start-up left out. A summary with the ratios follows the benchmark table.
//
// Inserts: sustained rows per second on a default connection, and the cost of one results row
// on the GUI thread (stamp text, record, insert) when rows come at scan rate (one per 10 ms), on
// the tuned connection and, for comparison, with SQLite's default rollback journal.
#include "excel_exports.h"
#include "measurement_table.h"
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
  double seconds = 0;
  double peakMiB = 0;
};

// Runs argv, reads the seconds it prints, and its peak resident memory.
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
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty();
  run.seconds = run.ok ? std::stod(out) : 0;
  run.peakMiB = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return run;
}

std::string selfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

std::map<std::string, std::map<int64_t, ChildRun>> results;

void exportIn(benchmark::State &state, const std::string &variant) {
  const int64_t rows = state.range(0);
  makeDatabase(rows);
  const std::string db = databaseFor(rows).toStdString();
  const std::string out = workDir->filePath(QStringLiteral("%1-%2.xlsx").arg(QString::fromStdString(variant)).arg(rows)).toStdString();
  ChildRun run;
  for (auto _ : state) {
    if (variant == "openpyxl")
      run = runChild({"/usr/bin/python3", std::string(SCANVALE_BENCH_DIR) + "/openpyxl_export.py", db,
                      kTable.toStdString(), out});
    else
      run = runChild({selfPath(), "--export-child", variant, db, out});
    if (!run.ok) {
      state.SkipWithError("the export failed");
      return;
    }
    state.SetIterationTime(run.seconds);
  }
  state.counters["peak_MiB"] = run.peakMiB;
  state.counters["rows_per_s"] = double(rows) / run.seconds;
  results[variant][rows] = run;
}

void BM_Export_libxlsxwriter_stream(benchmark::State &state) { exportIn(state, "stream"); }
void BM_Export_libxlsxwriter_browser_model(benchmark::State &state) { exportIn(state, "model"); }
void BM_Export_openpyxl_write_only(benchmark::State &state) { exportIn(state, "openpyxl"); }
BENCHMARK(BM_Export_libxlsxwriter_stream)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export_libxlsxwriter_browser_model)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export_openpyxl_write_only)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The child side of the export benchmarks.
int exportChild(const QString &variant, const QString &database, const QString &out) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
  db.setDatabaseName(database);
  if (!db.open()) return 2;
  QElapsedTimer clock;
  clock.start();
  const QStringList headers = {QStringLiteral("时间"), QStringLiteral("序列号"), QStringLiteral("雷达名"),
                               QStringLiteral("角度"), QStringLiteral("距离")};
  ExportResult result;
  if (variant == QLatin1String("model")) {
    ResultsTableModel model;
    model.setTable(kTable);
    model.select();
    int row = 0;
    result = exportTableWorkbook(out, headers, [&](QVector<QVariant> &cells) {
      if (row >= model.rowCount()) return false;
      cells = model.rowValues(row++);
      return true;
    });
  } else {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT * FROM %1").arg(results_sql::quotedIdentifier(kTable)));
    const int columns = query.record().count();
    result = exportTableWorkbook(out, headers, [&](QVector<QVariant> &cells) {
      if (!query.next()) return false;
      cells.resize(columns);
      for (int i = 0; i < columns; ++i) cells[i] = query.value(i);
      return true;
    });
  }
  if (!result.ok) return 3;
  std::printf("%.6f\n", double(clock.nsecsElapsed()) / 1e9);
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

// One results row as the scan handler stores it, every 10 ms; the pacing is not timed.
void BM_ResultsRowAtScanRate(benchmark::State &state) {
  const bool tuned = state.range(0) == 1;
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("paced"));
  db.setDatabaseName(workDir->filePath(tuned ? QStringLiteral("paced-wal.db") : QStringLiteral("paced-rollback.db")));
  db.open();
  createMeasurementTable(db, kTable);
  MeasurementTableWriter writer(QStringLiteral("paced"));
  QSqlQuery plain(db);
  plain.prepare(QStringLiteral("INSERT INTO \"RV7 bench\" VALUES (:stamp, :serialnum, :lidarName, :angle, :range)"));
  MeasurementRecord record;
  record.tableName = kTable;
  record.lidarName = QStringLiteral("RV7");
  std::vector<double> costs;
  auto next = std::chrono::steady_clock::now();
  for (auto _ : state) {
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    const auto start = std::chrono::steady_clock::now();
    record.stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    record.angle = 1.0;
    record.range = 3000.0;
    if (tuned) {
      writer.insert(record);
    } else {
      plain.bindValue(QStringLiteral(":stamp"), record.stamp);
      plain.bindValue(QStringLiteral(":serialnum"), record.serialNumber);
      plain.bindValue(QStringLiteral(":lidarName"), record.lidarName);
      plain.bindValue(QStringLiteral(":angle"), record.angle);
      plain.bindValue(QStringLiteral(":range"), record.range);
      plain.exec();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    costs.push_back(seconds * 1e3);
  }
  std::sort(costs.begin(), costs.end());
  state.counters["p50_ms"] = costs[costs.size() / 2];
  state.counters["p99_ms"] = costs[costs.size() * 99 / 100];
  state.counters["max_ms"] = costs.back();
  plain = QSqlQuery();
  db.close();
}
BENCHMARK(BM_ResultsRowAtScanRate)->ArgName("wal")->Arg(1)->Arg(0)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

void printSummary() {
  std::printf("\nTable export, our exporter against openpyxl write-only (same rows, same run):\n");
  std::printf("%10s %14s %12s %14s %12s %14s %12s %10s %10s\n", "rows", "stream s", "stream MiB", "model s",
              "model MiB", "openpyxl s", "openpyxl MiB", "ratio", "ratio(mdl)");
  for (const auto &entry : results["openpyxl"]) {
    const ChildRun &py = entry.second;
    const ChildRun &ours = results["stream"][entry.first];
    const ChildRun &model = results["model"][entry.first];
    std::printf("%10lld %14.3f %12.1f %14.3f %12.1f %14.3f %12.1f %9.1fx %9.1fx\n", (long long)entry.first,
                ours.seconds, ours.peakMiB, model.seconds, model.peakMiB, py.seconds, py.peakMiB,
                ours.seconds > 0 ? py.seconds / ours.seconds : 0.0, model.seconds > 0 ? py.seconds / model.seconds : 0.0);
  }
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
