#include "stream_file_pair.h"

#include "play_list_readers.h"

#include <algorithm>
#include <limits>

namespace {
// Room reserved up front for a record's points; larger counts grow as the points arrive, so a
// damaged count cannot demand memory the file does not back.
constexpr int32_t kReserveLimit = 7200;
}  // namespace

StreamFilePair::~StreamFilePair() {
  if (input.is_open()) input.close();
  if (output.is_open()) output.close();
}

bool StreamFilePair::readScan(LaserScan &scan) {
  scan = LaserScan();
  std::string keyword;
  if (!(input >> keyword) || keyword != "FLASER") {
    input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return false;
  }
  int64_t n = -1;
  if (!(input >> n) || n < 0 || n > std::numeric_limits<int32_t>::max()) {
    input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return false;
  }
  scan.points.reserve(size_t(std::min<int64_t>(n, kReserveLimit)));
  for (int64_t i = 0; i < n; ++i) {
    double angle = 0.0, range = 0.0, intensity = 0.0;
    input >> angle >> range >> intensity;
    scan.points.push_back({float(angle), playableRange(float(range)), float(intensity)});
    // A number that does not read leaves the stream failed: the record ends here and the next
    // call reports the end.
    if (!input) break;
  }
  scan.pointCount = int32_t(scan.points.size());
  unsigned long long stamp = 0;
  if (input >> stamp) scan.stamp = stamp;
  return true;
}

void StreamFilePair::writeScan(const LaserScan &scan) {
  if (!output.is_open()) return;
  output << "FLASER " << scan.points.size() << ' ';
  for (const ScanPoint &p : scan.points) output << p.angle << ' ' << p.range << ' ' << p.intensity << ' ';
  output << scan.stamp << '\n';
  output.flush();
}

bool StreamFilePair::skipScans(int index) {
  LaserScan scan;
  while (counter < index) {
    if (!readScan(scan)) return true;
    ++counter;
  }
  return false;
}
