#pragma once
// Where a packet reader takes its bytes from: a driver adapts its channel, tests and benchmarks
// serve a buffer. Only the three channel operations a reader needs.

#include "channel_device.h"

#include <cstddef>
#include <cstdint>

namespace kvlidar {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // As ChannelDevice::waitForBytes: 0 with *available, -1 time-out, -2 failure.
  virtual int waitForBytes(size_t n, uint32_t timeoutMs, size_t *available) = 0;
  // Up to n bytes; 0 on failure.
  virtual size_t read(uint8_t *buffer, size_t n) = 0;
  // Bytes waiting now.
  virtual size_t available() = 0;
};

// A channel as a byte source; a missing channel fails every wait.
class ChannelByteSource : public ByteSource {
 public:
  explicit ChannelByteSource(ChannelDevice *channel) : m_channel(channel) {}
  int waitForBytes(size_t n, uint32_t timeoutMs, size_t *available) override {
    if (!m_channel) {
      *available = 0;
      return -2;
    }
    return m_channel->waitForBytes(n, timeoutMs, available);
  }
  size_t read(uint8_t *buffer, size_t n) override {
    return m_channel ? m_channel->readData(buffer, n) : 0;
  }
  size_t available() override { return m_channel ? m_channel->available() : 0; }

 private:
  ChannelDevice *m_channel;
};

}  // namespace kvlidar
