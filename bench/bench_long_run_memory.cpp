// The main window's memory over a long run, as a working shift uses it: the RV7 emulator streams
// its three modules into the three views, the tracking is locked at an angle, the mean display
// and the results table take every tracked range, and the intensity and range charts are open.
// Resident memory and the heap in use (malloc's own count, which does not wait for pages to be
// given back) are taken after a warm-up and then once a minute; the figures are the growth per
// minute between the first and the last sample, and the rows written meanwhile.
//
// SCANVALE_BENCH_MINUTES sets the measured minutes (default 3); the warm-up is one minute. Run
// it under heaptrack or valgrind's massif to see what a growth is made of: with
// SCANVALE_BENCH_EXIT_RUNNING set it ends right after the last sample, the window and the
// acquisition still running, so that a profiler's list of what was never freed holds what the
// run had allocated by then; two such runs of different lengths, compared, show what grows.
#include "modal_answerer.h"
#include "orvix_main_window.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"
#include "widget_lookup.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace bench_support;

constexpr int kWarmUpMinutes = 1;
constexpr char kTable[] = "soak";

int measuredMinutes() {
  const int minutes = qEnvironmentVariableIntValue("SCANVALE_BENCH_MINUTES");
  return minutes > 0 ? minutes : 3;
}

struct MemorySample {
  double minute = 0;
  int64_t residentKb = 0;
  int64_t heapKb = 0;
  int64_t rows = 0;
};

int64_t residentKb() {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmRSS: %lld kB", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

int64_t heapKb() {
  const struct mallinfo2 info = mallinfo2();
  return int64_t((info.uordblks + info.hblkhd) / 1024);
}

// Rows are only appended, so the highest row id counts them; it reads one path of the table, where
// a count would read all of it into this connection's page cache and measure the benchmark.
int64_t storedRows() {
  QSqlQuery query(QStringLiteral("SELECT MAX(rowid) FROM \"%1\"").arg(QLatin1String(kTable)));
  return query.next() ? query.value(0).toLongLong() : -1;
}

}  // namespace

static void BM_LongRunMemory(benchmark::State &state) {
  QTemporaryDir folder;
  const std::string link = (folder.path() + QStringLiteral("/rv7-port")).toStdString();
  // The emulator in a process of its own: its memory is not the program's.
  const pid_t child = fork();
  if (child == 0) {
    rv7emu::Options options;
    options.linkPath = link;
    rv7emu::Emulator emulator;
    if (!emulator.start(options)) _exit(1);
    for (;;) pause();
  }
  for (int i = 0; i < 200 && access(link.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
  QDir::setCurrent(folder.path());
  static int argc = 1;
  static char name[] = "bench_long_run_memory";
  static char *argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QDir().mkpath(QStringLiteral("dataset"));
  {
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    database.setDatabaseName(QStringLiteral("dataset/laserData.db"));
    if (!database.open()) {
      state.SkipWithError("no results database");
      return;
    }
  }

  // The acquisition task prints every point; a shift's console is not what is measured.
  std::fflush(stdout);
  const int savedStdout = dup(1);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 1);

  std::vector<MemorySample> samples;
  {
    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), link);
    window.resize(1280, 800);
    window.show();
    const auto entry = [&window](const QStringList &path) { return menuEntry(window.menus(), path); };
    ModalAnswerer answerer;
    answerer.arm([](QWidget *modal) {
      if (auto *dialog = qobject_cast<QInputDialog *>(modal)) dialog->setTextValue(QLatin1String(kTable));
      ModalAnswerer::accept(modal);
    });
    entry({QStringLiteral("工具"), QStringLiteral("均值与标准差"), QStringLiteral("显示")})->trigger();
    entry({QStringLiteral("工具"), QStringLiteral("均值与标准差"), QStringLiteral("保存到数据库")})->trigger();
    answerer.disarm();
    // The tracking locked through the window's context menu, as a person does.
    chooseInPopup([&window] { window.showContextMenu(QPoint()); }, QStringLiteral("锁住鼠标追踪"));
    entry({QStringLiteral("数据"), QStringLiteral("光强直方图")})->trigger();
    entry({QStringLiteral("数据"), QStringLiteral("数据图")})->trigger();

    for (auto _ : state) {
      window.connectTask();
      runEventLoopFor(kWarmUpMinutes * 60000);
      const int64_t startNs = steadyNs();
      for (int minute = 0; minute <= measuredMinutes(); ++minute) {
        if (minute > 0) runEventLoopFor(60000);
        const MemorySample sample{(steadyNs() - startNs) / 60e9, residentKb(), heapKb(), storedRows()};
        samples.push_back(sample);
        std::fprintf(stderr, "minute %.1f: resident %lld kB, heap %lld kB, rows %lld\n", sample.minute,
                     static_cast<long long>(sample.residentKb), static_cast<long long>(sample.heapKb),
                     static_cast<long long>(sample.rows));
      }
      if (qEnvironmentVariableIsSet("SCANVALE_BENCH_EXIT_RUNNING")) {
        // The emulator first: it holds the profiler's pipe open for as long as it lives.
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        _exit(0);
      }
      window.disconnectTask();
    }
  }
  std::fflush(stdout);
  dup2(savedStdout, 1);
  close(savedStdout);
  close(devNull);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);

  const MemorySample &first = samples.front(), &last = samples.back();
  const double minutes = std::max(last.minute - first.minute, 1e-9);
  state.counters["resident_start_kB"] = double(first.residentKb);
  state.counters["resident_end_kB"] = double(last.residentKb);
  state.counters["resident_kB_per_min"] = double(last.residentKb - first.residentKb) / minutes;
  state.counters["heap_start_kB"] = double(first.heapKb);
  state.counters["heap_end_kB"] = double(last.heapKb);
  state.counters["heap_kB_per_min"] = double(last.heapKb - first.heapKb) / minutes;
  state.counters["rows_per_min"] = double(last.rows - first.rows) / minutes;
}
BENCHMARK(BM_LongRunMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
