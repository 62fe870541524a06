#include "ping_pang_filter.h"

#include "filter_support.h"

#include <algorithm>

PingPangFilter::PingPangFilter() { m_name = tr("PingPangFilter"); }

QString PingPangFilter::version() const { return QStringLiteral("1.0.0"); }

// The code is compared whole: a range of 81 m (code 81000) is a real distance, not the status
// value 15464 that its low 16 bits would give.
PingPangFilter::StatusKind PingPangFilter::statusKind(float rangeM) {
  const double code = double(rangeM * 1000.f) + 0.5;
  if (!(code >= 15000.0 && code < 16341.0)) return StatusKind::None;  // also NaN
  switch (int(code)) {
    case 16000: case 16210: case 16220: case 16300: case 16310: case 16320: case 16330: case 16340:
      return StatusKind::Single;
    case 16100: case 16110: case 16120: case 16130: case 16200:
      return StatusKind::Spread;
    default:
      return int(code) <= 15999 ? StatusKind::Spread : StatusKind::None;
  }
}

void PingPangFilter::filter(const LaserScan &in, int, int, LaserScan &out) {
  out = in;
  // Scans without an intensity bit count, or slower than 5.5 Hz, carry no status values.
  if (in.points.empty() || int8_t(in.intensityBits) <= 0 || in.scanFrequency < 5.5) return;
  const int n = int(in.points.size());
  std::vector<char> marked(size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    switch (statusKind(in.points[i].range)) {
      case StatusKind::None:
        break;
      case StatusKind::Single:
        marked[i] = 1;
        break;
      case StatusKind::Spread:
        for (int k = std::max(0, i - 3); k <= std::min(n - 1, i + 1); ++k) marked[k] = 1;
        break;
    }
  }
  clearMarkedRanges(marked, out);
}
