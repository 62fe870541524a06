#pragma once
// Reads typed values off the front of a fuzzer's input. Past the end every read gives zero, so a
// target never has to check the length before it asks; the fuzzer learns which bytes matter.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

class FuzzInput {
 public:
  FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

  size_t remaining() const { return m_size - m_position; }
  bool empty() const { return m_position == m_size; }

  uint8_t u8() { return m_position < m_size ? m_data[m_position++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
  uint64_t u64() { return static_cast<uint64_t>(u32()) | (static_cast<uint64_t>(u32()) << 32); }
  bool flag() { return (u8() & 1) != 0; }

  // Raw bit patterns, so NaN, infinities, denormals and huge values all occur.
  float rawFloat() {
    const uint32_t bits = u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double rawDouble() {
    const uint64_t bits = u64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // Either a raw pattern or a small ordinary value, chosen by one byte: ordinary scenes need
  // values the raw patterns almost never give.
  double mixedDouble(double scale) {
    const uint8_t kind = u8();
    switch (kind & 7) {
      case 0: return rawDouble();
      case 1: return static_cast<double>(rawFloat());
      default: return (static_cast<int16_t>(u16()) / 32768.0) * scale;
    }
  }

  // Up to n bytes (fewer at the end).
  std::vector<uint8_t> bytes(size_t n) {
    n = n < remaining() ? n : remaining();
    std::vector<uint8_t> out(m_data + m_position, m_data + m_position + n);
    m_position += n;
    return out;
  }
  std::vector<uint8_t> rest() { return bytes(remaining()); }

 private:
  const uint8_t *m_data;
  size_t m_size;
  size_t m_position = 0;
};

// A broken invariant is a finding: say which, and abort so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)
