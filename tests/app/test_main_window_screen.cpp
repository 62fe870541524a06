// The main window as a person sees it in a real X server, maximized and connected to the RV7
// emulator: tool bar, title and the first module's view with its live scan.
#include "main_window_fixture.h"
#include "plot.h"
#include "plot_window.h"
#include "screenshot.h"
#include "test_environment.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTest>
#include <QToolBar>

class TestMainWindowScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void initTestCase() {
    QVERIFY(m_env.isValid());
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
  }

  void connectedToTheEmulator() {
    const std::string link = (m_env.workDir() + "/rv7-port").toStdString();
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = link;
    QVERIFY(emulator.start(options));

    GuiRecord record;  // outlives the window, which reports its disconnection as it goes
    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), link);
    recordGui(&window, this, record);
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QAction *>(QStringLiteral("actionConnect"))->trigger();
    // The window draws each scan as it handles it, ahead of the recorder's count; the grab
    // paints the present state.
    QVERIFY(QTest::qWaitFor([&] { return record.modules.count(0) >= 10; }, 10000));

    const QImage image = screenshot::grabScreen(&window);
    QVERIFY(!screenshot::save(image, QStringLiteral("main_window_connected")).isEmpty());
    QVERIFY(image.width() > 900 && image.height() > 600);
    // The first view's points: the emulator's wall and target are drawn in intensity colours,
    // so the view holds pixels that are neither its dark background nor grey grid lines.
    PlotWindow *view = window.plotWindow(0);
    const QImage viewImage = screenshot::grabWidget(view);
    int coloured = 0;
    for (int y = 0; y < viewImage.height(); y += 2)
      for (int x = 0; x < viewImage.width(); x += 2) {
        const QColor c = viewImage.pixelColor(x, y);
        coloured += std::abs(c.red() - c.green()) > 60 || std::abs(c.green() - c.blue()) > 60;
      }
    QVERIFY2(coloured > 20, qPrintable(QString::number(coloured)));
    window.disconnectTask();
    QCoreApplication::processEvents();
  }
};

QTEST_MAIN(TestMainWindowScreen)
#include "test_main_window_screen.moc"
