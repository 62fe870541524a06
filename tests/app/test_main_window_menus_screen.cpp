// The main window's menus as a person sees them in a real X server: each menu of the bar opened
// in turn, the Tools menu's submenus, the context menu, the about box, the information dialog
// and the failure balloon, each saved as a picture.
#include "orvix_main_window.h"

#include "orvix_application_information.h"
#include "orvix_more_information.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "screenshot.h"
#include "show_infor_label.h"
#include "test_environment.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// What the X server shows in 'area' (screen coordinates), without touching the focus, so that an
// open menu stays open: every window over it paints its present state ahead of the grab.
QImage grabArea(const QRect &area) { return screenshot::grabScreenArea(area); }

// Share of pixels in 'area' of the image that are far from the given background: text, lines.
double inkShare(const QImage &image, const QRect &area, const QColor &background) {
  int ink = 0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      ink += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                 std::abs(c.blue() - background.blue()) > 150;
    }
  return inside.isEmpty() ? 0.0 : double(ink) / (inside.width() * inside.height());
}

// Runs 'open' (which blocks in a popup's or a dialog's own loop) and hands the popup or dialog
// that appears to 'seen' once it is painted; 'seen' must close it.
void whileShown(const std::function<void()> &open, const std::function<void(QWidget *)> &seen) {
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget *shown = QApplication::activePopupWidget();
    if (!shown) shown = QApplication::activeModalWidget();
    if (!shown || !shown->isVisible()) return;
    poll.stop();
    seen(shown);
  });
  poll.start(50);
  open();
}

}  // namespace

class TestMainWindowMenusScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<OrvixMainWindow> m_window;

  QImage grabWindowArea() { return grabArea(m_window->frameGeometry()); }

 private slots:
  void initTestCase() {
    QVERIFY(m_env.isValid());
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
    // The identity the application object gives the program.
    QCoreApplication::setApplicationVersion(OrvixApplicationInformation::instance()->version());
    qApp->setProperty("buildTime", OrvixApplicationInformation::instance()->buildTime());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/images/KVLIDAR.png")));
    OrvixSettings::instance()->clear();
    m_window = std::make_unique<OrvixMainWindow>();
    m_window->lidarRef().lidarModel.lidarName = QStringLiteral("RV7");
    m_window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
  }
  void cleanupTestCase() { m_window.reset(); }

  void eachMenuOpened_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    const char *names[] = {"file", "tools", "data", "options", "language", "links", "help"};
    for (int i = 0; i < 7; ++i) QTest::newRow(names[i]) << i << QStringLiteral("menu_%1").arg(QLatin1String(names[i]));
  }
  void eachMenuOpened() {
    QFETCH(int, index);
    QFETCH(QString, name);
    QMenu *menu = m_window->menus().at(index);
    QMenuBar *bar = m_window->menuBar();
    // Clicked as a person would, on the title in the bar.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    const QImage image = grabWindowArea();
    QVERIFY(!screenshot::save(image, name).isEmpty());
    const QRect popup = menu->geometry().translated(-m_window->frameGeometry().topLeft());
    // A menu with entries shows their texts on its light background.
    if (!menu->actions().isEmpty())
      QVERIFY2(inkShare(image, popup, menu->palette().color(QPalette::Window)) > 0.02, qPrintable(name));
    menu->close();
    QTRY_VERIFY(!menu->isVisible());
  }

  void toolsSubmenusOpened_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::newRow("filters") << "滤波" << "menu_tools_filters";
    QTest::newRow("mean") << "均值与标准差" << "menu_tools_mean";
  }
  void toolsSubmenusOpened() {
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QMenu *tools = m_window->menus().at(1);
    QMenuBar *bar = m_window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(tools->menuAction()).center());
    QTRY_VERIFY(tools->isVisible());
    QAction *submenuEntry = nullptr;
    for (QAction *action : tools->actions())
      if (action->text() == entry) submenuEntry = action;
    QVERIFY(submenuEntry);
    // The entry made current opens its submenu, as the pointer resting on it does.
    tools->setActiveAction(submenuEntry);
    QTRY_VERIFY(submenuEntry->menu()->isVisible());
    QVERIFY(!screenshot::save(grabWindowArea(), name).isEmpty());
    tools->close();
    QTRY_VERIFY(!tools->isVisible());
  }

  void contextMenuOpened() {
    QCursor::setPos(m_window->mapToGlobal(QPoint(400, 400)));
    QImage image;
    QRect popup;
    whileShown([this] { m_window->showContextMenu(QPoint()); },
               [&](QWidget *menu) {
                 image = grabWindowArea();
                 popup = menu->geometry().translated(-m_window->frameGeometry().topLeft());
                 menu->close();
               });
    QVERIFY(!screenshot::save(image, QStringLiteral("context_menu")).isEmpty());
    QVERIFY(inkShare(image, popup, QColor(Qt::white)) > 0.02);
  }

  void aboutBox() {
    QImage image;
    whileShown([this] { m_window->showAbout(); },
               [&](QWidget *box) {
                 image = grabArea(box->frameGeometry());
                 qobject_cast<QMessageBox *>(box)->accept();
               });
    QVERIFY(!screenshot::save(image, QStringLiteral("about_box")).isEmpty());
    QVERIFY(inkShare(image, image.rect(), QColor(Qt::white)) > 0.01);
  }

  void informationDialogTabs_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("name");
    QTest::newRow("manual") << 0 << "information_manual";
    QTest::newRow("history") << 2 << "information_history";
    QTest::newRow("developers") << 3 << "information_developers";
  }
  void informationDialogTabs() {
    QFETCH(int, tab);
    QFETCH(QString, name);
    OrvixMoreInformation *dialog = m_window->informationDialog();
    dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    dialog->move(200, 150);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QImage image = grabArea(dialog->frameGeometry());
    dialog->close();
    QVERIFY(!screenshot::save(image, name).isEmpty());
    QVERIFY(inkShare(image, image.rect(), QColor(Qt::white)) > 0.005);
  }

  // The start-up failure's balloon holds its whole text.
  void failureBalloon() {
    const QString text = QStringLiteral("打开串口失败！！！\n");
    // As after a connect that failed: the busy box was shown, and the balloon points at it.
    m_window->connectingDialog()->showBusy(QStringLiteral("正在连接雷达......"), false);
    QVERIFY(QTest::qWaitForWindowExposed(m_window->connectingDialog()));
    m_window->connectingDialog()->hide();
    m_window->onLidarConnectionErrorReciver(text);
    ShowInforLabel *balloon = m_window->failureLabel();
    QVERIFY(balloon->isVisible());
    const QRect area = QRect(balloon->mapToGlobal(QPoint(0, 0)), balloon->size()).adjusted(-20, -20, 20, 20);
    const QImage image = grabArea(area);
    QVERIFY(!screenshot::save(image, QStringLiteral("failure_balloon")).isEmpty());
    QVERIFY(balloon->width() >= ShowInforLabel::sizeForText(text).width());
  }
};

QTEST_MAIN(TestMainWindowMenusScreen)
#include "test_main_window_menus_screen.moc"
