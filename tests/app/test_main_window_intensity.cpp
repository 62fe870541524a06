// The intensity chart fed live through the main window: the generic serial emulator sends 8-bit
// intensities, the pointer sets the tracked angle, and the chart opened from the Data menu shows
// the intensities of the samples around that angle.
#include "acquisition_test_main.h"
#include "intensity_track_rig.h"
#include "orvix_settings.h"
#include "test_environment.h"

#include <QSignalSpy>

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
