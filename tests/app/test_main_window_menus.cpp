// The main window offscreen, without a device: its tool-bar groups and the settings behind them,
// the icons it names, where its own windows appear (the frequency gauge, the failure balloon).
#include "orvix_main_window.h"

#include "filter_interface.h"
#include "orvix_settings.h"
#include "round_progress_bar.h"
#include "show_infor_label.h"
#include "test_environment.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolBar>

#include <memory>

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

 private slots:
  void initTestCase() {
    QVERIFY(m_env.isValid());
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 10));
  }
  void init() { settings()->clear(); }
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
