#pragma once
// Helpers for driver tests against the emulators: waiting for a condition with a generous
// deadline, recording the states a driver reports from its scan thread, and capturing what the
// code under test writes to standard output or error and to the level loggers.

#include "scan_records.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Polls every few milliseconds; false when the deadline passed first.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

namespace kvlidar {
class DriverInterface;
}
class CKvLidar;

// Stops 'driver' on a thread of its own and says whether the stop returned 0 within 'timeoutMs'.
// A stop still waiting then is let go by 'unblock' (the device reappears, say), so that the test
// ends with its own failure instead of hanging behind the stop.
bool stopReturnsWithin(kvlidar::DriverInterface &driver, int timeoutMs, const std::function<void()> &unblock);

namespace kvlidar {
struct BackoffPolicy;
}
// How long a reconnection under 'policy' may take to reach its last attempt: its back-offs, and
// for every attempt its settling and a generous 10 s to reopen, ask and restart the device.
int lastAttemptDeadlineMs(const kvlidar::BackoffPolicy &policy);

// Batches as the front class fetches them (room for 7200 nodes, 300 ms per wait), until
// 'wanted' arrived or the time is up.
std::vector<std::vector<node_info>> fetchBatches(kvlidar::DriverInterface &driver, size_t wanted, int timeoutMs);

// States reported through a callback on another thread, with the time each arrived.
class StateRecorder {
 public:
  StateRecorder() { m_clock.start(); }
  // A callback that records into this recorder.
  std::function<void(int32_t)> callback() {
    return [this](int32_t state) { add(state); };
  }
  void add(int state);
  std::vector<int> states() const;
  std::vector<qint64> times() const;
  int count(int state) const;
  bool contains(int state) const { return count(state) > 0; }
  // Time (ms since the last clear) of the first report of 'state' at or after index 'from'.
  qint64 timeOf(int state, size_t from = 0) const;
  void clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<int> m_states;
  std::vector<qint64> m_times;
  QElapsedTimer m_clock;
};

// The main window's acquisition loop on a thread of its own: it fetches scans while the front
// class delivers them, or says it recovers from an outage, and ends at the first failed fetch it
// does not recover from. The lidar must be scanning; it is left for the test to turn off.
class AcquisitionLoop {
 public:
  explicit AcquisitionLoop(CKvLidar &lidar);
  // Stops the loop at its next turn and waits for it.
  ~AcquisitionLoop();
  AcquisitionLoop(const AcquisitionLoop &) = delete;
  AcquisitionLoop &operator=(const AcquisitionLoop &) = delete;

  int scans() const { return m_scans; }
  bool ended() const { return m_ended; }

 private:
  CKvLidar &m_lidar;
  std::atomic<int> m_scans{0};
  std::atomic<bool> m_ended{false};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Captures what is written to one file descriptor (1 or 2) while it lives.
class FdCapture {
 public:
  explicit FdCapture(int fd);
  ~FdCapture();
  FdCapture(const FdCapture &) = delete;
  FdCapture &operator=(const FdCapture &) = delete;
  // Stops capturing and returns everything written.
  std::string text();
  // Whether what was written so far holds 'needle'; capturing goes on.
  bool holds(const std::string &needle) const;

 private:
  void restore();
  int m_fd;
  int m_saved = -1;
  std::FILE *m_file = nullptr;
};

// The moment of a device's silence that a test acts in, as a condition to wait for: "read", the
// scan loop's read after its first tolerated time-out (the loop said "timout count: 1" on
// standard error, which 'stderrCapture' captures); "restart", 'restarted' holds (the
// reconnection has sent the device a restart); "listen", 'gaveUp' holds (the driver gave up and
// listens to the stream).
std::function<bool()> silenceMoment(const std::string &moment, const FdCapture &stderrCapture,
                                    std::function<bool()> restarted, std::function<bool()> gaveUp);

// Routes the six level loggers into memory for the rest of the process (call it before
// anything logs). text() is everything logged since the last clear().
class LogCapture {
 public:
  static LogCapture &install();
  std::string text() const;
  void clear();
  // How often a line holds 'needle'.
  int count(const std::string &needle) const;

 private:
  LogCapture() = default;
};
