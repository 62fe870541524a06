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

#include <memory>

class TestMainWindowIntensity : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void init() { OrvixSettings::instance()->clear(); }

  // Azimuths where the scene's intensity changes fast (it follows the cosine of four times the
  // angle), so that a run shifted by one sample would not match, and whose 72 degrees of samples
  // stay clear of the seam at 0 (where the track joins both ends of the scan).
  void chartShowsTheSamplesAroundTheTrackedAngle_data() {
    QTest::addColumn<double>("azimuthDeg");
    QTest::newRow("60 degrees") << 60.0;
    QTest::newRow("240 degrees") << 240.0;
  }
  void chartShowsTheSamplesAroundTheTrackedAngle() {
    QFETCH(double, azimuthDeg);
    gsemu::Emulator emulator;
    const std::string link = (m_env.workDir() + "/ttyGeneric").toStdString();
    QVERIFY(emulator.start(intensity_rig::emulatorOptions(link)));
    OrvixMainWindow window;
    QSignalSpy tracks(&window, &OrvixMainWindow::lidarTrackIntensity);
    QVERIFY2(intensity_rig::startWithChart(window, emulator, link, azimuthDeg), window.lidarRef().DescribeError().c_str());
    QVERIFY(std::fabs(window.plotWindow(0)->plot->getAngle() * 180 / M_PI - azimuthDeg) < 0.5);

    // Every scan sends the model's bit count and format version with its track.
    QVERIFY(!tracks.isEmpty());
    QCOMPARE(tracks.last().at(1).toInt(), 8);
    QCOMPARE(tracks.last().at(2).toInt(), 0);
    // Checked while the acquisition runs, between two scans.
    const QString failure = intensity_rig::checkTrack(window);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QVector<double> shown = intensity_rig::chartValues(window.intensityChartWindow());
    QVERIFY(*std::min_element(shown.begin(), shown.end()) < *std::max_element(shown.begin(), shown.end()));
    window.on_actionConnect_triggered(false);
  }

  // The RV7's packet of 160 samples is not spaced by its increment (360°/159): its samples lie
  // a third of a degree apart in two halves, 331..359° and 1..29°. The chart shows the 100
  // samples around the tracked one, the tracked one in the middle under the tag: ahead on the
  // 250 mm target panel (intensity 120), on the wall to the left, and behind the sensor, where
  // no sample is and the nearest takes the tracked one's place.
  void rv7ChartCentresOnTheTrackedPoint_data() {
    QTest::addColumn<double>("azimuthDeg");
    QTest::addColumn<double>("trackedRangeMm");  // 0: no tracked point
    QTest::newRow("target ahead") << 0.5 << 250.0;
    QTest::newRow("target, right of the axis") << 355.0 << 250.0;
    QTest::newRow("wall on the left") << 20.0 << 400.0;
    QTest::newRow("behind the sensor") << 180.0 << 0.0;
  }
  void rv7ChartCentresOnTheTrackedPoint() {
    QFETCH(double, azimuthDeg);
    QFETCH(double, trackedRangeMm);
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
    QVERIFY(emulator.start(options));
    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), options.linkPath);
    QVERIFY2(intensity_rig::connectWithChart(window, 160, azimuthDeg), window.lidarRef().DescribeError().c_str());
    // Checked while the acquisition runs, between two scans.
    const QString failure = intensity_rig::checkTrackAroundTrackedPoint(window);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QVector<double> shown = intensity_rig::chartValues(window.intensityChartWindow());
    const QString middle = QString::number(shown[intensity_rig::kHalfWindow], 'f', 2);
    QCOMPARE(window.intensityChartWindow()->tag()->label()->text(), middle);
    // The tracking ray ends on the surface the tracked sample saw (the panel's or the wall's
    // distance along the sample's direction: within 10% of it near the axis).
    const QVector<QPointF> ray = window.plotWindow(0)->plot->trackData()->samples();
    QCOMPARE(ray.size(), 2);
    if (trackedRangeMm == 0.0)
      QCOMPARE(ray[1].y(), 0.0);
    else
      QVERIFY2(std::fabs(ray[1].y() - trackedRangeMm) < 0.1 * trackedRangeMm, qPrintable(QString::number(ray[1].y())));
    // The track label names the same intensity as the tag.
    if (trackedRangeMm != 0.0) {
      const QString label = window.plotWindow(0)->plot->trackLabel()->text().text();
      QVERIFY2(label.contains(QStringLiteral("(%1)").arg(shown[intensity_rig::kHalfWindow], 0, 'f', 0)),
               qPrintable(label + QStringLiteral(" / ") + middle));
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
