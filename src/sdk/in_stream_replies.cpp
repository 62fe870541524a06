/*
 * Picks health and identity replies out of a byte stream one byte at a time, and drains a channel
 * through that parser for a limited time. feed goes through sync bytes, the rest of the seven-byte
 * header and then the body, with m_position and m_bodyCount holding the place between calls, so a
 * reply may be split over several reads. A completed body is copied under the lock, where the
 * caught... getters read it from another thread.
 */
#include "in_stream_replies.h"

#include "channel_device.h"
#include "thread_helpers.h"

#include <algorithm>
#include <cstring>

namespace kvlidar {

namespace {
constexpr uint8_t kSync1 = 0xA5;
constexpr uint8_t kSync2 = 0x5A;
constexpr uint8_t kTypeValue = 0x04;  // the identity comes as a value reply
constexpr uint8_t kTypeHealth = 0x06;
constexpr uint8_t kTypeStart = 0x81;
constexpr uint8_t kPacketSync1 = 0xAA;
constexpr uint8_t kPacketSync2 = 0x55;

// The 30-bit data length of a reply header (the two mode bits dropped).
uint32_t dataLength(const uint8_t *header) {
  // The top two bits of the fourth byte are masked off: 03 00 00 40 gives a length of 3.
  return uint32_t(header[2]) | uint32_t(header[3]) << 8 | uint32_t(header[4]) << 16 |
         uint32_t(header[5] & 0x3F) << 24;
}
}  // namespace

void InStreamReplyParser::resetPosition() {
  m_position = 0;
  m_bodyCount = 0;
}

void InStreamReplyParser::restartHeader(bool withSecondSync) {
  m_header[0] = kSync1;
  m_position = 1;
  if (withSecondSync) {
    m_header[1] = kSync2;
    m_position = 2;
  }
  m_bodyCount = 0;
}

bool InStreamReplyParser::restartsHeader(const uint8_t *buffer, size_t pos, size_t length,
                                         uint8_t previous) {
  const uint8_t b = buffer[pos];
  if (b == kSync1 && pos + 1 < length && buffer[pos + 1] == kSync2) return true;
  return b == kSync2 && previous == kSync1;
}

int InStreamReplyParser::feed(const uint8_t *buffer, size_t pos, size_t length) {
  const uint8_t b = buffer[pos];
  // Kept before m_previous is overwritten; restartsHeader needs it when A5 ended one buffer and 5A
  // begins the next.
  const uint8_t previous = m_previous;
  m_previous = b;

  if (m_position == 0) {
    if (b == kSync1) restartHeader(false);
    return -2;
  }
  if (m_position == 1) {
    if (b == kSync2) {
      m_header[1] = b;
      m_position = 2;
      return 0;
    }
    // Like the reply-header search, an A5 right after an A5 may still begin the header.
    if (b != kSync1) m_position = 0;
    return -2;
  }

  // Checked in header and body alike, so a cut-off reply cannot swallow the one after it. In the
  // split case the A5 was already stored as an ordinary byte; the 5A then restarts with both sync
  // bytes in place.
  if (restartsHeader(buffer, pos, length, previous)) {
    restartHeader(b == kSync2);
    return 0;
  }
  if (m_position < int(kHeaderSize)) {
    m_header[m_position++] = b;
    return 0;
  }

  // The header is complete and b is the first byte behind it, so an empty reply is noticed one
  // byte late and that byte is returned as unclaimed. The announced length is tested for zero
  // alone; the record's own size decides how many bytes are collected.
  const uint8_t type = m_header[6];
  const uint32_t announced = dataLength(m_header);
  size_t recordSize = 0;
  if (type == kTypeHealth && announced != 0) recordSize = sizeof(health_status);
  if (type == kTypeValue && announced != 0) recordSize = sizeof(device_info);
  if (recordSize == 0) {
    // Empty replies and the start reply carry nothing to catch; other types are skipped
    // until the next header.
    if (type == kTypeHealth || type == kTypeValue || type == kTypeStart) resetPosition();
    return -2;
  }
  m_body[m_bodyCount++] = b;
  if (m_bodyCount < recordSize) return -2;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (type == kTypeHealth) {
      std::memcpy(&m_health, m_body, sizeof m_health);
      m_healthCaught = true;
    } else {
      std::memcpy(&m_info, m_body, sizeof m_info);
      m_infoCaught = true;
    }
  }
  resetPosition();
  return 0;
}

bool InStreamReplyParser::healthCaught() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_healthCaught;
}

bool InStreamReplyParser::infoCaught() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_infoCaught;
}

bool InStreamReplyParser::caughtHealth(health_status &health) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_healthCaught) health = m_health;
  return m_healthCaught;
}

bool InStreamReplyParser::caughtInfo(device_info &info) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_infoCaught) info = m_info;
  return m_infoCaught;
}

void InStreamReplyParser::clearCaught() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_healthCaught = false;
  m_infoCaught = false;
}

int collectInStreamReplies(ChannelDevice *channel, InStreamReplyParser &parser, size_t chunk,
                           uint32_t timeoutMs) {
  parser.resetPosition();
  bool afterAA = false;  // the last byte the parser did not take was AA
  const int64_t start = getTickMs();
  while (!parser.infoCaught()) {
    // The remaining time is worked out anew for each wait, so a trickle of bytes cannot stretch
    // the call past timeoutMs.
    const int64_t elapsed = getTickMs() - start;
    if (elapsed >= int64_t(timeoutMs)) break;
    size_t available = 0;
    const int waited =
        channel ? channel->waitForBytes(1, uint32_t(timeoutMs - elapsed), &available) : -2;
    if (waited == -1) break;
    if (waited != 0) return waited;
    uint8_t bytes[16];
    const size_t got = channel->readData(bytes, std::min({available, chunk, sizeof bytes}));
    if (got == 0) return -2;
    for (size_t i = 0; i < got; ++i) {
      if (parser.feed(bytes, i, got) == 0) {
        afterAA = false;
        continue;
      }
      // afterAA outlives the read buffer, so AA at the end of one read and 55 at the start of the
      // next are still recognised.
      if (afterAA && bytes[i] == kPacketSync2) return -1;
      afterAA = bytes[i] == kPacketSync1;
    }
  }
  return 0;
}

}  // namespace kvlidar
