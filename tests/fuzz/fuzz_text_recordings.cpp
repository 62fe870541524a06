// The two text formats the play list loads: CLF records and the devices' debug text. The input
// describes a file of well-formed records or lines the target prints itself (numbers in full
// precision, so each reads back to the very value), cut records and lines of raw bytes. Up to the
// first damage every scan must read back exactly: CLF points as printed with a non-finite range
// made 0; debug-text points gathered 160 to a scan with the range in metres, the angle in radians
// and the module and stamp of the type lines. Past it, scans must still hold only finite ranges and
// a point count that matches their points.
//
// Input: format byte (bit 0: debug text), then records. CLF records: kind byte, bits 0..1 = 0 or 1
// a record (point count u8, raw float triples, stamp u64), 2 a record cut after the count given,
// 3 a line of raw bytes. Debug-text records: 0 or 1 a point line (range and angle as raw doubles),
// 2 a type line (module and stamp as signed 32-bit values), 3 a line of raw bytes.

#include "fuzz_input.h"
#include "play_list_readers.h"
#include "stream_file_pair.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A float the text streams read back: the standard streams refuse subnormal numbers.
float readable(float f) { return std::fpclassify(f) == FP_SUBNORMAL ? 0.f : f; }

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

bool same(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

std::string rawLine(FuzzInput &in) {
  std::string line;
  for (uint8_t b : in.bytes(in.u8()))
    if (b != '\n') line += char(b);
  return line + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static QTemporaryDir folder;
  FuzzInput in(data, size);
  const bool debugText = in.u8() & 1;
  std::string text;
  PlayList expected;  // up to the first damage
  bool damaged = false;
  LaserScan gathering;  // debug text: the scan the point lines fill
  // CLF: a cut record as the first damage, followed by nothing or by another record: it may be
  // kept, with its count of points, those the file holds and the rest 0.
  int cutIndex = -1;
  bool cutCheckable = false;
  std::vector<ScanPoint> cutPoints;
  size_t cutCount = 0;
  bool justCut = false;
  int records = 0;
  while (!in.empty() && records++ < 400) {
    const uint8_t kind = in.u8() & 3;
    if (kind == 3) {
      text += rawLine(in);
      if (justCut) cutCheckable = false;
      justCut = false;
      damaged = true;
      continue;
    }
    if (!debugText) {
      justCut = false;
      LaserScan scan;
      const int n = in.u8();
      const int given = kind == 2 ? in.u8() % (n + 1) : n;
      text += "FLASER " + std::to_string(n);
      for (int i = 0; i < given; ++i) {
        const ScanPoint p{readable(in.rawFloat()), readable(in.rawFloat()), readable(in.rawFloat())};
        // The streams read no "nan" or "inf": such a number ends the file's records.
        if (!std::isfinite(p.angle) || !std::isfinite(p.range) || !std::isfinite(p.intensity)) damaged = true;
        text += " " + number(p.angle) + " " + number(p.range) + " " + number(p.intensity);
        scan.points.push_back(p);
      }
      const uint64_t stamp = in.u64();
      if (kind == 2) {
        if (!damaged) {
          cutIndex = expected.size();
          cutCheckable = justCut = true;
          cutPoints = scan.points;
          cutCount = size_t(n);
        }
        damaged = true;
      } else {
        text += " " + std::to_string(stamp);
      }
      text += "\n";
      scan.stamp = stamp;
      scan.pointCount = int(scan.points.size());
      if (!damaged) expected.append(scan);
      continue;
    }
    if (kind == 2) {
      const int32_t module = int32_t(in.u32()), stamp = int32_t(in.u32());
      text += "type:" + std::to_string(module) + ",t:" + std::to_string(stamp) + "\n";
      // The module number less one as a byte, the stamp widened with its sign.
      gathering.moduleIndex = uint8_t(uint32_t(module) - 1u);
      gathering.stamp = uint64_t(int64_t(stamp));
      continue;
    }
    double range = in.rawDouble(), angle = in.rawDouble();
    for (double *v : {&range, &angle}) {
      if (std::fpclassify(*v) == FP_SUBNORMAL) *v = 0.0;
      if (!std::isfinite(*v)) damaged = true;
    }
    text += "i:" + std::to_string(records) + ",a:1,b:2,c:3,x:" + number(range) + ",y:" + number(angle) + "\n";
    const float metres = float(range / 1000.0);
    gathering.points.push_back({float(angle * kPi / 180.0), std::isfinite(metres) ? metres : 0.f, 0.f});
    if (gathering.points.size() == 160) {
      gathering.pointCount = 160;
      if (!damaged) expected.append(gathering);
      const uint8_t module = gathering.moduleIndex;
      gathering = LaserScan();
      gathering.moduleIndex = module;
    }
  }
  const QString path = folder.filePath(debugText ? QStringLiteral("fuzz.txt") : QStringLiteral("fuzz.clf"));
  {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(text.data(), qint64(text.size())) == qint64(text.size()));
  }

  PlayList scans;
  const PlayLoad load = readPlayFile(*playFileReader(debugText ? PlayFileKind::DebugText : PlayFileKind::Clf), path, scans);
  // A file that stops part way says where, and how many scans it gave; one of whole records
  // only is read to its end, and a file on disk never fails a debug text read.
  FUZZ_CHECK(load.loaded());
  FUZZ_CHECK(load.ok() || load.text().endsWith(QStringLiteral("此前的 %1 帧扫描已载入。").arg(scans.size())));
  if (!damaged || debugText) FUZZ_CHECK(load.ok());
  FUZZ_CHECK(scans.size() >= expected.size());
  for (int i = 0; i < scans.size(); ++i) {
    const LaserScan &scan = scans[i];
    FUZZ_CHECK(scan.pointCount == int(scan.points.size()));
    if (debugText) FUZZ_CHECK(scan.pointCount == 160);
    for (const ScanPoint &p : scan.points) FUZZ_CHECK(std::isfinite(p.range));
    if (i >= expected.size()) continue;
    const LaserScan &want = expected[i];
    FUZZ_CHECK(scan.stamp == want.stamp && scan.points.size() == want.points.size());
    if (debugText) FUZZ_CHECK(scan.moduleIndex == want.moduleIndex);
    for (size_t k = 0; k < scan.points.size(); ++k) {
      const ScanPoint &p = scan.points[k], &q = want.points[k];
      FUZZ_CHECK(same(p.angle, q.angle) && same(p.intensity, q.intensity));
      FUZZ_CHECK(same(p.range, q.range) || (p.range == 0.f && !std::isfinite(q.range)));
    }
  }
  if (cutCheckable && cutIndex < scans.size()) {
    const std::vector<ScanPoint> &points = scans[cutIndex].points;
    FUZZ_CHECK(points.size() == cutCount);
    for (size_t k = 0; k < points.size(); ++k) {
      const ScanPoint want = k < cutPoints.size() ? cutPoints[k] : ScanPoint{0.f, 0.f, 0.f};
      FUZZ_CHECK(same(points[k].angle, want.angle) && same(points[k].intensity, want.intensity));
      if (k >= cutPoints.size()) FUZZ_CHECK(same(points[k].range, 0.f));
    }
  }
  return 0;
}
