// The whole road of a scan, end to end: RV7 emulator -> pseudo-terminal -> driver -> front class
// -> the window's acquisition task -> scan handler -> filters -> the three module views. Each
// view, grabbed, shows its module's surfaces where the emulator's scene puts them, with no
// filter and with each filter on (the tail filter clears the RV7's surfaces nearer than 0.2 m).
#include "orvix_main_window.h"

#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "rv7_emulator.h"
#include "rv7_scene_probes.h"
#include "rv7_test_model.h"
#include "scan_series.h"
#include "test_environment.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <qwt_text_label.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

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
    configureRv7(window.lidarRef(), m_emulator->linkPath());
    if (filter >= 0) {
      QAction *action = window.filterSubMenu()->actions().value(filter);
      QVERIFY(action);
      action->trigger();
      QVERIFY(action->isChecked());
    }
    window.resize(1200, 900);
    for (int m = 0; m < 3; ++m) window.plotWindow(m)->show();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.on_actionConnect_triggered(true);
    // Each view holds its capacity of empty points until its first scan of 160.
    QTRY_VERIFY_WITH_TIMEOUT(window.plotWindow(0)->plot->scanData()->samples().size() == 160 &&
                                 window.plotWindow(1)->plot->scanData()->samples().size() == 160 &&
                                 window.plotWindow(2)->plot->scanData()->samples().size() == 160,
                             15000);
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

// The acquisition task prints every point to standard output; the test report goes to the
// original standard output instead, so the run stays readable.
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const int report = dup(STDOUT_FILENO);
  std::fflush(stdout);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  std::vector<char *> args(argv, argv + argc);
  const std::string reportArg = "/dev/fd/" + std::to_string(report) + ",txt";
  std::string o = "-o";
  args.push_back(o.data());
  args.push_back(const_cast<char *>(reportArg.c_str()));
  TestMainWindowRv7 test;
  return QTest::qExec(&test, int(args.size()), args.data());
}

#include "test_main_window_rv7.moc"
