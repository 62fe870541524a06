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

// Notes why the reading stops. The offset is taken with the stream good again; the stream is
// left failed, as it was, so the next call ends the records too.
void StreamFilePair::noteStop(Stop why, std::streamoff back) {
  const std::ios::iostate state = input.rdstate();
  if (input.bad()) why = Stop::ReadError;
  else if (input.eof() && why != Stop::OtherRecord) why = Stop::CutShort;
  input.clear();
  const std::streamoff at = std::streamoff(input.tellg());
  stopOffset = at < 0 ? at : at - back;
  stop = why;
  input.setstate(state);
}

bool StreamFilePair::readScan(LaserScan &scan) {
  scan = LaserScan();
  // A stop noted while reading the last record stays the reason.
  if (input.good()) {
    stop = Stop::End;
    stopOffset = -1;
  }
  std::string keyword;
  if (!(input >> keyword)) {
    if (input.bad()) noteStop(Stop::ReadError, 0);
    return false;
  }
  if (keyword != "FLASER") {
    stopKeyword = keyword;
    noteStop(Stop::OtherRecord, std::streamoff(keyword.size()));
    input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return false;
  }
  // Where the record starts, should its count not read.
  const std::streamoff afterKeyword = std::streamoff(input.tellg());
  int64_t n = -1;
  if (!(input >> n) || n < 0 || n > std::numeric_limits<int32_t>::max()) {
    noteStop(Stop::BadCount, 0);
    if (afterKeyword >= 0 && stop == Stop::BadCount) stopOffset = afterKeyword - std::streamoff(keyword.size());
    input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return false;
  }
  scan.points.reserve(size_t(std::min<int64_t>(n, kReserveLimit)));
  for (int64_t i = 0; i < n; ++i) {
    double angle = 0.0, range = 0.0, intensity = 0.0;
    input >> angle >> range >> intensity;
    // A number that does not read leaves the stream failed: the record ends here, without the
    // point it cut short (its missing numbers read as 0), and the next call reports the end.
    if (!input) {
      noteStop(Stop::BadNumber, 0);
      break;
    }
    scan.points.push_back({float(angle), playableRange(float(range)), float(intensity)});
  }
  scan.pointCount = int32_t(scan.points.size());
  unsigned long long stamp = 0;
  if (input >> stamp) scan.stamp = stamp;
  else if (input.fail() && stop == Stop::End) noteStop(Stop::BadNumber, 0);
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
