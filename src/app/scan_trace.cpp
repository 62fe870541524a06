#include "scan_trace.h"

#include <charconv>
#include <cmath>

namespace scan_trace {
namespace {

// Room for one line: an int, two doubles in fixed notation (up to 309 digits before the point
// for the largest finite value), two blanks and the line break.
constexpr size_t kLineRoom = 2 * 330 + 16;

char *appendFixed2(char *at, char *end, double value) {
  // Correctly rounded like printf, and spelled as it spells infinities and NaNs.
  return std::to_chars(at, end, value, std::chars_format::fixed, 2).ptr;
}

}  // namespace

void appendScanLines(const LaserScan &scan, std::string &text) {
  char line[kLineRoom];
  char *const end = line + sizeof line;
  for (size_t i = 0; i < scan.points.size(); ++i) {
    const ScanPoint &point = scan.points[i];
    char *at = std::to_chars(line, end, int(i)).ptr;
    *at++ = ' ';
    at = appendFixed2(at, end, double(point.angle) * 180.0 / M_PI);
    *at++ = ' ';
    at = appendFixed2(at, end, double(point.range * 1000.0f));
    *at++ = '\n';
    text.append(line, size_t(at - line));
  }
  text.push_back('\n');
}

void writeScan(const LaserScan &scan, std::FILE *out, std::string &buffer) {
  buffer.clear();
  appendScanLines(scan, buffer);
  std::fwrite(buffer.data(), 1, buffer.size(), out);
}

}  // namespace scan_trace
