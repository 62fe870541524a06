#pragma once
// The answers a send-only (single-channel) serial device gives unasked: when it starts it sends
// its health and its identity in the reply framing of the maker's serial protocol (A5 5A, a
// 32-bit little-endian word whose low 30 bits are the data length, a type byte, the data) ahead
// of its scan packets. The generic serial drivers and the RV7 driver catch them the same way.
//
// Bytes arrive on the scan thread; the caught records are read on the caller's thread, so they
// are copied out under a lock and a reader never sees a half-written record.

#include "scan_records.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

class ChannelDevice;

namespace kvlidar {

class InStreamReplyParser {
 public:
  // Feeds buffer[pos]; the byte after it in the buffer (when there is one) tells whether an A5
  // starts a new header. 0 when the byte belongs to a reply header or completed a caught record,
  // -2 otherwise.
  int feed(const uint8_t *buffer, size_t pos, size_t length);
  // Starts the header search again (caught records stay).
  void resetPosition();

  bool healthCaught() const;
  bool infoCaught() const;
  // The caught record; false (record untouched) when none was caught.
  bool caughtHealth(health_status &health) const;
  bool caughtInfo(device_info &info) const;
  // A good batch: the records must be sent again to count.
  void clearCaught();

 private:
  static constexpr size_t kHeaderSize = 7;
  void restartHeader(bool withSecondSync);
  // A5 followed by 5A in the buffer, or 5A right after A5: a new header begins.
  static bool restartsHeader(const uint8_t *buffer, size_t pos, size_t length, uint8_t previous);

  // Scan thread only.
  int m_position = 0;
  uint8_t m_header[kHeaderSize] = {};
  uint8_t m_previous = 0;
  size_t m_bodyCount = 0;
  uint8_t m_body[sizeof(device_info)] = {};

  mutable std::mutex m_lock;  // the caught records and their flags
  bool m_healthCaught = false;
  bool m_infoCaught = false;
  health_status m_health;
  device_info m_info;
};

// Reads a send-only device's stream for up to timeoutMs, at most 'chunk' bytes per read, and
// feeds every byte to the parser until the device's identity was caught. 0 when it was caught or
// the time is up (the caller drops what is left); -1 when scan packets began (AA 55 among bytes
// no reply claims: they stay unread from there on, for the packet reader); -2 when the channel
// failed.
int collectInStreamReplies(ChannelDevice *channel, InStreamReplyParser &parser, size_t chunk,
                           uint32_t timeoutMs);

}  // namespace kvlidar
