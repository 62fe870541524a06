// The scan handler's pure part: tracking across the 0/2π seam, the zero offset, intensity
// masking and range, the intensity track around the tracked angle, the module texts and the
// label texts of odd scans.
#include "scan_frame.h"
#include "scan_series.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {
LaserScan scanOf(std::initializer_list<ScanPoint> points) {
  LaserScan scan;
  scan.points = points;
  scan.pointCount = int32_t(scan.points.size());
  return scan;
}

constexpr double kRadPerDeg = M_PI / 180.0;

// n points a turn, point k at k * incrementDeg with intensity k (a missing point keeps its
// neighbours' numbers); the scan's increment is incrementDeg, or reportedIncrementDeg when given.
LaserScan numberedTurn(int n, double incrementDeg, const QList<int> &missing, double reportedIncrementDeg) {
  LaserScan scan;
  for (int k = 0; k < n; ++k)
    if (!missing.contains(k)) scan.points.push_back({float(k * incrementDeg * kRadPerDeg), 1.0f, float(k)});
  scan.pointCount = int32_t(scan.points.size());
  scan.config.angleIncrement = float(reportedIncrementDeg * kRadPerDeg);
  return scan;
}

// An RV7 packet as the driver hands it: 160 samples, 0..79 looking right from 359° down to
// 331.35°, 80..159 left from 29° down to 1.35°; sample k has intensity k; the increment the
// front class reports, 360°/159.
LaserScan rv7Packet() {
  LaserScan scan;
  for (int k = 0; k < 160; ++k) {
    const double deg = k < 80 ? 359.0 - 0.35 * k : 29.0 - 0.35 * (k - 80);
    scan.points.push_back({float(deg * kRadPerDeg), 0.3f, float(k)});
  }
  scan.pointCount = 160;
  scan.config.angleIncrement = float(360.0 / 159.0 * kRadPerDeg);
  return scan;
}

QVector<double> numbers(int from, int to) {
  QVector<double> values;
  for (int k = from; k <= to; ++k) values << k;
  return values;
}
}  // namespace

class TestScanFrame : public QObject {
  Q_OBJECT

 private slots:
  void sizeLimits_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shown");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("one point") << 1 << false;
    QTest::newRow("two points") << 2 << true;
    QTest::newRow("7200 points") << 7200 << true;
    QTest::newRow("7201 points") << 7201 << false;
  }
  void sizeLimits() {
    QFETCH(int, count);
    LaserScan scan;
    scan.points.resize(size_t(count));
    QFETCH(bool, shown);
    QCOMPARE(scan_frame::hasShowableSize(scan), shown);
  }

  void moduleAndAddress_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("text");
    QTest::newRow("module 0") << 0 << 0 << QStringLiteral("1号模组 地址：0x01");
    QTest::newRow("module 1") << 1 << 1 << QStringLiteral("2号模组 地址：0x02");
    QTest::newRow("module 2") << 2 << 2 << QStringLiteral("3号模组 地址：0x04");
    QTest::newRow("index 3 is module 0") << 3 << 0 << QStringLiteral("1号模组 地址：0x01");
    QTest::newRow("unset 0xFF is module 0") << 0xFF << 0 << QStringLiteral("1号模组 地址：0x01");
  }
  void moduleAndAddress() {
    QFETCH(int, index);
    QFETCH(int, module);
    LaserScan scan;
    scan.moduleIndex = uint8_t(index);
    QCOMPARE(scan_frame::moduleOf(scan), module);
    QFETCH(QString, text);
    QCOMPARE(scan_frame::moduleInfoText(scan_frame::moduleOf(scan)), text);
  }

  // One point with a return at `angle`; is it the point tracked at `track`?
  void trackingAcrossTheSeam_data() {
    QTest::addColumn<float>("angle");
    QTest::addColumn<float>("rangeM");
    QTest::addColumn<double>("track");
    QTest::addColumn<double>("zeroOffsetDeg");
    QTest::addColumn<bool>("tracked");
    QTest::addColumn<double>("shownAngle");
    QTest::newRow("just past 0, track just before 2π") << 0.05f << 1.0f << 6.25 << 0.0 << true << 0.05;
    QTest::newRow("too far past 0") << 0.2f << 1.0f << 6.25 << 0.0 << false << 0.2;
    QTest::newRow("just before 2π, track just past 0") << 6.25f << 1.0f << 0.05 << 0.0 << true << 6.25;
    QTest::newRow("negative angle wraps up") << -0.03f << 1.0f << 6.26 << 0.0 << true << 2 * M_PI - 0.03;
    QTest::newRow("angle above 2π wraps down") << float(2 * M_PI + 0.02) << 1.0f << 0.0 << 0.0 << true << 0.02;
    QTest::newRow("zero offset carries it over the seam") << 6.2f << 1.0f << 0.05 << 10.0 << true
                                                          << 6.2 + 10 * M_PI / 180 - 2 * M_PI;
    QTest::newRow("zero offset carries it away") << 0.05f << 1.0f << 0.05 << 10.0 << false << 0.05 + 10 * M_PI / 180;
    QTest::newRow("1 mm is no return") << 0.0f << 0.001f << 0.0 << 0.0 << false << 0.0;
    QTest::newRow("no return") << 0.0f << 0.0f << 0.0 << 0.0 << false << 0.0;
  }
  void trackingAcrossTheSeam() {
    QFETCH(float, angle);
    QFETCH(float, rangeM);
    QFETCH(double, track);
    QFETCH(double, zeroOffsetDeg);
    QFETCH(bool, tracked);
    QFETCH(double, shownAngle);
    // A far point first, so that a wrong match would show as index 0.
    const LaserScan scan = scanOf({{3.0f, 1.0f, 7.0f}, {angle, rangeM, 9.0f}});
    const scan_frame::ScanFrame frame = scan_frame::buildScanFrame(scan, track, zeroOffsetDeg, 0);
    QCOMPARE(frame.ranges.size(), 2);
    QVERIFY2(std::fabs(frame.ranges[1].x() - shownAngle) < 1e-5, qPrintable(QString::number(frame.ranges[1].x())));
    QVERIFY(frame.ranges[1].x() >= 0.0 && frame.ranges[1].x() < 2 * M_PI);
    QCOMPARE(frame.intensities[1].x(), frame.ranges[1].x());
    if (tracked) {
      QCOMPARE(frame.tracked.index, 1);
      QCOMPARE(frame.tracked.angleRad, frame.ranges[1].x());
      QCOMPARE(frame.tracked.rangeMm, double(rangeM * 1000.0f));
      QCOMPARE(frame.tracked.intensity, 9.0);
    } else {
      QCOMPARE(frame.tracked.index, 0);
      QCOMPARE(frame.tracked.angleRad, 0.0);
      QCOMPARE(frame.tracked.rangeMm, 0.0);
      QCOMPARE(frame.tracked.intensity, 0.0);
    }
  }

  void trackingTakesTheNearestAndKeepsTheEarlierOfATie() {
    // 0.04 and 0.02 rad from the track, then 0.02 rad on the other side.
    const LaserScan scan = scanOf({{1.04f, 0.5f, 1.0f}, {1.02f, 0.6f, 2.0f}, {0.98f, 0.7f, 3.0f}});
    const scan_frame::ScanFrame frame = scan_frame::buildScanFrame(scan, 1.0, 0.0, 0);
    QCOMPARE(frame.tracked.index, 1);
    QCOMPARE(frame.tracked.rangeMm, double(0.6f * 1000.0f));
  }

  void intensityMaskingAndRange_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QVector<float>>("in");
    QTest::addColumn<QVector<double>>("shown");
    QTest::addColumn<float>("min");
    QTest::addColumn<float>("max");
    QTest::newRow("version 0 as delivered") << 0 << QVector<float>{5, 10, 20} << QVector<double>{5, 10, 20} << 5.f << 20.f;
    QTest::newRow("version 1 low 8 bits") << 1 << QVector<float>{300.7f, 255.9f, 256.f}
                                          << QVector<double>{44, 255, 0} << 0.f << 255.f;
    QTest::newRow("version 0 keeps fractions") << 0 << QVector<float>{300.7f, 1.5f} << QVector<double>{300.7f, 1.5}
                                               << 1.5f << 300.7f;
    QTest::newRow("version 1 unrepresentable values") << 1
        << QVector<float>{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e20f, 12.f}
        << QVector<double>{0, 0, 0, 12} << 0.f << 12.f;
  }
  void intensityMaskingAndRange() {
    QFETCH(int, version);
    QFETCH(QVector<float>, in);
    QFETCH(QVector<double>, shown);
    LaserScan scan;
    for (int i = 0; i < in.size(); ++i) scan.points.push_back({0.01f * float(i), 1.0f, in[i]});
    const scan_frame::ScanFrame frame = scan_frame::buildScanFrame(scan, 0.0, 0.0, version);
    QCOMPARE(frame.intensities.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i) QCOMPARE(frame.intensities[i].y(), shown[i]);
    QFETCH(float, min);
    QFETCH(float, max);
    QCOMPARE(frame.minIntensity, min);
    QCOMPARE(frame.maxIntensity, max);
  }

  // The intensities within N + 2 increments of the tracked angle, in point order, cut to the
  // middle 2N. Tracked angles lie half an increment off a point, so no point sits on an end.
  void intensityTrack_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("incrementDeg");
    QTest::addColumn<double>("reportedIncrementDeg");
    QTest::addColumn<QList<int>>("missing");
    QTest::addColumn<double>("trackDeg");
    QTest::addColumn<double>("zeroOffsetDeg");
    QTest::addColumn<int>("halfWindow");
    QTest::addColumn<QVector<double>>("track");
    // 96..105 lie within 5 degrees; two go from each end.
    QTest::newRow("inside the scan") << 360 << 1.0 << 1.0 << QList<int>{} << 100.5 << 0.0 << 3 << numbers(98, 103);
    // 96..104: of three too many, two go from the start and one from the end.
    QTest::newRow("odd excess") << 360 << 1.0 << 1.0 << QList<int>{105} << 100.5 << 0.0 << 3 << numbers(98, 103);
    QTest::newRow("fewer than 2N") << 360 << 1.0 << 1.0 << QList<int>{97, 98, 99, 100, 101} << 100.5 << 0.0 << 3
                                   << (QVector<double>{96, 102, 103, 104, 105});
    // Across the seam the ends of the scan are gathered in point order: 0..6, then 357..359.
    QTest::newRow("at the start of the turn") << 360 << 1.0 << 1.0 << QList<int>{} << 1.5 << 0.0 << 3
                                              << (QVector<double>{2, 3, 4, 5, 6, 357});
    QTest::newRow("at the end of the turn") << 360 << 1.0 << 1.0 << QList<int>{} << 358.5 << 0.0 << 3
                                            << (QVector<double>{2, 3, 354, 355, 356, 357});
    // The arc is taken around the angles as shown: point k is shown at k + 10 degrees.
    QTest::newRow("zero offset") << 360 << 1.0 << 1.0 << QList<int>{} << 100.5 << 10.0 << 3 << numbers(88, 93);
    // N + 2 increments of a turn of 36 points reach round the whole circle: every point (then
    // the middle 2N of them).
    QTest::newRow("N larger than the scan") << 36 << 10.0 << 10.0 << QList<int>{} << 95.0 << 0.0 << 50
                                            << numbers(0, 35);
    QTest::newRow("half a turn each side") << 36 << 10.0 << 10.0 << QList<int>{} << 95.0 << 0.0 << 16
                                           << numbers(2, 33);
    // 170 degrees each side of 95 leave out 265..285: points 27 and 28.
    QTest::newRow("just short of half a turn") << 36 << 10.0 << 10.0 << QList<int>{} << 95.0 << 0.0 << 15
                                               << numbers(2, 26) + numbers(29, 33);
    // The scan's own increment sets the arc, whatever the points' spacing: 2.5 degrees each side
    // hold 99..102, and a negative increment spans the same arc.
    QTest::newRow("increment of the scan") << 360 << 1.0 << 0.5 << QList<int>{} << 100.5 << 0.0 << 3
                                           << numbers(99, 102);
    QTest::newRow("reversed increment") << 360 << 1.0 << -0.5 << QList<int>{} << 100.5 << 0.0 << 3
                                        << numbers(99, 102);
    // A scan without an increment is spaced by none: the track is the run around the tracked
    // point 100 (the earlier of two equally near), which sits at index N.
    QTest::newRow("no increment") << 360 << 1.0 << 0.0 << QList<int>{} << 100.5 << 0.0 << 3 << numbers(97, 102);
    QTest::newRow("N = 0") << 360 << 1.0 << 1.0 << QList<int>{} << 100.5 << 0.0 << 0 << QVector<double>{};
    QTest::newRow("no track asked for") << 360 << 1.0 << 1.0 << QList<int>{} << 100.5 << 0.0
                                        << scan_frame::kNoIntensityTrack << QVector<double>{};
  }
  void intensityTrack() {
    QFETCH(int, points);
    QFETCH(double, incrementDeg);
    QFETCH(double, reportedIncrementDeg);
    QFETCH(QList<int>, missing);
    QFETCH(double, trackDeg);
    QFETCH(double, zeroOffsetDeg);
    QFETCH(int, halfWindow);
    QFETCH(QVector<double>, track);
    const LaserScan scan = numberedTurn(points, incrementDeg, missing, reportedIncrementDeg);
    const scan_frame::ScanFrame frame =
        scan_frame::buildScanFrame(scan, trackDeg * kRadPerDeg, zeroOffsetDeg, 0, 0.0f, halfWindow);
    QCOMPARE(frame.intensityTrack, track);
    // The rest of the pass is the same with or without the track.
    const scan_frame::ScanFrame without = scan_frame::buildScanFrame(scan, trackDeg * kRadPerDeg, zeroOffsetDeg, 0);
    QVERIFY(without.intensityTrack.isEmpty());
    QCOMPARE(frame.ranges, without.ranges);
    QCOMPARE(frame.intensities, without.intensities);
    QCOMPARE(frame.tracked.index, without.tracked.index);
  }

  // Which scans the arc of N + 2 increments serves: points a whole number of increments apart,
  // in one direction.
  void spacingByIncrement_data() {
    QTest::addColumn<LaserScan>("scan");
    QTest::addColumn<bool>("spaced");
    QTest::newRow("a turn of 360") << numberedTurn(360, 1.0, {}, 1.0) << true;
    QTest::newRow("a dropped point") << numberedTurn(360, 1.0, {100}, 1.0) << true;
    QTest::newRow("negative increment") << numberedTurn(360, 1.0, {}, -1.0) << true;
    QTest::newRow("points closer than the increment") << numberedTurn(360, 1.0, {}, 3.0) << false;
    QTest::newRow("no increment") << numberedTurn(360, 1.0, {}, 0.0) << false;
    QTest::newRow("an RV7 packet") << rv7Packet() << false;
    // 7200 points a turn come in steps of 3 or 4 sixty-fourths of a degree, for 0.05.
    LaserScan quantized = numberedTurn(7200, 360.0 / 7200, {}, 360.0 / 7199);
    for (ScanPoint &p : quantized.points) p.angle = float(std::round(p.angle / kRadPerDeg * 64.0) / 64.0 * kRadPerDeg);
    QTest::newRow("7200 angles in 1/64 degree") << quantized << true;
    LaserScan back = numberedTurn(360, 1.0, {}, 1.0);
    std::swap(back.points[200].angle, back.points[201].angle);
    QTest::newRow("a step back") << back << false;
    LaserScan nan = numberedTurn(360, 1.0, {}, 1.0);
    nan.points[5].angle = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("an angle that is no number") << nan << false;
  }
  void spacingByIncrement() {
    QFETCH(LaserScan, scan);
    QFETCH(bool, spaced);
    const scan_frame::ScanFrame frame = scan_frame::buildScanFrame(scan, 0.0, 0.0, 0);
    QCOMPARE(scan_frame::spacedByIncrement(frame.ranges, scan.config.angleIncrement), spaced);
  }

  // A scan not spaced by its increment: the track is the 2N points around the tracked point in
  // point order, the list taken as a ring, with the tracked point at index N (the chart's tag).
  // In the RV7 packet sample k has intensity k; samples 0..79 lie at 359..331.35°, 80..159 at
  // 29..1.35°, so its first and last samples are neighbours across the axis.
  void intensityTrackOfAnUnevenScan_data() {
    QTest::addColumn<LaserScan>("scan");
    QTest::addColumn<double>("trackDeg");
    QTest::addColumn<int>("halfWindow");
    QTest::addColumn<int>("trackedIndex");  // -1: no tracked point
    QTest::addColumn<QVector<double>>("track");
    QTest::newRow("RV7, at the last sample") << rv7Packet() << 1.4 << 50 << 159 << numbers(109, 159) + numbers(0, 48);
    QTest::newRow("RV7, at the first sample") << rv7Packet() << 359.0 << 50 << 0 << numbers(110, 159) + numbers(0, 49);
    QTest::newRow("RV7, inside a half") << rv7Packet() << 15.0 << 50 << 120 << numbers(70, 159) + numbers(0, 9);
    LaserScan noReturn = rv7Packet();
    noReturn.points[159].range = 0.0f;
    QTest::newRow("RV7, nearest sample without a return") << noReturn << 1.4 << 50 << 158
                                                          << numbers(108, 159) + numbers(0, 47);
    // Nothing within 0.1 rad: the point nearest the tracked angle, sample 80 at 29°, takes the
    // tracked point's place.
    QTest::newRow("RV7, behind the sensor") << rv7Packet() << 180.0 << 50 << -1 << numbers(30, 129);
    QTest::newRow("RV7, more than the packet") << rv7Packet() << 1.4 << 100 << 159 << numbers(79, 159) + numbers(0, 78);
    QTest::newRow("closer than the increment") << numberedTurn(360, 1.0, {}, 3.0) << 100.2 << 3 << 100
                                               << numbers(97, 102);
    QTest::newRow("N = 0") << rv7Packet() << 1.4 << 0 << 159 << QVector<double>{};
  }
  void intensityTrackOfAnUnevenScan() {
    QFETCH(LaserScan, scan);
    QFETCH(double, trackDeg);
    QFETCH(int, halfWindow);
    QFETCH(int, trackedIndex);
    QFETCH(QVector<double>, track);
    const scan_frame::ScanFrame frame = scan_frame::buildScanFrame(scan, trackDeg * kRadPerDeg, 0.0, 0, 0.0f, halfWindow);
    QCOMPARE(frame.intensityTrack, track);
    if (trackedIndex < 0) {
      QCOMPARE(frame.tracked.rangeMm, 0.0);
    } else {
      QCOMPARE(frame.tracked.index, trackedIndex);
      if (!track.isEmpty()) QCOMPARE(track[track.size() / 2], frame.tracked.intensity);
    }
  }

  // The tracked point of a scan not spaced by its increment, and the ring of 2N around it: six
  // points, point i with intensity 10(i + 1), N = 2, so the ring is points c - 2 .. c + 1 of the
  // centre c, counted round the list's ends. The centre is the point within 0.1 rad of the
  // tracked angle with a range above 1 mm nearest to it, or without one the point nearest the
  // angle, whatever its range.
  void trackedPointAndTheRingAroundIt_data() {
    QTest::addColumn<QVector<float>>("anglesRad");
    QTest::addColumn<QVector<float>>("rangesM");
    QTest::addColumn<double>("trackRad");
    QTest::addColumn<int>("halfWindow");
    QTest::addColumn<int>("trackedIndex");  // -1: no tracked point
    QTest::addColumn<QVector<double>>("track");
    const QVector<float> apart{1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 2.0f};
    const QVector<float> close{1.0f, 1.05f, 1.1f, 1.15f, 1.2f, 1.25f};
    const QVector<float> metre(6, 1.0f);
    // |1.4 - 1.43| = 0.03, the next 0.17 away; ring from 2 - 2 = 0.
    QTest::newRow("one point within 0.1 rad") << apart << metre << 1.43 << 2 << 2 << QVector<double>{10, 20, 30, 40};
    // Points 2..5 lie 0.06, 0.01, 0.04, 0.09 from 1.16: the nearest, 3, not the first; ring from 1.
    QTest::newRow("the nearest of four within 0.1 rad") << close << metre << 1.16 << 2 << 3
                                                       << QVector<double>{20, 30, 40, 50};
    // Point 3 (0.01 off) returns 1 mm: point 4 (0.04 off) is tracked; ring from 2.
    QTest::newRow("a return of 1 mm is passed over")
        << close << QVector<float>{1, 1, 1, 0.001f, 1, 1} << 1.16 << 2 << 4 << QVector<double>{30, 40, 50, 60};
    // 1.1 mm is a return: point 3 stays tracked.
    QTest::newRow("a return of 1.1 mm counts")
        << close << QVector<float>{1, 1, 1, 0.0011f, 1, 1} << 1.16 << 2 << 3 << QVector<double>{20, 30, 40, 50};
    // Point 2 (0.03 off) returns 1 mm and point 3 is 0.17 off: nothing tracked, the nearest
    // point 2 centres the ring all the same.
    QTest::newRow("only a 1 mm return near: the nearest centres")
        << apart << QVector<float>{1, 1, 0.001f, 1, 1, 1} << 1.43 << 2 << -1 << QVector<double>{10, 20, 30, 40};
    // 2.15 is 0.15 from point 5, the nearest: nothing tracked; ring from 3, over the end to 0.
    QTest::newRow("none within 0.1 rad: the nearest centres") << apart << metre << 2.15 << 2 << -1
                                                             << QVector<double>{40, 50, 60, 10};
    // Point 0 (0.02 off): the ring starts at 0 - 2, points 4 and 5 of the list's end.
    QTest::newRow("ring over the list's start") << apart << metre << 0.98 << 2 << 0 << QVector<double>{50, 60, 10, 20};
    // Point 5 (0.04 off): the ring from 3 runs over the end to point 0.
    QTest::newRow("ring over the list's end") << apart << metre << 2.04 << 2 << 5 << QVector<double>{40, 50, 60, 10};
    // 6.27 lies 2π - 6.27 = 0.0132 short of 0: point 2 at 0.02 is 0.033 off, point 1 at 6.2
    // 0.07; ring from 0.
    QTest::newRow("across the seam at 0") << QVector<float>{6.1f, 6.2f, 0.02f, 0.12f, 0.22f, 0.32f} << metre << 6.27
                                          << 2 << 2 << QVector<double>{10, 20, 30, 40};
    // N = 5 asks for 10 of 6: all six, from 1 - 6 / 2 = -2, point 4.
    QTest::newRow("ring as long as the scan") << apart << metre << 1.21 << 5 << 1
                                              << QVector<double>{50, 60, 10, 20, 30, 40};
  }
  void trackedPointAndTheRingAroundIt() {
    QFETCH(QVector<float>, anglesRad);
    QFETCH(QVector<float>, rangesM);
    QFETCH(double, trackRad);
    QFETCH(int, halfWindow);
    QFETCH(int, trackedIndex);
    QFETCH(QVector<double>, track);
    LaserScan scan;
    for (int i = 0; i < anglesRad.size(); ++i) scan.points.push_back({anglesRad[i], rangesM[i], float(10 * (i + 1))});
    scan.pointCount = int32_t(scan.points.size());
    // No increment: no scan is spaced by it.
    const scan_frame::ScanFrame frame = scan_frame::buildScanFrame(scan, trackRad, 0.0, 0, 0.0f, halfWindow);
    QCOMPARE(frame.intensityTrack, track);
    if (trackedIndex < 0) {
      QCOMPARE(frame.tracked.rangeMm, 0.0);
    } else {
      QCOMPARE(frame.tracked.index, trackedIndex);
      QCOMPARE(frame.tracked.intensity, 10.0 * (trackedIndex + 1));
      QCOMPARE(frame.tracked.rangeMm, double(rangesM[trackedIndex] * 1000.0f));
    }
  }

  // The handler's frames come from a pool while the view still holds the vectors of the scan
  // before (its series share them): the next scan is written elsewhere, the view's points stay
  // those it was given, and once the view lets go the storage is written again in place.
  void framesKeptWhileTheViewHoldsTheLastScan() {
    scan_frame::ScanFramePool pool;
    ScanData view(kRadialInterval, kAzimuthInterval, 4800);
    // Six points a radian apart, intensities 10..15, 1 m away, then 2 m.
    LaserScan first = scanOf({{0, 1, 10}, {1, 1, 11}, {2, 1, 12}, {3, 1, 13}, {4, 1, 14}, {5, 1, 15}});
    first.config.angleIncrement = 1.0f;
    LaserScan second = first;
    for (ScanPoint &p : second.points) p.range = 2.0f;
    const QVector<QPointF> firstRanges{{0, 1000}, {1, 1000}, {2, 1000}, {3, 1000}, {4, 1000}, {5, 1000}};
    const QVector<QPointF> secondRanges{{0, 2000}, {1, 2000}, {2, 2000}, {3, 2000}, {4, 2000}, {5, 2000}};
    const QVector<QPointF> intensities{{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}};
    // The arc of N + 2 = 3 radians each side of 2.5 holds all six; their middle two are the
    // points either side of it.
    const QVector<double> track{12, 13};
    scan_frame::ScanFrame &a = pool.take();
    scan_frame::buildScanFrame(first, 2.5, 0.0, 0, 0.0f, 1, a);
    view.setSamples(a.ranges);
    view.setIntensityData(a.intensities);
    const QPointF *storage = a.ranges.constData();

    scan_frame::ScanFrame &b = pool.take();
    QVERIFY(&b != &a);
    scan_frame::buildScanFrame(second, 2.5, 0.0, 0, 0.0f, 1, b);
    QCOMPARE(view.samples(), firstRanges);
    QCOMPARE(view.intensityData(), intensities);
    QCOMPARE(b.ranges, secondRanges);
    view.setSamples(b.ranges);
    view.setIntensityData(b.intensities);

    // The view now holds the second scan; the first frame is free and written in place.
    scan_frame::ScanFrame &again = pool.take();
    QCOMPARE(&again, &a);
    scan_frame::buildScanFrame(first, 2.5, 0.0, 0, 0.0f, 1, again);
    QCOMPARE(again.ranges.constData(), storage);
    QCOMPARE(again.ranges, firstRanges);
    QCOMPARE(again.intensityTrack, track);
    QCOMPARE(view.samples(), secondRanges);
    QCOMPARE(pool.size(), 2);
  }

  // With every frame held (by more holders than the pool keeps frames), a frame is written
  // anew: no holder's points change, and the pool stops growing.
  void everyFrameHeld() {
    scan_frame::ScanFramePool pool;
    std::vector<QVector<QPointF>> holders;
    for (int k = 0; k < scan_frame::ScanFramePool::kMaxFrames + 3; ++k) {
      // Scan k: two points, at 0 and 1 rad, k + 1 metres away.
      LaserScan scan = scanOf({{0, float(k + 1), 0}, {1, float(k + 1), 0}});
      scan.config.angleIncrement = 1.0f;
      scan_frame::ScanFrame &frame = pool.take();
      scan_frame::buildScanFrame(scan, 0.0, 0.0, 0, 0.0f, 5, frame);
      holders.push_back(frame.ranges);
      for (size_t h = 0; h < holders.size(); ++h) {
        const double mm = 1000.0 * double(h + 1);
        QCOMPARE(holders[h], (QVector<QPointF>{{0, mm}, {1, mm}}));
      }
    }
    QCOMPARE(pool.size(), scan_frame::ScanFramePool::kMaxFrames);
  }

  // What the track gathers is the shown intensity: masked to 8 bits for format version 1.
  void intensityTrackIsMasked() {
    LaserScan scan = numberedTurn(360, 1.0, {}, 1.0);
    for (ScanPoint &p : scan.points) p.intensity += 256.0f;
    const scan_frame::ScanFrame frame = scan_frame::buildScanFrame(scan, 100.5 * kRadPerDeg, 0.0, 1, 0.0f, 3);
    QCOMPARE(frame.intensityTrack, numbers(98, 103));
  }

  void labelTexts_data() {
    QTest::addColumn<float>("scanTime");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("frequencyText");
    QTest::addColumn<QString>("rateText");
    QTest::newRow("live, device rate") << 0.04f << 0.0 << 4000 << 160 << false << "25.00Hz" << "4(4000)K";
    QTest::newRow("live, device frequency") << 0.04f << 25.0 << 0 << 160 << false << "25.00(25.00)Hz" << "4K";
    QTest::newRow("zero scan time") << 0.0f << 0.0 << 0 << 160 << false << "0.00Hz" << "4K";
    QTest::newRow("zero scan time with frequency") << 0.0f << 10.0 << 0 << 160 << true << "0.00(10.00)Hz"
                                                   << "4(1600)K";
    QTest::newRow("played, rate from scan time") << 0.1f << 0.0 << 0 << 720 << true << "10.00Hz" << "4(7200)K";
    QTest::newRow("played, zero scan time, no frequency") << 0.0f << 0.0 << 0 << 720 << true << "0.00Hz" << "4(0)K";
    QTest::newRow("played, absurd frequency") << 0.1f << 1e300 << 0 << 720 << true
                                              << QString("10.00(%1)Hz").arg(1e300, 0, 'f', 2) << "4(0)K";
  }
  void labelTexts() {
    QFETCH(float, scanTime);
    QFETCH(double, frequency);
    QFETCH(int, sampleRate);
    QFETCH(int, points);
    QFETCH(bool, playing);
    QFETCH(QString, frequencyText);
    QFETCH(QString, rateText);
    LaserScan scan;
    scan.config.scanTime = scanTime;
    scan.scanFrequency = frequency;
    scan.sampleRate = sampleRate;
    scan.points.resize(size_t(points));
    QCOMPARE(scan_frame::frequencyText(scan), frequencyText);
    QCOMPARE(scan_frame::sampleRateText(scan, 4, playing), rateText);
  }
};

QTEST_GUILESS_MAIN(TestScanFrame)
#include "test_scan_frame.moc"
