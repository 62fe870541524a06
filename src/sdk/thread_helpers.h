#pragma once
// The small system helpers every driver and the front class rest on: the holder of a driver's scan
// thread, a mutex with a time-out, the auto-reset data event, two clocks and the CRC-8 table.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// A time-out of this many milliseconds means "wait without limit".
constexpr uint32_t kWaitForever = 0xFFFFFFF;  // 268435455

// A recursive mutex with timed locking, built on a plain mutex and a condition variable (the
// standard timed mutexes wait through calls the thread sanitizer cannot follow). Result codes
// follow the lidar library's convention: 0 acquired, -1 time-out, -2 any other failure (a
// released mutex).
class MutexLocker {
 public:
  MutexLocker();
  virtual ~MutexLocker();
  MutexLocker(const MutexLocker &) = delete;
  MutexLocker &operator=(const MutexLocker &) = delete;

  // timeoutMs == kWaitForever waits without limit; 0 tries once and returns at once.
  int lock(uint32_t timeoutMs = kWaitForever);
  void unlock();
  // Ends the mutex's life. Only for an owner that gives the mutex up: no thread may hold or wait
  // on it. Later lock() calls return -2.
  void release();
  bool isValid() const { return m_state != nullptr; }
  // True while the calling thread holds the mutex (at any depth).
  bool heldByCurrentThread() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;  // default id: nobody holds it
    unsigned depth = 0;
  };
  std::unique_ptr<State> m_state;
};

// Locks for the lifetime of the guard when the lock succeeds; result() tells whether it did.
class ScopedLocker {
 public:
  explicit ScopedLocker(MutexLocker &locker, uint32_t timeoutMs = kWaitForever)
      : m_locker(locker), m_result(locker.lock(timeoutMs)) {}
  ~ScopedLocker() {
    if (m_result == 0) m_locker.unlock();
  }
  ScopedLocker(const ScopedLocker &) = delete;
  ScopedLocker &operator=(const ScopedLocker &) = delete;
  int result() const { return m_result; }
  bool locked() const { return m_result == 0; }

 private:
  MutexLocker &m_locker;
  int m_result;
};

// Auto-reset event: set() releases exactly one wait. A set() with no waiter stays set until one
// wait consumes it; several set()s before a wait count as one.
class AutoResetEvent {
 public:
  void set();
  void reset();
  // 0 signalled (and consumed), -1 time-out. kWaitForever waits without limit.
  int wait(uint32_t timeoutMs);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_signalled = false;
};

// Holder of a driver's scan thread: the thread parameter (the owning driver), the start routine
// and the native thread (empty while no thread runs). Several threads may stop the scan thread at
// once (the acquisition task's stop and a command from the GUI thread): 'lock' guards 'handle'
// and 'joining', so exactly one of them joins and the others wait for that join to end.
struct Thread {
  using Routine = int (*)(void *);

  virtual ~Thread();

  void *param = nullptr;
  Routine routine = nullptr;
  std::unique_ptr<std::thread> handle;  // under 'lock'
  std::atomic<int> exitCode{0};

  std::mutex lock;
  std::condition_variable joined;  // a join in progress ended
  bool joining = false;            // under 'lock'; 'handle' has been taken out to be joined
};

// Starts routine(param) on a new thread stored in 'thread'. On success sets 'scanning' and
// returns 0; otherwise clears it and returns -2 (also while a previous thread has not been
// joined yet: one scan thread per driver).
int startScanThread(Thread &thread, Thread::Routine routine, void *param,
                    std::atomic<bool> &scanning);

// Clears 'scanning' and, if it was set, signals 'event' so that a waiting fetch wakes; then joins
// the thread if one runs, and sleeps 10 ms. Safe from any number of threads at once.
void stopScanThread(Thread &thread, std::atomic<bool> &scanning, AutoResetEvent &event);

// Returns once no scan thread runs: joins it, or waits for the join another thread is doing.
// The caller must hold no lock that the scan thread takes, or the join never ends. Called on the
// scan thread itself it returns at once (a thread cannot join itself).
void joinScanThread(Thread &thread);

// True from a successful start until the thread has been joined.
bool scanThreadActive(Thread &thread);

// Nanoseconds since 1601-01-01 UTC (the stamp of every live scan).
uint64_t getTimeNs();

// Monotonic milliseconds, for time-outs, intervals and back-off.
int64_t getTickMs();

// CRC-8, polynomial 0x07, initial value 0, MSB first, no reflection, no final XOR.
// buildCrc8Table() fills crc8Table; building it again gives the same table.
extern uint8_t crc8Table[256];
void buildCrc8Table();
