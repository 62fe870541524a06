#pragma once
// The six level loggers, one per severity, shared by every subsystem that logs. Entry i is used
// at spdlog level i: 0 trace ("console_trace") .. 5 critical ("console_fatal"). Messages are
// UTF-8 with fmt-style "{}" placeholders.

#include <spdlog/logger.h>

#include <memory>
#include <vector>

enum LogLevelIndex { LogTrace = 0, LogDebug = 1, LogInfo = 2, LogWarn = 3, LogError = 4, LogFatal = 5 };

// Empty before initLoggers(), exactly six entries after it.
extern std::vector<std::shared_ptr<spdlog::logger>> levelLoggers;

// Builds the table: each logger writes warnings and worse to a colour console sink on standard
// output, and everything to a rotating file in the working directory (5 MiB, 2 older files).
// If a logger named "console" is registered with spdlog, all six entries become that logger.
// A log file that cannot be opened leaves its logger on the console sink alone; that is said
// once on standard error and the program goes on.
void initLoggers();

// Switch the info logger (entry 2) between the time-stamped pattern and the bare message.
void enableInfoLogTimestamp();
void disableInfoLogTimestamp();

// Entry 'index' of levelLoggers, or a logger that discards everything while the table is not
// built (library code used without the application, as in tests). Never null.
spdlog::logger &levelLogger(int index);
