#pragma once
// What the scan thread of a generic serial driver needs of its packet reader, and what a reader
// needs of its driver. The generic series reads scan packets, the single-point series its own
// packets; both report through the same host and hand nodes to the same scan thread.

#include "byte_source.h"
#include "scan_loop.h"
#include "scan_records.h"
#include "thread_helpers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kvlidar {
namespace kvserial {

// Stream states of the serial readers (the parsing callback's codes).
enum StreamState : int32_t {
  StateHeaderError = 2,    // the byte after AA is not 55
  StateFirstAngleBit = 4,  // FSA check bit clear
  StateLastAngleBit = 5,   // LSA check bit clear
  StateChecksum = 6,
  StateDeviceBlock = 7,    // A5 5A ... 05 among stray bytes
  StateLaserFailure = 8,
  StatePortOffline = 9,
  StateNoData = 10,
  StatePacketGap = 11,
  StateZeroPacketLost = 12,
};

// The queue delay of both serial series counts in packets of 40 two-byte samples behind a
// 10-byte header.
constexpr StreamShape kQueueDelayShape{90, 40, 10};

class ReaderHost {
 public:
  virtual ~ReaderHost() = default;
  virtual int32_t driverError() = 0;
  virtual void setDriverError(int32_t code) = 0;
  // A stream state; the rate-limited ones share one clock.
  virtual void streamState(int32_t state, bool rateLimited) = 0;
  // Time between two samples now: the front class may change it while scanning.
  virtual uint32_t pointTimeNs() = 0;
  // With debug output on: a byte found outside a packet (buffer[pos] of the bytes just read).
  virtual void strayByte(const uint8_t * /*buffer*/, size_t /*pos*/, size_t /*length*/) {}
  // Nodes gathered of the revolution in progress, for the lost-zero-packet log line.
  virtual size_t nodesGathered() { return 0; }
};

class SerialScanReader {
 public:
  virtual ~SerialScanReader() = default;
  // Collects nodes up to and including the next scan-start node: 0 or the failure, with
  // 'count' (in: room) set to the nodes collected.
  virtual int readBatch(ByteSource &source, node_info *nodes, size_t &count, uint32_t timeoutMs) = 0;
  // The scan thread's first batch since a start or reconnection is behind it.
  virtual void setSettled(bool /*settled*/) {}
  // A start or reconnection: the lost-packet checks start over.
  virtual void resetLossChecks() {}
  // A reconnection: the laser check counts anew.
  virtual void restartNonZeroCount() {}
};

// What every node starts as before a reader fills it: no stamp, frequency, debug byte, errors
// or module.
inline void presetNode(node_info &node) {
  node.stamp = 0;
  node.scanFrequency = 0;
  node.debugValue = 0xFF;
  node.debugIndex = 0xFF;
  node.checksumError = 0;
  node.packetError = 0;
  node.moduleIndex = 0xFF;
}

// Reads exactly n bytes into buffer within timeoutMs from now, never more, so the next packet
// stays in the channel: 0, the failed wait's result, or -2 when the time is up or a read brings
// nothing. onBytes(first, count) sees every chunk as it arrives.
template <class OnBytes>
int readWithin(ByteSource &source, uint8_t *buffer, size_t n, uint32_t timeoutMs, OnBytes &&onBytes) {
  size_t got = 0;
  const int64_t start = getTickMs();
  while (got < n) {
    const int64_t elapsed = getTickMs() - start;
    if (elapsed > int64_t(timeoutMs)) return -2;
    size_t available = 0;
    const int waited = source.waitForBytes(n - got, uint32_t(timeoutMs - elapsed), &available);
    if (waited != 0) return waited;
    const size_t chunk = source.read(buffer + got, std::min(std::max<size_t>(available, 1), n - got));
    if (chunk == 0) return -2;
    onBytes(got, chunk);
    got += chunk;
  }
  return 0;
}

// A channel wait that failed while a reader looked for a packet header: logged while debug
// output is on (with the bytes that did arrive and the milliseconds since the last data), then
// reported as the port gone (-2) or no data (anything else), rate-limited.
void reportChannelWaitFailure(ReaderHost &host, bool debug, int result, size_t available,
                              int64_t lastDataMs);

}  // namespace kvserial
}  // namespace kvlidar
