#pragma once
// A few threads that run jobs queued in file order, for a reader that hands out their results in
// that order: it waits on the oldest job, then takes the next. Used from one thread besides the
// workers.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// A job's state as the workers leave it; the queued job type derives from it.
struct OrderedJob {
  bool done = false;          // under the workers' lock while they may run the job
  std::exception_ptr error;   // what the job threw, rethrown by waitFor
};

// 'Scratch' is memory each thread keeps from job to job, the calling thread one of its own.
template <class Job, class Scratch>
class OrderedWorkers {
 public:
  using Work = std::function<void(Job &, Scratch &)>;
  enum class Start {
    Eagerly,  // every thread at once; as many as the system gives, perhaps none
    Lazily,   // one when a job finds all of them busy, up to the number allowed
  };
  enum class Wait {
    Idle,  // waitFor only waits
    Help,  // waitFor runs the oldest job still queued rather than idle, so the reading goes on
           // at full speed while the workers share their processors with others
  };

  OrderedWorkers(int threads, Start start, Wait wait, Work work)
      : m_threads(threads), m_start(start), m_wait(wait), m_work(std::move(work)) {
    if (m_start != Start::Eagerly) return;
    for (int i = 0; i < m_threads; ++i) {
      try {
        m_workers.emplace_back([this] { run(); });
      } catch (const std::system_error &) {
        break;
      }
    }
  }
  ~OrderedWorkers() { stop(); }
  OrderedWorkers(const OrderedWorkers &) = delete;
  OrderedWorkers &operator=(const OrderedWorkers &) = delete;

  // The threads started so far.
  int started() const { return int(m_workers.size()); }

  // Runs the job here and now.
  void runHere(Job *job) {
    runJob(*job, m_here);
    job->done = true;
  }
  // Queues the job for the workers. When no worker runs and none can be started (a process or
  // cgroup thread limit makes pthread_create fail), the job runs here before submit returns.
  void submit(Job *job) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_start == Start::Lazily && m_idle == 0 && int(m_workers.size()) < m_threads) {
        try {
          m_workers.emplace_back([this] { run(); });
        } catch (const std::system_error &) {
          // The workers there are take the job in their turn.
        }
      }
      if (!m_workers.empty()) {
        m_queue.push_back(job);
        job = nullptr;
      }
    }
    if (job) {
      runHere(job);
      return;
    }
    m_wake.notify_one();
  }
  // Returns when the job is done, or rethrows what it threw.
  void waitFor(Job &job) {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!job.done) {
      if (m_wait == Wait::Help && !m_queue.empty())
        runOldest(lock, m_here);
      else
        m_finished.wait(lock);
    }
    if (job.error) std::rethrow_exception(job.error);
  }
  // Jobs not yet started are dropped; the ones running end first. The jobs outlive the workers.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_stopping = true;
      m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread &worker : m_workers) worker.join();
    m_workers.clear();
  }

 private:
  void run() {
    Scratch scratch;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      ++m_idle;
      m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
      --m_idle;
      if (m_queue.empty()) return;
      runOldest(lock, scratch);
    }
  }
  // Called with the lock held, which it lets go while the job runs.
  void runOldest(std::unique_lock<std::mutex> &lock, Scratch &scratch) {
    Job *job = m_queue.front();
    m_queue.pop_front();
    lock.unlock();
    runJob(*job, scratch);
    lock.lock();
    job->done = true;
    m_finished.notify_all();
  }
  void runJob(Job &job, Scratch &scratch) {
    try {
      m_work(job, scratch);
    } catch (...) {
      job.error = std::current_exception();
    }
  }

  const int m_threads;
  const Start m_start;
  const Wait m_wait;
  const Work m_work;
  Scratch m_here;    // for the jobs run on the calling thread
  std::mutex m_lock;  // guards everything below and each job's 'done'
  std::condition_variable m_wake, m_finished;
  std::deque<Job *> m_queue;
  std::vector<std::thread> m_workers;
  int m_idle = 0;
  bool m_stopping = false;
};
