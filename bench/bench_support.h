#pragma once
// Helpers of the benchmarks that run the main window: the steady clock, the process's CPU time,
// percentiles, and a wait that keeps the GUI thread's event loop running.

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sys/resource.h>
#include <vector>

namespace bench_support {

inline int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// User and system time of the whole process, in seconds.
inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[i];
}

// Runs the event loop for ms, as the program's own loop runs. QTest::qWait would not do: it
// sleeps 10 ms between its rounds of event processing, so every queued call would wait up to
// that long for the GUI thread.
inline void runEventLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace bench_support
