/*
 * Builds request lines, takes values out of answer lines and converts them to numbers or
 * fixed-size text, without touching a socket or shared state. A key is cut to its wire name, which
 * goes into the request and is then matched against the answer. The key table tells the caller
 * which field takes the value.
 */
#include "network_config.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace kvlidar {
namespace netcfg {

namespace {
std::string trimmed(const std::string &text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}
}  // namespace

// Each row sets either the number or the text member. The optional rows are all numeric, which
// lets the caller write their fallback through the number member without a check.
const ConfigKey kConfigKeys[15] = {
    {"cfg.laser_en", &net_config::laser_en, nullptr, true, 0},
    {"cfg.motor_en", &net_config::motor_en, nullptr, true, 0},
    {"cfg.motor_rpm", &net_config::motor_rpm, nullptr, true, 0},
    {"cfg.fov_start", &net_config::fov_start, nullptr, true, 0},
    {"cfg.fov_end", &net_config::fov_end, nullptr, true, 0},
    {"cfg.trans_sel", &net_config::trans_sel, nullptr, true, 0},
    {"cfg.dataRecvPort", &net_config::dataRecvPort, nullptr, true, 0},
    {"cfg.dhcp_en", &net_config::dhcp_en, nullptr, true, 0},
    {"cfg.dataRecvIp", nullptr, &net_config::dataRecvIp, true, 0},
    {"cfg.deviceIp", nullptr, &net_config::deviceIp, true, 0},
    {"cfg.deviceNetmask", nullptr, &net_config::deviceNetmask, true, 0},
    {"cfg.deviceGatewayIp", nullptr, &net_config::deviceGatewayIp, true, 0},
    {"cfg.laserScanFrequency", &net_config::laserScanFrequency, nullptr, false, 50},
    {"cfg.correction_angle", &net_config::correction_angle, nullptr, false, 20640},
    {"cfg.correction_distance", &net_config::correction_distance, nullptr, false, 6144},
};

std::string wireName(const std::string &key) {
  // The cut comes before the search, so a dot beyond the 31st character is not seen.
  const std::string bounded = key.substr(0, 31);
  const size_t dot = bounded.rfind('.');
  return dot == std::string::npos ? bounded : bounded.substr(dot + 1);
}

// Only a null pointer makes a read: a pointer to an empty string gives "name=\n".
std::string requestLine(const std::string &name, const std::string *value) {
  return name + "=" + (value ? *value : std::string("(null)")) + "\n";
}

bool parseAnswer(const std::string &line, const std::string &name, std::string &value) {
  // The answer is text: a zero byte ends it.
  const std::string text = line.substr(0, line.find('\0'));
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  if (text.compare(0, eq, name) != 0 || eq != name.size()) return false;
  const size_t next = text.find('=', eq + 1);
  const std::string answered = trimmed(text.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1));
  if (answered.empty()) return false;
  // Assigned after the last check, so the caller's string is unchanged on false.
  value = answered;
  return true;
}

int32_t leadingInt(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at each digit keeps the product within 64 bits however long the number is. The
    // limit is one above INT32_MAX so that -2147483648 stays exact; a positive value loses that
    // extra one below.
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;  // saturates
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return int32_t(value);
}

uint32_t frequencyFromRpm(int32_t rpm) {
  // rpm / 60 in single precision, the rest in double: 1200 rpm gives 2039, not 2040, as the
  // device's own tools compute it.
  const float hz = float(rpm) / 60.0f;
  // The 0.4 is added at rest too: 0 rpm gives 40.
  const double centiHz = (double(hz) + 0.4) * 100.0;
  // A negative speed would wrap into a frequency of millions of hertz.
  return centiHz > 0 ? uint32_t(centiHz) : 0;
}

void copyTextField(char (&field)[16], const std::string &text) {
  const std::string value = trimmed(text.substr(0, text.find('\0')));
  // Clearing all 16 bytes and copying at most 15 leaves the terminator in place; the longest
  // dotted IPv4 address just fits.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, value.data(), std::min(value.size(), sizeof field - 1));
}

}  // namespace netcfg
}  // namespace kvlidar
