// The main window offscreen, without a device: its menus, tool-bar groups and the settings
// behind them, the context menu and the view switch, the icons it names, the windows it opens
// and where they appear (charts, gauge, failure balloon, about and model boxes), and closing.
#include "orvix_application.h"
#include "orvix_main_window.h"

#include "../manager/scan_fixtures.h"
#include "data_base_form.h"
#include "data_plot.h"
#include "filter_interface.h"
#include "modal_answerer.h"
#include "orvix_more_information.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "qcustomplot_form.h"
#include "round_progress_bar.h"
#include "scan_series.h"
#include "screen_widget.h"
#include "show_infor_label.h"
#include "show_user_dlg.h"
#include "test_environment.h"
#include "url_catcher.h"
#include "widget_lookup.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <qcustomplot.h>
#include <qwt_text_label.h>

#include <functional>
#include <memory>
#include <random>

namespace {

// "text" for an entry, "[x] text" / "[ ] text" for a checkable one, "text >" for a submenu,
// "-" for a separator; "(hidden)" marks an entry that is not shown.
QString describe(QAction *action) {
  if (action->isSeparator()) return QStringLiteral("-");
  QString text = action->text();
  if (action->menu()) text += QStringLiteral(" >");
  if (action->isCheckable()) text = (action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + text;
  if (!action->isVisible()) text += QStringLiteral(" (hidden)");
  return text;
}

QStringList describe(const QList<QAction *> &actions) {
  QStringList texts;
  for (QAction *action : actions) texts << describe(action);
  return texts;
}

// Opens the window's context menu, hands the popup to 'act' (which may trigger an entry) and
// closes it; returns the entries it showed.
QStringList runContextMenu(OrvixMainWindow &window, const std::function<void(QMenu *)> &act = {}) {
  QStringList shown;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) return;
    poll.stop();
    shown = describe(menu->actions());
    if (act) act(menu);
    menu->close();
  });
  poll.start(10);
  window.showContextMenu(QPoint());
  return shown;
}

QString chartTitle(DataPlot *chart) {
  for (int i = 0; i < chart->plot()->itemCount(); ++i)
    if (auto *text = qobject_cast<QCPItemText *>(chart->plot()->item(i))) return text->text();
  return QString();
}

}  // namespace

class TestMainWindowMenus : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<OrvixMainWindow> m_window;

  OrvixMainWindow &w() { return *m_window; }
  QAction *action(const char *name) {
    auto *found = w().findChild<QAction *>(QLatin1String(name));
    if (!found) qFatal("no action %s", name);
    return found;
  }
  QList<QAction *> playGroup() {
    return {action("actionPreFrame"), action("actionPlay"), action("actionNextFrame"), action("actionRecord")};
  }
  QList<QAction *> zeroGroup() { return {action("actionrotate_left"), action("actionrotate_right"), action("actionSave")}; }
  QSettings *settings() { return OrvixSettings::instance(); }
  QMenu *menu(int index) { return w().menus().at(index); }
  QMenu *toolsMenu() { return menu(1); }
  QMenu *dataMenu() { return menu(2); }
  QMenu *helpMenu() { return menu(6); }
  QAction *tools(const char *text) { return menuEntry(toolsMenu(), QString::fromUtf8(text)); }
  QAction *meanEntry(const char *text) { return menuEntry(menuEntry(toolsMenu(), QStringLiteral("均值与标准差"))->menu(), QString::fromUtf8(text)); }
  QAction *data(const char *text) { return menuEntry(dataMenu(), QString::fromUtf8(text)); }
  void makeWindow() {
    m_window = std::make_unique<OrvixMainWindow>();
    w().lidarRef().lidarModel.lidarName = QStringLiteral("RV7");
  }
  void showWindow() {
    w().setGeometry(QRect(100, 80, 1200, 800));
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_env.isValid());
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 10));
  }
  void init() { settings()->clear(); }

  void everyEntryReachesItsSlot() {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
          if (type == QtWarningMsg) warnings << text;
        });
    makeWindow();
    qInstallMessageHandler(previous);
    QCOMPARE(warnings.filter(QStringLiteral("no slot")), QStringList());
  }

  // The menu bar: seven menus in their order, each with its entries, ticks and icons; the
  // application's second request for the language menu adds no copy.
  void menuBarOrderAndEntries_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("File") << 0 << "文件" << QStringList{"退出", "导出到Excel"};
    QTest::newRow("Tools") << 1 << "工具"
                           << QStringList{"[ ] 记录与回放", "滤波 >",       "均值与标准差 >", "[ ] 零位调整",
                                          "[ ] 启动调试",   "[ ] 精度检测", "[ ] 自动启停测试", "[ ] 保存bias",
                                          "RV7角度参数设置 (hidden)"};
    QTest::newRow("Data") << 2 << "数据" << QStringList{"数据库显示", "数据图", "[ ] 激光里程计", "[ ] 光强直方图"};
    QTest::newRow("Options") << 3 << "选项" << QStringList{"皮肤 >", "软件风格 >"};
    // With no language stored, the one the locale selects is ticked.
    const bool english = OrvixApplication::languageCode(QString(), QLocale()) == QLatin1String("en");
    QTest::newRow("Language") << 4 << "语言"
                              << QStringList{english ? "[ ] 简体中文" : "[x] 简体中文", english ? "[x] English" : "[ ] English"};
    QTest::newRow("Links") << 5 << "链接"
                           << QStringList{"官方网站", "官方SDK", "ROS Driver", "官方文档", "下载官方USB驱动"};
    QTest::newRow("Help") << 6 << "帮助"
                          << QStringList{"关于软件", "关于配置", "获取SDK源码 >", "检查更新", "更多信息", "关于插件..."};
  }
  void menuBarOrderAndEntries() {
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    makeWindow();
    w().createLanguageMenu();
    const QList<QAction *> bar = w().menuBar()->actions();
    QCOMPARE(bar.size(), 7);
    QCOMPARE(bar[index]->menu(), menu(index));
    QCOMPARE(menu(index)->title(), title);
    QCOMPARE(describe(menu(index)->actions()), entries);
    // Every entry that names an icon has it in both looks (the language flags and the Help
    // entries have none, as the menus want).
    const QStringList withoutIcons = {"关于软件", "关于配置", "获取SDK源码", "检查更新", "更多信息", "关于插件..."};
    for (QAction *action : menu(index)->actions()) {
      if (index == 3 || index == 4 || withoutIcons.contains(action->text())) continue;
      QVERIFY2(!action->icon().pixmap(16).isNull(), qPrintable(action->text()));
      if (index != 5) QVERIFY2(!action->icon().pixmap(16, QIcon::Disabled).isNull(), qPrintable(action->text()));
    }
  }

  void submenus() {
    makeWindow();
    QCOMPARE(describe(menuEntry(toolsMenu(), QStringLiteral("均值与标准差"))->menu()->actions()),
             (QStringList{"[ ] 显示", "[ ] 保存到数据库"}));
    QCOMPARE(w().filterSubMenu(), menuEntry(toolsMenu(), QStringLiteral("滤波"))->menu());
    QCOMPARE(describe(w().filterSubMenu()->actions()),
             (QStringList{"[ ] NoiseFilter", "[ ] TailFilter", "[ ] SunGlassFilter", "[ ] PingPangFilter", "[ ] JitterFilter"}));
    QMenu *source = menuEntry(helpMenu(), QStringLiteral("获取SDK源码"))->menu();
    QCOMPARE(describe(source->actions()), (QStringList{"GitHub", "KVLIDAR"}));
    for (QAction *action : source->actions()) QVERIFY(!action->icon().pixmap(16).isNull());
  }

  // What a first start shows, and what a stored choice brings back.
  void tickStatesFromTheSettings_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("first start") << false;
    QTest::newRow("every switch stored on") << true;
  }
  void tickStatesFromTheSettings() {
    QFETCH(bool, stored);
    if (stored) {
      for (const char *key : {"Universal/appPlayRecord", "Universal/appMeanStdev", "Universal/appZeroOffsetAngle"})
        settings()->setValue(QLatin1String(key), true);
      OrvixSettings::instance()->setEnableDebugON(true);
      OrvixSettings::instance()->setRealData(1000.0);
    }
    makeWindow();
    QCOMPARE(tools("记录与回放")->isChecked(), stored);
    QCOMPARE(meanEntry("显示")->isChecked(), stored);
    QCOMPARE(meanEntry("保存到数据库")->isChecked(), false);
    QCOMPARE(tools("零位调整")->isChecked(), stored);
    QCOMPARE(tools("启动调试")->isChecked(), stored);
    QCOMPARE(tools("精度检测")->isChecked(), stored);
    QCOMPARE(tools("自动启停测试")->isChecked(), false);
    QCOMPARE(tools("保存bias")->isChecked(), false);
    QVERIFY(!tools("RV7角度参数设置")->isVisible());
    for (QAction *member : playGroup() + zeroGroup()) QCOMPARE(member->isVisible(), stored);
    QCOMPARE(w().plotWindow(0)->meanAndStdvVisible(), stored);
    QCOMPARE(w().plotWindow(0)->plot->meanLabel()->isHidden(), !stored);
    QCOMPARE(w().lidarRef().getDebugON(), stored);
    // The default allowed deviation (4.0 mm) over the stored reference distance, in percent.
    QCOMPARE(w().accuracyTest.isOn(), stored);
    if (stored) {
      QCOMPARE(w().accuracyTest.realDistance(), 1000.0);
      QCOMPARE(w().accuracyTest.thresholdPercent(), 4.0 / 1000.0 * 100.0);
    }

    // The switches store what they show.
    tools("启动调试")->trigger();
    QCOMPARE(OrvixSettings::instance()->enableDebugON(), !stored);
    QCOMPARE(w().lidarRef().getDebugON(), !stored);
    tools("记录与回放")->trigger();
    QCOMPARE(settings()->value(QStringLiteral("Universal/appPlayRecord")).toBool(), !stored);
    for (QAction *member : playGroup()) QCOMPARE(member->isVisible(), !stored);
  }

  // The mean display and the database feed the same statistics: ticking the display unticks
  // the database entry without running its handler. A call from code changes nothing.
  void tickingShowUnticksSaveToDatabase() {
    makeWindow();
    QAction *show = meanEntry("显示");
    QAction *database = meanEntry("保存到数据库");
    database->setChecked(true);
    ModalAnswerer answerer;
    answerer.arm();
    show->trigger();
    QVERIFY(show->isChecked());
    QVERIFY(!database->isChecked());
    QCOMPARE(settings()->value(QStringLiteral("Universal/appMeanStdev")).toBool(), true);
    QVERIFY(w().plotWindow(0)->meanAndStdvVisible());
    QCoreApplication::processEvents();
    QCOMPARE(answerer.answeredCount(), 0);
    w().createMeanAndStdv(false);
    QCOMPARE(settings()->value(QStringLiteral("Universal/appMeanStdev")).toBool(), true);
    QVERIFY(w().plotWindow(0)->meanAndStdvVisible());
  }

  void contextMenuEntries_data() {
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("database");
    QTest::addColumn<QStringList>("entries");
    const QStringList unlocked{"[ ] 锁住鼠标追踪", "数据库显示", "[ ] 分屏显示", "[ ] 更换背景颜色"};
    QTest::newRow("lock off") << false << true << true << unlocked;
    QTest::newRow("lock on, nothing ticked") << true << false << false
                                             << QStringList{"[x] 解锁鼠标追踪", "数据库显示", "[ ] 分屏显示", "[ ] 更换背景颜色"};
    QTest::newRow("lock on, 显示") << true << true << false
                                   << QStringList{"[x] 解锁鼠标追踪", "数据库显示", "数据图", "[ ] 分屏显示", "[ ] 更换背景颜色"};
    QTest::newRow("lock on, 保存到数据库") << true << false << true
                                          << QStringList{"[x] 解锁鼠标追踪", "数据库显示", "数据图", "[ ] 分屏显示", "[ ] 更换背景颜色"};
  }
  void contextMenuEntries() {
    QFETCH(bool, locked);
    QFETCH(bool, show);
    QFETCH(bool, database);
    QFETCH(QStringList, entries);
    makeWindow();
    showWindow();
    meanEntry("显示")->setChecked(show);
    meanEntry("保存到数据库")->setChecked(database);
    if (locked) runContextMenu(w(), [](QMenu *menu) { menu->actions()[0]->trigger(); });
    QCOMPARE(w().isTrackingLocked(), locked);
    QCOMPARE(runContextMenu(w()), entries);
    // The Data menu's entries are shared, not copied, and outlive the context menu.
    QCOMPARE(describe(dataMenu()->actions()).mid(0, 2), (QStringList{"数据库显示", "数据图"}));
  }

  // One view or three: "分屏显示" shows all three; "单屏显示" keeps the view under the cursor,
  // the first one when the cursor is over none.
  void viewSwitchKeepsTheViewUnderTheCursor_data() {
    QTest::addColumn<int>("view");      // the view the cursor is put into, -1 for none
    QTest::addColumn<QPointF>("where");  // relative position inside that view, or in the window
    QTest::addColumn<int>("kept");
    QTest::newRow("view 1 (top left)") << 0 << QPointF(0.5, 0.5) << 0;
    QTest::newRow("view 2 (top right)") << 1 << QPointF(0.5, 0.5) << 1;
    QTest::newRow("view 3 (bottom)") << 2 << QPointF(0.5, 0.5) << 2;
    // The views lie in the central widget: a point just above the lower edge of the first view
    // is in the first view, not in the one below it.
    QTest::newRow("lower edge of view 1") << 0 << QPointF(0.5, 0.98) << 0;
    QTest::newRow("bottom-right quarter, no view") << -1 << QPointF(0.75, 0.75) << 0;
    QTest::newRow("outside the window") << -1 << QPointF(1.2, 1.2) << 0;
  }
  void viewSwitchKeepsTheViewUnderTheCursor() {
    QFETCH(int, view);
    QFETCH(QPointF, where);
    QFETCH(int, kept);
    makeWindow();
    showWindow();
    const auto choose = [this](const QString &text) {
      runContextMenu(w(), [&text](QMenu *menu) { menuEntry(menu, text)->trigger(); });
    };
    choose(QStringLiteral("分屏显示"));
    QVERIFY(w().isSplitView());
    for (int i = 0; i < 3; ++i) QVERIFY(w().plotWindow(i)->isVisible());
    QCoreApplication::processEvents();  // lays the three views out

    QWidget *area = view >= 0 ? static_cast<QWidget *>(w().plotWindow(view)) : w().centralWidget();
    QCursor::setPos(area->mapToGlobal(QPoint(int(area->width() * where.x()), int(area->height() * where.y()))));
    choose(QStringLiteral("单屏显示"));
    QVERIFY(!w().isSplitView());
    for (int i = 0; i < 3; ++i) QCOMPARE(w().plotWindow(i)->isVisible(), i == kept);
  }

  void backgroundColour_data() {
    QTest::addColumn<bool>("pick");
    QTest::newRow("cancelled") << false;
    QTest::newRow("pure red") << true;
  }
  void backgroundColour() {
    QFETCH(bool, pick);
    makeWindow();
    // At construction: the program's colour everywhere.
    QCOMPARE(w().centralWidget()->styleSheet(), QStringLiteral("background:#0d2261"));
    QToolBar *toolBar = w().findChild<QToolBar *>(QStringLiteral("mainToolBar"));
    QCOMPARE(toolBar->styleSheet(), QStringLiteral("background:#0d2261; border-width: 0px;"));
    QList<QColor> opened;
    ModalAnswerer answerer;
    answerer.arm([&](QWidget *modal) {
      auto *dialog = qobject_cast<QColorDialog *>(modal);
      QVERIFY(dialog);
      opened << dialog->currentColor();
      if (!pick) return dialog->reject();
      dialog->setCurrentColor(Qt::red);
      dialog->accept();
    });
    w().OnClickBackgroundColorMenu();
    const QString expected = pick ? QStringLiteral("#ff0000") : QStringLiteral("#0d2261");
    QCOMPARE(w().currentBackgroundColor(), expected);
    QCOMPARE(w().centralWidget()->styleSheet(), QStringLiteral("background:%1").arg(expected));
    QCOMPARE(toolBar->styleSheet(), QStringLiteral("background:%1; border-width: 0px;").arg(expected));
    for (int i = 0; i < 3; ++i) QCOMPARE(w().plotWindow(i)->plot->plotBackground().color(), QColor(expected));
    // The dialog opens on the program's colour every time, also after another was chosen.
    w().OnClickBackgroundColorMenu();
    QCOMPARE(opened, (QList<QColor>{QColor("#0d2261"), QColor("#0d2261")}));
  }

  // The Data entries carry 1..4; anything else does nothing.
  void dataEntriesDispatchOnTheirNumber_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("result");
    QTest::newRow("0") << 0 << "nothing";
    QTest::newRow("1 results browser") << 1 << "results browser";
    QTest::newRow("2 range chart") << 2 << "range chart";
    QTest::newRow("3 heading chart") << 3 << "heading chart";
    QTest::newRow("4 intensity chart") << 4 << "intensity chart";
    QTest::newRow("5") << 5 << "nothing";
  }
  void dataEntriesDispatchOnTheirNumber() {
    QFETCH(int, number);
    QFETCH(QString, result);
    makeWindow();
    showWindow();
    QAction sender;
    sender.setData(number);
    connect(&sender, &QAction::triggered, &w(), &OrvixMainWindow::OnActionData_triggered);
    // The heading and intensity entries follow their own tick.
    if (number == 3) data("激光里程计")->setChecked(true);
    if (number == 4) data("光强直方图")->setChecked(true);
    // No box may appear; the results browser is an application-modal window itself and is
    // left alone.
    QStringList boxes;
    ModalAnswerer answerer;
    answerer.arm([&boxes](QWidget *modal) {
      if (!qobject_cast<QDialog *>(modal)) return;
      boxes << modal->windowTitle();
      ModalAnswerer::accept(modal);
    });
    sender.trigger();
    QCoreApplication::processEvents();
    QCOMPARE(boxes, QStringList());
    QCOMPARE(w().dataBaseForm != nullptr && w().dataBaseForm->isVisible(), result == "results browser");
    QCOMPARE(w().rangeChart() != nullptr && w().rangeChart()->isVisible(), result == "range chart");
    QCOMPARE(w().headingChart() != nullptr && w().headingChart()->isVisible(), result == "heading chart");
    QCOMPARE(w().intensityChartWindow()->isVisible(), result == "intensity chart");
  }

  // The range chart is made once, named after the model of that moment, fed by the window and
  // put at the desktop's right edge below the tool bar.
  void rangeChartIsCreatedOnceAndReused() {
    makeWindow();
    showWindow();
    data("数据图")->trigger();
    DataPlot *chart = w().rangeChart();
    QVERIFY(chart);
    QVERIFY(chart->isVisible());
    QVERIFY(chart->isWindow());
    QCOMPARE(chartTitle(chart), QStringLiteral("RV7"));
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QToolBar *toolBar = w().findChild<QToolBar *>(QStringLiteral("mainToolBar"));
    QCOMPARE(chart->pos(), QPoint(desktop.width() - chart->width(), toolBar->y() + 2 * toolBar->height()));
    emit w().lidarDataSender(1.7e9, 1234.0);
    QCOMPARE(chart->rangeCount(), qint64(1));

    chart->hide();
    w().lidarRef().lidarModel.lidarName = QStringLiteral("PLX");
    data("数据图")->trigger();
    QCOMPARE(w().rangeChart(), chart);
    QVERIFY(chart->isVisible());
    QCOMPARE(chartTitle(chart), QStringLiteral("RV7"));
    emit w().lidarDataSender(1.7e9 + 1, 1236.0);
    QCOMPARE(chart->rangeCount(), qint64(2));  // one connection, not two
  }

  void headingChartFollowsItsTick() {
    makeWindow();
    showWindow();
    QAction *odometry = data("激光里程计");
    w().onShowOdometry();  // unticked before it was ever shown: nothing
    QVERIFY(!w().headingChart());
    odometry->trigger();
    QVERIFY(odometry->isChecked());
    DataPlot *chart = w().headingChart();
    QVERIFY(chart && chart->isVisible());
    QVERIFY(chart != w().rangeChart());
    emit w().odometryDataSender(1.7e9, 0.5);
    odometry->trigger();
    QVERIFY(!chart->isVisible());
    QCOMPARE(w().headingChart(), chart);
  }

  // Closed with its own button, the heading chart leaves its entry unticked, so that the next
  // click opens it again (it took two).
  void headingChartCloseButtonUnticksItsEntry() {
    makeWindow();
    showWindow();
    QAction *odometry = data("激光里程计");
    odometry->trigger();
    DataPlot *chart = w().headingChart();
    QVERIFY(chart && chart->isVisible());
    child<QPushButton>(chart, "pushButton")->click();
    QVERIFY(!chart->isVisible());
    QVERIFY(!odometry->isChecked());
    odometry->trigger();
    QVERIFY(odometry->isChecked());
    QVERIFY(chart->isVisible());
  }

  // The intensity chart stands at the window's right edge, its lower edge near the middle; its
  // own close button unticks the entry.
  void intensityChartFollowsItsTick() {
    makeWindow();
    showWindow();
    QAction *intensity = data("光强直方图");
    intensity->trigger();
    QcustomPlotForm *chart = w().intensityChartWindow();
    QVERIFY(chart->isVisible());
    const QRect g = w().geometry();
    QCOMPARE(chart->pos(), QPoint(w().x() + g.width() - chart->width(),
                                  (g.top() + g.bottom()) / 2 - 2 * ((chart->height() - 1) / 2)));
    chart->close();
    QVERIFY(!intensity->isChecked());
    intensity->trigger();
    QVERIFY(chart->isVisible());
    intensity->trigger();
    QVERIFY(!chart->isVisible());
  }

  // A filter switched on in the Tools menu changes what the view draws, and is on again after
  // a restart.
  void filterFromTheMenuChangesTheViewAndSurvivesARestart() {
    std::mt19937 rng(11);
    LaserScan scan = fixtures::randomScan(rng, 720);
    scan.moduleIndex = 0;
    const auto drawnRanges = [this, &scan] {
      w().handleLaserScanData(scan, true);
      QVector<double> ranges;
      for (const QPointF &point : w().plotWindow(0)->plot->scanData()->samples()) ranges << point.y();
      return ranges;
    };
    makeWindow();
    const QVector<double> unfiltered = drawnRanges();
    menuEntry(w().filterSubMenu(), QStringLiteral("NoiseFilter"))->trigger();
    const QVector<double> filtered = drawnRanges();
    QCOMPARE(filtered.size(), unfiltered.size());
    QVERIFY(filtered != unfiltered);

    makeWindow();
    QVERIFY(menuEntry(w().filterSubMenu(), QStringLiteral("NoiseFilter"))->isChecked());
    QCOMPARE(drawnRanges(), filtered);
  }

  // Closing the main window closes the windows it opened (the charts, the information dialog);
  // its destructor deletes them.
  void closingTheWindowClosesItsSecondaryWindows() {
    makeWindow();
    showWindow();
    data("数据图")->trigger();
    data("激光里程计")->trigger();
    data("光强直方图")->trigger();
    QPointer<DataPlot> range = w().rangeChart();
    QPointer<DataPlot> heading = w().headingChart();
    QPointer<OrvixMoreInformation> information = w().informationDialog();
    for (QWidget *window : {static_cast<QWidget *>(range), static_cast<QWidget *>(heading),
                            static_cast<QWidget *>(w().intensityChartWindow())})
      QVERIFY(window->isVisible());
    QVERIFY(w().close());
    QVERIFY(!range->isVisible());
    QVERIFY(!heading->isVisible());
    QVERIFY(!w().intensityChartWindow()->isVisible());
    QVERIFY(!information->isVisible());
    for (QWidget *window : QApplication::topLevelWidgets())
      QVERIFY2(!window->isVisible() || window->parentWidget(), qPrintable(window->metaObject()->className()));
    m_window.reset();
    QVERIFY(range.isNull());
    QVERIFY(heading.isNull());
    QVERIFY(information.isNull());
  }

  void aboutBoxShowsTheProgramsIdentity() {
    makeWindow();
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.11"));
    qApp->setProperty("buildTime", QStringLiteral("2024/05/06 07:08:09"));
    ModalAnswerer answerer;
    answerer.arm();
    menuEntry(helpMenu(), QStringLiteral("关于软件"))->trigger();
    QCOMPARE(answerer.answeredCount(), 1);
    const QString text = answerer.answeredTexts().first();
    QVERIFY2(text.startsWith(QStringLiteral("关于\n")), qPrintable(text));
    for (const char *part : {"软件版本", "0.3.11", "编译时间", "2024/05/06 07:08:09"})
      QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    qApp->setProperty("buildTime", QVariant());
  }

  // "关于配置" shows the model the front class holds, read-only, and reads nothing back.
  void configurationViewShowsTheCurrentModel() {
    makeWindow();
    w().lidarRef().lidarModel.lidarName = QStringLiteral("三模组测试");
    QString shownName;
    ModalAnswerer answerer;
    answerer.arm([&](QWidget *modal) {
      auto *view = qobject_cast<ShowUserDlg *>(modal);
      QVERIFY(view);
      QVERIFY(!view->parentWidget());
      shownName = view->findChild<QLineEdit *>(QStringLiteral("lidarNameLineEdit"))->text();
      ModalAnswerer::reject(modal);
    });
    menuEntry(helpMenu(), QStringLiteral("关于配置"))->trigger();
    QCOMPARE(shownName, QStringLiteral("三模组测试"));
    QCOMPARE(w().lidarRef().lidarModel.lidarName, QStringLiteral("三模组测试"));
  }

  // Each link opens its own page; GitHub opens the library's source archive.
  void linksOpenTheirPages() {
    makeWindow();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    for (QAction *action : menu(5)->actions()) action->trigger();
    menuEntry(menuEntry(helpMenu(), QStringLiteral("获取SDK源码"))->menu(), QStringLiteral("GitHub"))->trigger();
    menuEntry(menuEntry(helpMenu(), QStringLiteral("获取SDK源码"))->menu(), QStringLiteral("KVLIDAR"))->trigger();
    menuEntry(helpMenu(), QStringLiteral("关于插件..."))->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QStringList opened;
    for (const QUrl &url : catcher.opened) opened << url.toString();
    QCOMPARE(opened, (QStringList{"https://www.marivo.example/", "https://code.marivo.example/marivo/scanvale-sdk",
                                  "https://code.marivo.example/marivo/scanvale-ros-driver",
                                  "https://www.marivo.example/Document", "https://www.marivo.example/dowfile.html?id=97",
                                  "https://code.marivo.example/marivo/scanvale-sdk/archive/refs/heads/master.zip"}));
    for (QAction *action : menu(5)->actions()) QCOMPARE(QUrl(action->objectName()).host().endsWith(".example"), true);
  }

  // Ctrl+Alt+A opens the one screenshot tool, which closing the window closes too.
  void screenshotShortcutOpensTheTool() {
    makeWindow();
    showWindow();
    QTest::keyClick(&w(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY(w().screenWidget && w().screenWidget->isVisible());
    ScreenWidget *tool = w().screenWidget;
    w().screenWidget->hide();
    QTest::keyClick(&w(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY(tool->isVisible());
    QCOMPARE(w().screenWidget, tool);
    w().close();
    QVERIFY(!tool->isVisible());
  }

  // The information dialog of the Help menu: one object, modal, that opens on the tab it was
  // closed on.
  void moreInformationKeepsItsTab() {
    makeWindow();
    QAction *more = menuEntry(helpMenu(), QStringLiteral("更多信息"));
    OrvixMoreInformation *dialog = w().informationDialog();
    QVERIFY(!dialog->parentWidget());
    QVERIFY(!dialog->isVisible());
    more->trigger();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    auto *tabs = dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(2);
    dialog->close();
    QVERIFY(!dialog->isVisible());
    more->trigger();
    QCOMPARE(w().informationDialog(), dialog);
    QCOMPARE(tabs->currentIndex(), 2);
    dialog->close();
  }
  void cleanup() { m_window.reset(); }

  // The groups show what the settings say from the first moment; a first start shows neither.
  void toolBarGroupsFollowTheSettings_data() {
    QTest::addColumn<QVariant>("playRecord");
    QTest::addColumn<QVariant>("zeroOffset");
    QTest::newRow("first start") << QVariant() << QVariant();
    QTest::newRow("play and record on") << QVariant(true) << QVariant(false);
    QTest::newRow("zero offset on") << QVariant(false) << QVariant(true);
    QTest::newRow("both on") << QVariant(true) << QVariant(true);
  }
  void toolBarGroupsFollowTheSettings() {
    QFETCH(QVariant, playRecord);
    QFETCH(QVariant, zeroOffset);
    if (playRecord.isValid()) settings()->setValue(QStringLiteral("Universal/appPlayRecord"), playRecord);
    if (zeroOffset.isValid()) settings()->setValue(QStringLiteral("Universal/appZeroOffsetAngle"), zeroOffset);
    m_window = std::make_unique<OrvixMainWindow>();
    for (QAction *entry : playGroup()) QCOMPARE(entry->isVisible(), playRecord.toBool());
    for (QAction *entry : zeroGroup()) QCOMPARE(entry->isVisible(), zeroOffset.toBool());
    // The rest of the tool bar stays.
    for (const char *name : {"actionConnect", "actionDisconnect", "actionAdjScanFreq"}) QVERIFY(action(name)->isVisible());

    w().createPlayAndRecord(!playRecord.toBool());
    w().createAdjustZeroOffsetAnlge(!zeroOffset.toBool());
    for (QAction *entry : playGroup()) QCOMPARE(entry->isVisible(), !playRecord.toBool());
    for (QAction *entry : zeroGroup()) QCOMPARE(entry->isVisible(), !zeroOffset.toBool());
    QCOMPARE(settings()->value(QStringLiteral("Universal/appPlayRecord")).toBool(), !playRecord.toBool());
    QCOMPARE(settings()->value(QStringLiteral("Universal/appZeroOffsetAngle")).toBool(), !zeroOffset.toBool());
  }

  // A device whose zero angle cannot be adjusted takes the zero-offset group away, also for the
  // next start; one that can keeps what the user chose.
  void deviceInformationDecidesTheZeroOffsetGroup_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("shown");
    QTest::newRow("model 13 cannot") << 13 << false;
    QTest::newRow("model 50 cannot") << 50 << false;
    QTest::newRow("model 9 can") << 9 << true;
    QTest::newRow("model 102 can") << 102 << true;
  }
  void deviceInformationDecidesTheZeroOffsetGroup() {
    QFETCH(int, model);
    QFETCH(bool, shown);
    settings()->setValue(QStringLiteral("Universal/appZeroOffsetAngle"), true);
    m_window = std::make_unique<OrvixMainWindow>();
    device_info info;
    info.model = uint8_t(model);
    info.firmwareVersion = 0x0201;
    w().onLidarDeviceInformationReciver(info);
    for (QAction *entry : zeroGroup()) QCOMPARE(entry->isVisible(), shown);
    QCOMPARE(settings()->value(QStringLiteral("Universal/appZeroOffsetAngle")).toBool(), shown);
  }

  // Every filter's button and menu entry shows its funnel, in the normal and the disabled look.
  void filterActionsHaveTheirIcon() {
    m_window = std::make_unique<OrvixMainWindow>();
    const QList<QAction *> actions = w().filterSubMenu()->actions();
    QCOMPARE(actions.size(), 5);
    for (QAction *entry : actions) {
      QVERIFY2(!entry->icon().pixmap(24, QIcon::Normal).isNull(), qPrintable(entry->text()));
      QVERIFY2(!entry->icon().pixmap(24, QIcon::Disabled).isNull(), qPrintable(entry->text()));
    }
  }

  // The gauge is a window of its own: it appears in the middle of the main window wherever the
  // main window stands on the screen.
  void frequencyGaugeIsCentredOnTheWindow_data() {
    QTest::addColumn<QPoint>("at");
    QTest::newRow("near the origin") << QPoint(0, 0);
    QTest::newRow("moved away") << QPoint(320, 180);
  }
  void frequencyGaugeIsCentredOnTheWindow() {
    QFETCH(QPoint, at);
    m_window = std::make_unique<OrvixMainWindow>();
    w().setGeometry(QRect(at + QPoint(0, 30), QSize(938, 644)));
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    action("actionAdjScanFreq")->setChecked(true);
    w().on_actionAdjScanFreq_triggered(true);
    QRoundProgressBar *gauge = w().scanFrequencyGauge();
    QVERIFY(gauge->isVisible());
    QVERIFY(gauge->isWindow());
    const QPoint offset = gauge->frameGeometry().center() - w().geometry().center();
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
  }

  // The balloon is painted in its own 12 pt font; its width must hold the text in that font,
  // not in the window's.
  void failureBalloonHoldsItsWholeText() {
    m_window = std::make_unique<OrvixMainWindow>();
    w().resize(938, 644);
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    const QString text = QStringLiteral("打开串口失败！！！\n");
    w().onLidarConnectionErrorReciver(text);
    ShowInforLabel *balloon = w().failureLabel();
    QVERIFY(balloon->isVisible());
    QVERIFY2(balloon->width() >= ShowInforLabel::sizeForText(text).width(),
             qPrintable(QStringLiteral("%1 < %2").arg(balloon->width()).arg(ShowInforLabel::sizeForText(text).width())));
  }
};

QTEST_MAIN(TestMainWindowMenus)
#include "test_main_window_menus.moc"
