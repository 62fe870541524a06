#pragma once
// Stream states for a driver's parsing callback. Most states are rate-limited: at most one per
// interval, all of them sharing one clock, so a burst of bad packets gives the application one
// message rather than hundreds. A state with no callback registered is dropped without touching
// the clock.
//
// The scan thread reports; the calling thread may restart the clock (a health request does), so
// the clock is atomic.

#include <atomic>
#include <cstdint>
#include <functional>

namespace kvlidar {

using ParsingCallback = std::function<void(int32_t state)>;

class ParsingReporter {
 public:
  // 'callback' is the driver's own callback member; it is read at every report.
  explicit ParsingReporter(const ParsingCallback &callback, int64_t intervalMs = 100);

  // Reports at once. True when a callback took it.
  bool report(int32_t state);
  // Reports unless a rate-limited state was reported less than the interval ago.
  bool reportLimited(int32_t state);
  // The interval starts now: the next rate-limited state waits for it.
  void restartClock();

 private:
  const ParsingCallback &m_callback;
  const int64_t m_intervalMs;
  std::atomic<int64_t> m_lastMs;
};

}  // namespace kvlidar
