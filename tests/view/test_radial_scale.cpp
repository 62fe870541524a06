// The radial scale end chosen for the scan views: the fit of a set of ranges, and the chooser that
// decides it once from the first scans of a live start or a loaded play list, with the RV7's
// fixed scale kept.

#include "radial_scale.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

Q_DECLARE_METATYPE(std::vector<float>)

namespace {

std::vector<float> repeated(std::initializer_list<std::pair<int, float>> runs) {
  std::vector<float> ranges;
  for (const auto &run : runs) ranges.insert(ranges.end(), size_t(run.first), run.second);
  return ranges;
}

// n points over a full turn, all at rangeM (metres, as the lidar link delivers them).
LaserScan ringScan(float rangeM, int n = 360) {
  LaserScan scan;
  for (int i = 0; i < n; ++i) scan.points.push_back({float(2 * M_PI * i / n), rangeM, 100.f});
  scan.pointCount = n;
  return scan;
}

device_info identity(uint8_t model) {
  device_info info;
  info.model = model;
  return info;
}

}  // namespace

class TestRadialScale : public QObject {
  Q_OBJECT
 private slots:
  void fittedEnd_data() {
    QTest::addColumn<std::vector<float>>("rangesMm");
    QTest::addColumn<double>("endMm");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("no points") << std::vector<float>{} << 400.0;
    QTest::newRow("only no-returns and junk") << std::vector<float>{0.f, -5.f, nan, inf, -inf} << 400.0;
    QTest::newRow("the RV7's reach") << repeated({{160, 180.f}, {160, 399.f}}) << 400.0;
    QTest::newRow("on the outer circle") << std::vector<float>{400.f} << 400.0;
    QTest::newRow("just past it") << std::vector<float>{120.f, 400.5f} << 800.0;
    QTest::newRow("target at 1000 mm") << repeated({{100, 1000.f}}) << 1600.0;
    QTest::newRow("serial emulator's room") << repeated({{50, 1000.f}, {200, 1200.f}, {200, 2500.f}, {10, 2915.f}})
                                            << 3200.0;
    QTest::newRow("network room") << repeated({{300, 2500.f}, {300, 5000.f}, {20, 6103.f}}) << 6400.0;
    // 99 % of the points must fit: one far echo in a hundred is left outside, two are not.
    QTest::newRow("1 far point in 100") << repeated({{99, 1000.f}, {1, 50000.f}}) << 1600.0;
    QTest::newRow("2 far points in 100") << repeated({{98, 1000.f}, {2, 50000.f}}) << 51200.0;
    QTest::newRow("no-returns do not count as near points") << repeated({{99, 0.f}, {1, 1000.f}}) << 1600.0;
    QTest::newRow("junk among the points") << std::vector<float>{nan, 700.f, inf, 0.f} << 800.0;
    QTest::newRow("beyond any lidar") << std::vector<float>{1e12f} << radial_scale::kMaxEndMm;
  }
  void fittedEnd() {
    QFETCH(std::vector<float>, rangesMm);
    QFETCH(double, endMm);
    QCOMPARE(radial_scale::fittedEndMm(rangesMm), endMm);
  }

  void stepGrowsWithTheEnd() {
    QCOMPARE(radial_scale::stepForEndMm(400.0), 1.5);
    QCOMPARE(radial_scale::stepForEndMm(3200.0), 12.0);
    QCOMPARE(radial_scale::stepForEndMm(6400.0), 24.0);
  }

  void liveStartDecidesOnceFromTheFirstScans() {
    RadialScaleChooser chooser;
    // Scans before any start (or after the choice) change nothing.
    QVERIFY(!chooser.feed(ringScan(2.f)));
    QVERIFY(!chooser.startLive(0));
    QVERIFY(chooser.isCollecting());
    // Scans with no return at all (a motor spinning up) are passed over.
    for (int i = 0; i < 3; ++i) QVERIFY(!chooser.feed(ringScan(0.f)));
    for (int i = 1; i < RadialScaleChooser::kScansToSee; ++i) QVERIFY(!chooser.feed(ringScan(1.f)));
    QCOMPARE(chooser.feed(ringScan(2.f)), std::optional<double>(3200.0));
    QVERIFY(!chooser.isCollecting());
    QVERIFY(!chooser.feed(ringScan(20.f)));
  }

  void newStartForgetsTheScansOfTheLastOne() {
    RadialScaleChooser chooser;
    chooser.startLive(2);
    for (int i = 1; i < RadialScaleChooser::kScansToSee; ++i) chooser.feed(ringScan(20.f));
    chooser.startLive(3);
    for (int i = 1; i < RadialScaleChooser::kScansToSee; ++i) QVERIFY(!chooser.feed(ringScan(0.3f)));
    QCOMPARE(chooser.feed(ringScan(0.3f)), std::optional<double>(400.0));
  }

  void rv7StartKeepsTheFixedScale() {
    RadialScaleChooser chooser;
    chooser.startLive(0);
    QCOMPARE(chooser.startLive(radial_scale::kRv7LidarType), std::optional<double>(400.0));
    QVERIFY(!chooser.isCollecting());
    for (int i = 0; i < RadialScaleChooser::kScansToSee + 1; ++i) QVERIFY(!chooser.feed(ringScan(0.45f)));
  }

  void sourceWithoutPointsKeepsTheScale() {
    RadialScaleChooser chooser;
    chooser.startLive(0);
    for (int i = 1; i < RadialScaleChooser::kMaxScansWaited; ++i) QVERIFY(!chooser.feed(ringScan(0.f)));
    QVERIFY(!chooser.feed(ringScan(0.f)));
    QVERIFY(!chooser.isCollecting());
    QVERIFY(!chooser.feed(ringScan(5.f)));
  }

  void playList_data() {
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("endMm");
    QTest::newRow("recording of an RV7") << true << int(radial_scale::kRv7ModelCode) << 400.0;
    QTest::newRow("recording of another model") << true << 15 << 1600.0;
    QTest::newRow("file without a header") << false << 0 << 1600.0;
  }
  void playList() {
    QFETCH(bool, recording);
    QFETCH(int, model);
    QFETCH(double, endMm);
    // The first scans decide; a far room later in the file does not.
    QVector<LaserScan> list{ringScan(0.f)};
    for (int i = 0; i < RadialScaleChooser::kScansToSee; ++i) list.append(ringScan(1.f));
    list.append(ringScan(30.f));
    const device_info header = identity(uint8_t(model));
    RadialScaleChooser chooser;
    QCOMPARE(chooser.startPlayList(list, recording ? &header : nullptr), std::optional<double>(endMm));
    QVERIFY(!chooser.isCollecting());
  }

  void shortOrEmptyPlayList() {
    RadialScaleChooser chooser;
    QCOMPARE(chooser.startPlayList(QVector<LaserScan>{ringScan(3.f)}, nullptr), std::optional<double>(3200.0));
    QVERIFY(!chooser.startPlayList(QVector<LaserScan>{}, nullptr));
    QVERIFY(!chooser.startPlayList(QVector<LaserScan>{ringScan(0.f), ringScan(0.f)}, nullptr));
    QVERIFY(!chooser.isCollecting());
  }
};

QTEST_GUILESS_MAIN(TestRadialScale)
#include "test_radial_scale.moc"
