#pragma once
// SeLog: short diagnostic lines beside the console and level-logger output. printf-style, safe
// from any thread, never waits on the caller: lines go through a queue to a background writer,
// and when the queue is full the oldest line is dropped. A failing log never changes a result.
//
// Lines go to "selog.txt" in the working directory (rotating, 5 MiB, 2 older files).

namespace SeLog {
void info(const char *format, ...) __attribute__((format(printf, 1, 2)));
void warn(const char *format, ...) __attribute__((format(printf, 1, 2)));
void debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
void error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Asks the writer to flush what is queued; returns without waiting for it.
void flush();
}  // namespace SeLog
