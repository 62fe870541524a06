#pragma once
// The text configuration protocol of the network lidars (PLX and WQ): on the command connection
// the host sends "name=value\n" lines, a read carrying the text "(null)" as its value, and the
// device answers "name=value\n" with the value it holds. These are the protocol's pure pieces;
// the exchange itself lives in NetworkLidarDriver.

#include "scan_records.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvlidar {
namespace netcfg {

// Answers longer than this without a line end are not answers.
constexpr size_t kMaxAnswerBytes = 100;
// How long a device has to answer one line.
constexpr uint32_t kAnswerTimeoutMs = 500;

// The name a key travels under: the part of its first 31 characters after the last '.'
// ("cfg.motor_rpm" and "config.motor_rpm" both give "motor_rpm").
std::string wireName(const std::string &key);

// The line for one exchange: "name=value\n", or "name=(null)\n" for a read (value null).
std::string requestLine(const std::string &name, const std::string *value);

// The value of an answer line (its line end already removed) for 'name': the text after the
// first '=' up to the next '=' or the end, white space trimmed. False when the name before the
// '=' differs from 'name' (case-sensitive) or either part is empty.
bool parseAnswer(const std::string &line, const std::string &name, std::string &value);

// The decimal number at the start of a value (leading white space and a sign allowed, 0 when it
// has no digits), saturated to the 32-bit range.
int32_t leadingInt(const std::string &text);

// Scan frequency in hundredths of a hertz for a motor speed in revolutions per minute:
// trunc((rpm / 60 in single precision + 0.4) x 100); 0 for a speed below zero.
uint32_t frequencyFromRpm(int32_t rpm);

// Copies 'text' into a 16-byte text field of net_config: trimmed of white space, cut to 15
// characters, zero-terminated and zero-filled.
void copyTextField(char (&field)[16], const std::string &text);

// A port a datagram can be sent to or received on.
inline bool isUsablePort(int64_t port) { return port > 0 && port <= 0xFFFF; }

// The configuration keys in the order the whole configuration is read, the net_config field each
// fills, and whether an unanswered key makes the read fail (the last three fall back to their
// defaults instead).
struct ConfigKey {
  const char *key;
  int32_t net_config::*number;  // null for a text field
  char (net_config::*text)[16];  // null for a numeric field
  bool required;
  int32_t fallback;  // for keys that are not required
};
extern const ConfigKey kConfigKeys[15];

}  // namespace netcfg
}  // namespace kvlidar
