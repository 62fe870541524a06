// The window's device actions end to end: the RV7 module modes through the mode dialog and the
// views' mode signal against the RV7 emulator on a pseudo-terminal, also while the acquisition
// runs; the bias and angle-parameter entries; and the network parameter dialog against the PLX
// emulator on loopback.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "lidar_setups.h"
#include "main_window_fixture.h"
#include "modal_answerer.h"
#include "mrv_rv7_mode_dlg.h"
#include "network_test_support.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "plot_window.h"
#include "plx_emulator.h"
#include "plx_para_setting.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"
#include "selog.h"
#include "test_environment.h"
#include "widget_lookup.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>

namespace {

constexpr int kDeviceWaitMs = 30000;

// Qt's debug lines while it lives.
class DebugCapture {
 public:
  DebugCapture() {
    s_lines = &m_lines;
    m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
      if (type == QtDebugMsg && s_lines) s_lines->append(text);
    });
  }
  ~DebugCapture() {
    qInstallMessageHandler(m_previous);
    s_lines = nullptr;
  }
  const QStringList &lines() const { return m_lines; }

 private:
  static QStringList *s_lines;
  QStringList m_lines;
  QtMessageHandler m_previous = nullptr;
};
QStringList *DebugCapture::s_lines = nullptr;

// The SeLog lines written since it was created.
class SeLogTail {
 public:
  SeLogTail() { m_start = QFile(path()).size(); }
  QString text() const {
    SeLog::flush();
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) return QString();
    file.seek(m_start);
    return QString::fromUtf8(file.readAll());
  }

 private:
  static QString path() { return QDir::current().filePath(QStringLiteral("selog.txt")); }
  qint64 m_start = 0;
};

QString modesOf(const rv7emu::Emulator &emulator) {
  return QStringLiteral("%1%2%3").arg(emulator.moduleMode(0)).arg(emulator.moduleMode(1)).arg(emulator.moduleMode(2));
}

// Mode frames the window sent after the given count of received frames that set a mode (data 0
// or 1), as opposed to the queries (data 0xFF).
int modeWrites(const rv7emu::Emulator &emulator) {
  int writes = 0;
  for (const std::vector<uint8_t> &frame : emulator.receivedFrames())
    if (frame.size() == 10 && frame[5] == 0x69 && frame[8] != 0xFF) ++writes;
  return writes;
}

}  // namespace

class TestMainWindowDeviceActions : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<rv7emu::Emulator> m_rv7;
  std::unique_ptr<plxemu::Emulator> m_plx;
  std::unique_ptr<OrvixMainWindow> m_window;
  std::unique_ptr<ModalAnswerer> m_answerer;

  void startRv7() {
    m_rv7 = std::make_unique<rv7emu::Emulator>();
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
    QVERIFY(m_rv7->start(options));
    configureRv7Lidar(m_window->lidarRef(), m_rv7->linkPath());
  }
  // The driver connected and identified, as the start dialog leaves it.
  void openRv7() {
    startRv7();
    QCOMPARE(m_window->lidarRef().initialize(), 0);
  }
  void openPlx() {
    m_plx = std::make_unique<plxemu::Emulator>();
    netemu::Device::Options options;
    options.dataPort = nettest::freeUdpPort();
    QVERIFY(m_plx->start(options));
    LidarModel model;
    model.lidarName = QStringLiteral("PLX_TOF");
    model.lidarType = 3;
    model.code = plxemu::Emulator::kModelCode;
    model.samplerate = 20;
    model.channel = true;
    model.intensity = true;
    configureNetworkLidar(m_window->lidarRef(), model, m_plx->address(), options.dataPort);
    QCOMPARE(m_window->lidarRef().initialize(), 0);
  }

  // Answers the mode dialog with 'answer' and every message box with OK; the connecting busy
  // box is the window's to close.
  void armModeAnswer(std::function<void(MrvRV7ModeDlg *)> answer) {
    m_answerer->arm([answer](QWidget *modal) {
      if (auto *dialog = qobject_cast<MrvRV7ModeDlg *>(modal))
        answer(dialog);
      else if (!qobject_cast<OrvixScanDialog *>(modal))
        ModalAnswerer::accept(modal);
    });
  }
  QAction *formAction(const char *name) const {
    auto *action = m_window->findChild<QAction *>(QLatin1String(name));
    if (!action) qFatal("no action %s", name);
    return action;
  }
  QStringList boxTexts() const { return m_answerer->answeredTexts().filter(QStringLiteral("\n")); }

 private slots:
  void init() {
    OrvixSettings::instance()->clear();
    m_window = std::make_unique<OrvixMainWindow>();
    m_answerer = std::make_unique<ModalAnswerer>();
  }
  void cleanup() {
    m_answerer.reset();
    if (m_window) m_window->on_actionDisconnect_triggered();
    m_window.reset();
    m_rv7.reset();
    m_plx.reset();
  }

  // Ctrl+M reads the modules' modes into the dialog; accepting writes what is ticked then, to
  // every module, and both steps are logged. A rejected dialog writes nothing.
  void modeDialogWritesTheTickedModules_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("ticked");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("modes");
    QTest::newRow("modules 2 and 3 instead of 1") << 0b001 << 0b110 << true << "011";
    QTest::newRow("every module off") << 0b111 << 0 << true << "000";
    QTest::newRow("rejected") << 0b101 << 0b010 << false << "101";
  }
  void modeDialogWritesTheTickedModules() {
    QFETCH(int, preset);
    QFETCH(int, ticked);
    QFETCH(bool, accept);
    QFETCH(QString, modes);
    openRv7();
    QVERIFY(m_window->lidarRef().setRV7ModeEx(uint8_t(preset)));
    const int writesBefore = modeWrites(*m_rv7);
    const SeLogTail log;
    int shown = -1;
    armModeAnswer([&](MrvRV7ModeDlg *dialog) {
      shown = dialog->mode();
      // Owned by the window it opens over.
      QCOMPARE(dialog->parentWidget(), static_cast<QWidget *>(m_window.get()));
      dialog->setMode(ticked);
      if (accept)
        ModalAnswerer::accept(dialog);
      else
        ModalAnswerer::reject(dialog);
    });
    formAction("actionRV7Mode")->trigger();
    QCOMPARE(shown, preset);
    QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join('|')));
    QCOMPARE(modesOf(*m_rv7), modes);
    QCOMPARE(modeWrites(*m_rv7) - writesBefore, accept ? 3 : 0);
    const QString getLine = QStringLiteral("获取雷达模式[0x%1]").arg(preset, 2, 16, QLatin1Char('0'));
    const QString setLine = QStringLiteral("设置雷达模式[0x%1]").arg(ticked, 2, 16, QLatin1Char('0'));
    QTRY_VERIFY2(log.text().contains(getLine), qPrintable(log.text()));
    QCOMPARE(log.text().contains(setLine), accept);
  }

  // Every failure says which bits it had: those the read gathered before a module failed, or
  // those the write was to set. Modules before a failing one keep what they were sent.
  void modeFailuresNameTheBits_data() {
    QTest::addColumn<bool>("driver");
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("mutedBeforeRead");  // module bits
    QTest::addColumn<int>("mutedBeforeWrite");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("modes");  // module 1, 2, 3 afterwards
    QTest::newRow("no lidar") << false << 0 << 0 << 0 << "提示\n获取雷达模式[0b00000000]失败" << "000";
    QTest::newRow("no module answers") << true << 0b111 << 0b111 << 0 << "提示\n获取雷达模式[0b00000000]失败"
                                       << "111";
    QTest::newRow("module 3 fails the read") << true << 0b011 << 0b100 << 0
                                             << "提示\n获取雷达模式[0b00000011]失败" << "110";
    QTest::newRow("module 3 fails the write") << true << 0 << 0 << 0b100 << "提示\n设置雷达模式[0b00000110]失败"
                                              << "010";
    QTest::newRow("module 1 fails the write") << true << 0 << 0 << 0b001 << "提示\n设置雷达模式[0b00000110]失败"
                                              << "000";
  }
  void modeFailuresNameTheBits() {
    QFETCH(bool, driver);
    QFETCH(int, preset);
    QFETCH(int, mutedBeforeRead);
    QFETCH(int, mutedBeforeWrite);
    QFETCH(QString, box);
    QFETCH(QString, modes);
    if (driver) {
      openRv7();
      QVERIFY(m_window->lidarRef().setRV7ModeEx(uint8_t(preset)));
    } else {
      startRv7();
    }
    for (int i = 0; i < 3; ++i) m_rv7->muteModule(i, mutedBeforeRead & (1 << i));
    bool dialogShown = false;
    armModeAnswer([&](MrvRV7ModeDlg *dialog) {
      dialogShown = true;
      for (int i = 0; i < 3; ++i) m_rv7->muteModule(i, mutedBeforeWrite & (1 << i));
      dialog->setMode(0b110);
      ModalAnswerer::accept(dialog);
    });
    formAction("actionRV7Mode")->trigger();
    QCOMPARE(dialogShown, mutedBeforeWrite != 0);
    QCOMPARE(boxTexts(), QStringList{box});
    QCOMPARE(modesOf(*m_rv7), modes);
  }

  // A view's mode signal sets its own module: views 0, 1 and 2 are addresses 1, 2 and 4.
  void moduleModeFollowsTheView_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("moduleAnswers");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("box");  // empty: none
    QTest::addColumn<QString>("modes");
    QTest::newRow("first view") << 0 << true << "设置雷达[1]模式[1]" << "" << "100";
    QTest::newRow("second view") << 1 << true << "设置雷达[2]模式[1]" << "" << "010";
    QTest::newRow("third view") << 2 << true << "设置雷达[4]模式[1]" << "" << "001";
    QTest::newRow("third view, module silent") << 2 << false << "设置雷达[4]模式[1]" << "提示\n设置雷达[0x04]模式[1]失败"
                                               << "000";
  }
  void moduleModeFollowsTheView() {
    QFETCH(int, view);
    QFETCH(bool, moduleAnswers);
    QFETCH(QString, log);
    QFETCH(QString, box);
    QFETCH(QString, modes);
    openRv7();
    m_rv7->muteModule(view, !moduleAnswers);
    const SeLogTail selog;
    m_answerer->arm();
    // A call that no view sent does nothing.
    m_window->onBtnModeChanged(1);
    QCOMPARE(modeWrites(*m_rv7), 0);
    emit m_window->plotWindow(view)->modeChanged(1);
    QCOMPARE(boxTexts(), box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(modesOf(*m_rv7), modes);
    QTRY_VERIFY2(selog.text().contains(log), qPrintable(selog.text()));
  }

  // The bias and angle-parameter entries only say they are not implemented, and send nothing;
  // the keypad's Enter is not Return. The bias value reaches the geometry only.
  void biasAndAngleEntriesSendNothing() {
    openRv7();
    m_rv7->clearReceived();
    DebugCapture debug;
    m_answerer->arm();
    QAction *saveBias = nullptr;
    for (QAction *action : m_window->menus().at(1)->actions())
      if (action->text() == QStringLiteral("保存bias")) saveBias = action;
    QVERIFY(saveBias);
    saveBias->trigger();
    formAction("actionRV7AngleParms")->trigger();
    QTest::keyClick(m_window.get(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTest::keyClick(m_window.get(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(boxTexts(), (QStringList{QStringLiteral("保存bias\n该功能未实现"), QStringLiteral("RV7参数\n该功能未实现"),
                                      QStringLiteral("保存bias\n该功能未实现")}));
    QVERIFY2(debug.lines().contains(QStringLiteral("用户按下回车键")), qPrintable(debug.lines().join('|')));
    QVERIFY2(debug.lines().contains(QStringLiteral("用户按下Ctrl+D，重置bias 0")), qPrintable(debug.lines().join('|')));

    m_window->onBiasValueChanged(0.7);
    double bias = 0;
    m_window->lidarRef().getRV7Bias(bias);
    QCOMPARE(bias, 0.7);
    QVERIFY(m_rv7->receivedFrames().empty());
  }

  // A mode change while scans arrive ends the acquisition: the device no longer scans, and the
  // window turns to the disconnected look by itself. A change while the device is still being
  // started is refused and the scans go on. Either way the window answers throughout, and
  // connecting again brings the scans back.
  void modeChangeWhileScanningEndsInAKnownState_data() {
    // How far into the stream the change comes: the scans that have reached the window by then;
    // -1: while the device starts.
    QTest::addColumn<int>("scansBefore");
    QTest::newRow("while the device starts") << -1;
    for (int scansBefore : {1, 12, 30, 75})
      QTest::newRow(qPrintable(QStringLiteral("%1 scans into the stream").arg(scansBefore))) << scansBefore;
  }
  void modeChangeWhileScanningEndsInAKnownState() {
    QFETCH(int, scansBefore);
    openRv7();
    OrvixMainWindow &window = *m_window;
    QObject context;
    GuiRecord record;
    recordGui(&window, &context, record);
    window.on_actionConnect_triggered(true);
    if (scansBefore >= 0)
      QTRY_VERIFY_WITH_TIMEOUT(record.events.count(QLatin1Char('S')) >= scansBefore, kDeviceWaitMs);
    bool dialogShown = false;
    armModeAnswer([&](MrvRV7ModeDlg *dialog) {
      dialogShown = true;
      dialog->setMode(0b101);
      ModalAnswerer::accept(dialog);
    });
    formAction("actionRV7Mode")->trigger();
    const int scansAtReturn = record.events.count(QLatin1Char('S'));
    auto disconnectedLook = [&] {
      return !window.isTaskRunning() && window.currentRunState() == OrvixMainWindow::Stopped &&
             !formAction("actionConnect")->isChecked() && !window.connectingDialog()->isVisible();
    };
    auto scansAgain = [&] {
      return formAction("actionConnect")->isChecked() && record.events.count(QLatin1Char('S')) > scansAtReturn + 3;
    };
    QTRY_VERIFY_WITH_TIMEOUT(disconnectedLook() || scansAgain(), kDeviceWaitMs);
    if (scansBefore >= 0) {
      // The device was scanning: the change went through and ended the acquisition.
      QVERIFY(dialogShown);
      QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join('|')));
      QCOMPARE(modesOf(*m_rv7), QStringLiteral("101"));
      QVERIFY(disconnectedLook());
      QCOMPARE(record.events.right(1), QStringLiteral("F"));
    } else if (!dialogShown) {
      QCOMPARE(boxTexts(), QStringList{QStringLiteral("提示\n获取雷达模式[0b00000000]失败")});
    }
    if (disconnectedLook()) {
      const int before = record.events.count(QLatin1Char('S'));
      window.on_actionConnect_triggered(true);
      QTRY_VERIFY_WITH_TIMEOUT(record.events.count(QLatin1Char('S')) > before + 3, kDeviceWaitMs);
    }
    QVERIFY(!record.offGuiThread);
  }

  // The menu entry opens the dialog; get shows what the lidar holds, set writes it and reset
  // restores the factory values and shows them, all through the dialog's buttons; also with a
  // lidar that acknowledges none of the writes, which still takes them.
  void networkParametersRoundTrip_data() {
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("acknowledged") << true;
    QTest::newRow("no acknowledgements") << false;
  }
  void networkParametersRoundTrip() {
    QFETCH(bool, acknowledged);
    openPlx();
    m_plx->setCommandsUnacknowledged(!acknowledged);
    QAction *entry = nullptr;
    for (QAction *action : m_window->menus().at(1)->actions())
      if (action->text() == QStringLiteral("RV7角度参数设置")) entry = action;
    QVERIFY(entry);
    QVERIFY(!entry->isVisible());
    m_window->onIpSetting();
    QVERIFY(entry->isVisible());

    const std::string lidarAddress = m_plx->address();
    QStringList failures;
    auto expect = [&failures](const QString &what, const QString &got, const QString &wanted) {
      if (got != wanted) failures << QStringLiteral("%1: %2, not %3").arg(what, got, wanted);
    };
    m_answerer->arm([&](QWidget *modal) {
      auto *dialog = qobject_cast<PLX_Para_Setting *>(modal);
      if (!dialog) {
        failures << QStringLiteral("unexpected box: ") + modal->windowTitle();
        ModalAnswerer::accept(modal);
        return;
      }
      // The buttons run inside the dialog's own event loop, as a person's clicks would.
      QTimer::singleShot(0, dialog, [&, dialog] {
        auto text = [dialog](const char *name) { return child<QLineEdit>(dialog, name)->text(); };
        auto label = [dialog](const char *name) { return child<QLabel>(dialog, name)->text(); };
        expect("empty at first", text("editRemotePort"), QString());
        child<QPushButton>(dialog, "btnGet")->click();
        expect("serial", text("editSN"), QStringLiteral("20 24 6 15 0 0 12 34 56 78 90 12 34 56 78 90"));
        expect("host", text("editLocalIP"), QStringLiteral("127.0.0.1"));
        expect("lidar", text("editRemoteIP"), QString::fromStdString(lidarAddress));
        expect("port", text("editRemotePort"), QStringLiteral("2368"));
        expect("firmware", label("lblFirmwareVer"), QString::number(plxemu::Emulator::kFirmware));
        expect("hardware", label("lblHardwareVer"), QString::number(plxemu::Emulator::kHardware));
        expect("model", label("lblModel"), QString::number(plxemu::Emulator::kModelCode));

        child<QLineEdit>(dialog, "editRemotePort")->setText(QStringLiteral("40000"));
        child<QLineEdit>(dialog, "editSN")->setText(QStringLiteral("9 10 6 15 0 0 12 34 56 78 90 12 34 56 78 99"));
        child<QPushButton>(dialog, "btnSet")->click();
        const plxemu::Parameters written = m_plx->parameters();
        auto dotted = [](const std::array<uint8_t, 4> &a) {
          return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
        };
        // Both addresses go out as they were read: the lidar still serves where it did.
        expect("written host", dotted(written.hostIp), QStringLiteral("127.0.0.1"));
        expect("written lidar", dotted(written.lidarIp), QString::fromStdString(lidarAddress));
        expect("written port", QString::number(written.lidarPort), QStringLiteral("40000"));
        expect("written serial", QStringLiteral("%1 %2 %3").arg(written.serial[0]).arg(written.serial[1]).arg(written.serial[15]),
               QStringLiteral("9 16 153"));
        child<QLineEdit>(dialog, "editRemotePort")->clear();
        child<QPushButton>(dialog, "btnGet")->click();
        expect("port read back", text("editRemotePort"), QStringLiteral("40000"));
        expect("serial read back", text("editSN"), QStringLiteral("9 10 6 15 0 0 12 34 56 78 90 12 34 56 78 99"));

        child<QPushButton>(dialog, "btnReset")->click();
        expect("port after reset", QString::number(m_plx->parameters().lidarPort), QStringLiteral("2368"));
        expect("port shown after reset", text("editRemotePort"), QStringLiteral("2368"));
        expect("serial shown after reset", text("editSN"), QStringLiteral("20 24 6 15 0 0 12 34 56 78 90 12 34 56 78 90"));
        child<QToolButton>(dialog, "closeButton")->click();
      });
    });
    entry->trigger();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QCOMPARE(m_answerer->answeredCount(), 1);
  }

  // A read that fails is said and shows nothing; a failed write or reset is said; texts the
  // device cannot take are refused before anything is sent.
  void networkFailuresAreSaid_data() {
    QTest::addColumn<QString>("action");  // get, set or reset
    QTest::addColumn<QString>("fault");   // "", "no driver", "lidar gone", or the command left unanswered
    QTest::addColumn<QString>("remoteIp");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("sent");  // a parameter write reached the lidar
    const QString serial = QStringLiteral("20 24 6 15 0 0 12 34 56 78 90 12 34 56 78 90");
    QTest::newRow("get, no lidar") << "get" << "no driver" << "" << 0 << "" << "提示\n读取雷达网络参数失败[-2]" << false;
    QTest::newRow("get, port unanswered") << "get" << "0x17" << "" << 0 << "" << "提示\n读取雷达网络参数失败[-2]"
                                          << false;
    QTest::newRow("get, lidar gone") << "get" << "lidar gone" << "" << 0 << "" << "提示\n读取雷达网络参数失败[-1]"
                                     << false;
    QTest::newRow("set, lidar gone") << "set" << "lidar gone" << "127.0.0.9" << 2368 << serial
                                     << "提示\n写入雷达网络参数失败[-1]" << false;
    QTest::newRow("reset, lidar gone") << "reset" << "lidar gone" << "" << 0 << "" << "提示\n复位雷达配置失败[-1]"
                                       << false;
    // Not every lidar acknowledges a reset: an unanswered one is still committed.
    QTest::newRow("reset, unacknowledged") << "reset" << "0x19" << "" << 0 << "" << "" << false;
    QTest::newRow("reset, nothing to read back") << "reset" << "0x13" << "" << 0 << ""
                                                 << "提示\n复位后读回雷达网络参数失败[-2]" << false;
    QTest::newRow("set, nothing to read back") << "set" << "0x17" << "127.0.0.9" << 2368 << serial
                                               << "提示\n写入后读回雷达网络参数失败[-2]" << false;
    QTest::newRow("set, octet 256") << "set" << "" << "127.0.0.256" << 2368 << serial
                                    << "提示\nIP地址格式错误: 127.0.0.1, 127.0.0.256" << false;
    QTest::newRow("set, port 0") << "set" << "" << "127.0.0.9" << 0 << serial << "提示\n端口0不在1到65535之间" << false;
    QTest::newRow("set, port 70000") << "set" << "" << "127.0.0.9" << 70000 << serial
                                     << "提示\n端口70000不在1到65535之间" << false;
    QTest::newRow("set, serial group in hexadecimal") << "set" << "" << "127.0.0.9" << 2368
                                                      << "1A 24 6 15 0 0 12 34 56 78 90 12 34 56 78 90"
                                                      << "提示\n序列号格式错误: 1A 24 6 15 0 0 12 34 56 78 90 12 34 56 78 90"
                                                      << false;
    QTest::newRow("set, accepted") << "set" << "" << "127.0.0.9" << 2368 << serial << "" << true;
  }
  void networkFailuresAreSaid() {
    QFETCH(QString, action);
    QFETCH(QString, fault);
    QFETCH(QString, remoteIp);
    QFETCH(int, port);
    QFETCH(QString, serial);
    QFETCH(QString, box);
    QFETCH(bool, sent);
    if (fault != QLatin1String("no driver")) openPlx();
    if (fault == QLatin1String("lidar gone")) m_plx->stop();
    if (fault.startsWith(QLatin1String("0x")))
      m_plx->setReplyFault(uint8_t(fault.toInt(nullptr, 16)), plxemu::ReplyFault::Lost);
    if (m_plx) m_plx->clearReceivedFrames();

    PLX_Para_Setting dialog;
    QSignalSpy painted(&dialog, &PLX_Para_Setting::paintLidarInfo);
    m_answerer->arm();
    if (action == QLatin1String("get"))
      m_window->onGetLidarInfo(dialog);
    else if (action == QLatin1String("set"))
      m_window->setPLXLidarInfo(serial, QStringLiteral("127.0.0.1"), remoteIp, port);
    else
      m_window->onResetLidarConfig();
    QCOMPARE(boxTexts(), box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(painted.count(), 0);
    if (m_plx && fault.isEmpty()) {
      QCOMPARE(m_plx->commandCount(0x12) > 0, sent);
      QCOMPARE(m_plx->commandCount(0x16) > 0, sent);
      if (sent) QCOMPARE(m_plx->parameters().lidarIp[3], uint8_t(9));
    }
  }

  // A write is judged by what the lidar holds afterwards: one that takes the values without a
  // word is a success, one that answers but keeps its values has each such field named.
  void writeIsJudgedByReadingBack_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("taken");
    QTest::newRow("acknowledged") << "" << true;
    QTest::newRow("no acknowledgements") << "no acks" << true;
    QTest::newRow("writes ignored") << "ignores writes" << false;
  }
  void writeIsJudgedByReadingBack() {
    QFETCH(QString, mode);
    QFETCH(bool, taken);
    openPlx();
    m_plx->setCommandsUnacknowledged(mode == QLatin1String("no acks"));
    m_plx->setWritesIgnored(mode == QLatin1String("ignores writes"));
    const QString lidarAddress = QString::fromStdString(m_plx->address());
    m_answerer->arm();
    // 127.0.0.254 is never an emulator's own address.
    m_window->setPLXLidarInfo(QStringLiteral("9 10 6 15 0 0 12 34 56 78 90 12 34 56 78 99"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("127.0.0.254"), 40000);
    // The host address was written as the lidar held it: it is never named.
    const QString named = QStringLiteral(
                              "提示\n雷达没有采用写入的参数:\n"
                              "雷达IP 写入: 127.0.0.254\n雷达IP 读回: %1\n"
                              "雷达端口 写入: 40000\n雷达端口 读回: 2368\n"
                              "序列号 写入: 9 10 6 15 0 0 12 34 56 78 90 12 34 56 78 99\n"
                              "序列号 读回: 20 24 6 15 0 0 12 34 56 78 90 12 34 56 78 90")
                              .arg(lidarAddress);
    QCOMPARE(boxTexts(), taken ? QStringList() : QStringList{named});
    QCOMPARE(m_plx->parameters().lidarPort, uint16_t(taken ? 40000 : 2368));
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowDeviceActions)
#include "test_main_window_device_actions.moc"
