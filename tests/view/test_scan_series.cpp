// The series behind the scan view's curves.

#include "scan_series.h"

#include <QtTest>

#include <cmath>

namespace {

bool samePoint(const QwtPointPolar &a, const QwtPointPolar &b) {
  return std::abs(a.azimuth() - b.azimuth()) < 1e-9 && std::abs(a.radius() - b.radius()) < 1e-2;
}

QVector<QPointF> scanOf(int n) {
  QVector<QPointF> points;
  for (int i = 0; i < n; ++i) points += QPointF(i * 2 * M_PI / n, 100.0 + i);
  return points;
}

}  // namespace

class TestScanSeries : public QObject {
  Q_OBJECT
 private slots:
  void shortScanDrawsOnlyItsOwnPoints();
  void longScanIsCutAtCapacity();
  void scanSamplesAreDegrees();
  void intensityPairs();
  void lineDataIsAStraightLine_data();
  void lineDataIsAStraightLine();
  void trackAndSegmentSeries();
  void boundingRectIsComputedOnce();
};

// A 160-point module packet in a 7200-point series must not repaint sample 0 another 7040 times
// (in the colour of padding intensities) on top of the real first point.
void TestScanSeries::shortScanDrawsOnlyItsOwnPoints() {
  ScanData data(kRadialInterval, kAzimuthInterval, 7200);
  QCOMPARE(data.capacity(), size_t(7200));
  QCOMPARE(data.size(), size_t(7200));  // a fresh view: its zero samples at the pole
  data.setSamples(scanOf(160));
  QCOMPARE(data.size(), size_t(160));
  data.setIntensityData(QVector<QPointF>(160, QPointF(1.0, 50.0)));
  QCOMPARE(data.intensitySample(159), QPointF(1.0, 50.0));
  data.setSamples(scanOf(7200));
  QCOMPARE(data.size(), size_t(7200));
  // More points than intensity pairs: the extra points read (10, 10); none at all: null pairs.
  QCOMPARE(data.intensitySample(160), QPointF(10.0, 10.0));
  data.setIntensityData({});
  QCOMPARE(data.intensitySample(0), QPointF(0.0, 0.0));
}

void TestScanSeries::longScanIsCutAtCapacity() {
  ScanData data(kRadialInterval, kAzimuthInterval, 4800);
  data.setSamples(scanOf(5000));
  QCOMPARE(data.size(), size_t(4800));
  data.setSamples({});
  QCOMPARE(data.size(), size_t(0));
  QVERIFY(samePoint(data.sample(3), QwtPointPolar(0.0, 0.0)));  // asked anyway: the pole
}

void TestScanSeries::scanSamplesAreDegrees() {
  ScanData data(kRadialInterval, kAzimuthInterval, 10);
  data.setSamples({QPointF(M_PI / 2, 250.0), QPointF(0.0, 12.5)});
  QVERIFY(samePoint(data.sample(0), QwtPointPolar(90.0, 250.0)));
  QVERIFY(samePoint(data.sample(1), QwtPointPolar(0.0, 12.5)));
  QVERIFY(samePoint(data.sample(5), QwtPointPolar(90.0, 250.0)));  // past the end: sample 0
}

void TestScanSeries::intensityPairs() {
  ScanData data(kRadialInterval, kAzimuthInterval, 10);
  QCOMPARE(data.minIntensity(), -999999.0f);
  QCOMPARE(data.maxIntensity(), 999999.0f);
  data.setIntensityRange(3.0f, 120.0f);
  QCOMPARE(data.minIntensity(), 3.0f);
  QCOMPARE(data.maxIntensity(), 120.0f);
  data.setIntensityData({QPointF(0.5, 7.0)});
  QCOMPARE(data.intensitySample(0), QPointF(0.5, 7.0));
  data.setIntensityData({QPointF(0.25, 8.0), QPointF(0.75, 9.0)});  // replaces, not appends
  QCOMPARE(data.intensityData().size(), 2);
  QVERIFY(!isNullIntensity(QPointF(std::nan(""), 0.0)));
  QVERIFY(isNullIntensity(QPointF(0.0, 0.0)));
}

void TestScanSeries::lineDataIsAStraightLine_data() {
  QTest::addColumn<double>("distance");
  QTest::addColumn<QVector<QPointF>>("expected");  // (azimuth, radius)
  QTest::newRow("0") << 0.0 << QVector<QPointF>{{-85, 0}, {0, 0}, {85, 0}};
  QTest::newRow("100") << 100.0 << QVector<QPointF>{{-85, 1147.37}, {0, 100}, {85, 1147.37}};
  QTest::newRow("-100") << -100.0 << QVector<QPointF>{{95, 1147.37}, {180, 100}, {265, 1147.37}};
}

void TestScanSeries::lineDataIsAStraightLine() {
  QFETCH(double, distance);
  QFETCH(QVector<QPointF>, expected);
  LineData data(kRadialInterval, kAzimuthInterval);
  data.distance = distance;
  QCOMPARE(data.size(), size_t(3));
  for (int i = 0; i < 3; ++i) {
    const QwtPointPolar p = data.sample(i);
    QVERIFY2(samePoint(p, QwtPointPolar(expected[i].x(), expected[i].y())),
             qPrintable(QStringLiteral("%1: (%2, %3)").arg(i).arg(p.azimuth()).arg(p.radius())));
    // On the line: the projection onto the 0 (or 180) direction is the distance.
    QVERIFY(std::abs(p.radius() * std::cos(p.azimuth() * M_PI / 180.0) - distance) < 1e-9);
  }
}

void TestScanSeries::trackAndSegmentSeries() {
  CalceData track(kRadialInterval, kAzimuthInterval);
  QCOMPARE(track.size(), size_t(2));
  track.setSamples({QPointF(0, 0), QPointF(90.0, 1234.5)});  // already degrees
  QVERIFY(samePoint(track.sample(1), QwtPointPolar(90.0, 1234.5)));
  track.setSamples({QPointF(45.0, 10.0)});
  QVERIFY(samePoint(track.sample(1), QwtPointPolar(0.0, 0.0)));

  LineScanData segment(kRadialInterval, kAzimuthInterval, 2);
  QCOMPARE(segment.size(), size_t(2));
  segment.setSamples({QPointF(M_PI, 100.0), QPointF(M_PI / 2, 50.0)});
  QVERIFY(samePoint(segment.sample(0), QwtPointPolar(180.0, 100.0)));
  // An emptied segment draws nothing rather than two green squares on the pole.
  segment.setSamples({});
  QCOMPARE(segment.size(), size_t(0));
}

void TestScanSeries::boundingRectIsComputedOnce() {
  ScanData data(kRadialInterval, kAzimuthInterval, 2);
  data.setSamples({QPointF(0.0, 10.0), QPointF(M_PI / 2, 20.0)});
  const QRectF first = data.boundingRect();
  QVERIFY(first.width() >= 0.0);
  data.setSamples({QPointF(M_PI, 300.0), QPointF(M_PI, 310.0)});
  QCOMPARE(data.boundingRect(), first);
}

QTEST_APPLESS_MAIN(TestScanSeries)
#include "test_scan_series.moc"
