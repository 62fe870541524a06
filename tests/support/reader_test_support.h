#pragma once
// For tests of the serial packet readers without a channel: a byte source over a buffer whose
// bytes have all arrived (a wait for more than is left times out at once, so nothing waits),
// and a host that records what a reader reports.

#include "byte_source.h"
#include "serial_scan_reader.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class MemorySource : public kvlidar::ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes = {}) : m_bytes(std::move(bytes)) {}
  void append(const std::vector<uint8_t> &bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
  int waitForBytes(size_t n, uint32_t, size_t *available) override {
    *available = left();
    return left() >= n ? 0 : -1;
  }
  size_t read(uint8_t *buffer, size_t n) override {
    n = std::min(n, left());
    std::copy_n(m_bytes.begin() + long(m_pos), n, buffer);
    m_pos += n;
    return n;
  }
  size_t available() override { return left(); }
  size_t left() const { return m_bytes.size() - m_pos; }
  size_t position() const { return m_pos; }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
};

class RecordingHost : public kvlidar::kvserial::ReaderHost {
 public:
  int32_t driverError() override { return error; }
  void setDriverError(int32_t code) override {
    error = code;
    errors.push_back(code);
  }
  void streamState(int32_t state, bool) override { states.push_back(state); }
  uint32_t pointTimeNs() override { return 200000; }
  int count(int32_t state) const { return int(std::count(states.begin(), states.end(), state)); }

  int32_t error = 0;
  std::vector<int32_t> errors;  // every error set, in order
  std::vector<int32_t> states;
};
