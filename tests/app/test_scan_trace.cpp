// The point trace must read exactly as the printf form it replaces: tools downstream parse it.
#include "scan_trace.h"

#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The reference: the line-by-line printf form.
std::string printfLines(const LaserScan &scan) {
  // The angle becomes double before it is turned into degrees, while the range is scaled in float
  // and widened after that. The range so carries float rounding, and the largest float times 1000
  // becomes inf. Doing either step in the other precision can change the last printed digit.
  std::string text;
  // Room for the longest line: the largest float taken as an angle prints 41 digits before the
  // point, far below 1024, so n is the full length of the line.
  char line[1024];
  for (size_t i = 0; i < scan.points.size(); ++i) {
    const ScanPoint &point = scan.points[i];
    const int n = std::snprintf(line, sizeof line, "%d %.02f %.02f\n", int(i), double(point.angle) * 180.0 / M_PI,
                                double(point.range * 1000.0f));
    text.append(line, size_t(n));
  }
  text.push_back('\n');
  return text;
}

std::string traceLines(const LaserScan &scan) {
  std::string text;
  scan_trace::appendScanLines(scan, text);
  return text;
}

ScanPoint pointAt(float angle, float range) {
  ScanPoint point;
  point.angle = angle;
  point.range = range;
  return point;
}

}  // namespace

class TestScanTrace : public QObject {
  Q_OBJECT

 private slots:
  void linesReadAsPrintfWritesThem_data() {
    QTest::addColumn<float>("angle");
    QTest::addColumn<float>("range");
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("zero") << 0.0f << 0.0f;
    QTest::newRow("negative zero") << -0.0f << -0.0f;
    QTest::newRow("small negatives round to -0.00") << -1e-7f << -1e-6f;
    // 0.125 lies halfway between 0.12 and 0.13, and both values come near it through float
    // rounding, so the digit printed depends on the exact binary value.
    QTest::newRow("ties of the binary value") << float(0.125 * M_PI / 180.0) << 0.000125f;
    QTest::newRow("a full turn") << float(2 * M_PI) << 65.535f;
    QTest::newRow("largest float") << std::numeric_limits<float>::max() << std::numeric_limits<float>::max();
    QTest::newRow("smallest denormal") << std::numeric_limits<float>::denorm_min() << -std::numeric_limits<float>::denorm_min();
    QTest::newRow("infinities") << inf << -inf;
    QTest::newRow("not a number") << nan << -nan;
  }
  void linesReadAsPrintfWritesThem() {
    QFETCH(float, angle);
    QFETCH(float, range);
    LaserScan scan;
    // The second point swaps the pair, so each value passes through both conversions.
    scan.points = {pointAt(angle, range), pointAt(range, angle)};
    QCOMPARE(QString::fromStdString(traceLines(scan)), QString::fromStdString(printfLines(scan)));
  }

  void everyKindOfScanReadsAsPrintfWritesIt() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angles(-7.0f, 7.0f), ranges(0.0f, 70.0f);
    std::uniform_int_distribution<uint32_t> bits;
    LaserScan scan;
    for (int i = 0; i < 20000; ++i) scan.points.push_back(pointAt(angles(random), ranges(random)));
    // Any bit pattern at all, as a damaged recording may hold.
    for (int i = 0; i < 20000; ++i) {
      const uint32_t a = bits(random), r = bits(random);
      float angle, range;
      // Copying the bytes keeps the pattern as drawn, which a numeric conversion from uint32_t
      // would not.
      std::memcpy(&angle, &a, sizeof angle);
      std::memcpy(&range, &r, sizeof range);
      scan.points.push_back(pointAt(angle, range));
    }
    // Compared as a bool, so a mismatch does not put 40000 lines into the log.
    QCOMPARE(traceLines(scan) == printfLines(scan), true);
    QCOMPARE(traceLines(LaserScan()), std::string("\n"));
  }
};

QTEST_APPLESS_MAIN(TestScanTrace)
#include "test_scan_trace.moc"
