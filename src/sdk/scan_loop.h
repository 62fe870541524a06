#pragma once
// The skeleton every driver's scan thread shares: read a batch, keep count of time-outs, recover
// through the reconnection, and hand each batch to the driver's publishing step. A first
// time-out is tolerated (the batch being gathered is lost; the network drivers tolerate two in a
// row); a failure of the channel, or a time-out beyond those, starts the reconnection; with
// auto-reconnect off the thread ends. A read that fails once the thread is being stopped ends it
// without a reconnection.
// The console lines, log lines and driver errors of these transitions are the same for every
// series, so they are written here once.
//
// Runs on the scan thread from the driver's scan routine, after the driver's own start-up.

#include "reconnection.h"
#include "scan_records.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvlidar {

class DriverInterface;

// The driver's side of its scan loop.
class ScanLoopSteps {
 public:
  virtual ~ScanLoopSteps() = default;
  // Reads one batch into nodes (count in: room, out: nodes read): 0, -1 time-out or -2.
  virtual int readBatch(node_info *nodes, size_t &count, uint32_t timeoutMs) = 0;
  // Runs the reconnection after 'failure'; 0 when the device scans again.
  virtual int reconnect(int failure) = 0;
  // Sends the device its stop commands: a reconnection succeeded after scanning was stopped.
  virtual void stopDevice() {}
  // After the loop's own bookkeeping of a good batch.
  virtual void goodBatch() {}
  // A tolerated time-out (the first, or one of the first ScanLoopOptions::toleratedTimeouts in a
  // row): the part of the revolution gathered so far is lost.
  virtual void firstTimeout() {}
  // After a reconnection that ended with the device scanning again.
  virtual void reconnected() {}
  // Every pass ends here, also after a failure, with the nodes the read left.
  virtual void publish(const node_info *nodes, size_t count) = 0;
};

struct ScanLoopOptions {
  size_t batchSize = 128;
  uint32_t batchTimeoutMs = 1000;
  // Time-outs in a row that are tolerated; the next one starts the reconnection. Each prints
  // "timout count: %d" with its number in the row.
  int toleratedTimeouts = 1;
};

class ScanLoop {
 public:
  // The driver's scanning and auto-reconnect flags; its error code and debug flag are read
  // through the driver. 'reconnection' is reset by every good batch, and resets itself on the
  // batch that ends it.
  ScanLoop(DriverInterface &driver, std::atomic<bool> &scanning, std::atomic<bool> &autoReconnect,
           Reconnection &reconnection);

  // Loops while scanning is set. 0 when scanning was cleared; -2 when the device is lost for good
  // (auto-reconnect off, or the reconnection gave up), with scanning cleared.
  int run(ScanLoopSteps &steps, const ScanLoopOptions &options);

  // Set by a first time-out, cleared by the next good batch or reconnection.
  bool timedOut() const { return m_timeouts > 0; }

 private:
  void onGoodBatch();
  // After a reconnection that ended with the device scanning again.
  void onRestored();
  void onToleratedTimeout();

  DriverInterface &m_driver;
  std::atomic<bool> &m_scanning;
  std::atomic<bool> &m_autoReconnect;
  Reconnection &m_reconnection;
  int m_timeouts = 0;  // in a row
  std::vector<node_info> m_batch;
};

// Where the driver's packets sit in the stream, for the queue delay below.
struct StreamShape {
  size_t packetBytes;       // one full packet, header included
  size_t samplesPerPacket;  // samples of a full packet
  size_t headerBytes;       // bytes before the first sample
};

// Delay in ns between the end of the data a batch ends with and its hand-over, from the bytes
// still waiting in the channel at that moment: their transfer time plus the sampling time of the
// packets they hold (full packets, then the samples of a partial one).
uint64_t queueDelayNs(size_t waitingBytes, uint32_t byteTimeNs, uint32_t pointTimeNs,
                      const StreamShape &shape);

}  // namespace kvlidar
