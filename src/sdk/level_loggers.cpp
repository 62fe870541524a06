/*
 * Builds the shared table of spdlog loggers and hands out its entries by index. A message first
 * meets its logger, which lets every level through, and then each sink's own level decides whether
 * it is written. initLoggers has to run before the timestamp switches have any effect; until then
 * levelLogger falls back to a logger that discards.
 */
#include "level_loggers.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstdio>

std::vector<std::shared_ptr<spdlog::logger>> levelLoggers;

namespace {

// Entry i of both arrays below belongs to LogLevelIndex i. An array given too few initialisers is
// padded with null pointers, so a new level needs its name and its file at the same position.
constexpr int kLoggerCount = 6;
constexpr size_t kMaxFileBytes = 5242880;  // 5 MiB
constexpr size_t kMaxFiles = 2;
const char *const kStampedPattern = "[%Y-%m-%d %H:%M:%S.%f] %v";
const char *const kBarePattern = "%v";

const std::array<const char *, kLoggerCount> kNames = {
    "console_trace", "console_debug", "console", "console_warn", "console_error", "console_fatal"};
const std::array<const char *, kLoggerCount> kFiles = {
    "orvix_log_trace.txt", "orvix_log_debug.txt", "orvix_log_info.txt",
    "orvix_log_warn.txt",  "orvix_log_error.txt", "orvix_log_fatal.txt"};

}  // namespace

void initLoggers() {
  levelLoggers.resize(kLoggerCount);

  // Checked before any sink exists, so no log file is opened in this case and the registered
  // logger keeps its own level and pattern. All six entries are then one object, and the timestamp
  // switches change the pattern of every level.
  if (auto registered = spdlog::get("console")) {
    for (auto &entry : levelLoggers) entry = registered;
    return;
  }

  // One console sink per logger: set_pattern replaces the formatter in the sinks themselves, so
  // with a shared sink the info logger's bare pattern would spill over to the others.
  std::array<spdlog::sink_ptr, kLoggerCount> consoleSinks;
  for (int i = 0; i < kLoggerCount; ++i) {
    consoleSinks[i] = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    consoleSinks[i]->set_level(spdlog::level::warn);
  }

  std::array<spdlog::sink_ptr, kLoggerCount> fileSinks;
  bool reported = false;
  for (int i = 0; i < kLoggerCount; ++i) {
    // The sink opens its file while it is constructed and throws on failure. Caught per file, a
    // failure leaves only slot i null and the remaining files are still tried.
    try {
      fileSinks[i] = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(kFiles[i], kMaxFileBytes,
                                                                           kMaxFiles);
      fileSinks[i]->set_level(spdlog::level::trace);
    } catch (const spdlog::spdlog_ex &e) {
      if (!reported) {
        std::fprintf(stderr, "scanvale: cannot open the log files in the working directory (%s); "
                             "logging to the console only\n", e.what());
        reported = true;
      }
    }
  }

  for (int i = 0; i < kLoggerCount; ++i) {
    std::vector<spdlog::sink_ptr> sinks{consoleSinks[i]};
    // A null sink in the list would be dereferenced at the first message.
    if (fileSinks[i]) sinks.push_back(fileSinks[i]);
    // Not registered: spdlog::shutdown() at exit must leave these loggers usable.
    levelLoggers[i] = std::make_shared<spdlog::logger>(kNames[i], sinks.begin(), sinks.end());
  }

  for (int i = 0; i < kLoggerCount; ++i) {
    levelLoggers[i]->set_level(spdlog::level::trace);
    // Flushes after each message, so the last lines before a crash are not left in the file
    // buffer.
    levelLoggers[i]->flush_on(spdlog::level::trace);
    levelLoggers[i]->set_pattern(i == LogInfo ? kBarePattern : kStampedPattern,
                                 spdlog::pattern_time_type::local);
  }
}

void enableInfoLogTimestamp() {
  // With an empty table 0 > 2 is false and the call does nothing.
  if (levelLoggers.size() > LogInfo)
    levelLoggers[LogInfo]->set_pattern(kStampedPattern, spdlog::pattern_time_type::local);
}

void disableInfoLogTimestamp() {
  if (levelLoggers.size() > LogInfo)
    levelLoggers[LogInfo]->set_pattern(kBarePattern, spdlog::pattern_time_type::local);
}

spdlog::logger &levelLogger(int index) {
  // A full table answers 0 to 5; -1 and 6 get the discarding logger.
  if (index >= 0 && static_cast<size_t>(index) < levelLoggers.size() && levelLoggers[index])
    return *levelLoggers[index];
  static auto discard =
      std::make_shared<spdlog::logger>("discard", std::make_shared<spdlog::sinks::null_sink_mt>());
  return *discard;
}
