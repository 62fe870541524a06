// The start dialog inside the real application object, offscreen: the translators it loads, and
// OK against the RV7 emulator on a pseudo-terminal (initialize succeeds, the dialog accepts) and
// without it (the dialog stays open with the failure text). Which settings OK stores, and when.
#include "kv_lidar.h"
#include "modal_answerer.h"
#include "orvix_application.h"
#include "orvix_login_dlg.h"
#include "orvix_main_window.h"
#include "orvix_settings.h"
#include "orvix_update_manager.h"
#include "generic_serial_emulator.h"
#include "https_test_server.h"
#include "rv7_emulator.h"
#include "test_environment.h"
#include "test_files.h"
#include "widget_lookup.h"

#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The tests pick an entry by its lidarName, and several assertions repeat its numbers: lidarType 4
// and baudrate 230400 of RV7 are read back from the lidar after OK. PLX carries a hostname and no
// baudrate, which the last test sees as 0. Change an entry and its assertions together.
const QByteArray kModels = R"([
  {"lidarName": "RV7", "lidarType": 4, "baudrate": 230400, "samplerate": 20, "channel": true, "intensity": true,
   "byteSize": 8, "noSecondLevel": true, "code": -1},
  {"lidarName": "PLX", "lidarType": 3, "hostname": "192.168.1.100:8080"},
  {"lidarName": "KX42", "lidarType": 0, "baudrate": 230400, "samplerate": 5, "channel": true, "intensity": true,
   "byteSize": 8, "noSecondLevel": true, "code": 15}
])";

// Searches the dialog's descendants by window title, so the box has to be parented below the
// dialog. A hidden box is found too, which is why callers check isVisible() separately; with no
// match the result is null.
QMessageBox *failureBox(QWidget *dialog) {
  for (QMessageBox *box : dialog->findChildren<QMessageBox *>())
    if (box->windowTitle() == QStringLiteral("初始化雷达")) return box;
  return nullptr;
}

}  // namespace

// Qt Test runs the private slots in declaration order, with init() and cleanup() around each test
// function and each data row. They share one application object with its lidar, main window and
// settings, so a test that changes a setting outside init()'s two keys has to put it back itself.
class TestStartup : public QObject {
  Q_OBJECT
  TestEnvironment &m_env;
  // Path of the model list written once in initTestCase(); the dialogs opened by openDialog() read
  // their models from it.
  QString m_models;
  // The path an emulator is told to link its pseudo-terminal to, and the port text typed into the
  // dialog. With no emulator running nothing may exist there.
  QString m_link;

  // Shows the dialog instead of running it with exec(), so control returns to the test, which
  // clicks OK itself and can inspect the dialog afterwards. The port is typed as free text and
  // needs no list entry. Without a parent widget, the returned pointer is the only owner.
  std::unique_ptr<OrvixLoginDlg> openDialog(const QString &port, const QString &model) {
    auto dialog = std::make_unique<OrvixLoginDlg>(nullptr, m_models);
    dialog->show();
    child<QComboBox>(dialog.get(), "portcomboBox")->setEditText(port);
    child<QComboBox>(dialog.get(), "modelcomboBox")->setCurrentText(model);
    return dialog;
  }

 public:
  explicit TestStartup(TestEnvironment &env) : m_env(env) {}

 private slots:
  void initTestCase() {
    QVERIFY(OrvixApplication::instance());
    QVERIFY(OrvixApplication::instance()->mainWindow());
    QVERIFY(OrvixApplication::instance()->mainWindow()->isVisible());
    QVERIFY(OrvixApplication::instance()->lidar());
    QDir(m_env.workDir()).mkpath(QStringLiteral("models"));
    m_models = m_env.workDir() + QStringLiteral("/models/models.json");
    QVERIFY(testfiles::write(m_models, kModels));
    m_link = m_env.workDir() + QStringLiteral("/rv7-link");
  }

  // "before" is a marker: a test that still reads it after OK knows the port was not stored.
  // Removing the model key likewise lets a test tell "never stored" from "stored earlier".
  void init() {
    OrvixSettings::instance()->setValue("Universal/port", "before");
    OrvixSettings::instance()->remove("Universal/lidarmode");
  }

  // The lidar belongs to the application and outlives the test, so its connection is dropped here,
  // also after a failed test. An emulator local to the test function is already destroyed by then.
  void cleanup() { OrvixApplication::instance()->lidar()->disconnecting(); }

  // The stored "zh_CN" (no hyphen: the whole text is the code) loaded Qt's Chinese catalogues
  // and the program's; a new choice reloads all three.
  void cataloguesLoaded() {
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
    QCOMPARE(QCoreApplication::translate("NoiseFilter", "NoiseFilter"), QStringLiteral("噪声"));
    QCOMPARE(QCoreApplication::translate("OrvixLoginDlg", "确定"), QStringLiteral("确定"));

    OrvixSettings::instance()->setValue("Universal/language", "en-English");
    OrvixApplication::instance()->loadLanguage();
    QCOMPARE(QCoreApplication::translate("OrvixLoginDlg", "确定"), QStringLiteral("OK"));
    QCOMPARE(QCoreApplication::translate("OrvixLoginDlg", "初始化雷达失败: %1(%2)！！"),
             QStringLiteral("Failed to initialize lidar : %1(%2) ! !"));
    // translate() returns its source text when no catalogue has an entry. These two sources are
    // English, so in English they come back unchanged, while the dialog's Chinese sources above
    // need a real translation.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    QCOMPARE(QCoreApplication::translate("NoiseFilter", "NoiseFilter"), QStringLiteral("NoiseFilter"));

    // Back to Chinese for the tests that follow: they compare Chinese texts such as "初始化雷达失败",
    // which under English would read "Failed to initialize lidar".
    OrvixSettings::instance()->setValue("Universal/language", "zh_CN");
    OrvixApplication::instance()->loadLanguage();
    QCOMPARE(QCoreApplication::translate("OrvixLoginDlg", "确定"), QStringLiteral("确定"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
  }

  void okWithTheEmulatorAccepts() {
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = m_link.toStdString();
    QVERIFY(emulator.start(options));
    auto dialog = openDialog(m_link, QStringLiteral("RV7"));
    // A spy records only what is emitted after its construction, so it has to exist before the
    // click.
    QSignalSpy ipSetting(OrvixApplication::instance(), &OrvixApplication::ipSetting);
    // No event loop or wait follows the click, so the connection attempt and the dialog's result
    // must be complete when click() returns.
    child<QPushButton>(dialog.get(), "okBtn")->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    QVERIFY(child<QPushButton>(dialog.get(), "okBtn")->isEnabled());
    QCOMPARE(ipSetting.count(), 0);
    CKvLidar *lidar = OrvixApplication::instance()->lidar();
    QCOMPARE(QString::fromStdString(lidar->port), m_link);
    // Type and baud rate come from the RV7 entry in kModels, which shows that the chosen model
    // reached the lidar and not just the settings.
    QCOMPARE(lidar->lidarType, 4);
    QCOMPARE(lidar->baudrate, 230400);
    QCOMPARE(OrvixSettings::instance()->value("Universal/lidarmode").toString(), QStringLiteral("RV7"));
    QCOMPARE(OrvixSettings::instance()->value("Universal/port").toString(), m_link);
  }

  // Without a device the dialog stays open, reports why, and remembers the model but not the
  // port; a second OK starts from an unconnected lidar and succeeds once the device is there.
  void okWithoutTheEmulatorStaysOpen() {
    // A link left over from an earlier test would give OK a port to open and void the failure
    // expected here.
    QVERIFY(!QFileInfo::exists(m_link));
    auto dialog = openDialog(m_link, QStringLiteral("RV7"));
    child<QPushButton>(dialog.get(), "okBtn")->click();
    QVERIFY(dialog->isVisible());
    // Rejected is 0, also the result of a dialog that was never finished, so this says only "not
    // accepted"; the visibility check above shows that it is still open.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QMessageBox *box = failureBox(dialog.get());
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QVERIFY(box->isModal());
    // The message has the form "初始化雷达失败: %1(%2)！！". The first part is checked in full, the detail
    // in parentheses is left open, and the next check covers the ending.
    QVERIFY2(box->text().startsWith(QStringLiteral("初始化雷达失败: 打开串口失败(")), qPrintable(box->text()));
    QVERIFY(box->text().endsWith(QStringLiteral(")！！")));
    QVERIFY(child<QPushButton>(dialog.get(), "okBtn")->isEnabled());
    QCOMPARE(OrvixSettings::instance()->value("Universal/lidarmode").toString(), QStringLiteral("RV7"));
    QCOMPARE(OrvixSettings::instance()->value("Universal/port").toString(), QStringLiteral("before"));
    box->button(QMessageBox::Yes)->click();

    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = m_link.toStdString();
    QVERIFY(emulator.start(options));
    // The same dialog is used again on purpose: a fresh one would not show that the failed attempt
    // left it usable.
    child<QPushButton>(dialog.get(), "okBtn")->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
  }

  // The device is there but does not tell who it is: the other failure text.
  void deviceWithoutInformation() {
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = m_link.toStdString();
    QVERIFY(emulator.start(options));
    // Only the reply to 0x62 is muted, and the port itself still opens. The failure therefore has
    // to come from a later step, with 获取设备信息失败 instead of 打开串口失败.
    emulator.setReplyFault(0x62, rv7emu::ReplyFault::Muted);
    auto dialog = openDialog(m_link, QStringLiteral("RV7"));
    child<QPushButton>(dialog.get(), "okBtn")->click();
    QVERIFY(dialog->isVisible());
    QMessageBox *box = failureBox(dialog.get());
    QVERIFY(box && box->isVisible());
    QVERIFY2(box->text().startsWith(QStringLiteral("初始化雷达失败: 获取设备信息失败(")), qPrintable(box->text()));
    // Opening the port is not enough for it to be remembered; the whole initialization has to
    // succeed.
    QCOMPARE(OrvixSettings::instance()->value("Universal/port").toString(), QStringLiteral("before"));
    box->hide();
  }

  // Regression: a generic serial device whose health answer came late could not be connected,
  // and the box blamed its device information, which was never asked. The health is only
  // logged; a device that reports an internal error is refused, and the box says so.
  void healthOfAGenericSerialDevice_data() {
    QTest::addColumn<QString>("health");
    // An empty failure text means that the row expects the dialog to accept.
    QTest::addColumn<QString>("failure");
    QTest::newRow("answered 400 ms late") << "late" << QString();
    QTest::newRow("internal error") << "internal error" << QStringLiteral("初始化雷达失败: 雷达内部错误(请重启雷达)！！");
  }
  void healthOfAGenericSerialDevice() {
    QFETCH(QString, health);
    QFETCH(QString, failure);
    gsemu::Emulator emulator;
    gsemu::Options options;
    options.linkPath = m_link.toStdString();
    options.sampleSize = 4;
    // The status is part of the start options and has to be set before start(), while the late
    // reply below is set on the running emulator.
    if (health == "internal error") options.healthStatus = 2;
    QVERIFY(emulator.start(options));
    if (health == "late") emulator.setLateReply(0x92, 400);
    auto dialog = openDialog(m_link, QStringLiteral("KX42"));
    child<QPushButton>(dialog.get(), "okBtn")->click();
    // Exactly one health request in both rows: neither a late answer nor an error status may lead
    // to a second one.
    QCOMPARE(emulator.commandCount(0x92), 1);
    if (failure.isEmpty()) {
      QCOMPARE(dialog->result(), int(QDialog::Accepted));
      return;
    }
    QVERIFY(dialog->isVisible());
    QMessageBox *box = failureBox(dialog.get());
    QVERIFY(box && box->isVisible());
    // The text in parentheses is fixed here, so the whole message is compared, unlike in the two
    // failure tests above.
    QCOMPARE(box->text(), failure);
    // The refusal ends the sequence: after the error status, command 0x90 must not have been sent.
    QCOMPARE(emulator.commandCount(0x90), 0);
    box->hide();
  }

  void okRefuses_data() {
    QTest::addColumn<QString>("port");
    // A separate flag, because openDialog() has already selected a model by the time the row can
    // clear it.
    QTest::addColumn<bool>("noModel");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no port") << "" << false << QStringLiteral("端口\n无雷达端口！");
    QTest::newRow("no model") << "/dev/ttyS99" << true << QStringLiteral("雷达型号\n无当前雷达型号!");
  }

  void okRefuses() {
    QFETCH(QString, port);
    QFETCH(bool, noModel);
    QFETCH(QString, warning);
    auto dialog = openDialog(port, QStringLiteral("RV7"));
    // Index -1 deselects the RV7 entry that openDialog() has just chosen.
    if (noModel) child<QComboBox>(dialog.get(), "modelcomboBox")->setCurrentIndex(-1);
    ModalAnswerer answerer;
    // This warning is modal and holds up click() until it is answered, so the answerer must be
    // armed first. The connection failure box differs: there click() returns with the box still
    // open.
    answerer.arm();
    child<QPushButton>(dialog.get(), "okBtn")->click();
    // One list entry, title and text joined by a line break, also shows that no second warning
    // appeared.
    QCOMPARE(answerer.answeredTexts(), QStringList{warning});
    QVERIFY(dialog->isVisible());
    QVERIFY(child<QPushButton>(dialog.get(), "okBtn")->isEnabled());
    // A refused OK stores nothing, not even the model, whereas a failed connection does store the
    // model.
    QVERIFY(!OrvixSettings::instance()->contains("Universal/lidarmode"));
  }

  // The main window's menu: exclusive entries, the stored language ticked; choosing English
  // stores it and the restart notice already speaks English.
  void mainWindowLanguageMenu() {
    OrvixMainWindow *window = OrvixApplication::instance()->mainWindow();
    QMenu *menu = nullptr;
    int languageMenus = 0;
    window->createLanguageMenu();  // a second call adds nothing
    // The loop runs to the end instead of stopping at the first match, so a menu added twice would
    // be counted as 2.
    for (QAction *entry : window->menuBar()->actions()) {
      if (entry->text() != QStringLiteral("语言")) continue;
      menu = entry->menu();
      ++languageMenus;
    }
    QCOMPARE(languageMenus, 1);
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->objectName(), QStringLiteral("zh_CN"));
    QVERIFY(actions.at(0)->isChecked());  // stored "zh_CN"
    QVERIFY(!actions.at(1)->isChecked());
    QVERIFY(actions.at(0)->actionGroup() && actions.at(0)->actionGroup()->isExclusive());
    QCOMPARE(actions.at(0)->actionGroup(), actions.at(1)->actionGroup());

    ModalAnswerer answerer;
    // Armed before trigger(), since the restart notice opens while the action is being handled.
    answerer.arm();
    actions.at(1)->trigger();
    QCOMPARE(OrvixSettings::instance()->value("Universal/language").toString(), QStringLiteral("en-English"));
    QCOMPARE(answerer.answeredTexts(),
             QStringList{"Restart to Effective\nThe language packet has been changed, please restart the "
                         "application to effective!"});
    // The exclusive group unticks Chinese when English is triggered.
    QVERIFY(!actions.at(0)->isChecked());
    // Stored language and loaded catalogues both return to Chinese for the tests after this one.
    OrvixSettings::instance()->setValue("Universal/language", "zh_CN");
    OrvixApplication::instance()->loadLanguage();
  }

  void updateCheckOnlyWhenSwitchedOn_data() {
    QTest::addColumn<QVariant>("stored");  // invalid: key absent
    QTest::addColumn<int>("checks");
    QTest::newRow("absent") << QVariant() << 0;
    QTest::newRow("off") << QVariant(false) << 0;
    QTest::newRow("on") << QVariant(true) << 1;
  }

  void updateCheckOnlyWhenSwitchedOn() {
    QFETCH(QVariant, stored);
    QFETCH(int, checks);
    // An invalid QVariant stands for "key absent": the key is removed, so the row tests the
    // default and not a stored value.
    if (stored.isValid())
      OrvixSettings::instance()->setValue("Universal/enableAutoCheckForUpdate", stored);
    else
      OrvixSettings::instance()->remove("Universal/enableAutoCheckForUpdate");
    // The feed is a loopback port nobody listens on: the check fails there, never elsewhere.
    OrvixSettings::instance()->setValue(OrvixUpdateManager::kFeedUrlKey,
                                        QStringLiteral("https://127.0.0.1:%1/Scanvale/releases/latest")
                                            .arg(HttpsTestServer::closedPort()));
    OrvixUpdateManager *dialog = OrvixApplication::instance()->mainWindow()->updateDialog();
    QSignalSpy checkForUpdate(OrvixApplication::instance(), &OrvixApplication::checkForUpdate);
    OrvixApplication::instance()->checkForUpdateOnStart();
    QCOMPARE(checkForUpdate.count(), checks);
    // The main window's update dialog answers the signal; a failed automatic check stays hidden.
    QCOMPARE(dialog->isCheckPending(), checks == 1);
    // Waits for the failing request to end, so that it cannot finish during a later test. Rows
    // without a check pass at once, because nothing is pending.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isCheckPending(), 20000);
    QVERIFY(dialog->isHidden());
    // init() does not reset these two keys, so they are removed here.
    OrvixSettings::instance()->remove("Universal/enableAutoCheckForUpdate");
    OrvixSettings::instance()->remove(OrvixUpdateManager::kFeedUrlKey);
  }

  // The start-up manual: shown maximized and modal unless the user turned it off.
  void manualAtStart_data() {
    QTest::addColumn<QVariant>("showUser");
    QTest::addColumn<bool>("shown");
    // The key works the opposite way to its name: true suppresses the manual, while false or an
    // absent key shows it.
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("false") << QVariant(false) << true;
    QTest::newRow("true") << QVariant(true) << false;
  }

  void manualAtStart() {
    QFETCH(QVariant, showUser);
    QFETCH(bool, shown);
    if (showUser.isValid())
      OrvixSettings::instance()->setValue("Universal/showUser", showUser);
    else
      OrvixSettings::instance()->remove("Universal/showUser");
    bool maximized = false;
    QString title;
    ModalAnswerer answerer;
    // The window's state is copied while it is open, because showUserManual() returns only once
    // the manual has been closed. The callback then rejects it to let the call finish.
    answerer.arm([&](QWidget *modal) {
      maximized = modal->isMaximized();
      title = modal->windowTitle();
      ModalAnswerer::reject(modal);
    });
    OrvixApplication::instance()->showUserManual();
    // In the "true" row a count of 0 shows that no modal window opened.
    QCOMPARE(answerer.answeredCount(), shown ? 1 : 0);
    if (shown) {
      QVERIFY(maximized);
      QCOMPARE(title, QStringLiteral("使用手册"));
    }
    // Restores the value that main() wrote to the settings file.
    OrvixSettings::instance()->setValue("Universal/showUser", true);
  }

  // A PLX model makes the main window offer its network parameters, even on a serial port.
  void plxModelAsksForNetworkParameters() {
    auto dialog = openDialog(QStringLiteral("ttyS99"), QStringLiteral("PLX"));
    QSignalSpy ipSetting(OrvixApplication::instance(), &OrvixApplication::ipSetting);
    child<QPushButton>(dialog.get(), "okBtn")->click();
    QCOMPARE(ipSetting.count(), 1);
    QVERIFY(dialog->isVisible());
    // The PLX entry has no baudrate. Earlier tests leave 230400 in the same lidar object, so 0
    // shows that the old value was replaced and not kept.
    QCOMPARE(OrvixApplication::instance()->lidar()->baudrate, 0);
    // The test does not require a failure box; if one is there, it is hidden before the dialog
    // goes away.
    if (QMessageBox *box = failureBox(dialog.get())) box->hide();
  }
};

// The order matters: the environment comes first and, as the first local, is destroyed last, so
// the reference held by the test stays valid. The settings file must be in place before the
// application object is constructed.
int main(int argc, char *argv[]) {
  // Settings before the application object: no manual at start, and the Chinese catalogues.
  TestEnvironment env;
  // Taken from argv[0] because no application object exists yet to ask. A binary called
  // test_startup gets test_startup/test_startup.ini below the organization's folder, so renaming
  // the binary moves the file along with it.
  const QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
  const QString settingsDir = env.configHome() + QStringLiteral("/MARIVO/") + name;
  QDir().mkpath(settingsDir);
  testfiles::write(settingsDir + QLatin1Char('/') + name + QStringLiteral(".ini"),
                   "[Universal]\nshowUser=true\nlanguage=zh_CN\n");
  OrvixApplication app(argc, argv);
  TestStartup test(env);
  return QTest::qExec(&test, argc, argv);
}

#include "test_startup.moc"
