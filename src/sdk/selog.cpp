/*
 * Formats a printf-style message into a finished line on the calling thread, then hands it to an
 * asynchronous spdlog logger whose single worker thread does the output. The level functions are
 * stamped out by one macro and share write(), which touches the backend only once the text is
 * complete. Whichever call needs the backend first builds it, flush() included.
 */
#include "selog.h"

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr size_t kQueueLength = 8192;
constexpr size_t kMaxFileBytes = 5 * 1024 * 1024;

// The logger and its own writer thread, created on first use. It is deliberately not registered
// with spdlog, so that spdlog::shutdown() at program exit leaves it working.
struct SeLogBackend {
  // The async logger keeps only a weak reference to its pool, so this member is what keeps the
  // writer thread alive.
  std::shared_ptr<spdlog::details::thread_pool> pool;
  std::shared_ptr<spdlog::async_logger> logger;

  SeLogBackend() {
    pool = std::make_shared<spdlog::details::thread_pool>(kQueueLength, 1);
    spdlog::sink_ptr sink;
    try {
      sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>("selog.txt", kMaxFileBytes, 2);
    } catch (const spdlog::spdlog_ex &) {
      sink = std::make_shared<spdlog::sinks::null_sink_mt>();  // no file: lines are dropped
    }
    logger = std::make_shared<spdlog::async_logger>("selog", sink, pool,
                                                    spdlog::async_overflow_policy::overrun_oldest);
    logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] [%t] %v");
    logger->set_level(spdlog::level::trace);
  }
};

SeLogBackend &backend() {
  static SeLogBackend instance;
  return instance;
}

void write(spdlog::level::level_enum level, const char *format, va_list args) {
  if (!format) return;
  char stackBuffer[512];
  // The first vsnprintf uses up the list it is given, so it gets a copy and args stays unread for
  // a second pass.
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
  va_end(copy);
  if (needed < 0) return;
  std::string line;
  // needed leaves out the terminating zero: 511 characters still fit the 512 bytes, while 512 take
  // the second pass into a 513-byte string that is then cut back to 512.
  if (static_cast<size_t>(needed) < sizeof stackBuffer) {
    line.assign(stackBuffer, static_cast<size_t>(needed));
  } else {
    line.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(&line[0], line.size(), format, args);
    line.resize(static_cast<size_t>(needed));
  }
  try {
    // Passing the text as an argument keeps braces in it from being read as format placeholders.
    backend().logger->log(level, "{}", line);
  } catch (...) {
    // nothing depends on a log line being written
  }
}

}  // namespace

namespace SeLog {

#define SELOG_FORWARD(name, level)       \
  void name(const char *format, ...) {   \
    va_list args;                        \
    va_start(args, format);              \
    write(level, format, args);          \
    va_end(args);                        \
  }

SELOG_FORWARD(info, spdlog::level::info)
SELOG_FORWARD(warn, spdlog::level::warn)
SELOG_FORWARD(debug, spdlog::level::debug)
SELOG_FORWARD(error, spdlog::level::err)

#undef SELOG_FORWARD

void flush() {
  try {
    backend().logger->flush();
  } catch (...) {
  }
}

}  // namespace SeLog
