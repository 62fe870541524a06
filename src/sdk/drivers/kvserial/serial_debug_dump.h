#pragma once
// The raw-data dump of the generic serial readers, written while the driver's debug flag is on:
// one token per received byte on a line that is logged at the end of a packet, at a header
// error, or when a packet start closes a run of stray bytes. Stray bytes are also kept as text,
// which is logged when it looks like a message from the device.
//
// Both the line and the text are bounded: a long run of stray bytes cannot grow them without
// limit, and the text is logged with every byte outside printable ASCII escaped.
//
// Scan thread only.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvlidar {
namespace kvserial {

class SerialDebugDump {
 public:
  enum class Style {
    Generic,      // scan packets: a checksum token ends every packet
    SinglePoint,  // single-point packets: no checksum, a looser test for the device's text
  };

  explicit SerialDebugDump(Style style) : m_style(style) {}
  void setProtocolVersion(int version) { m_protocolVersion = version; }

  // A byte outside a packet.
  void strayByte(uint8_t byte);
  // The first header byte. Closes the line of the stray bytes before it; 'straysEver' counts
  // every stray byte since the driver was created (the single-point style's warning test).
  void packetStart(uint8_t byte, uint64_t straysEver);
  // Header and sample bytes, by how the dump shows them.
  void plain(uint8_t byte);
  void bracketed(uint8_t byte);
  void angle(uint8_t highByte, double degrees);
  void frequency(uint8_t ct, double hertz);
  // A header byte that breaks the packet ("header error", "first sample error", ...): logged
  // on the info and warn loggers, line and text start anew.
  void headerError(uint8_t byte, const char *what);
  // The end of a scan packet (generic style). A checksum error is also a warning, except the
  // first one before the stream has settled, which marks it settled instead.
  void packetEnd(uint16_t computedChecksum, bool valid, bool scanStart, bool &settled);

  const std::string &line() const { return m_line; }
  const std::string &text() const { return m_text; }

  // Longest line kept before it is logged anyway, and longest text kept.
  static constexpr size_t kMaxLineLength = 4096;
  static constexpr size_t kMaxTextLength = 100;
  // The text as logged: printable ASCII as it is, every other byte as \xNN.
  static std::string escaped(const std::string &text);

 private:
  void append(const std::string &token);
  void appendText(uint8_t byte);
  void clear();

  const Style m_style;
  int m_protocolVersion = 0;
  std::string m_line;
  std::string m_text;
  size_t m_straysInLine = 0;
};

}  // namespace kvserial
}  // namespace kvlidar
