// What a window manager makes of the program's windows, under Xvfb with openbox: the intensity
// chart stays above its main window only, not above the results browser nor for every program;
// the RV7 mode dialog opens over its window wherever that was moved; and the window list names
// the configuration view, the model editor and the two time charts in the user's language.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "add_user_dlg.h"
#include "application_test_setup.h"
#include "data_base_form.h"
#include "data_plot.h"
#include "modal_answerer.h"
#include "mrv_rv7_mode_dlg.h"
#include "orvix_settings.h"
#include "qcustomplot_form.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"
#include "screenshot.h"
#include "show_user_dlg.h"
#include "test_environment.h"
#include "widget_lookup.h"
#include "x11_input.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

constexpr int kWaitMs = 30000;

quint32 idOf(const QWidget *window) { return quint32(window->winId()); }

// Waits until the window manager has taken the window into its list.
bool waitManaged(const QWidget *window) {
  return QTest::qWaitFor([window] { return x11input::managedStacking().contains(idOf(window)); }, kWaitMs);
}

// Whether 'upper' is stacked above 'lower' in the window manager's order.
bool stackedAbove(const QWidget *upper, const QWidget *lower) {
  const QVector<quint32> order = x11input::managedStacking();
  const int up = order.indexOf(idOf(upper)), down = order.indexOf(idOf(lower));
  return up >= 0 && down >= 0 && up > down;
}

// Waits until the window manager has framed the window, as the X server has it: the program's own
// idea of its frame and place may come later (for a moment its frame is a pixel at the window's
// corner).
bool waitFramed(const QWidget *window) {
  return QTest::qWaitFor([window] {
    const QRect frame = x11input::serverFrameGeometry(idOf(window)), inside = x11input::serverGeometry(idOf(window));
    return !inside.isEmpty() && frame != inside && frame.contains(inside);
  }, kWaitMs);
}

}  // namespace

class TestWindowManagerScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void initTestCase() {
    QVERIFY(m_env.isValid());
    screenshot::useProgramFont();
    QVERIFY(openResultsDatabase(m_env));
  }
  void init() { OrvixSettings::instance()->clear(); }

  // The intensity chart is a tool window of the main window: above it, but the results browser
  // opened afterwards comes above the chart, and no window of another program is kept below it.
  void intensityChartStaysAboveItsWindowOnly() {
    OrvixMainWindow window;
    window.setGeometry(QRect(100, 80, 1200, 800));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitManaged(&window));
    menuEntry(window.menus(), {QStringLiteral("数据"), QStringLiteral("光强直方图")})->trigger();
    QcustomPlotForm *chart = window.intensityChartWindow();
    QVERIFY(chart->isVisible());
    QVERIFY(waitManaged(chart));
    QVERIFY2(!x11input::windowStates(idOf(chart)).contains(QStringLiteral("_NET_WM_STATE_ABOVE")),
             qPrintable(x11input::windowStates(idOf(chart)).join(' ')));
    QVERIFY(stackedAbove(chart, &window));

    // Clicked into, the main window still has its chart above it.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(QTest::qWaitFor([&] { return stackedAbove(chart, &window); }, kWaitMs));

    window.onShowDataBase();
    QWidget *browser = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (qobject_cast<DataBaseForm *>(top) && top->isVisible()) browser = top;
    QVERIFY(browser);
    QVERIFY(waitManaged(browser));
    QVERIFY(QTest::qWaitFor([&] { return stackedAbove(browser, chart); }, kWaitMs));
    // Where they overlap, the browser's search boxes and buttons are seen, not the chart.
    QVERIFY(browser->frameGeometry().intersects(chart->frameGeometry()));
    const QImage shot = screenshot::grabScreenArea(QGuiApplication::primaryScreen()->geometry());
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("intensity_chart_below_results_browser")).isEmpty());
    browser->close();
    chart->close();
  }

  // Ctrl+M opens the mode dialog over the main window, also with the window restored and moved
  // away from the screen's middle and corner.
  void rv7ModeDialogOpensOverItsWindow_data() {
    QTest::addColumn<QRect>("placed");
    QTest::newRow("lower right") << QRect(960, 480, 880, 520);
    QTest::newRow("upper left") << QRect(40, 60, 760, 480);
  }
  void rv7ModeDialogOpensOverItsWindow() {
    QFETCH(QRect, placed);
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
    QVERIFY(emulator.start(options));
    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), emulator.linkPath());
    QCOMPARE(window.lidarRef().initialize(), 0);
    window.setGeometry(placed);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitManaged(&window));
    QVERIFY(waitFramed(&window));
    QVERIFY(QTest::qWaitFor([&] { return window.geometry().contains(placed.center()); }, kWaitMs));

    QRect dialogFrame;
    QImage shot;
    QString failureBox;
    ModalAnswerer answerer;
    answerer.arm([&](QWidget *modal) {
      auto *dialog = qobject_cast<MrvRV7ModeDlg *>(modal);
      if (!dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) failureBox = box->text();
        return ModalAnswerer::accept(modal);
      }
      if (waitManaged(dialog) && waitFramed(dialog)) {
        dialogFrame = x11input::serverFrameGeometry(idOf(dialog));
        shot = screenshot::grabScreenArea(x11input::serverFrameGeometry(idOf(&window)).united(dialogFrame));
      }
      ModalAnswerer::reject(dialog);
    });
    // The modes are read from the device before the dialog opens, each module's answer within the
    // device's 300 ms; on a loaded machine the emulator's thread can miss that, and the program
    // says the read failed. The placement is what is checked here, so the read is asked again
    // until the dialog opens.
    QElapsedTimer asking;
    asking.start();
    do {
      failureBox.clear();
      window.findChild<QAction *>(QStringLiteral("actionRV7Mode"))->trigger();
    } while (dialogFrame.isNull() && !failureBox.isEmpty() && asking.elapsed() < kWaitMs);
    answerer.disarm();
    QVERIFY2(!dialogFrame.isNull(), qPrintable(failureBox));
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("rv7_mode_dialog_over_its_window_%1").arg(placed.x())).isEmpty());
    const QRect frame = x11input::serverFrameGeometry(idOf(&window));
    QVERIFY2(frame.contains(dialogFrame),
             qPrintable(QStringLiteral("window %1,%2 %3x%4, dialog %5,%6 %7x%8")
                            .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                            .arg(dialogFrame.x()).arg(dialogFrame.y()).arg(dialogFrame.width()).arg(dialogFrame.height())));
    // Centred over it, give or take the frames the window manager draws.
    const QPoint offset = dialogFrame.center() - x11input::serverGeometry(idOf(&window)).center();
    QVERIFY2(offset.manhattanLength() < 60, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    window.on_actionDisconnect_triggered();
  }

  // The window list names each window in the program's language, never "Dialog" or "Form".
  void windowListNames_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::newRow("configuration view, Chinese") << false << "configuration" << "雷达型号配置";
    QTest::newRow("configuration view, English") << true << "configuration" << "Lidar model settings";
    QTest::newRow("model editor, Chinese") << false << "editor" << "添加雷达型号";
    QTest::newRow("model editor, English") << true << "editor" << "Add a lidar model";
    QTest::newRow("range chart, Chinese") << false << "range" << "距离图";
    QTest::newRow("range chart, English") << true << "range" << "Range chart";
    QTest::newRow("heading chart, Chinese") << false << "heading" << "航向图";
    QTest::newRow("heading chart, English") << true << "heading" << "Heading chart";
  }
  void windowListNames() {
    QFETCH(bool, english);
    QFETCH(QString, window);
    QFETCH(QString, name);
    QTranslator translator;
    if (english) {
      QVERIFY(translator.load(QStringLiteral(":/translations/orvix/Orvix_en.qm")));
      QCoreApplication::installTranslator(&translator);
    }
    OrvixMainWindow main;
    main.setGeometry(QRect(100, 80, 1200, 800));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QString listed;
    const auto readName = [&listed](QWidget *shown) {
      // What the list shows once the window is in it; empty when it never is.
      if (!waitManaged(shown)) return;
      const bool named = QTest::qWaitFor([&] { return !(listed = x11input::windowListName(idOf(shown))).isEmpty(); }, kWaitMs);
      Q_UNUSED(named);
    };
    const auto entry = [&](const char *menu, const char *item) {
      return menuEntry(main.menus(), {QCoreApplication::translate("OrvixMainWindow", menu),
                                      QCoreApplication::translate("OrvixMainWindow", item)});
    };
    if (window == QLatin1String("configuration")) {
      ModalAnswerer answerer;
      answerer.arm([&](QWidget *modal) {
        readName(modal);
        ModalAnswerer::reject(modal);
      });
      entry("帮助", "关于配置")->trigger();
      answerer.disarm();
      QCOMPARE(answerer.answeredCount(), 1);
    } else if (window == QLatin1String("editor")) {
      // The start dialog opens it for its "custom" entry; it needs nothing of the main window.
      AddUserDlg editor({}, {});
      editor.show();
      readName(&editor);
    } else if (window == QLatin1String("range")) {
      entry("数据", "数据图")->trigger();
      readName(main.rangeChart());
      main.rangeChart()->close();
    } else {
      entry("数据", "激光里程计")->trigger();
      readName(main.headingChart());
      main.headingChart()->close();
    }
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(listed, name);
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestWindowManagerScreen)
#include "test_window_manager_screen.moc"
