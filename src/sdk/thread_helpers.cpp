#include "thread_helpers.h"

#include <chrono>
#include <ctime>
#include <system_error>

MutexLocker::MutexLocker() : m_state(std::make_unique<State>()) {}

MutexLocker::~MutexLocker() = default;

int MutexLocker::lock(uint32_t timeoutMs) {
  State *state = m_state.get();
  if (!state) return -2;
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(state->mutex);
  if (state->owner == self) {
    ++state->depth;
    return 0;
  }
  auto free = [state] { return state->depth == 0; };
  if (timeoutMs == kWaitForever) {
    state->released.wait(guard, free);
  } else if (!state->released.wait_for(guard, std::chrono::milliseconds(timeoutMs), free)) {
    return -1;
  }
  state->owner = self;
  state->depth = 1;
  return 0;
}

void MutexLocker::unlock() {
  State *state = m_state.get();
  if (!state) return;
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    if (state->owner != std::this_thread::get_id() || state->depth == 0) return;  // not ours
    if (--state->depth > 0) return;
    state->owner = std::thread::id();
  }
  state->released.notify_one();
}

void MutexLocker::release() { m_state.reset(); }

bool MutexLocker::heldByCurrentThread() const {
  State *state = m_state.get();
  if (!state) return false;
  std::lock_guard<std::mutex> guard(state->mutex);
  return state->depth > 0 && state->owner == std::this_thread::get_id();
}

void AutoResetEvent::set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = true;
  }
  m_cond.notify_one();
}

void AutoResetEvent::reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = false;
}

int AutoResetEvent::wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto signalled = [this] { return m_signalled; };
  if (timeoutMs == kWaitForever) {
    m_cond.wait(lock, signalled);
  } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
    return -1;
  }
  m_signalled = false;  // auto-reset: this wait consumes the signal
  return 0;
}

Thread::~Thread() {
  // A std::thread must not be destroyed while joinable; an owner that forgot to stop its scan
  // thread gets a join here instead of a process abort.
  joinScanThread(*this);
}

int startScanThread(Thread &thread, Thread::Routine routine, void *param,
                    std::atomic<bool> &scanning) {
  std::lock_guard<std::mutex> guard(thread.lock);
  // A thread not yet joined, or being joined: the caller starts at most one. Waiting here for a
  // join would be wrong, as callers start the thread while holding the driver's data lock.
  if (thread.handle || thread.joining) {
    scanning = false;
    return -2;
  }
  thread.param = param;
  thread.routine = routine;
  // The flag is set before the thread exists so that the routine's first check sees it.
  scanning = true;
  try {
    Thread *holder = &thread;
    thread.handle = std::make_unique<std::thread>([holder, routine, param] {
      holder->exitCode = routine(param);
    });
  } catch (const std::system_error &) {
    thread.handle.reset();
    scanning = false;
    return -2;
  }
  return 0;
}

void joinScanThread(Thread &thread) {
  std::unique_lock<std::mutex> guard(thread.lock);
  if (thread.joining) {
    thread.joined.wait(guard, [&thread] { return !thread.joining; });
    return;
  }
  if (!thread.handle) return;
  if (thread.handle->get_id() == std::this_thread::get_id()) return;
  // Joined outside the lock, so that other stoppers can see the join in progress and wait.
  std::unique_ptr<std::thread> running = std::move(thread.handle);
  thread.joining = true;
  guard.unlock();
  if (running->joinable()) running->join();
  running.reset();
  guard.lock();
  thread.joining = false;
  // Under the lock: a woken waiter may go on to destroy the driver that holds 'thread'.
  thread.joined.notify_all();
}

bool scanThreadActive(Thread &thread) {
  std::lock_guard<std::mutex> guard(thread.lock);
  return thread.handle != nullptr || thread.joining;
}

void stopScanThread(Thread &thread, std::atomic<bool> &scanning, AutoResetEvent &event) {
  if (scanning.exchange(false)) event.set();
  joinScanThread(thread);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

uint64_t getTimeNs() {
  // Seconds between 1601-01-01 and 1970-01-01 UTC.
  constexpr uint64_t kEpochOffsetS = 11644473600ULL;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<uint64_t>(ts.tv_sec) + kEpochOffsetS) * 1000000000ULL +
         static_cast<uint64_t>(ts.tv_nsec);
}

int64_t getTickMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint8_t crc8Table[256];

void buildCrc8Table() {
  // Each driver constructor calls this; once is enough and avoids concurrent writers.
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < 256; ++i) {
      uint8_t a = static_cast<uint8_t>(i);
      for (int bit = 0; bit < 8; ++bit) {
        const bool carry = (a & 0x80) != 0;
        a = static_cast<uint8_t>(a << 1);
        if (carry) a ^= 0x07;
      }
      crc8Table[i] = a;
    }
  });
}
