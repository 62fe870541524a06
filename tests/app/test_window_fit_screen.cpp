// Every top-level window the program opens lies inside the screen's available area, on a small
// and a middle-sized screen, in the program's own application object: each window opened the
// way a user opens it (menus, the start dialog, the context menu's entries), seen while it is
// shown. The parts a user needs of the widest windows must be on the screen as well. And the
// charts that open at overlapping places go beside or below each other when both are shown.
//
// Run with the screen size and the language as arguments ("1280x800 en"), in an X server of that
// size of its own (tests/support/own_display.sh --screen 1280x800), so it shares no display with
// other tests.
#include "application_test_setup.h"
#include "data_plot.h"
#include "modal_answerer.h"
#include "mrv_rv7_mode_dlg.h"
#include "notify_manager.h"
#include "orvix_application.h"
#include "orvix_login_dlg.h"
#include "orvix_main_window.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "plx_para_setting.h"
#include "qcustomplot_form.h"
#include "screenshot.h"
#include "test_environment.h"
#include "test_files.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSqlDatabase>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

namespace {

// A text of the main window in the language the program loaded.
QString windowText(const char *text) { return QCoreApplication::translate("OrvixMainWindow", text); }

QAction *entry(QMenu *menu, const char *text) {
  for (QAction *action : menu->actions())
    if (action->text() == windowText(text)) return action;
  qFatal("no entry %s in menu %s", text, qPrintable(menu->title()));
  return nullptr;
}

QString describe(const QRect &r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool isPopup(const QWidget *widget) {
  return widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip;
}

// A window as it was seen while shown: its frame, and the named parts of it that a user would
// not reach on this screen.
struct Seen {
  bool exposed = false;
  QString title;
  QRect frame;
  QStringList partsOffScreen;
};

}  // namespace

class TestWindowFitScreen : public QObject {
  Q_OBJECT
  const QSize m_screen;
  const QString m_language;
  OrvixMainWindow *m_window = nullptr;

  QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
  QMenu *menu(int index) const { return m_window->menus().at(index); }

  Seen see(QWidget *window, const QStringList &parts) const {
    Seen seen;
    seen.exposed = QTest::qWaitForWindowExposed(window, 5000);
    seen.title = window->windowTitle();
    seen.frame = window->frameGeometry();
    // A picture of each for a person to look at.
    QString tag = QString::fromUtf8(QTest::currentDataTag());
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    screenshot::save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                     QStringLiteral("window_fit_%1_%2x%3_%4").arg(tag).arg(m_screen.width()).arg(m_screen.height()).arg(m_language));
    for (const QString &name : parts) {
      auto *part = window->findChild<QWidget *>(name);
      if (!part) {
        seen.partsOffScreen << name + QStringLiteral(" (missing)");
        continue;
      }
      const QRect global(part->mapToGlobal(QPoint(0, 0)), part->size());
      if (!available().contains(global) || !seen.frame.contains(global))
        seen.partsOffScreen << name + QLatin1Char(' ') + describe(global);
    }
    return seen;
  }

  // Runs 'open' and sees the window it opens: a modal dialog while its loop runs (then it is
  // rejected), any other window once it shows (then it is hidden).
  bool openAndSee(const std::function<void()> &open, const QStringList &parts, Seen &seen) {
    QList<QPointer<QWidget>> before;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->isVisible()) before << top;
    bool answered = false;
    ModalAnswerer answerer;
    answerer.arm([&](QWidget *modal) {
      if (answered || before.contains(modal)) return;
      answered = true;
      seen = see(modal, parts);
      ModalAnswerer::reject(modal);
    });
    open();
    answerer.disarm();
    if (answered) return true;
    QWidget *opened = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && !isPopup(top) && !before.contains(top)) opened = top;
          return opened != nullptr;
        },
        10000);
    if (!shown) return false;
    seen = see(opened, parts);
    opened->hide();
    return true;
  }

 public:
  TestWindowFitScreen(const QSize &screen, const QString &language) : m_screen(screen), m_language(language) {}

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->size(), m_screen);
    m_window = OrvixApplication::instance()->mainWindow();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
  }

  void windowFitsTheScreen_data() {
    QTest::addColumn<QString>("window");
    // Object names of parts that must be on the screen too.
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("manual") << "manual" << QStringList{"okBtn", "LanguageBtn"};
    QTest::newRow("main window") << "main window" << QStringList{"mainToolBar"};
    QTest::newRow("start dialog") << "start dialog" << QStringList{"okBtn", "LanguageBtn"};
    QTest::newRow("model editor") << "model editor" << QStringList();
    QTest::newRow("results browser") << "results browser"
                                     << QStringList{"TableNameComboBox_P", "lidarListTableView_P", "exportToGraph",
                                                    "exportToExcelBtn_P", "DeleteBtn"};
    QTest::newRow("range chart") << "range chart" << QStringList();
    QTest::newRow("heading chart") << "heading chart" << QStringList();
    QTest::newRow("intensity chart") << "intensity chart" << QStringList{"saveAsPngBtn", "pushButton"};
    QTest::newRow("chart picture file dialog") << "file dialog" << QStringList();
    QTest::newRow("table name box") << "input dialog" << QStringList();
    QTest::newRow("not implemented box") << "message box" << QStringList();
    QTest::newRow("about box") << "about box" << QStringList();
    QTest::newRow("model view") << "model view" << QStringList();
    QTest::newRow("update dialog") << "update dialog" << QStringList();
    QTest::newRow("more information") << "more information" << QStringList();
    QTest::newRow("background colour") << "colour dialog" << QStringList();
    QTest::newRow("RV7 mode dialog") << "rv7 mode" << QStringList();
    QTest::newRow("network parameters") << "network parameters" << QStringList();
    QTest::newRow("busy box") << "busy box" << QStringList();
    QTest::newRow("toast") << "toast" << QStringList();
    QTest::newRow("screenshot tool") << "screenshot tool" << QStringList();
  }

  void windowFitsTheScreen() {
    QFETCH(QString, window);
    QFETCH(QStringList, parts);
    QMenu *data = menu(2);
    QMenu *help = menu(6);
    std::unique_ptr<OrvixLoginDlg> startDialog;
    std::unique_ptr<QDialog> direct;
    const std::map<QString, std::function<void()>> openers = {
        {"manual",
         [] {
           OrvixSettings::instance()->setValue(QStringLiteral("Universal/showUser"), false);
           OrvixApplication::instance()->showUserManual();
           OrvixSettings::instance()->setValue(QStringLiteral("Universal/showUser"), true);
         }},
        {"start dialog", [&] { OrvixLoginDlg().exec(); }},
        {"model editor",
         [&] {
           startDialog = std::make_unique<OrvixLoginDlg>();
           startDialog->show();
           auto *models = startDialog->findChild<QComboBox *>(QStringLiteral("modelcomboBox"));
           models->setCurrentIndex(models->count() - 1);  // "custom"
         }},
        {"results browser", [=] { entry(data, "数据库显示")->trigger(); }},
        {"range chart", [=] { entry(data, "数据图")->trigger(); }},
        {"heading chart", [=] { entry(data, "激光里程计")->trigger(); }},
        {"intensity chart", [=] { entry(data, "光强直方图")->trigger(); }},
        {"file dialog",
         [this] {
           QcustomPlotForm *chart = m_window->intensityChartWindow();
           chart->show();
           chart->findChild<QPushButton *>(QStringLiteral("saveAsPngBtn"))->click();
           chart->hide();
         }},
        {"input dialog",
         [=] {
           QMenu *tools = menu(1);
           for (QAction *item : tools->actions())
             if (item->menu() && item->text() == windowText("均值与标准差"))
               entry(item->menu(), "保存到数据库")->trigger();
         }},
        {"message box", [=] { entry(menu(1), "保存bias")->trigger(); }},
        {"about box", [=] { entry(help, "关于软件")->trigger(); }},
        {"model view", [=] { entry(help, "关于配置")->trigger(); }},
        {"update dialog", [=] { entry(help, "检查更新")->trigger(); }},
        {"more information", [=] { entry(help, "更多信息")->trigger(); }},
        {"colour dialog", [this] { m_window->OnClickBackgroundColorMenu(); }},
        {"rv7 mode", [&] { direct = std::make_unique<MrvRV7ModeDlg>(m_window); direct->exec(); }},
        {"network parameters", [&] { direct = std::make_unique<PLX_Para_Setting>(); direct->exec(); }},
        {"busy box", [this] { m_window->connectingDialog()->show(); }},
        {"toast",
         [this] {
           m_window->notifications()->notify(windowText("新消息"), QStringLiteral("Scanvale"),
                                             QStringLiteral(":/resources/images/message.png"), QString(), -1);
         }},
        {"screenshot tool", [this] { m_window->onShutCutEvent(); }},
    };
    Seen seen;
    if (window == QLatin1String("main window"))
      seen = see(m_window, parts);  // shown maximized by the application object
    else
      QVERIFY2(openAndSee(openers.at(window), parts, seen), "the window shows");
    const QString where = QStringLiteral("%1 \"%2\" at %3 on %4")
                              .arg(window, seen.title, describe(seen.frame), describe(available()));
    QVERIFY2(seen.exposed && !seen.frame.isEmpty(), qPrintable(where));
    QVERIFY2(available().contains(seen.frame), qPrintable(where));
    QVERIFY2(seen.partsOffScreen.isEmpty(), qPrintable(where + QStringLiteral(": ") + seen.partsOffScreen.join(", ")));
    if (window == QLatin1String("heading chart")) entry(data, "激光里程计")->trigger();  // unticked again
    if (window == QLatin1String("intensity chart")) entry(data, "光强直方图")->setChecked(false);
  }

  // The intensity chart keeps clear of the range or heading chart shown before it, and a chart
  // opened while the intensity chart shows keeps clear of it; both stay on the screen.
  void chartsOpenBesideEachOther_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("range chart, then intensity chart") << "数据图" << "光强直方图";
    QTest::newRow("intensity chart, then range chart") << "光强直方图" << "数据图";
    QTest::newRow("intensity chart, then heading chart") << "光强直方图" << "激光里程计";
  }

  void chartsOpenBesideEachOther() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    // The program shows its window maximized; this X server has no window manager to do it.
    m_window->setGeometry(available());
    QMenu *data = menu(2);
    const auto chartOf = [this](const QString &text) -> QWidget * {
      if (text == QStringLiteral("数据图")) return m_window->rangeChart();
      if (text == QStringLiteral("激光里程计")) return m_window->headingChart();
      return m_window->intensityChartWindow();
    };
    const auto open = [&](const QString &text) {
      QAction *action = entry(data, text.toUtf8().constData());
      if (action->isCheckable() && action->isChecked()) action->setChecked(false);
      action->trigger();
      QWidget *chart = chartOf(text);
      return chart && QTest::qWaitForWindowExposed(chart, 5000) ? chart : nullptr;
    };
    QWidget *one = open(first);
    QVERIFY(one);
    QWidget *two = open(second);
    QVERIFY(two);
    QVERIFY(one->isVisible());
    const QString where = QStringLiteral("%1 at %2, %3 at %4 on %5")
                              .arg(first, describe(one->frameGeometry()), second, describe(two->frameGeometry()),
                                   describe(available()));
    QVERIFY2(!one->frameGeometry().intersects(two->frameGeometry()), qPrintable(where));
    QVERIFY2(available().contains(two->frameGeometry()), qPrintable(where));
    QString tag = QString::fromUtf8(QTest::currentDataTag());
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    QVERIFY(!screenshot::grabScreen(two).isNull());  // both painted
    QVERIFY(!screenshot::save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                              QStringLiteral("charts_%1_%2x%3_%4")
                                  .arg(tag)
                                  .arg(m_screen.width())
                                  .arg(m_screen.height())
                                  .arg(m_language))
                 .isEmpty());
    for (const QString &text : {first, second}) {
      QAction *action = entry(data, text.toUtf8().constData());
      if (action->isCheckable()) action->setChecked(false);
      if (QWidget *chart = chartOf(text)) chart->hide();
    }
  }
};

int main(int argc, char *argv[]) {
  QSize screen(1280, 800);
  QString language = QStringLiteral("en");
  const QStringList own = {QString::fromLocal8Bit(argc > 1 ? argv[1] : ""), QString::fromLocal8Bit(argc > 2 ? argv[2] : "")};
  if (own.at(0).contains(QLatin1Char('x'))) {
    screen = QSize(own.at(0).section(QLatin1Char('x'), 0, 0).toInt(), own.at(0).section(QLatin1Char('x'), 1, 1).toInt());
    int used = 1;
    if (own.at(1) == QLatin1String("en") || own.at(1) == QLatin1String("zh_CN")) {
      language = own.at(1);
      used = 2;
    }
    for (int i = 1; i + used < argc; ++i) argv[i] = argv[i + used];
    argc -= used;
  }
  // Settings before the application object: the language, no manual and no update check at start.
  TestEnvironment env;
  writeApplicationSettings(env, argv[0], language);
  OrvixApplication app(argc, argv);
  screenshot::useProgramFont();
  if (!openResultsDatabase(env)) return 1;
  TestWindowFitScreen test(screen, language);
  return QTest::qExec(&test, argc, argv);
}

#include "test_window_fit_screen.moc"
