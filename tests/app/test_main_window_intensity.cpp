// The intensity chart fed live through the main window: the generic serial emulator sends 8-bit
// intensities, the pointer sets the tracked angle, and the chart opened from the Data menu shows
// the intensities of the samples around that angle.
#include "acquisition_test_main.h"
#include "intensity_track_rig.h"
#include "axis_tag.h"
#include "orvix_settings.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"
#include "test_environment.h"

#include <QSignalSpy>
#include <qwt_text_label.h>

#include <cmath>
#include <memory>

class TestMainWindowIntensity : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void init() { OrvixSettings::instance()->clear(); }

  // The emulator sends 500 samples a turn, sample k measured at 0.72k degrees (5000 samples/s at
  // 10 Hz) and shown at that angle rounded down to 1/64 degree. The scene's panel returns 240 at
  // 170..190 degrees, samples 237 (170.64) to 263 (189.36); the walls beside it return
  // 120 + 60 cos(4a), 166 at 236 (169.92) and at 264 (190.08), never above 180. The scan's
  // increment is 360/499 degrees, so the arc holds the samples within 52 x 0.7214 = 37.52
  // degrees of the tracked angle, 0.08 more than 52 sample steps (37.44): for a pointer between
  // samples j and j + 1 and more than 0.08 from both, samples j - 51 .. j + 52 (104 of them),
  // cut to their middle 100, j - 49 .. j + 50.
  void chartShowsTheSamplesAroundTheTrackedAngle_data() {
    QTest::addColumn<double>("azimuthDeg");
    QTest::addColumn<int>("firstSample");
    QTest::addColumn<int>("panelAt");  // where the panel's 27 samples begin in the chart
    // Between 250 (179.98) and 251 (180.70): samples 201 .. 300; 237 - 201 = 36.
    QTest::newRow("panel in the middle") << 180.36 << 201 << 36;
    // Between 230 (165.59) and 231 (166.31): samples 181 .. 280; 237 - 181 = 56.
    QTest::newRow("panel right of the middle") << 165.96 << 181 << 56;
  }
  void chartShowsTheSamplesAroundTheTrackedAngle() {
    QFETCH(double, azimuthDeg);
    QFETCH(int, firstSample);
    QFETCH(int, panelAt);
    gsemu::Emulator emulator;
    const std::string link = (m_env.workDir() + "/ttyGeneric").toStdString();
    QVERIFY(emulator.start(intensity_rig::emulatorOptions(link)));
    OrvixMainWindow window;
    QSignalSpy tracks(&window, &OrvixMainWindow::lidarTrackIntensity);
    QVERIFY2(intensity_rig::startWithChart(window, emulator, link, azimuthDeg), window.lidarRef().DescribeError().c_str());
    // The pointer lands on a pixel: the cases hold anywhere between the two samples but for the
    // 0.08 degrees next to each (0.1 here, for the angles' rounding to 1/64 degree).
    const Plot *view = window.plotWindow(0)->plot;
    const QVector<QPointF> &drawn = view->scanData()->intensityData();
    QCOMPARE(drawn.size(), 500);
    const double track = view->getAngle();
    const int before = firstSample + intensity_rig::kHalfWindow - 1;
    const double marginRad = 0.1 * M_PI / 180;
    QVERIFY2(drawn[before].x() + marginRad < track && track < drawn[before + 1].x() - marginRad,
             qPrintable(QStringLiteral("the pointer is at %1 degrees").arg(track * 180 / M_PI)));

    // Every scan sends the model's bit count and format version with its track.
    QVERIFY(!tracks.isEmpty());
    QCOMPARE(tracks.last().at(1).toInt(), 8);
    QCOMPARE(tracks.last().at(2).toInt(), 0);
    // Checked while the acquisition runs, between two scans.
    const QString failure = intensity_rig::checkChartShowsSamplesFrom(window, firstSample);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QVector<double> panel = QVector<double>{166} + QVector<double>(27, 240) + QVector<double>{166};
    QCOMPARE(intensity_rig::chartValues(window.intensityChartWindow()).mid(panelAt - 1, 29), panel);
    window.on_actionConnect_triggered(false);
  }

  // The RV7's packet of 160 samples is not spaced by its increment (360°/159): module 1 shows
  // samples 0..79 from 357.77° down to 331.47° and 80..159 from 28.48° down to 2.20°, a third of
  // a degree apart. The chart shows the 100 samples from the tracked one less 50 on, round the
  // packet's end, the tracked one in the middle under the tag. Intensities: 120 on the 250 mm
  // target panel ahead, 30 + 60i/159 (rounded down) on the 400 mm wall. Ahead, on the wall to the
  // left, and beyond the left edge and behind the sensor, where no sample lies within 0.1 rad
  // (5.73°) and the nearest takes the tracked one's place.
  void rv7ChartCentresOnTheTrackedPoint_data() {
    QTest::addColumn<double>("azimuthDeg");
    QTest::addColumn<int>("centreSample");  // the tracked sample, or the nearest without one
    QTest::addColumn<int>("firstSample");
    QTest::addColumn<double>("centreIntensity");
    QTest::addColumn<double>("trackedRangeMm");  // 0: no tracked point
    // 159 at 2.20° is 1.7° off, 0 at 357.77° 2.2° + 0.5° = 2.7°; 159 - 50 = 109.
    QTest::newRow("target ahead") << 0.5 << 159 << 109 << 120.0 << 250.0;
    // 9 at 354.95° is 0.01° off, 8 at 355.28° and 10 at 354.64° 0.3°; 9 - 50 + 160 = 119.
    QTest::newRow("target, right of the axis") << 354.96 << 9 << 119 << 120.0 << 250.0;
    // 104 at 20.08° is on it, 103 at 20.42° and 105 at 19.73° 0.34°; 104 - 50 = 54;
    // 30 + 6240 / 159 = 69.
    QTest::newRow("wall on the left") << 20.08 << 104 << 54 << 69.0 << 400.0;
    // 80 at 28.48° is 7.52° (0.131 rad) off: none within 0.1 rad; 80 - 50 = 30;
    // 30 + 4800 / 159 = 60.
    QTest::newRow("just beyond the left edge") << 36.0 << 80 << 30 << 60.0 << 0.0;
    // 79 at 331.47° is 150.47° off, 80 at 28.48° 152.52°; 79 - 50 = 29; 30 + 4740 / 159 = 59.
    QTest::newRow("behind the sensor") << 181.0 << 79 << 29 << 59.0 << 0.0;
  }
  void rv7ChartCentresOnTheTrackedPoint() {
    QFETCH(double, azimuthDeg);
    QFETCH(int, centreSample);
    QFETCH(int, firstSample);
    QFETCH(double, centreIntensity);
    QFETCH(double, trackedRangeMm);
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
    QVERIFY(emulator.start(options));
    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), options.linkPath);
    QVERIFY2(intensity_rig::connectWithChart(window, 160, azimuthDeg), window.lidarRef().DescribeError().c_str());
    // The pointer lands on a pixel, within 0.15° of the azimuth: nearer the expected sample than
    // its rivals in every case.
    const double trackDeg = window.plotWindow(0)->plot->getAngle() * 180 / M_PI;
    QVERIFY2(std::fabs(std::remainder(trackDeg - azimuthDeg, 360.0)) < 0.15, qPrintable(QString::number(trackDeg)));
    // Checked while the acquisition runs, between two scans.
    const QString failure = intensity_rig::checkChartShowsSamplesFrom(window, firstSample);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QVector<double> shown = intensity_rig::chartValues(window.intensityChartWindow());
    QCOMPARE(shown[intensity_rig::kHalfWindow], centreIntensity);
    QCOMPARE(window.intensityChartWindow()->tag()->label()->text(), QString::number(centreIntensity, 'f', 2));
    // The tracking ray ends on the surface the tracked sample saw (the panel's or the wall's
    // distance along the sample's direction: within 10% of it near the axis).
    const QVector<QPointF> ray = window.plotWindow(0)->plot->trackData()->samples();
    QCOMPARE(ray.size(), 2);
    if (trackedRangeMm == 0.0)
      QCOMPARE(ray[1].y(), 0.0);
    else
      QVERIFY2(std::fabs(ray[1].y() - trackedRangeMm) < 0.1 * trackedRangeMm, qPrintable(QString::number(ray[1].y())));
    // The track label names the tracked sample and its intensity.
    if (trackedRangeMm != 0.0) {
      const QString label = window.plotWindow(0)->plot->trackLabel()->text().text();
      QVERIFY2(label.contains(QStringLiteral("序号:%1 ").arg(centreSample)), qPrintable(label));
      QVERIFY2(label.contains(QStringLiteral("(%1)").arg(centreIntensity, 0, 'f', 0)), qPrintable(label));
    }
    window.on_actionConnect_triggered(false);
  }

  // A model without intensities feeds the chart nothing, even with the chart open.
  void modelWithoutIntensitiesFeedsNothing() {
    gsemu::Emulator emulator;
    const std::string link = (m_env.workDir() + "/ttyGeneric").toStdString();
    gsemu::Options options = intensity_rig::emulatorOptions(link);
    options.sampleSize = 2;
    QVERIFY(emulator.start(options));
    OrvixMainWindow window;
    QSignalSpy tracks(&window, &OrvixMainWindow::lidarTrackIntensity);
    configureTofLidar(window.lidarRef(), link, 230400, false);
    window.lidarRef().intensity = false;
    menuEntry(window.menus(), {QStringLiteral("数据"), QStringLiteral("光强直方图")})->trigger();
    window.on_actionConnect_triggered(true);
    const int perRevolution = emulator.samplesPerRevolution();
    QVERIFY(QTest::qWaitFor(
        [&] { return int(window.plotWindow(0)->plot->scanData()->samples().size()) == perRevolution; },
        intensity_rig::kDeviceWaitMs));
    QCOMPARE(tracks.count(), 0);
    QVERIFY(window.intensityChartWindow()->plot()->graph(0)->data()->isEmpty());
    window.on_actionConnect_triggered(false);
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowIntensity)
#include "test_main_window_intensity.moc"
