// The measurement logic on its own: the accuracy test's robust mean, sampling rule and verdict
// sequences; the sliding statistics of the tracked range; the zero-angle presses and scale.
#include "accuracy_test.h"
#include "range_statistics.h"
#include "zero_angle_adjuster.h"

#include <QTest>

#include <cmath>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// One letter per scan for what the label shows: W waiting, C checking, P pass, F fail, '.' no
// change. Upper case when the label enters that state, lower case when it stays in it (only
// the upper-case waiting and checking states post a toast).
QString play(AccuracyTest &test, const std::vector<double> &scanValues) {
  QString shown;
  for (double value : scanValues) {
    // 0 stands for a scan with no sample near 180°.
    test.addScan(value > 0 ? std::vector<double>{value} : std::vector<double>{});
    const AccuracyTest::Outcome outcome = test.evaluate();
    QChar letter;
    switch (outcome.display) {
      case AccuracyTest::Display::Waiting: letter = 'W'; break;
      case AccuracyTest::Display::Checking: letter = 'C'; break;
      case AccuracyTest::Display::Pass: letter = 'P'; break;
      case AccuracyTest::Display::Fail: letter = 'F'; break;
      case AccuracyTest::Display::Offline: letter = 'O'; break;
      case AccuracyTest::Display::Unchanged: letter = '.'; break;
    }
    if (!outcome.changed) letter = letter.toLower();
    shown += letter;
  }
  return shown;
}

std::vector<double> repeat(std::initializer_list<std::pair<int, double>> runs) {
  std::vector<double> values;
  for (const auto &run : runs) values.insert(values.end(), size_t(run.first), run.second);
  return values;
}

}  // namespace

class TestMeasurement : public QObject {
  Q_OBJECT

 private slots:
  // --- accuracy test ---

  void robustMean_data() {
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<double>("mean");
    QTest::newRow("none") << std::vector<double>{} << 0.0;
    QTest::newRow("one") << std::vector<double>{812.5} << 812.5;
    // Up to three values the first estimate is the plain mean.
    QTest::newRow("three close") << std::vector<double>{999, 1000, 1001} << 1000.0;
    // More than three: one minimum and one maximum are left out of the estimate, and the stray
    // return is more than 20 mm off it.
    QTest::newRow("stray return") << std::vector<double>{1000, 1001, 999, 1000, 1500} << 1000.0;
    // A value within 20 mm but more than 0.5 % off counts as stray at short range.
    QTest::newRow("relative bound") << std::vector<double>{100, 100, 100, 100, 101} << 100.0;
    // Both limits are inclusive: 0.5 % of 1000 is kept.
    QTest::newRow("on the bound") << std::vector<double>{1000, 1000, 1000, 1005, 995} << 1000.0;
    // Fewer than two values survive: the estimate stands.
    QTest::newRow("two far apart") << std::vector<double>{1000, 1100} << 1050.0;
  }
  void robustMean() {
    QFETCH(std::vector<double>, values);
    QFETCH(double, mean);
    QCOMPARE(AccuracyTest::robustMean(values), mean);
  }

  void sampleNear180_data() {
    QTest::addColumn<double>("angleDeg");
    QTest::addColumn<double>("rangeMm");
    QTest::addColumn<double>("incrementDeg");
    QTest::addColumn<bool>("sample");
    QTest::newRow("at 180") << 180.0 << 500.0 << 0.5 << true;
    QTest::newRow("inside 3 increments") << 181.4 << 500.0 << 0.5 << true;
    QTest::newRow("beyond 3 increments") << 181.6 << 500.0 << 0.5 << false;
    QTest::newRow("below, inside") << 178.6 << 500.0 << 0.5 << true;
    QTest::newRow("far side of the circle") << 0.0 << 500.0 << 0.5 << false;
    QTest::newRow("10 mm is no return") << 180.0 << 10.0 << 0.5 << false;
    QTest::newRow("just above 10 mm") << 180.0 << 10.5 << 0.5 << true;
    QTest::newRow("no increment") << 180.0 << 500.0 << 0.0 << false;
  }
  void sampleNear180() {
    QFETCH(double, angleDeg);
    QFETCH(double, rangeMm);
    QFETCH(double, incrementDeg);
    QFETCH(bool, sample);
    QCOMPARE(AccuracyTest::isSample(float(angleDeg * M_PI / 180), float(rangeMm), float(incrementDeg * M_PI / 180)),
             sample);
  }

  // Per-scan label states for a target at the known distance (1000 mm, allowed 4 mm = 0.4 %):
  // 1000 passes and 1010 (1 %) fails.
  void verdictSequences_data() {
    QTest::addColumn<double>("realDistance");
    QTest::addColumn<std::vector<double>>("scans");
    QTest::addColumn<QString>("shown");
    QTest::newRow("first verdict at the sixth value") << 1000.0 << repeat({{6, 1000}}) << "CccccP";
    QTest::newRow("failing target") << 1000.0 << repeat({{6, 1010}}) << "CccccF";
    QTest::newRow("a scan without target adds no value")
        << 1000.0 << repeat({{5, 1000}, {1, 0}, {1, 1000}}) << "CcccccP";
    // The robust mean keeps PASS for three stray scans; from the fourth the verdicts fail, and
    // FAIL is shown at the twelfth fail in a row.
    QTest::newRow("switch-over to FAIL")
        << 1000.0 << repeat({{30, 1000}, {16, 1010}})
        << "CccccP" + QString(27, 'p') + QString(11, '.') + "Ff";
    QTest::newRow("switch-over to PASS")
        << 1000.0 << repeat({{30, 1010}, {16, 1000}})
        << "CccccF" + QString(27, 'f') + QString(11, '.') + "Pp";
    // A short run of fail verdicts between passes leaves PASS on the label.
    QTest::newRow("short run of fails") << 1000.0 << repeat({{20, 1000}, {4, 1010}, {6, 1000}})
                                        << "CccccP" + QString(17, 'p') + "....ppp";
    // No value yet and a known distance above 1000 mm, or a target more than 1000 mm off:
    // waiting, with one toast for the whole stretch.
    QTest::newRow("waiting for the fixture") << 3000.0 << repeat({{2, 0}, {3, 100}}) << "Wwwww";
    QTest::newRow("waiting, then measuring")
        << 2000.0 << std::vector<double>{0, 500, 500, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}
        << "WwwCccFf.Ppp";
  }
  void verdictSequences() {
    QFETCH(double, realDistance);
    QFETCH(std::vector<double>, scans);
    QFETCH(QString, shown);
    AccuracyTest test(4.0);
    test.start(realDistance);
    QCOMPARE(play(test, scans), shown);
    QVERIFY(test.values().size() <= 7);
  }

  // Deviation and distance are millimetres: the allowed error is their ratio in percent, the
  // same unit as the measured error (a ratio against a percentage would pass nothing).
  void thresholdAndErrorCompareInPercent_data() {
    QTest::addColumn<double>("deviation");
    QTest::addColumn<double>("measured");
    QTest::addColumn<QString>("label");
    QTest::newRow("default deviation, 0.3 % off") << AccuracyTest::kDefaultDeviationMm << 1003.0 << "P 0.30 < 0.40";
    QTest::newRow("default deviation, 0.5 % off") << AccuracyTest::kDefaultDeviationMm << 1005.0 << "F 0.50 > 0.40";
    QTest::newRow("on the threshold") << 4.0 << 1004.0 << "P 0.40 < 0.40";
    QTest::newRow("negative deviation counts by size") << -40.0 << 1030.0 << "P 3.00 < 4.00";
  }
  void thresholdAndErrorCompareInPercent() {
    QFETCH(double, deviation);
    QFETCH(double, measured);
    QFETCH(QString, label);
    AccuracyTest test(deviation);
    test.start(1000.0);
    const QString shown = play(test, repeat({{6, measured}}));
    QCOMPARE(shown.right(1).toUpper() + ' ' + test.resultText(), label);
  }

  // Stopping the acquisition clears values and counters; a new run measures afresh and tells
  // so again. Switching the test on again announces its state anew.
  void offlineStartsAfresh() {
    AccuracyTest test(4.0);
    test.start(1000.0);
    QCOMPARE(play(test, repeat({{8, 1000}})), QStringLiteral("CccccPpp"));
    const AccuracyTest::Outcome offline = test.goOffline();
    QCOMPARE(offline.display, AccuracyTest::Display::Offline);
    QVERIFY(offline.changed);
    QVERIFY(test.values().isEmpty());
    QCOMPARE(test.passCount(), 0);
    QCOMPARE(test.runLength(), 0);
    QCOMPARE(play(test, repeat({{6, 1000}})), QStringLiteral("CccccP"));
    test.stop();
    QVERIFY(!test.isOn());
    test.start(1000.0);
    QCOMPARE(play(test, repeat({{1, 1000}})), QStringLiteral("P"));
  }

  // --- statistics of the tracked range ---

  // The 50th accepted value gives the first statistic, the sixth statistic (55th value) is the
  // first shown; by then the window holds 51 values. Values below 10 mm count for nothing.
  void firstFiguresAtThe55thValue() {
    RangeStatistics statistics;
    for (int i = 0; i < 54; ++i) {
      QVERIFY(!statistics.add(1000.0, true));
      QVERIFY(!statistics.add(9.9, true));
    }
    const auto figures = statistics.add(1003.0, true);
    QVERIFY(figures);
    QCOMPARE(statistics.size(), 51);
    QCOMPARE(figures->mean, (50 * 1000.0 + 1003.0) / 51);
    QCOMPARE(figures->latest, 1003.0);
    const double mean = figures->mean;
    const double squares = 50 * (1000.0 - mean) * (1000.0 - mean) + (1003.0 - mean) * (1003.0 - mean);
    QCOMPARE(figures->stddev, std::sqrt(squares / 50));
    QCOMPARE(figures->minimum, 1000.0);
    QCOMPARE(figures->maximum, 1003.0);
    // Every sixth statistic from then on.
    for (int i = 0; i < 5; ++i) QVERIFY(!statistics.add(1000.0, true));
    QVERIFY(statistics.add(1000.0, true));
  }

  // The oldest value leaves the window: a far value fades out of the minimum and maximum.
  void windowSlides() {
    RangeStatistics statistics;
    statistics.add(5000.0, true);
    std::optional<RangeStatistics::Figures> last;
    for (int i = 0; i < 60; ++i)
      if (auto figures = statistics.add(2000.0 + i, true)) last = figures;
    QVERIFY(last);
    QCOMPARE(statistics.size(), 51);
    QCOMPARE(last->maximum, 2000.0 + 59);
    QCOMPARE(last->minimum, 2000.0 + 59 - 50);
  }

  // With nobody looking the window keeps its values, shows nothing, and its display cadence
  // starts again; a new connection empties it.
  void closedGateKeepsValues() {
    RangeStatistics statistics;
    for (int i = 0; i < 52; ++i) statistics.add(1000.0, true);  // three statistics computed
    QVERIFY(!statistics.add(1000.0, false));
    QCOMPARE(statistics.size(), 51);
    for (int i = 0; i < 5; ++i) QVERIFY(!statistics.add(1000.0, true));
    QVERIFY(statistics.add(1000.0, true));
    statistics.clear();
    QCOMPARE(statistics.size(), 0);
  }

  // --- zero angle ---

  void pressSequences_data() {
    QTest::addColumn<QString>("presses");
    QTest::addColumn<int>("dueAt");  // 1-based press that asks for the angle; 0: none
    QTest::addColumn<double>("offsetDeg");
    QTest::newRow("nine left") << "LLLLLLLLL" << 0 << -2.25;
    QTest::newRow("tenth left in a row") << "LLLLLLLLLL" << 10 << -2.5;
    QTest::newRow("tenth right in a row") << "RRRRRRRRRR" << 10 << 2.5;
    QTest::newRow("a right press restarts the count") << "LLLLLRLLLLLLLLL" << 0 << -3.25;
    QTest::newRow("then ten in a row") << "LLLLLRLLLLLLLLLL" << 16 << -3.5;
  }
  void pressSequences() {
    QFETCH(QString, presses);
    QFETCH(int, dueAt);
    QFETCH(double, offsetDeg);
    ZeroAngleAdjuster zero;
    int due = 0;
    for (int i = 0; i < presses.size(); ++i) {
      zero.press(presses.at(i) == 'L' ? ZeroAngleAdjuster::Direction::Left : ZeroAngleAdjuster::Direction::Right);
      if (zero.typedAngleDue() && !due) due = i + 1;
    }
    QCOMPARE(due, dueAt);
    QCOMPARE(zero.offsetDeg(), offsetDeg);
  }

  // The typed angle replaces the offset; a cancelled dialog keeps the pressed one. Either way
  // the counts start again.
  void typedAngle() {
    ZeroAngleAdjuster zero;
    for (int i = 0; i < 10; ++i) zero.press(ZeroAngleAdjuster::Direction::Left);
    zero.finishTypedAngle(std::nullopt);
    QCOMPARE(zero.offsetDeg(), -2.5);
    QCOMPARE(zero.leftPresses(), 0);
    QVERIFY(!zero.typedAngleDue());
    for (int i = 0; i < 10; ++i) zero.press(ZeroAngleAdjuster::Direction::Right);
    zero.finishTypedAngle(12.34);
    QCOMPARE(zero.offsetDeg(), 12.34);
    QCOMPARE(zero.rightPresses(), 0);
    zero.resetForDevice(100.0);
    QCOMPARE(zero.offsetDeg(), 0.0);
    QCOMPARE(zero.scale(), 100.0);
  }

  void belowOneDeviceUnit_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<double>("offsetDeg");
    QTest::addColumn<bool>("belowOneUnit");
    QTest::newRow("quarter degrees, 0.2") << 15 << 3 << 9 << 0.2 << true;
    QTest::newRow("quarter degrees, 0.25") << 15 << 3 << 9 << 0.25 << false;
    QTest::newRow("quarter degrees, -0.25") << 15 << 3 << 9 << -0.25 << false;
    QTest::newRow("model 9 before 1.8, 0.2") << 9 << 1 << 7 << 0.2 << true;
    QTest::newRow("model 9 from 1.8, 0.01") << 9 << 1 << 8 << 0.01 << false;
    QTest::newRow("model 9 from 2.0, 0.005") << 9 << 2 << 0 << 0.005 << true;
  }
  void belowOneDeviceUnit() {
    QFETCH(int, model);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(double, offsetDeg);
    QFETCH(bool, belowOneUnit);
    ZeroAngleAdjuster zero;
    zero.resetForDevice(ZeroAngleAdjuster::scaleFor(model, unsigned(major), unsigned(minor)));
    zero.finishTypedAngle(offsetDeg);
    QCOMPARE(zero.isBelowOneUnit(), belowOneUnit);
  }
};

QTEST_APPLESS_MAIN(TestMeasurement)
#include "test_measurement.moc"
