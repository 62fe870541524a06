#include "serial_debug_dump.h"

#include "level_loggers.h"

#include <fmt/format.h>

namespace kvlidar {
namespace kvserial {

std::string SerialDebugDump::escaped(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\')
      out.push_back(char(c));
    else
      out += fmt::format("\\x{:02x}", c);
  }
  return out;
}

void SerialDebugDump::append(const std::string &token) {
  if (m_line.size() + token.size() > kMaxLineLength) {
    levelLogger(LogInfo).info("{}", m_line);
    m_line.clear();
  }
  m_line += token;
}

void SerialDebugDump::appendText(uint8_t byte) {
  if (m_text.size() < kMaxTextLength) m_text.push_back(char(byte));
}

void SerialDebugDump::clear() {
  m_line.clear();
  m_text.clear();
  m_straysInLine = 0;
}

void SerialDebugDump::strayByte(uint8_t byte) {
  append(fmt::format("[{:02x}]", byte));
  appendText(byte);
  ++m_straysInLine;
}

void SerialDebugDump::packetStart(uint8_t byte, uint64_t straysEver) {
  if (m_straysInLine > 0) {
    append("[end]");
    levelLogger(LogInfo).info("{}", m_line);
    bool warn;
    bool showText;
    if (m_style == Style::Generic) {
      // Under protocol 1 a single byte between packets is the stream CRC, not a fault.
      warn = m_straysInLine >= 2 || m_protocolVersion == 0;
      // A device message is text: something from '0' to 'Z' behind the packet start it follows.
      showText = m_text.size() <= 99 &&
                 m_text.find_first_of("0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1) !=
                     std::string::npos;
    } else {
      warn = straysEver > 1 || m_protocolVersion == 0;
      showText = m_text.size() <= 49;
    }
    if (warn) {
      levelLogger(LogWarn).warn("{}", m_line);
      if (showText) levelLogger(LogWarn).warn("[string]:{}", escaped(m_text));
    }
    clear();
  }
  // The text holds the packet start and the stray bytes behind it, so it never grows across
  // packets. The line goes on (a single-point line spans packets until it is logged).
  m_text.clear();
  append(fmt::format("[{:02x}]", byte));
  appendText(byte);
}

void SerialDebugDump::plain(uint8_t byte) { append(fmt::format("{:02x}", byte)); }

void SerialDebugDump::bracketed(uint8_t byte) { append(fmt::format("[{:02x}]", byte)); }

void SerialDebugDump::angle(uint8_t highByte, double degrees) {
  append(fmt::format("{:02x}({:03.2f})", highByte, degrees));
}

void SerialDebugDump::frequency(uint8_t ct, double hertz) {
  append(fmt::format("{:02x}[[FREQUENCE[{:01.1f}]]]", ct, hertz));
}

void SerialDebugDump::headerError(uint8_t byte, const char *what) {
  append(fmt::format("[{:02x}][{}]", byte, what));
  levelLogger(LogInfo).info("{}", m_line);
  levelLogger(LogWarn).warn("{}", m_line);
  clear();
}

void SerialDebugDump::packetEnd(uint16_t computedChecksum, bool valid, bool scanStart,
                                bool &settled) {
  append(fmt::format("[{:02x}][{:02x}]", computedChecksum & 0xFF, computedChecksum >> 8));
  if (valid) {
    if (scanStart) enableInfoLogTimestamp();
    levelLogger(LogInfo).info("{}", m_line);
    if (scanStart) disableInfoLogTimestamp();
  } else {
    append("[checksum error]");
    levelLogger(LogInfo).info("{}", m_line);
    if (settled)
      levelLogger(LogWarn).warn("{}", m_line);
    else
      settled = true;
  }
  m_line.clear();
}

}  // namespace kvserial
}  // namespace kvlidar
