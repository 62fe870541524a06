#include "stream_file_pair.h"

#include "play_list_readers.h"

#include <algorithm>
#include <limits>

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
  const std::streamoff afterKeyword = std::streamoff(input.tellg());
  recordOffset = afterKeyword < 0 ? afterKeyword : afterKeyword - std::streamoff(keyword.size());
  int64_t n = 0;
  if (!(input >> n)) {
    // A count that does not read is 0, as every number of a record is: the record stands, with
    // no points and stamp 0, and the stream stays failed, so the next call ends the records.
    noteStop(Stop::BadCount, 0);
    return true;
  }
  if (n < 0 || n > std::numeric_limits<int32_t>::max()) {
    noteStop(Stop::BadCount, 0);
    if (stop == Stop::BadCount) stopOffset = recordOffset;
    input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return false;
  }
  // Bounded before room is made: a count no scan can hold allocates nothing.
  if (n > kvbag::kMaxPoints) {
    stopCount = n;
    noteStop(Stop::TooManyPoints, 0);
    if (stop == Stop::TooManyPoints) stopOffset = recordOffset;
    input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return false;
  }
  scan.points.assign(size_t(n), ScanPoint());
  scan.pointCount = int32_t(n);
  for (ScanPoint &point : scan.points) {
    // A number that does not read is 0 and leaves the stream failed: every value after it in
    // the record stays 0, and the next call reports the end.
    double values[3] = {};
    for (double &value : values)
      if (!(input >> value)) {
        value = 0.0;
        break;
      }
    point = {float(values[0]), playableRange(float(values[1])), float(values[2])};
    if (!input) {
      noteStop(Stop::BadNumber, 0);
      return true;
    }
  }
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
