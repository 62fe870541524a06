// The main window's views take the radial scale of their source, offscreen: a connect to each
// emulated lidar and the load of each kind of play file set the three views' scale end from the
// first scans, and the RV7, live or recorded, keeps its fixed 400 mm, also after another source.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "emulated_sources.h"
#include "modal_answerer.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "radial_scale.h"
#include "records_test_support.h"
#include "ros_bag_writer.h"
#include "scan_series.h"
#include "test_environment.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <QTextStream>


#include <cmath>
#include <memory>

// addColumn and QFETCH carry the source through Qt's meta-type system, which has to know the enum.
Q_DECLARE_METATYPE(EmulatedSource)

namespace {

constexpr int kDeviceWaitMs = 15000;

// A ring of 720 points at rangeM around the lidar.
LaserScan ring(float rangeM) {
  // halfTurn supplies the points with their range; only the angles are replaced. Point i lands at
  // i / 2 degrees, so point 180 is at 90° and the last at 359.5°, without repeating 0°.
  LaserScan scan = records_test::halfTurn(720, rangeM, 1);
  for (int i = 0; i < 720; ++i) scan.points[size_t(i)].angle = float(2 * M_PI * i / 720);
  return scan;
}

}  // namespace

// Each case gets a new window on cleared settings, feeds it from an emulated lidar or a play file,
// and reads the scale back from the plots of all three views. The emulated lidar is a member
// shared by the cases, so cleanup() has to stop it.
class TestMainWindowRadialScale : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<OrvixMainWindow> m_window;
  EmulatedLidar m_lidar;

  OrvixMainWindow &w() { return *m_window; }
  QString path(const QString &name) const { return m_env.workDir() + QLatin1Char('/') + name; }
  QAction *act(const char *name) { return w().findChild<QAction *>(QLatin1String(name)); }
  // The end the three views share, or -1 when they differ.
  double viewsEndMm() {
    const double first = w().plotWindow(0)->plot->radialScaleEnd();
    // The comparison is exact. No expected end is negative, so a wait on viewsEndMm() goes on
    // while the views still disagree.
    for (int m = 1; m < 3; ++m)
      if (w().plotWindow(m)->plot->radialScaleEnd() != first) return -1.0;
    return first;
  }
  bool firstViewHasAScan() {
    // A sample's y is its radius; samples at zero do not count as a scan.
    for (const QPointF &p : w().plotWindow(0)->plot->scanData()->samples())
      if (p.y() > 0.0) return true;
    return false;
  }
  void play(const QString &file) {
    ModalAnswerer answerer;
    // Armed before the handler runs, because the file dialog is modal and would otherwise wait for
    // a user.
    answerer.arm(records_test::answerWith(file));
    act("actionPlay")->setChecked(true);
    // setChecked() does not emit triggered(), so the handler is called directly. The second call,
    // with false, pauses playback and leaves the loaded list in place.
    w().on_actionPlay_triggered(true);
    answerer.disarm();
    act("actionPlay")->setChecked(false);
    w().on_actionPlay_triggered(false);
  }
  bool writeRecording(const QString &file, uint8_t model, const QVector<LaserScan> &scans) {
    // Declared ahead of the recorder, which refers to it, so that it is destroyed after it.
    QFile out;
    ScanRecorder recorder(out);
    DataHeader header;
    // The model code is all that differs between the two recordings of playFile(): their rings are
    // the same.
    header.info.model = model;
    if (recorder.start(file, header, 0, QDateTime::currentDateTime()) != ScanRecorder::Start::Started) return false;
    for (const LaserScan &scan : scans) recorder.append(scan);
    return recorder.stop();
  }
  // The play file of a kind, its scans rings at rangeM.
  QString playFile(const QString &kind, float rangeM) {
    const QVector<LaserScan> scans(8, ring(rangeM));
    if (kind == QLatin1String("rv7 recording")) {
      const QString file = path("rv7.kvbag");
      // An empty name tells the caller that the file could not be written.
      return writeRecording(file, radial_scale::kRv7ModelCode, scans) ? file : QString();
    }
    if (kind == QLatin1String("recording")) {
      const QString file = path("kx42.kvbag");
      return writeRecording(file, 15, scans) ? file : QString();
    }
    if (kind == QLatin1String("clf")) {
      const QString file = path("room.clf");
      QFile out(file);
      if (!out.open(QIODevice::WriteOnly)) return QString();
      // Destroyed before the file it writes to, which flushes the buffered text on return.
      QTextStream text(&out);
      for (const LaserScan &scan : scans) {
        text << "FLASER " << scan.points.size();
        for (const ScanPoint &p : scan.points) text << ' ' << p.angle << ' ' << p.range << ' ' << p.intensity;
        text << " 1\n";
      }
      return file;
    }
    const QString file = path("room.bag");
    std::vector<rosbagfix::BagMessage> messages;
    for (int i = 0; i < scans.size(); ++i) {
      rosbagfix::LaserScanMessage message;
      message.sec = uint32_t(1 + i);
      message.angleMin = 0.f;
      // 719 steps of half a degree from 0 end at 359.5°, which agrees with the 720 ranges below.
      message.angleMax = float(2 * M_PI * 719 / 720);
      message.angleIncrement = float(2 * M_PI / 720);
      message.ranges.assign(720, rangeM);
      messages.push_back(rosbagfix::laserMessage(QStringLiteral("/scan"), message));
    }
    const QString failure = rosbagfix::writeBag(file, messages);
    if (!failure.isEmpty()) qWarning("%s", qPrintable(failure));
    return failure.isEmpty() ? file : QString();
  }

 private slots:
  void init() {
    // Cleared before the window is built, so that it starts without what an earlier case stored.
    OrvixSettings::instance()->clear();
    m_window = std::make_unique<OrvixMainWindow>();
    m_window->resize(1000, 700);
  }
  void cleanup() {
    // The window disconnects and is destroyed while the emulator still runs; only then is the
    // device stopped.
    w().on_actionDisconnect_triggered();
    m_window.reset();
    m_lidar.stop();
  }

  void liveStartFitsTheRoom_data() {
    QTest::addColumn<EmulatedSource>("source");
    QTest::addColumn<double>("endMm");
    QTest::newRow("generic serial lidar") << EmulatedSource::GenericSerial << 3200.0;
    QTest::newRow("PLX") << EmulatedSource::Plx << 6400.0;
    QTest::newRow("WQ") << EmulatedSource::Wq << 6400.0;
    QTest::newRow("RV7") << EmulatedSource::Rv7 << 400.0;
  }
  void liveStartFitsTheRoom() {
    QFETCH(EmulatedSource, source);
    QFETCH(double, endMm);
    QVERIFY(m_lidar.start(source, w().lidarRef(), m_env.workDir()));
    int scans = 0;
    // The window outlives this function. As the connection's receiver, declared after the counter,
    // this object ends the connection before the counter it increments goes out of scope.
    QObject context;
    connect(m_window.get(), &OrvixMainWindow::lidarScanDataSender, &context, [&scans](LaserScan) { ++scans; });
    w().on_actionConnect_triggered(true);
    // The scale alone would not do: an RV7's 400 mm can stand before any scan has arrived.
    QVERIFY2(QTest::qWaitFor([&] { return viewsEndMm() == endMm && firstViewHasAScan(); }, kDeviceWaitMs),
             qPrintable(QStringLiteral("views end at %1 mm").arg(viewsEndMm())));
    // Decided once: the scans that follow keep it.
    const int decidedAt = scans;
    QVERIFY(QTest::qWaitFor([&] { return scans >= decidedAt + 10; }, kDeviceWaitMs));
    QCOMPARE(viewsEndMm(), endMm);
  }

  void rv7GetsItsScaleBackAtConnect() {
    play(playFile(QStringLiteral("clf"), 2.f));
    // Rings of 2 m move the views off 400 mm first, so the connect has something to restore.
    QCOMPARE(viewsEndMm(), 3200.0);
    QVERIFY(m_lidar.start(EmulatedSource::Rv7, w().lidarRef(), m_env.workDir()));
    w().on_actionConnect_triggered(true);
    QCOMPARE(viewsEndMm(), 400.0);  // at the connect, before any scan
    QVERIFY(QTest::qWaitFor([&] { return firstViewHasAScan(); }, kDeviceWaitMs));
    QCOMPARE(viewsEndMm(), 400.0);
  }

  void playListTakesTheScaleOfItsSource_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("endMm");
    // The rings lie at 2 m here too, far beyond 400 mm: the fixed scale has to win over the fit.
    QTest::newRow("recording of an RV7") << "rv7 recording" << 400.0;
    QTest::newRow("recording of another lidar") << "recording" << 3200.0;
    QTest::newRow("CLF") << "clf" << 3200.0;
    QTest::newRow("ROS bag") << "bag" << 3200.0;
  }
  void playListTakesTheScaleOfItsSource() {
    QFETCH(QString, kind);
    QFETCH(double, endMm);
    // First another file, whose rings of 0.7 m need 800 mm.
    play(playFile(QStringLiteral("clf"), 0.7f));
    // 800 mm is none of the expected ends, so a scale left over from this file cannot pass for the
    // next one's.
    QCOMPARE(viewsEndMm(), 800.0);
    const QString file = playFile(kind, 2.f);
    QVERIFY(!file.isEmpty());
    play(file);
    // playFile() writes eight scans for every kind.
    QCOMPARE(w().playListRef().size(), 8);
    QCOMPARE(viewsEndMm(), endMm);
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowRadialScale)
#include "test_main_window_radial_scale.moc"
