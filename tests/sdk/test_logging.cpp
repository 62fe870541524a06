/*
 * Runs a spdlog-based set of six level loggers and the separate SeLog writer through Qt Test and
 * checks the files and console text they produce. The test slots run in declaration order and
 * share one process, so the global logger table and the log files carry over from slot to slot.
 * Nearly every check reads a log file back by relative name, or captures a file descriptor and
 * searches the text.
 */
#include "device_test_support.h"
#include "level_loggers.h"
#include "selog.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

QByteArray readFile(const QString &name) {
  QFile file(name);
  // A file that cannot be opened reads as empty, so a missing log shows up as a failed content
  // check.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches one whole line such as "[2024-01-02 03:04:05.123456] warn 1" and captures "warn 1". As
// "." stops at a newline, text holding two lines does not match.
const QRegularExpression kStamped(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}\] (.*)$)"));

}  // namespace

class TestLogging : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  // Has to stay the first slot: the table is empty only until some slot calls initLoggers().
  void loggerBeforeInitDiscards() {
    QVERIFY(levelLoggers.empty());
    levelLogger(LogError).error("nobody hears this");  // must not crash
    levelLogger(99).info("nor this");
  }

  void levelsGoToTheirFilesAndOnlyWarningsToTheConsole() {
    initLoggers();
    QCOMPARE(int(levelLoggers.size()), 6);
    // The position here is the index into the table, and info has the plain name "console".
    const char *names[] = {"console_trace", "console_debug", "console", "console_warn", "console_error", "console_fatal"};
    for (int i = 0; i < 6; ++i) QCOMPARE(QString::fromStdString(levelLoggers[i]->name()), QString(names[i]));

    FdCapture out(1);
    levelLoggers[LogTrace]->trace("trace line");
    levelLoggers[LogDebug]->debug("debug line");
    levelLoggers[LogInfo]->info("程序启动");
    levelLoggers[LogWarn]->warn("warn {}", 1);
    levelLoggers[LogError]->error("error line");
    levelLoggers[LogFatal]->critical("fatal line");
    const QByteArray console = QByteArray::fromStdString(out.text());

    // An exact comparison: the info line carries no timestamp, and nothing may have been written
    // to this file earlier. No flush is called, so the line must already be on disk.
    QCOMPARE(readFile("orvix_log_info.txt"), QByteArray("程序启动\n"));
    const struct { const char *file; const char *message; } stamped[] = {
        {"orvix_log_trace.txt", "trace line"}, {"orvix_log_debug.txt", "debug line"},
        {"orvix_log_warn.txt", "warn 1"},      {"orvix_log_error.txt", "error line"},
        {"orvix_log_fatal.txt", "fatal line"}};
    for (const auto &entry : stamped) {
      const QString line = QString::fromUtf8(readFile(entry.file)).trimmed();
      const auto match = kStamped.match(line);
      QVERIFY2(match.hasMatch(), qPrintable(line));
      QCOMPARE(match.captured(1), QString(entry.message));
    }
    QVERIFY(!console.contains("trace line"));
    QVERIFY(!console.contains("debug line"));
    QVERIFY(!console.contains("程序启动"));
    QVERIFY(console.contains("warn 1"));
    QVERIFY(console.contains("error line"));
    QVERIFY(console.contains("fatal line"));
  }

  void infoTimestampSwitch() {
    enableInfoLogTimestamp();
    levelLoggers[LogInfo]->info("dump line");
    disableInfoLogTimestamp();
    levelLoggers[LogInfo]->info("bare line");
    // The file still holds lines of earlier slots, so the two new ones are counted from the end.
    const QStringList lines = QString::fromUtf8(readFile("orvix_log_info.txt")).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
    QCOMPARE(kStamped.match(lines[lines.size() - 2]).captured(1), QStringLiteral("dump line"));
    QCOMPARE(lines.last(), QStringLiteral("bare line"));
  }

  void shutdownLeavesLoggersUsable() {
    // Empties spdlog's own registry; the table's shared pointers must keep the loggers alive.
    spdlog::shutdown();
    levelLoggers[LogInfo]->info("程序退出");
    QVERIFY(readFile("orvix_log_info.txt").endsWith("程序退出\n"));
  }

  void rotationKeepsAtMostThreeFiles() {
    const std::string line(1023, 'x');
    // 11264 lines of 1024 bytes with the newline make 11 MiB even before timestamps, more than two
    // files of 5 MiB hold, so a third is needed.
    for (int i = 0; i < 11 * 1024; ++i) levelLoggers[LogTrace]->trace(line);  // ~11.5 MiB
    const QStringList files = QDir().entryList({"orvix_log_trace*"}, QDir::Files);
    QCOMPARE(files.size(), 3);
    for (const QString &name : files) QVERIFY(QFile(name).size() <= 5242880);
  }

  void unwritableWorkingDirectoryFallsBackToTheConsole() {
    // A working directory that has been removed refuses new files even for root.
    QTemporaryDir gone;
    const QString before = QDir::currentPath();
    QDir::setCurrent(gone.path());
    QDir().rmdir(gone.path());
    FdCapture err(2);
    FdCapture out(1);
    initLoggers();
    levelLoggers[LogError]->error("still reaches the console");
    levelLoggers[LogInfo]->info("goes nowhere");
    const QByteArray console = QByteArray::fromStdString(out.text());
    const QByteArray diagnostics = QByteArray::fromStdString(err.text());
    // Restored before the checks, because a failing QVERIFY returns at once and would leave later
    // slots in the removed directory.
    QDir::setCurrent(before);
    QVERIFY(console.contains("still reaches the console"));
    QVERIFY(diagnostics.contains("logging to the console only"));
    QCOMPARE(int(levelLoggers.size()), 6);
  }

  void registeredConsoleLoggerIsUsedForAllSix() {
    auto registered = std::make_shared<spdlog::logger>("console", std::make_shared<spdlog::sinks::null_sink_mt>());
    registered->set_level(spdlog::level::off);
    spdlog::register_logger(registered);
    levelLoggers.resize(8);  // a longer table is cut back
    initLoggers();
    // Dropped ahead of the checks so that a failure cannot leave it registered; the local pointer
    // keeps the logger alive.
    spdlog::drop("console");
    QCOMPARE(int(levelLoggers.size()), 6);
    for (const auto &entry : levelLoggers) QCOMPARE(entry.get(), registered.get());
    QCOMPARE(registered->level(), spdlog::level::off);  // left as it was
  }

  void seLogFromManyThreadsNeverBlocksAndWrites() {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < 100; ++i) SeLog::info("线程 %d 行 %d", t, i);
        SeLog::warn("警告 %s", "x");
        SeLog::error("错误 %02X", 0xAB);
        SeLog::debug("帧 %02x %02x", 0xA5, 0x01);
      });
    for (auto &thread : threads) thread.join();
    SeLog::flush();
    // Each thread writes 100 info lines and 3 others, so 4 threads give 412. The check is retried
    // because the lines may reach the file late.
    QTRY_VERIFY(readFile("selog.txt").count('\n') >= 4 * 103);
    const QByteArray text = readFile("selog.txt");
    QVERIFY(text.contains("线程 3 行 99"));
    QVERIFY(text.contains("错误 AB"));
    QVERIFY(text.contains("帧 a5 01"));
  }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "test_logging.moc"
