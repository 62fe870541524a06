// What a person sees of the accuracy test and the statistics labels, grabbed from a real X
// server: the main window fed live by the RV7 emulator, its first module's view turned by 180°
// through the rotate actions and the angle dialog, so that the target panel ahead of the module
// lies behind it, where the accuracy test looks; tracking locked on it for the statistics.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "modal_answerer.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"
#include "scan_series.h"
#include "screenshot.h"
#include "test_environment.h"
#include "widget_lookup.h"

#include <QAction>
#include <QInputDialog>
#include <QTest>
#include <qwt_text_label.h>

#include <memory>

namespace {

// The share of the label's pixels in the grab that have about this colour.
double colourShare(const QImage &image, const QRect &area, const QColor &colour) {
  int near = 0;
  int total = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x, ++total) {
      const QColor c = image.pixelColor(x, y);
      near += qAbs(c.red() - colour.red()) < 30 && qAbs(c.green() - colour.green()) < 30 &&
              qAbs(c.blue() - colour.blue()) < 30;
    }
  return total ? double(near) / total : 0.0;
}

void typeInto(QWidget *modal, double value) {
  if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
    dialog->setDoubleValue(value);
    dialog->accept();
  }
}

}  // namespace

class TestMainWindowMeasureScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void accuracyVerdictOnTheView() {
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
    QVERIFY(emulator.start(options));
    OrvixSettings::instance()->clear();
    OrvixSettings::instance()->setValue(QStringLiteral("Universal/appMeanStdev"), true);

    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), emulator.linkPath());
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.on_actionConnect_triggered(true);
    Plot *view = window.plotWindow(0)->plot;
    QVERIFY(QTest::qWaitFor([view] { return view->scanData()->samples().size() == 160; }, 30000));

    // Ten presses in a row ask for the angle: the view turns by half a circle.
    ModalAnswerer answerer;
    answerer.arm([](QWidget *modal) { typeInto(modal, 180.0); });
    for (int i = 0; i < 10; ++i) window.on_actionrotate_right_triggered();
    QCOMPARE(window.zeroOffsetDeg(), 180.0);
    window.trackLocked = true;
    window.trackAngle = float(M_PI);

    // The Tools menu's accuracy entry, with the panel's distance.
    answerer.arm([](QWidget *modal) { typeInto(modal, 250.0); });
    menuEntry(window.menus(), {QStringLiteral("工具"), QStringLiteral("精度检测")})->trigger();
    QVERIFY(window.isAccuracyTestOn());

    QwtTextLabel *status = view->getStatusLabel();
    QVERIFY(QTest::qWaitFor([&] {
      return status->text().text().startsWith(QStringLiteral("合格")) && view->meanLabel()->isVisible();
    }, 30000));

    const QImage shot = screenshot::grabScreen(&window);
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("main_window_accuracy_pass")).isEmpty());
    const QPoint frameOffset = window.geometry().topLeft() - window.frameGeometry().topLeft();
    const QRect statusArea(status->mapTo(&window, QPoint(0, 0)) + frameOffset, status->size());
    QVERIFY2(colourShare(shot, statusArea, QColor(0x66, 0xCD, 0x00)) > 0.5, qPrintable(status->text().text()));
    window.on_actionConnect_triggered(false);
    QCOMPARE(status->text().text(), QStringLiteral("离线"));
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowMeasureScreen)
#include "test_main_window_measure_screen.moc"
