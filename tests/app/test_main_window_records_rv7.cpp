// A recording made end to end from the RV7 emulator (emulator -> pseudo-terminal -> driver ->
// acquisition task -> scan handler -> recorder) in the one-view layout the window starts in holds
// every live scan of all three modules while recording, in the order they came, and plays back
// as those scans, all of them in the first view: the file keeps no module.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "records_test_support.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"
#include "scan_series.h"
#include "test_environment.h"

#include <QAction>
#include <QTest>
#include <qwt_text_label.h>

#include <cstring>
#include <memory>

class TestMainWindowRecordsRv7 : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<rv7emu::Emulator> m_emulator;
  std::unique_ptr<OrvixMainWindow> m_window;

  QAction *act(const char *name) { return m_window->findChild<QAction *>(QLatin1String(name)); }

 private slots:
  void init() {
    OrvixSettings::instance()->clear();
    // The play-and-record buttons are shown, as the Tools menu's "记录与回放" leaves them.
    OrvixSettings::instance()->setValue(QStringLiteral("Universal/appPlayRecord"), true);
    m_emulator = std::make_unique<rv7emu::Emulator>();
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
    QVERIFY(m_emulator->start(options));
    m_window = std::make_unique<OrvixMainWindow>();
    configureRv7Lidar(m_window->lidarRef(), m_emulator->linkPath());
  }
  void cleanup() {
    if (m_window) m_window->on_actionConnect_triggered(false);
    m_window.reset();
    m_emulator.reset();
  }

  void recordingInTheOneViewLayoutHoldsEveryModule() {
    OrvixMainWindow &w = *m_window;
    QVERIFY(!w.plotWindow(0)->isHidden());
    QVERIFY(w.plotWindow(1)->isHidden());
    QVERIFY(w.plotWindow(2)->isHidden());
    QVector<LaserScan> shown;
    int perModule[3] = {};
    int received = 0;
    // Connected after the window's own slot, so each scan is seen once the handler is done.
    connect(&w, &OrvixMainWindow::lidarScanDataSender, this, [&](LaserScan scan) {
      ++received;
      if (!w.isRecording()) return;
      shown.append(scan);
      ++perModule[scan.moduleIndex % 3];
    });
    act("actionConnect")->trigger();
    QVERIFY2(QTest::qWaitFor([&] { return received >= 10; }, 20000), w.lidarRef().DescribeError().c_str());
    QVERIFY(act("actionRecord")->isEnabled());

    const QString file = m_env.workDir() + "/rv7.kvbag";
    ModalAnswerer answerer;
    answerer.arm(records_test::answerWith(file));
    act("actionRecord")->trigger();
    answerer.disarm();
    QVERIFY(act("actionRecord")->isChecked());
    QVERIFY(!act("actionPlay")->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return perModule[0] >= 10 && perModule[1] >= 10 && perModule[2] >= 10; }, 20000));
    act("actionRecord")->trigger();
    QVERIFY(!act("actionRecord")->isChecked());
    const DataHeader header = w.recordingHeader();
    act("actionConnect")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !w.isTaskRunning(); }, 10000));
    QVERIFY(act("actionPlay")->isEnabled());

    PlayList list;
    DataHeader read;
    QVERIFY(readRecording(file, list, read).ok());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&read.info), 20),
             QByteArray(reinterpret_cast<const char *>(&header.info), 20));
    QVERIFY(read.info.serialNumber[0] != 0 || read.info.firmwareVersion != 0);
    QCOMPARE(read.frequency, header.frequency);
    QCOMPARE(list.size(), shown.size());
    for (int i = 0; i < list.size(); ++i) {
      const LaserScan &a = list[i], &b = shown[i];
      QCOMPARE(a.stamp, b.stamp);
      QCOMPARE(int(a.moduleIndex), 0);
      QCOMPARE(a.points.size(), b.points.size());
      QVERIFY(std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(ScanPoint)) == 0);
      QVERIFY(std::memcmp(&a.config, &b.config, sizeof(ScanGeometry)) == 0);
      QVERIFY(std::memcmp(a.debug.bytes, b.debug.bytes, 12) == 0);
      QCOMPARE(a.debug[13], b.debug[13]);
      QCOMPARE(a.scanFrequency, b.scanFrequency);
      QCOMPARE(a.sampleRate, b.sampleRate);
      QCOMPARE(a.intensityBits, b.intensityBits);
    }

    // Played in the window: the same file (kept when asked), the first scan first.
    answerer.arm(records_test::answerWith(QString(), QMessageBox::No));
    act("actionPlay")->trigger();
    answerer.disarm();
    QVERIFY(act("actionPlay")->isChecked());
    QCOMPARE(w.playListRef().size(), shown.size());
    QVERIFY(QTest::qWaitFor([&] { return w.plotWindow(0)->plot->playTimeLabel()->text().text() == "2/" + QString::number(shown.size()); }, 10000));
    QCOMPARE(w.plotWindow(0)->plot->scanData()->samples().size(), int(shown[1].points.size()));
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowRecordsRv7)
#include "test_main_window_records_rv7.moc"
