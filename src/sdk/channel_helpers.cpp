/*
 * Opens the drivers' serial port and turns the channel's loose read and wait calls into stricter
 * ones: empty the queue, read an exact count, wait for a whole count. The helpers keep no state
 * between calls and take no lock, so exchanges on one channel have to be serialised by the caller.
 */
#include "channel_helpers.h"

#include "serial.h"
#include "thread_helpers.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kvlidar {

std::unique_ptr<ChannelDevice> makeDriverSerialPort(const std::string &port, uint32_t baudRate) {
  serial::PortTimeouts timeouts;
  timeouts.inter_byte_timeout = serial::kNoInterByteTimeout;
  timeouts.read_timeout_constant = 2000;
  timeouts.read_timeout_multiplier = 0;
  timeouts.write_timeout_constant = 2000;
  timeouts.write_timeout_multiplier = 0;
  auto channel = std::make_unique<serial::Serial>(port, baudRate, timeouts, serial::eightbits,
                                                  serial::parity_none, serial::stopbits_one,
                                                  serial::flowcontrol_none);
  channel->setAddress(port.c_str(), baudRate);
  return channel;
}

void dropWaitingBytes(ChannelDevice &channel) {
  if (!channel.isOpen()) return;
  uint8_t scratch[512];
  // The count is taken once, so bytes that arrive during the loop stay queued and a streaming
  // device cannot keep it running.
  for (size_t waiting = channel.available(); waiting > 0;) {
    const size_t got = channel.readData(scratch, std::min(waiting, sizeof scratch));
    if (got == 0) break;
    waiting -= std::min(got, waiting);
  }
}

int readExactly(ChannelDevice &channel, uint8_t *buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    const size_t got = channel.readData(buffer + done, n - done);
    // Bytes read before the failure are already gone from the channel, and the caller is not told
    // how many there were.
    if (got == 0) return -2;
    done += got;
  }
  return 0;
}

int waitForQueuedBytes(ChannelDevice &channel, size_t n, uint32_t timeoutMs) {
  // Once some bytes are queued a socket's wait returns at once; the pause between two looks
  // keeps this from spinning while the rest is on its way.
  constexpr int64_t kLookIntervalMs = 2;
  const int64_t start = getTickMs();
  for (;;) {
    const int64_t elapsed = getTickMs() - start;
    // Strictly greater, so a timeoutMs of 0 can still get one look at the queue, and the remaining
    // time computed below never drops under zero.
    if (elapsed > int64_t(timeoutMs)) return -1;
    size_t reported = 0;
    const int waited = channel.waitForBytes(n, uint32_t(int64_t(timeoutMs) - elapsed), &reported);
    if (waited != 0) return waited;
    if (channel.available() >= n) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kLookIntervalMs));
  }
}

}  // namespace kvlidar
