/*
 * Pushes hand-made nodes through scan_conversion::convertBatch and compares the LaserScan it
 * fills: corrected angles, ranges in metres, scaled intensities, the debug block, stamps and
 * increments. The tests start from default settings and change the fields their rule needs, so
 * untouched defaults, such as the range limits, take part in the results. Nodes come from
 * makeNode, which encodes the angle, and angles are compared in degrees. The last test leaves the
 * conversion out and drives SampleRateWindow with explicit times, so nothing there depends on a
 * real clock.
 */
#include "scan_conversion.h"

#include <QTest>
#include <QVector>

#include <cmath>
#include <vector>

namespace {
constexpr double kPi = 3.14159265358979323846;

// The angle sits above the lowest bit in steps of 1/64 degree, and that bit is set: 90 gives 5760,
// shifted to 11520, stored as 11521. The shifted value must fit in 16 bits, so the angle has to
// stay below 512 degrees. The whole and half degrees used here are encoded exactly.
uint16_t angleWordFor(double degrees) { return uint16_t((uint16_t(std::lround(degrees * 64)) << 1) | 1); }

// Fields not set here keep the defaults of node_info, so a test that needs a debug byte, a module
// index or an error flag sets it afterwards.
node_info makeNode(double degrees, uint16_t distance, uint16_t intensity = 0) {
  node_info node;
  node.syncFlag = 2;
  node.angleWord = angleWordFor(degrees);
  node.distance = distance;
  node.intensity = intensity;
  return node;
}

double degreesOf(float radians) { return double(radians) * 180.0 / kPi; }
}  // namespace

class TestScanConversion : public QObject {
  Q_OBJECT
 private slots:
  // One node through the rules; each row changes the settings that matter for its rule.
  void singleNodeRules_data() {
    QTest::addColumn<double>("nodeDeg");
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("lidarType");
    QTest::addColumn<int>("deviceModel");
    QTest::addColumn<bool>("reversion");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<float>("offsetDeg");
    QTest::addColumn<float>("minAngleDeg");
    QTest::addColumn<float>("maxAngleDeg");
    // A flat list of from, to pairs in degrees; an odd value at the end has no partner.
    QTest::addColumn<QVector<float>>("ignore");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<double>("expectedDeg");
    QTest::addColumn<float>("expectedRangeM");

    const QVector<float> none;
    //                                      deg  dist type model  rev    inv   off   min   max  ignore kept  deg   range
    QTest::newRow("RV7 90 deg 1000 mm") << 90.0 << 1000 << 4 << 50 << false << false << 0.f << 0.f << 360.f << none << true << 90.0 << 1.0f;
    QTest::newRow("zero offset added") << 90.0 << 1000 << 4 << 50 << false << false << 2.5f << 0.f << 360.f << none << true << 92.5 << 1.0f;
    QTest::newRow("reversion 10 -> 190") << 10.0 << 1000 << 4 << 50 << true << false << 0.f << 0.f << 360.f << none << true << 190.0 << 1.0f;
    // The half turn comes first and the mirroring second: 10 + 180 = 190, then 360 - 190 = 170.
    QTest::newRow("reversion and inversion 10 -> 170") << 10.0 << 1000 << 4 << 50 << true << true << 0.f << 0.f << 360.f << none << true << 170.0 << 1.0f;
    // Mirroring 0 gives 360, which is outside the half-open interval and has to come back as 0.
    QTest::newRow("inversion wraps 0 into [0, 2pi)") << 0.0 << 1000 << 4 << 50 << false << true << 0.f << 0.f << 360.f << none << true << 0.0 << 1.0f;
    QTest::newRow("offset past 360 wraps") << 355.0 << 1000 << 4 << 50 << false << false << 10.f << 0.f << 360.f << none << true << 5.0 << 1.0f;
    // The last two columns are not read for a dropped point, because the test returns before
    // comparing them.
    QTest::newRow("350 deg outside max 180 dropped") << 350.0 << 1000 << 4 << 50 << false << false << 0.f << 0.f << 180.f << none << false << 0.0 << 0.f;
    // The limits arrive as 180 and 90; taken in ascending order they form 90 to 180, which holds
    // 100.
    QTest::newRow("swapped limits still a window") << 100.0 << 1000 << 4 << 50 << false << false << 0.f << 180.f << 90.f << none << true << 100.0 << 1.0f;
    // 5 mm would be 0.005 m. A range outside the limits is zeroed while the point stays, unlike an
    // angle outside its window, which removes the point.
    QTest::newRow("below min range becomes 0, kept") << 90.0 << 5 << 4 << 50 << false << false << 0.f << 0.f << 360.f << none << true << 90.0 << 0.f;
    QTest::newRow("above max range becomes 0") << 90.0 << 65000 << 4 << 50 << false << false << 0.f << 0.f << 360.f << none << true << 90.0 << 0.f;
    QTest::newRow("inside ignored pair becomes 0") << 45.0 << 1000 << 4 << 50 << false << false << 0.f << 0.f << 360.f << QVector<float>{40.f, 50.f} << true << 45.0 << 0.f;
    QTest::newRow("ignore pair bounds inclusive") << 50.0 << 1000 << 4 << 50 << false << false << 0.f << 0.f << 360.f << QVector<float>{40.f, 50.f} << true << 50.0 << 0.f;
    QTest::newRow("second ignored pair") << 200.0 << 1000 << 4 << 50 << false << false << 0.f << 0.f << 360.f << QVector<float>{10.f, 20.f, 190.f, 210.f} << true << 200.0 << 0.f;
    // The lone 190 must not open a range of its own, so the point at 200 keeps its 1 m.
    QTest::newRow("trailing single ignore value unused") << 200.0 << 1000 << 4 << 50 << false << false << 0.f << 0.f << 360.f << QVector<float>{10.f, 20.f, 190.f} << true << 200.0 << 1.0f;
    // The node's own 10 degrees lies outside 185 to 195; only the reversed angle of 190 falls
    // inside.
    QTest::newRow("ignore uses the corrected angle") << 10.0 << 1000 << 4 << 50 << true << false << 0.f << 0.f << 360.f << QVector<float>{185.f, 195.f} << true << 190.0 << 0.f;
    // 4000 quarter millimetres are 1000 mm. The next row reaches the same 1 m from 2000 half
    // millimetres.
    QTest::newRow("type 1 quarter millimetres") << 90.0 << 4000 << 1 << 15 << false << false << 0.f << 0.f << 360.f << none << true << 90.0 << 1.0f;
    QTest::newRow("model 13 half millimetres") << 90.0 << 2000 << 0 << 13 << false << false << 0.f << 0.f << 360.f << none << true << 90.0 << 1.0f;
  }
  void singleNodeRules() {
    QFETCH(double, nodeDeg);
    QFETCH(int, distance);
    QFETCH(int, lidarType);
    QFETCH(int, deviceModel);
    QFETCH(bool, reversion);
    QFETCH(bool, inverted);
    QFETCH(float, offsetDeg);
    QFETCH(float, minAngleDeg);
    QFETCH(float, maxAngleDeg);
    QFETCH(QVector<float>, ignore);
    QFETCH(bool, kept);
    QFETCH(double, expectedDeg);
    QFETCH(float, expectedRangeM);

    ScanConversionSettings settings;
    settings.lidarType = settings.modelLidarType = lidarType;
    settings.deviceModel = deviceModel;
    settings.reversion = reversion;
    settings.inverted = inverted;
    settings.angleOffsetDeg = offsetDeg;
    settings.minAngleDeg = minAngleDeg;
    settings.maxAngleDeg = maxAngleDeg;
    settings.ignoreArray.assign(ignore.begin(), ignore.end());

    node_info node = makeNode(nodeDeg, uint16_t(distance));
    // Index 3 belongs at position 2 of the debug block, which is checked even for the row whose
    // point is dropped.
    node.debugIndex = 3;
    node.debugValue = 0x5A;
    LaserScan scan;
    scan_conversion::convertBatch(&node, 1, settings, BatchTiming{1000, 250000, 0}, scan);

    // A dropped point still files its debug byte.
    QCOMPARE(scan.debug[2], uint8_t(0x5A));
    QCOMPARE(scan.pointCount, kept ? 1 : 0);
    QCOMPARE(int(scan.points.size()), scan.pointCount);
    if (!kept) return;
    const ScanPoint &p = scan.points.front();
    QVERIFY(p.angle >= 0.f && p.angle < float(2 * kPi));
    // The second comparison accepts a result just under a full turn where 0 is expected, since
    // float rounding may leave the angle on either side of the wrap.
    QVERIFY2(std::fabs(degreesOf(p.angle) - expectedDeg) < 1e-3 ||
                 std::fabs(degreesOf(p.angle) - expectedDeg - 360.0) < 1e-3,
             qPrintable(QString::number(degreesOf(p.angle))));
    // QCOMPARE is relative to the smaller of two floats, so an expected 0 is matched only by an
    // exact 0.
    QCOMPARE(p.range, expectedRangeM);
  }

  // The debug block of one batch: index k at position k - 1, index 0 at 43, the carrying node's
  // module byte at 30 + k, the highest index at 13, an index going backwards marks position 0,
  // any node error clears 13, and protocol 1 adds the second view at 14..29.
  void debugBlock_data() {
    QTest::addColumn<QVector<int>>("indices");
    QTest::addColumn<int>("protocolVersion");
    QTest::addColumn<bool>("errorNode");
    QTest::addColumn<QVector<int>>("expected");  // position, value pairs

    // Index 11 shows the three places one node reaches: its value 111 at position 10, its module
    // byte at 41, and 11 itself at 13 as the highest index. Position 11 stays 0 because index 12
    // never came.
    QTest::newRow("ascending indices") << QVector<int>{0, 1, 2, 11} << 0 << false
                                       << QVector<int>{43, 100, 0, 101, 1, 102, 10, 111, 13, 11, 41, 1, 11, 0, 30, 1};
    QTest::newRow("index 11 only at position 10") << QVector<int>{11} << 0 << false
                                                  << QVector<int>{10, 111, 11, 0, 13, 11};
    // The step from 5 to 3 writes 0xFF at position 0, yet 103 is still filed at position 2 and the
    // highest index stays 5.
    QTest::newRow("index going back marks position 0") << QVector<int>{5, 3} << 0 << false
                                                       << QVector<int>{0, 0xFF, 2, 103, 13, 5};
    // Following the 30 + k rule, index 13 would put its module byte at 43, the place of index 0's
    // value, so 43 has to stay 0.
    QTest::newRow("index 13 has no module byte") << QVector<int>{13} << 0 << false
                                                 << QVector<int>{12, 113, 13, 13, 42, 0, 43, 0};
    QTest::newRow("error clears the highest index") << QVector<int>{1, 2} << 0 << true
                                                    << QVector<int>{0, 101, 13, 0};
    // Indices 1 to 11 go to 13 + k and indices 9 to 13 go to 16 + k, so 9, 10 and 11 appear twice:
    // 109 is at both 22 and 25.
    QTest::newRow("protocol 1 second view") << QVector<int>{1, 9, 10, 11, 12, 13} << 1 << false
                                            << QVector<int>{14, 101, 22, 109, 23, 110, 24, 111, 25, 109, 26, 110, 27, 111, 28, 112, 29, 113};
  }
  void debugBlock() {
    QFETCH(QVector<int>, indices);
    QFETCH(int, protocolVersion);
    QFETCH(bool, errorNode);
    QFETCH(QVector<int>, expected);

    std::vector<node_info> nodes;
    for (int k : indices) {
      node_info node = makeNode(90.0, 1000);
      node.debugIndex = uint8_t(k);
      // The value is derived from the index, so a byte found at a wrong position tells which node
      // it came from.
      node.debugValue = uint8_t(100 + k);
      node.moduleIndex = 1;
      nodes.push_back(node);
    }
    if (errorNode) nodes.back().checksumError = 1;
    ScanConversionSettings settings;
    settings.protocolVersion = protocolVersion;
    LaserScan scan;
    scan.debug[20] = 0x77;  // left over from an earlier scan: must be cleared
    scan_conversion::convertBatch(nodes.data(), nodes.size(), settings, BatchTiming{}, scan);
    for (int i = 0; i + 1 < expected.size(); i += 2)
      QVERIFY2(scan.debug[expected[i]] == uint8_t(expected[i + 1]),
               qPrintable(QStringLiteral("position %1 is %2").arg(expected[i]).arg(scan.debug[expected[i]])));
    // With protocol 1 position 20 lies inside the second view, so the clearing is checked only for
    // protocol 0.
    if (protocolVersion == 0) QCOMPARE(scan.debug[20], uint8_t(0));
  }

  // Intensity scaling by the model's bit count; counts beyond 16 must not shift out of range.
  void intensityScaling_data() {
    QTest::addColumn<int>("lidarType");
    QTest::addColumn<int>("protocolVersion");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<int>("raw");
    QTest::addColumn<float>("expected");
    QTest::newRow("no bit count: raw") << 4 << 0 << 0 << 700 << 700.f;
    // The unused low bits are shifted out: 16 - 8 = 8 places turn 0xAB00 into 0xAB. In the next
    // row 10 - 8 = 2 places turn 0x3FC into 0xFF.
    QTest::newRow("type 0 left-aligned in 16 bits") << 0 << 0 << 8 << 0xAB00 << float(0xAB);
    QTest::newRow("type 1 left-aligned in 10 bits") << 1 << 0 << 8 << 0x3FC << float(0xFF);
    QTest::newRow("protocol 1 as delivered") << 1 << 1 << 8 << 0x3FC << float(0x3FC);
    // 10 - 12 would be a shift by -2, which C++ leaves undefined; the raw value is expected
    // instead.
    QTest::newRow("bit count above 10 is not a negative shift") << 1 << 0 << 12 << 4000 << 4000.f;
    QTest::newRow("bit count above 16 clamps") << 0 << 0 << 40 << 0xFFFF << float(0xFFFF);
  }
  void intensityScaling() {
    QFETCH(int, lidarType);
    QFETCH(int, protocolVersion);
    QFETCH(int, byteSize);
    QFETCH(int, raw);
    QFETCH(float, expected);
    ScanConversionSettings settings;
    settings.lidarType = lidarType;
    settings.protocolVersion = protocolVersion;
    settings.byteSize = byteSize;
    node_info node = makeNode(10.0, 1000, uint16_t(raw));
    LaserScan scan;
    scan_conversion::convertBatch(&node, 1, settings, BatchTiming{}, scan);
    QCOMPARE(scan.points.at(0).intensity, expected);
    // The largest value is 2^bits - 1 with the bit count held between 0 and 16, so 40 counts as 16
    // and -3 as 0.
    QCOMPARE(scan_conversion::maxIntensityFor(40), 65535.f);
    QCOMPARE(scan_conversion::maxIntensityFor(-3), 0.f);
    QCOMPARE(scan_conversion::maxIntensityFor(8), 255.f);
  }

  // Geometry, stamps and the frequency the nodes carry, on a 160-node module packet.
  void geometryOfAModulePacket() {
    std::vector<node_info> nodes;
    for (int i = 0; i < 160; ++i) nodes.push_back(makeNode(100.0 + i * 0.5, 1000));
    // This node lies below the minimum angle and is dropped, but the frequency it carries must
    // still reach the scan.
    nodes[0].scanFrequency = 75;  // 7.5 Hz
    ScanConversionSettings settings;
    settings.lidarType = settings.modelLidarType = 0;
    // Node 40 sits exactly at 100 + 40 * 0.5 = 120 and is kept, so the lower limit is inclusive.
    settings.minAngleDeg = 120.f;  // drops the first 40 nodes
    // 160 points span 159 intervals, hence the factor in the last field.
    const BatchTiming timing{5000000000ull, 250000, 250000ull * 159};
    LaserScan scan;
    scan.points.resize(999);  // a reused scan is refilled, not appended to
    scan_conversion::convertBatch(nodes.data(), nodes.size(), settings, timing, scan);
    QCOMPARE(scan.pointCount, 120);
    // The stamp belongs to the first point kept, 40 * 250000 ns = 10 ms after the batch began. The
    // scan time and increments below still describe the whole batch of 160.
    QCOMPARE(scan.stamp, timing.startNs + 40 * timing.pointTimeNs);
    QCOMPARE(scan.config.scanTime, float(250000.0 * 159 / 1e9));
    QCOMPARE(scan.config.timeIncrement, scan.config.scanTime / 159);
    QCOMPARE(scan.config.angleIncrement, float(2 * kPi) / 159);
    // Type 0 devices report 3 Hz low.
    QCOMPARE(scan.scanFrequency, 10.5);

    // A single node has no interval: increments are 0, not a division by zero.
    scan_conversion::convertBatch(nodes.data(), 1, settings, timing, scan);
    // The timing still holds the span of 159 intervals, so the zeros follow from the node count
    // alone.
    QCOMPARE(scan.config.timeIncrement, 0.f);
    QCOMPARE(scan.config.angleIncrement, 0.f);
  }

  // Each module keeps its own window; empty windows, a zero interval and an end before the
  // start give rate 0 instead of a division by zero or an unsigned wrap.
  void sampleRateWindowPerModule() {
    SampleRateWindow window;
    // The value exceeds the signed 64-bit maximum, and a double near it is only exact to 2048 ns,
    // so times have to be subtracted as unsigned integers.
    const uint64_t t = 13000000000000000000ull;  // a 1601-based stamp of today's magnitude
    window.restartAll(t);
    QCOMPARE(window.rate(0, t + 1000), 0);
    // 0xFF is the module index of a node that never had one set; it shares slot 0.
    QCOMPARE(SampleRateWindow::slotOf(0xFF), 0);
    QCOMPARE(SampleRateWindow::slotOf(2), 2);

    const uint64_t batchNs = 250000ull * 159;
    // The fourth argument exceeds the batch's own span by 200 ms, and the 160 points are left out
    // of the count.
    window.account(1, 160, t, batchNs + 200000000ull, batchNs);  // a backlog: no restart
    QCOMPARE(window.count(1), uint64_t(0));
    window.account(1, 160, t, batchNs, batchNs);
    window.account(1, 160, t + 40000000, batchNs, batchNs);
    QCOMPARE(window.count(1), uint64_t(320));
    // 320 points in the 80 ms since restartAll give 4000 per second.
    QCOMPARE(window.rate(1, t + 80000000), 4000);
    QCOMPARE(window.rate(1, t), 0);          // no time elapsed
    QCOMPARE(window.rate(1, t - 5000), 0);   // end before start: no wrap-around
    QCOMPARE(window.age(1, t - 5000), uint64_t(0));

    // Restarting module 0 leaves module 1's window alone.
    window.restart(0, t + 70000000);
    // With a shared start the window would be only 10 ms long and the rate would differ.
    QCOMPARE(window.rate(1, t + 80000000), 4000);
  }
};

QTEST_APPLESS_MAIN(TestScanConversion)
#include "test_scan_conversion.moc"
