/*
 * Gives driver tests waits with a deadline, a thread that keeps fetching scans, and recorders for
 * reported states, descriptor output and log lines. StateRecorder is filled from one thread and
 * read from another, so its lists and clock are used under m_mutex, and readers get copies.
 * FdCapture points a descriptor at a temporary file, which can be searched while capturing or read
 * whole once the descriptor is put back. LogCapture reads the sink that install() creates, so
 * install() has to come before its other methods.
 */
#include "device_test_support.h"

#include "driver_interface.h"
#include "kv_lidar.h"
#include "level_loggers.h"
#include "reconnection.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <future>
#include <thread>
#include <unistd.h>

bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0.
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool stopReturnsWithin(kvlidar::DriverInterface &driver, int timeoutMs, const std::function<void()> &unblock) {
  std::future<int> stopped = std::async(std::launch::async, [&driver] { return driver.stop(); });
  // A stop that came back in time with a non-zero result also gives false, without calling
  // unblock.
  if (stopped.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready) return stopped.get() == 0;
  unblock();
  // The task uses driver by reference, so it must end before the caller may destroy the driver. A
  // 0 that comes this late still counts as a failure.
  stopped.wait();
  return false;
}

std::vector<std::vector<node_info>> fetchBatches(kvlidar::DriverInterface &driver, size_t wanted, int timeoutMs) {
  std::vector<std::vector<node_info>> out;
  std::vector<node_info> buffer(kMaxNodesPerBatch);
  QElapsedTimer timer;
  timer.start();
  while (out.size() < wanted && timer.elapsed() < timeoutMs) {
    // Set afresh each turn: count states the buffer's full room before the call and is read as the
    // number of nodes after it.
    size_t count = buffer.size();
    if (driver.fetchScanNodes(buffer.data(), count, 300) != 0) continue;
    out.emplace_back(buffer.begin(), buffer.begin() + long(count));
  }
  return out;
}

int lastAttemptDeadlineMs(const kvlidar::BackoffPolicy &policy) {
  const int64_t attempts = policy.reachedAttemptCap;
  // Back-offs grow by one step per attempt, so they sum to step * n(n+1)/2. With a step of 500, 3
  // attempts and 1000 to settle: 500 * 6 + 3 * 11000 = 36000.
  return int(policy.attemptStepMs * attempts * (attempts + 1) / 2 + attempts * (policy.settleMs + 10000));
}

AcquisitionLoop::AcquisitionLoop(CKvLidar &lidar) : m_lidar(lidar) {
  m_thread = std::thread([this] {
    while (!m_stop) {
      LaserScan scan;
      bool flag = false;
      // During a recovery a failed fetch leads straight to the next try. m_stop is looked at
      // between fetches, so the destructor's join waits for a fetch in progress, and the lidar
      // must outlive this object.
      if (m_lidar.doProcessSimple(scan, flag)) {
        ++m_scans;
      } else if (!m_lidar.isRecovering()) {
        break;
      }
    }
    m_ended = true;
  });
}

AcquisitionLoop::~AcquisitionLoop() {
  m_stop = true;
  m_thread.join();
}

void StateRecorder::add(int state) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Both lists grow under one lock, so index i means the same report in each.
  m_states.push_back(state);
  m_times.push_back(m_clock.elapsed());
}

std::vector<int> StateRecorder::states() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_states;
}

std::vector<qint64> StateRecorder::times() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_times;
}

int StateRecorder::count(int state) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return int(std::count(m_states.begin(), m_states.end(), state));
}

qint64 StateRecorder::timeOf(int state, size_t from) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // With states 1, 2, 1 at times 5, 20, 40, timeOf(1, 1) skips index 0 and gives 40. A 'from' past
  // the end gives -1.
  for (size_t i = from; i < m_states.size(); ++i)
    if (m_states[i] == state) return m_times[i];
  return -1;
}

void StateRecorder::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_states.clear();
  m_times.clear();
  // Restarted under the same lock, so no time of the old clock can enter the emptied lists.
  m_clock.restart();
}

FdCapture::FdCapture(int fd) : m_fd(fd) {
  // Text still in stdio buffers belongs to the time before the capture; flushed now, it goes to
  // the original target.
  std::fflush(nullptr);
  m_saved = ::dup(fd);
  m_file = std::tmpfile();
  ::dup2(::fileno(m_file), fd);
}

FdCapture::~FdCapture() {
  restore();
  if (m_file) std::fclose(m_file);
}

void FdCapture::restore() {
  if (m_saved < 0) return;
  // Flushed while the descriptor still leads to the file, so buffered output ends up in the
  // capture.
  std::fflush(nullptr);
  ::dup2(m_saved, m_fd);
  ::close(m_saved);
  // Marks the descriptor as put back, which makes a later call, such as the destructor's after
  // text(), do nothing.
  m_saved = -1;
}

std::string FdCapture::text() {
  restore();
  std::string out;
  // Writing left the shared position at the end of the file, where fread would find nothing.
  std::rewind(m_file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) out.append(buffer, n);
  return out;
}

bool FdCapture::holds(const std::string &needle) const {
  // Read at offsets of its own: the captured descriptor shares the file's position.
  std::string sofar;
  char buffer[4096];
  ssize_t n;
  while ((n = ::pread(::fileno(m_file), buffer, sizeof buffer, off_t(sofar.size()))) > 0)
    sofar.append(buffer, size_t(n));
  // Searched once the blocks are joined, so a needle across a 4096-byte border is found. Output
  // still in a stdio buffer is not seen, as nothing is flushed here.
  return sofar.find(needle) != std::string::npos;
}

std::function<bool()> silenceMoment(const std::string &moment, const FdCapture &stderrCapture,
                                    std::function<bool()> restarted, std::function<bool()> gaveUp) {
  // The closure refers to stderrCapture, which must outlive it. The newline in the needle keeps a
  // count of 10 from matching.
  if (moment == "read") return [&stderrCapture] { return stderrCapture.holds("timout count: 1\n"); };
  if (moment == "restart") return restarted;
  return gaveUp;
}

namespace {
// Keeps every formatted line; base_sink serialises writers on its mutex, and the readers below
// take the same one.
class MemorySink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return m_text;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    m_text.clear();
  }

 protected:
  // Runs with mutex_ already held by the base class; locking it again here would deadlock.
  void sink_it_(const spdlog::details::log_msg &message) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    m_text.append(formatted.data(), formatted.size());
  }
  void flush_() override {}

 private:
  std::string m_text;
};

std::shared_ptr<MemorySink> g_sink;
}  // namespace

LogCapture &LogCapture::install() {
  static LogCapture capture;
  static std::once_flag once;
  // Registering a second logger under the same name would throw, so repeated calls skip the
  // set-up.
  std::call_once(once, [] {
    g_sink = std::make_shared<MemorySink>();
    auto logger = std::make_shared<spdlog::logger>("console", g_sink);
    logger->set_level(spdlog::level::trace);
    spdlog::register_logger(logger);
    // With a logger named "console" registered, all six level loggers are that logger.
    initLoggers();
  });
  return capture;
}

std::string LogCapture::text() const { return g_sink->text(); }

void LogCapture::clear() { g_sink->clear(); }

int LogCapture::count(const std::string &needle) const {
  const std::string all = text();
  int n = 0;
  // The search resumes behind each hit, so two hits in one line count as 2, and "aa" is found
  // twice in "aaaa".
  for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size())) ++n;
  return n;
}
