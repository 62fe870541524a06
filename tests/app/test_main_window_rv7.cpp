// The whole road of a scan, end to end: RV7 emulator -> pseudo-terminal -> driver -> front class
// -> the window's acquisition task -> scan handler -> filters -> the three module views. Each
// view, grabbed, shows its module's surfaces where the emulator's scene puts them, with no
// filter and with each filter on (the tail filter clears the RV7's surfaces nearer than 0.2 m).
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "rv7_emulator.h"
#include "rv7_scene_probes.h"
#include "rv7_lidar_setup.h"
#include "scan_series.h"
#include "test_environment.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <qwt_text_label.h>

#include <memory>

class TestMainWindowRv7 : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<rv7emu::Emulator> m_emulator;
  std::unique_ptr<OrvixMainWindow> m_window;

 private slots:
  void init() {
    OrvixSettings::instance()->clear();
    m_emulator = std::make_unique<rv7emu::Emulator>();
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
    QVERIFY(m_emulator->start(options));
  }
  void cleanup() {
    if (m_window) m_window->on_actionConnect_triggered(false);
    m_window.reset();
    m_emulator.reset();
  }

  void everyViewShowsItsModulesScene_data() {
    QTest::addColumn<int>("filter");  // -1: none
    QTest::newRow("no filter") << -1;
    QTest::newRow("noise") << 0;
    QTest::newRow("tail") << 1;
    QTest::newRow("glare") << 2;
    QTest::newRow("status code") << 3;
    QTest::newRow("jitter") << 4;
  }
  void everyViewShowsItsModulesScene() {
    QFETCH(int, filter);
    m_window = std::make_unique<OrvixMainWindow>();
    OrvixMainWindow &window = *m_window;
    configureRv7Lidar(window.lidarRef(), m_emulator->linkPath());
    if (filter >= 0) {
      QAction *action = window.filterSubMenu()->actions().value(filter);
      QVERIFY(action);
      action->trigger();
      QVERIFY(action->isChecked());
    }
    QVERIFY(rv7_scene::startWithThreeViews(window, QSize(1200, 900)));
    QVERIFY2(rv7_scene::waitForEveryView(window), window.lidarRef().DescribeError().c_str());
    QCOMPARE(window.currentRunState(), int32_t(OrvixMainWindow::Running));

    QString failures;
    for (int m = 0; m < 3; ++m) {
      Plot *view = window.plotWindow(m)->plot;
      const QImage image = view->grab().toImage();
      failures += rv7_scene::check(image, m, *view, [view](double azimuthDeg, double radiusMm) {
        const QPointF canvasPos = view->canvas()->transform(QwtPointPolar(azimuthDeg, radiusMm));
        return view->canvas()->mapTo(view, canvasPos.toPoint());
      }, filter == 1);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    for (int m = 0; m < 3; ++m)
      QCOMPARE(window.plotWindow(m)->plot->moduleLabel()->text().text(),
               QStringLiteral("%1号模组 地址：0x0%2").arg(m + 1).arg(1 << m));
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowRv7)
#include "test_main_window_rv7.moc"
