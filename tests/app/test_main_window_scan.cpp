// The main window's scan handler offscreen: which scans reach which view, what the view is given,
// the filters on the way and their menu actions, the range chart's feed, the labels, and the
// window title read from the device debug block.
#include "orvix_main_window.h"

#include "../manager/scan_fixtures.h"
#include "filter_chain.h"
#include "laser_fuse.h"
#include "noise_filter.h"
#include "notify_manager.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "ping_pang_filter.h"
#include "plot.h"
#include "plot_window.h"
#include "scan_frame.h"
#include "scan_series.h"
#include "sun_glass_filter.h"
#include "test_environment.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <qwt_text_label.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace {

// n points over a half turn at 0.2 m, intensity = index.
LaserScan lineScan(int n, uint8_t module = 0) {
  LaserScan scan;
  for (int i = 0; i < n; ++i) scan.points.push_back({float(i * M_PI / std::max(n, 1)), 0.2f, float(i)});
  scan.pointCount = n;
  scan.config.angleIncrement = float(M_PI / std::max(n, 1));
  scan.config.scanTime = 0.04f;
  scan.moduleIndex = module;
  return scan;
}

QString textOf(const QwtTextLabel *label) { return label->text().text(); }

// A protocol-1 debug block of a device with firmware 1.5 and hardware 2, filled up to maxIndex.
LaserDebug protocol1Block(uint8_t maxIndex, std::initializer_list<std::pair<int, uint8_t>> extra = {}) {
  LaserDebug info;
  std::memset(info.bytes, 0, sizeof info.bytes);
  info.bytes[13] = maxIndex;
  info.bytes[17] = 0x21;
  info.bytes[18] = 5;
  for (const auto &b : extra) info.bytes[b.first] = b.second;
  return info;
}

const QString kTitle = QStringLiteral("     [工作] 型号: RV7    固件版本: 1.5   硬件版本: 2");

}  // namespace

class TestMainWindowScan : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<OrvixMainWindow> m_window;

  OrvixMainWindow &w() { return *m_window; }
  Plot *view(int module) { return w().plotWindows[module]->plot; }
  const QVector<QPointF> &drawn(int module) { return view(module)->scanData()->samples(); }
  // A view that was never given a scan still holds its initial empty points.
  bool nothingDrawn(int module) {
    for (const QPointF &p : drawn(module))
      if (p != QPointF(0.0, 0.0)) return false;
    return true;
  }
  const QVector<QPointF> &drawnIntensities(int module) { return view(module)->scanData()->intensityData(); }
  QAction *action(const char *name) { return w().findChild<QAction *>(QLatin1String(name)); }
  QList<QAction *> filterActions() { return w().filterSubMenu()->actions(); }
  QAction *rangeChartAction() {
    // The Tools menu makes the mean display action; stand one in where it is not built.
    if (!w().showMeanAction) {
      w().showMeanAction = new QAction(m_window.get());
      w().showMeanAction->setCheckable(true);
    }
    return w().showMeanAction;
  }

 private slots:
  void init() {
    OrvixSettings::instance()->clear();
    m_window = std::make_unique<OrvixMainWindow>();
    w().lidar.lidarModel.lidarName = QStringLiteral("RV7");
  }
  void cleanup() { m_window.reset(); }

  // Scans of 2..7200 points are shown; any other only becomes the last scan (and, being live,
  // the module's last live scan, and it stops the offline timer); the busy box waits for a shown one.
  void pointCountLimits_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shown");
    QTest::newRow("1 point") << 1 << false;
    QTest::newRow("2 points") << 2 << true;
    QTest::newRow("7200 points") << 7200 << true;
    QTest::newRow("7201 points") << 7201 << false;
  }
  void pointCountLimits() {
    QFETCH(int, count);
    QFETCH(bool, shown);
    w().connectDialog->show();
    w().startOfflineTimer();
    QVERIFY(w().offlineTimer() > 0);
    w().onlidarScanDataReciver(lineScan(count));
    QCOMPARE(int(w().lastScan.points.size()), count);
    QCOMPARE(int(w().lastLiveScans[0].points.size()), count);
    QCOMPARE(w().offlineTimer(), -1);
    if (shown)
      QCOMPARE(drawn(0).size(), count);
    else
      QVERIFY(nothingDrawn(0));
    QCOMPARE(w().connectDialog->isVisible(), !shown);
    QCOMPARE(textOf(view(0)->moduleLabel()) == QStringLiteral("1号模组 地址：0x01"), shown);
  }

  void moduleIndex_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("label");
    QTest::newRow("module 0") << 0 << 0 << QStringLiteral("1号模组 地址：0x01");
    QTest::newRow("module 1") << 1 << 1 << QStringLiteral("2号模组 地址：0x02");
    QTest::newRow("module 2") << 2 << 2 << QStringLiteral("3号模组 地址：0x04");
    QTest::newRow("index 3") << 3 << 0 << QStringLiteral("1号模组 地址：0x01");
    QTest::newRow("index 0xFF") << 0xFF << 0 << QStringLiteral("1号模组 地址：0x01");
  }
  void moduleIndex() {
    QFETCH(int, index);
    QFETCH(int, module);
    QFETCH(QString, label);
    for (PlotWindow *window : w().plotWindows) window->show();
    w().onlidarScanDataReciver(lineScan(10, uint8_t(index)));
    for (int m = 0; m < 3; ++m) {
      if (m == module)
        QCOMPARE(drawn(m).size(), 10);
      else
        QVERIFY(nothingDrawn(m));
      QCOMPARE(int(w().lastLiveScans[m].points.size()), m == module ? 10 : 0);
    }
    QCOMPARE(textOf(view(module)->moduleLabel()), label);
  }

  // Module 2's view starts hidden: its scan is read for the title and closes the busy box, but
  // nothing is drawn or labelled; it still becomes that module's last live scan.
  void hiddenViewStopsTheScan() {
    QVERIFY(w().plotWindows[2]->isHidden());
    w().lidar.lidarModel.version = 1;
    LaserScan scan = lineScan(10, 2);
    scan.debug = protocol1Block(3);
    w().connectDialog->show();
    view(2)->updateScanFrequency(QStringLiteral("before"));
    w().onlidarScanDataReciver(scan);
    QVERIFY(nothingDrawn(2));
    QCOMPARE(textOf(view(2)->frequencyLabel()), QStringLiteral("before"));
    QVERIFY(textOf(view(2)->moduleLabel()) != QStringLiteral("3号模组 地址：0x04"));
    QCOMPARE(view(2)->trackData()->samples(), QVector<QPointF>(2, QPointF(0.0, 0.0)));
    QCOMPARE(int(w().lastLiveScans[2].points.size()), 10);
    QVERIFY(!w().connectDialog->isVisible());
    QCOMPARE(w().windowTitle(), kTitle);
  }

  // What the view is given: intensities masked to 8 bits for format version 1, and none at all
  // unless the model has intensities and a usable bit count (any bit count a model file may hold).
  void intensitiesGivenToTheView_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("intensity");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<double>("shown");  // -1: no intensities given
    QTest::newRow("version 1 masks to 8 bits") << 1 << true << 8 << 44.0;
    QTest::newRow("version 0 as delivered") << 0 << true << 8 << double(300.7f);
    QTest::newRow("no intensity flag") << 0 << false << 8 << -1.0;
    QTest::newRow("negative bit count") << 0 << true << -1 << -1.0;
    QTest::newRow("bit count 0") << 0 << true << 0 << double(300.7f);
    QTest::newRow("bit count 16") << 1 << true << 16 << 44.0;
    QTest::newRow("bit count 40") << 1 << true << 40 << 44.0;
    QTest::newRow("bit count -40") << 1 << true << -40 << -1.0;
  }
  void intensitiesGivenToTheView() {
    QFETCH(int, version);
    QFETCH(bool, intensity);
    QFETCH(int, byteSize);
    QFETCH(double, shown);
    w().lidar.lidarModel.version = version;
    w().lidar.lidarModel.byteSize = byteSize;
    w().lidar.intensity = intensity;
    LaserScan scan = lineScan(3);
    scan.points[0].intensity = 20.f;
    scan.points[1].intensity = 300.7f;
    scan.points[2].intensity = 5.f;
    w().handleLaserScanData(scan, true);
    QCOMPARE(drawn(0).size(), 3);
    if (shown < 0) {
      QVERIFY(drawnIntensities(0).isEmpty());
      return;
    }
    QCOMPARE(drawnIntensities(0).size(), 3);
    QCOMPARE(drawnIntensities(0)[1].y(), shown);
    QCOMPARE(view(0)->scanData()->minIntensity(), 5.f);
    QCOMPARE(view(0)->scanData()->maxIntensity(), float(std::max(20.0, shown)));
  }

  // The tracked point and its ray across the 0/2π seam, with the zero offset applied first.
  void trackingAcrossTheSeam_data() {
    QTest::addColumn<float>("angle1");
    QTest::addColumn<float>("angle2");
    QTest::addColumn<double>("trackAngle");
    QTest::addColumn<double>("zeroOffsetDeg");
    QTest::addColumn<int>("index");
    QTest::newRow("track 6.25 finds 0.05") << 1.5f << 0.05f << 6.25 << 0.0 << 2;
    QTest::newRow("track 6.25 misses 0.2") << 1.5f << 0.2f << 6.25 << 0.0 << -1;
    QTest::newRow("track 0.03 finds 6.26") << 1.5f << 6.26f << 0.03 << 0.0 << 2;
    QTest::newRow("the nearer across the seam") << 6.20f << 0.05f << 6.25 << 0.0 << 1;
    QTest::newRow("offset moves 6.26 past the seam") << 1.5f << 6.26f << 0.2 << 10.0 << 2;
    QTest::newRow("nothing within 0.1 rad") << 1.5f << 6.26f << 4.0 << 0.0 << -1;
  }
  void trackingAcrossTheSeam() {
    QFETCH(float, angle1);
    QFETCH(float, angle2);
    QFETCH(double, trackAngle);
    QFETCH(double, zeroOffsetDeg);
    QFETCH(int, index);
    w().trackLocked = true;
    w().trackAngle = float(trackAngle);
    w().zeroAngle.finishTypedAngle(zeroOffsetDeg);
    LaserScan scan = lineScan(3);
    scan.points[0] = {3.0f, 0.3f, 1.f};
    scan.points[1] = {angle1, 0.25f, 2.f};
    scan.points[2] = {angle2, 0.15f, 3.f};
    w().handleLaserScanData(scan, true);
    QCOMPARE(w().trackAngle, float(trackAngle));  // kept while locked
    const QVector<QPointF> ray = view(0)->trackData()->samples();
    QCOMPARE(ray.size(), 2);
    const QString label = textOf(view(0)->trackLabel());
    if (index < 0) {
      QCOMPARE(ray[1], QPointF(0.0, 0.0));
      QVERIFY2(label.startsWith(QStringLiteral("序号:0 ")), qPrintable(label));
      return;
    }
    const double expected = scan_frame::wrapAngle(double(scan.points[size_t(index)].angle) + zeroOffsetDeg * M_PI / 180);
    QVERIFY2(std::fabs(ray[1].x() - expected * 180 / M_PI) < 1e-3, qPrintable(QString::number(ray[1].x())));
    QCOMPARE(ray[1].y(), double(scan.points[size_t(index)].range * 1000.f));
    QVERIFY2(label.startsWith(QStringLiteral("序号:%1 ").arg(index)), qPrintable(label));
    // Every drawn angle carries the offset and lies in [0, 2π).
    for (int i = 0; i < 3; ++i) QVERIFY(drawn(0)[i].x() >= 0.0 && drawn(0)[i].x() < 2 * M_PI);
  }

  void unlockedTrackingFollowsThePointer() {
    w().trackAngle = 2.0f;
    w().handleLaserScanData(lineScan(10), true);
    QCOMPARE(double(w().trackAngle), double(float(view(0)->getAngle())));
  }

  // Labels: live scans always, played ones only while playing; a zero scan time reads 0 Hz.
  void labels_data() {
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<float>("scanTime");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("rate");
    QTest::newRow("live") << true << false << 0.04f << 4000 << "25.00Hz" << "4(4000)K";
    QTest::newRow("live, zero scan time") << true << false << 0.0f << 0 << "0.00Hz" << "4K";
    QTest::newRow("played and paused") << false << false << 0.04f << 0 << "before" << "before";
    QTest::newRow("played while playing") << false << true << 0.1f << 0 << "10.00Hz" << "4(100)K";
    QTest::newRow("played, zero scan time") << false << true << 0.0f << 0 << "0.00Hz" << "4(0)K";
  }
  void labels() {
    QFETCH(bool, live);
    QFETCH(bool, playing);
    QFETCH(float, scanTime);
    QFETCH(int, sampleRate);
    QFETCH(QString, frequency);
    QFETCH(QString, rate);
    w().lidar.sampleRate = 4;
    action("actionPlay")->setChecked(playing);
    view(0)->updateScanFrequency(QStringLiteral("before"));
    view(0)->updateSampleRate(QStringLiteral("before"));
    LaserScan scan = lineScan(10);
    scan.config.scanTime = scanTime;
    scan.sampleRate = sampleRate;
    w().handleLaserScanData(scan, live);
    QCOMPARE(textOf(view(0)->frequencyLabel()), frequency);
    QCOMPARE(textOf(view(0)->sampleRateLabel()), rate);
    QCOMPARE(drawn(0).size(), 10);  // drawn either way
  }

  // The range chart is fed the tracked range while tracking is locked and the mean display is on.
  void rangeChartFeed_data() {
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("meanDisplay");
    QTest::addColumn<bool>("fed");
    QTest::newRow("locked, mean display") << true << true << true;
    QTest::newRow("locked, no display") << true << false << false;
    QTest::newRow("not locked") << false << true << false;
  }
  void rangeChartFeed() {
    QFETCH(bool, locked);
    QFETCH(bool, meanDisplay);
    QFETCH(bool, fed);
    rangeChartAction()->setChecked(meanDisplay);
    w().trackLocked = locked;
    w().trackAngle = 0.05f;
    QSignalSpy spy(m_window.get(), &OrvixMainWindow::lidarDataSender);
    const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    w().handleLaserScanData(lineScan(10), false);
    QCOMPARE(spy.count(), fed ? 1 : 0);
    if (!fed) return;
    QVERIFY(spy[0][0].toDouble() >= before && spy[0][0].toDouble() < before + 5);
    QCOMPARE(spy[0][1].toDouble(), double(0.2f * 1000.f));
  }

  // The filter menu: five checkable actions in chain order, checked from the settings, and the
  // checked ones first on the tool bar; switching stores the flag, and a button once shown stays.
  void filterMenuAndFlags() {
    m_window.reset();
    OrvixSettings::instance()->setValue(QStringLiteral("NoiseFilter"), true);
    OrvixSettings::instance()->setValue(QStringLiteral("JitterFilter"), true);
    m_window = std::make_unique<OrvixMainWindow>();
    const QList<QAction *> actions = filterActions();
    QStringList names;
    for (QAction *a : actions) {
      names << a->text();
      QVERIFY(a->isCheckable());
    }
    QCOMPARE(names, (QStringList{"NoiseFilter", "TailFilter", "SunGlassFilter", "PingPangFilter", "JitterFilter"}));
    QCOMPARE((QList<bool>{actions[0]->isChecked(), actions[1]->isChecked(), actions[2]->isChecked(),
                          actions[3]->isChecked(), actions[4]->isChecked()}),
             (QList<bool>{true, false, false, false, true}));
    const auto toolBar = [this] { return w().findChild<QToolBar *>(QStringLiteral("mainToolBar"))->actions(); };
    QCOMPARE(toolBar().mid(0, 3), (QList<QAction *>{actions[4], actions[0], action("actionConnect")}));
    QVERIFY(w().filterChain->isEnabled(w().filterChain->filters()[0]));
    QVERIFY(!w().filterChain->isEnabled(w().filterChain->filters()[2]));

    actions[2]->trigger();
    QVERIFY(w().filterChain->isEnabled(w().filterChain->filters()[2]));
    QCOMPARE(OrvixSettings::instance()->value(QStringLiteral("SunGlassFilter")).toBool(), true);
    QCOMPARE(toolBar().first(), actions[2]);
    actions[2]->trigger();
    QVERIFY(!w().filterChain->isEnabled(w().filterChain->filters()[2]));
    QCOMPARE(OrvixSettings::instance()->value(QStringLiteral("SunGlassFilter")).toBool(), false);
    QCOMPARE(toolBar().first(), actions[2]);
    QCOMPARE(toolBar().count(actions[2]), 1);
    actions[0]->trigger();
    QCOMPARE(OrvixSettings::instance()->value(QStringLiteral("NoiseFilter")).toBool(), false);
    // Each action's parent is its filter.
    for (int i = 0; i < 5; ++i) QCOMPARE(actions[i]->parent(), w().filterChain->filters()[size_t(i)]);
  }

  // The view draws what the enabled filters made of the scan, with the model's type and version;
  // the scan kept as the last one is the unfiltered one.
  void filtersOnTheWayToTheView_data() {
    QTest::addColumn<QList<int>>("enabled");
    QTest::newRow("none") << QList<int>{};
    QTest::newRow("noise") << QList<int>{0};
    QTest::newRow("tail") << QList<int>{1};
    QTest::newRow("glare") << QList<int>{2};
    QTest::newRow("status code") << QList<int>{3};
    QTest::newRow("jitter") << QList<int>{4};
    QTest::newRow("all five") << QList<int>{0, 1, 2, 3, 4};
  }
  void filtersOnTheWayToTheView() {
    QFETCH(QList<int>, enabled);
    w().lidar.lidarType = 4;
    w().lidar.lidarModel.version = 1;
    for (int i : enabled) filterActions()[i]->trigger();
    std::mt19937 rng(7);
    bool changedOnce = enabled.isEmpty();
    for (int round = 0; round < 20; ++round) {
      LaserScan scan = fixtures::randomScan(rng, 720);
      scan.moduleIndex = 0;
      // The same filters, built here, in the fixed order.
      NoiseFilter noise;
      NoiseFilter tail;
      tail.setMode(1);
      SunGlassFilter glare;
      PingPangFilter status;
      LaserFuse jitter;
      FilterInterface *chain[] = {&noise, &tail, &glare, &status, &jitter};
      LaserScan expected = scan;
      for (int i = 0; i < 5; ++i) {
        if (!enabled.contains(i)) continue;
        LaserScan out;
        chain[i]->filter(expected, 4, 1, out);
        expected = out;
      }
      w().handleLaserScanData(scan, true);
      QCOMPARE(drawn(0).size(), int(expected.points.size()));
      for (int i = 0; i < drawn(0).size(); ++i) {
        QCOMPARE(drawn(0)[i].y(), double(expected.points[size_t(i)].range * 1000.f));
        if (expected.points[size_t(i)].range != scan.points[size_t(i)].range ||
            expected.points[size_t(i)].angle != scan.points[size_t(i)].angle)
          changedOnce = true;
      }
      QCOMPARE(w().lastScan.points[0].range, scan.points[0].range);
    }
    QVERIFY2(changedOnce, "the scans should give every filter something to do");
  }

  // The title follows the debug block: a serial-number title is not replaced by one without,
  // and once one serial title replaced another, it stays.
  void titleFromTheDebugBlock() {
    w().lidar.lidarModel.version = 1;
    const QString start = w().windowTitle();
    LaserScan scan = lineScan(10);
    scan.debug = protocol1Block(1);  // not filled yet: no title
    w().handleLaserScanData(scan, true);
    QCOMPARE(w().windowTitle(), start);
    scan.debug = protocol1Block(3);
    w().handleLaserScanData(scan, true);
    QCOMPARE(w().windowTitle(), kTitle);
    const QString serialA = kTitle + QStringLiteral("   序列号: 2024073101393089");
    scan.debug = protocol1Block(13, {{25, 0x12}, {26, 0x3D}, {27, 0x7D}, {28, 0x03}, {29, 0x41}});
    w().handleLaserScanData(scan, true);
    QCOMPARE(w().windowTitle(), serialA);
    QVERIFY(!w().isInfoTitleSet());
    scan.debug = protocol1Block(3);
    w().handleLaserScanData(scan, true);
    QCOMPARE(w().windowTitle(), serialA);
    const QString serialB = kTitle + QStringLiteral("   序列号: 2020030500000000");
    scan.debug = protocol1Block(13, {{26, 3 << 3}, {27, 5 << 2}});
    w().handleLaserScanData(scan, true);
    QCOMPARE(w().windowTitle(), serialB);
    QVERIFY(w().isInfoTitleSet());
    scan.debug = protocol1Block(13, {{25, 0x12}, {26, 0x3D}, {27, 0x7D}, {28, 0x03}, {29, 0x41}});
    w().handleLaserScanData(scan, true);
    QCOMPARE(w().windowTitle(), serialB);
  }

  // Each fault the block reports is posted as a toast titled 新消息.
  void faultsBecomeToasts() {
    w().lidar.lidarModel.version = 1;
    LaserScan scan = lineScan(10);
    scan.debug = protocol1Block(3, {{16, 0x41}});
    w().handleLaserScanData(scan, true);
    const NotifyManager *toasts = w().notifications();
    QCOMPARE(toasts->queuedRecords().size() + toasts->shownNotifies().size(), 2);
    for (const auto &record : toasts->queuedRecords()) {
      QCOMPARE(record.title, QStringLiteral("新消息"));
      QVERIFY(QStringList({"Sensor异常", "通讯异常"}).contains(record.body));
    }
  }
};

QTEST_MAIN(TestMainWindowScan)
#include "test_main_window_scan.moc"
