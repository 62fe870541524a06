// The main window end to end: OrvixMainWindow -> CKvLidar -> RV7 driver -> pseudo-terminal ->
// RV7 emulator streaming its three modules.
#include "event_waits.h"
#include "main_window_fixture.h"
#include "modal_answerer.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "plot_window.h"
#include "prompt_bound.h"
#include "round_progress_bar.h"
#include "show_infor_label.h"
#include "test_environment.h"
#include "utility.h"
#include "widget_lookup.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_env.isValid());
    m_link = (m_env.workDir() + "/rv7-port").toStdString();
  }

  void init() {
    m_emulator.reset(new rv7emu::Emulator);
    rv7emu::Options options;
    options.linkPath = m_link;
    QVERIFY(m_emulator->start(options));
    m_window.reset(new OrvixMainWindow);
    configureRv7Lidar(m_window->lidarRef(), m_link);
    m_record.reset(new GuiRecord);
    recordGui(m_window.get(), this, *m_record);
  }

  void cleanup() {
    m_window.reset();
    // Scans queued to the recorder before the window went still refer to the record.
    QCoreApplication::processEvents();
    m_record.reset();
    m_emulator.reset();
  }

  void constructionLeavesTheWindowIdle() {
    OrvixMainWindow &w = *m_window;
    QCOMPARE(w.windowTitle(), QStringLiteral("雷达客户端 V0.3.11"));
    QVERIFY(!w.plotWindow(0)->isHidden());
    QVERIFY(w.plotWindow(1)->isHidden());
    QVERIFY(w.plotWindow(2)->isHidden());
    QVERIFY(!action("actionPreFrame")->isEnabled());
    QVERIFY(!action("actionNextFrame")->isEnabled());
    QVERIFY(!action("actionRecord")->isEnabled());
    QCOMPARE(w.offlineTimer(), -1);
    QCOMPARE(w.adjustTimer(), -1);
    QCOMPARE(w.reconnectTimer(), -1);
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Idle));
    QVERIFY(!w.connectingDialog()->isVisible());
    QVERIFY(!w.scanFrequencyGauge()->isVisible());
    QCOMPARE(w.scanFrequencyLabel()->text(), QStringLiteral("0.0(0.0)Hz"));
    // No allowed deviation stored yet: the default is used and stored for later runs.
    QCOMPARE(OrvixSettings::instance()->deviation(), 4.0);

    QStringList order;
    for (QAction *action : w.findChild<QToolBar *>(QStringLiteral("mainToolBar"))->actions())
      order << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    QCOMPARE(order.mid(0, 15).join(QLatin1Char(' ')),
             QStringLiteral("actionConnect actionDisconnect actionAdjScanFreq | actionPreFrame actionPlay "
                            "actionNextFrame actionSetFrame actionRecord | actionrotate_left actionrotate_right "
                            "actionSave actionRV7AngleParms actionRV7Mode"));
  }

  // Every icon the window names, in both looks, is compiled in.
  void toolBarIconsExist_data() {
    QTest::addColumn<QString>("name");
    for (const char *name : {"Connect", "Disconnect", "disconnect2", "frequency", "frequency_work", "previous", "play",
                             "next", "record", "rotate-left", "rotate-right", "save", "Distance", "mode", "odometer"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void toolBarIconsExist() {
    QFETCH(QString, name);
    QVERIFY(QFile::exists(QStringLiteral(":/resources/images/%1.png").arg(name)));
    QVERIFY(QFile::exists(QStringLiteral(":/resources/images/%1_off.png").arg(name)));
    QVERIFY(!action("actionConnect")->icon().isNull());
  }

  void connectDeliversTheThreeModulesAtTheEmulatorRate() {
    OrvixMainWindow &w = *m_window;
    action("actionConnect")->trigger();
    QVERIFY(action("actionConnect")->isChecked());
    // The busy box is modal from the moment it appears.
    QVERIFY(w.connectingDialog()->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(w.connectingDialog()));
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= 20; }, 10000));
    // Every packet the emulator writes becomes one scan, at whatever pace a loaded machine lets
    // it write: over the same stretch the acquisition makes as many scans as there were packets,
    // short of those still on their way (and of a batch the driver had to replace before it was
    // fetched, which a very busy machine may cause).
    const LiveScanGate &gate = w.liveScans();
    const uint64_t sentBefore = m_emulator->packetsSent();
    const uint64_t madeBefore = gate.crossed() + gate.dropped();
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= 60; }, 10000));
    const int64_t sent = int64_t(m_emulator->packetsSent() - sentBefore);
    const int64_t made = int64_t(gate.crossed() + gate.dropped() - madeBefore);
    QVERIFY2(made <= sent + 3 && made >= sent * 9 / 10 - 3, qPrintable(QStringLiteral("%1 scans of %2 packets").arg(made).arg(sent)));
    QVERIFY(!m_record->offGuiThread);
    QVERIFY(!w.connectingDialog()->isVisible());
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Running));
    for (int m = 0; m < 3; ++m) QVERIFY2(m_record->modules.count(m) >= 15, qPrintable(QString::number(m)));
    QVERIFY(std::all_of(m_record->modules.begin(), m_record->modules.end(), [](int m) { return m >= 0 && m <= 2; }));
    QVERIFY(w.windowTitle().contains(QStringLiteral("工作")) || !w.windowTitle().contains(QStringLiteral("待机")));
  }

  void disconnectWaitsForTheTaskAndDeletesTheDriver() {
    OrvixMainWindow &w = *m_window;
    action("actionConnect")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= 10; }, 10000));
    action("actionDisconnect")->trigger();
    // Returns only after the task has ended.
    QVERIFY(!w.isTaskRunning());
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Stopped));
    QVERIFY(!w.lidarRef().scanning);
    QVERIFY(!action("actionConnect")->isChecked());
    w.showPlayAndRecord(true);  // a hidden action reads as disabled
    QVERIFY(action("actionPlay")->isEnabled());
    QVERIFY(w.offlineTimer() > 0);
    // Without a driver the front class has no error text and sends nothing more.
    QCOMPARE(w.lidarRef().DescribeError(), std::string());
    QVERIFY(deliverQueuedEvents(this));  // scans the task emitted before it ended
    const uint64_t sent = m_emulator->packetsSent();
    const int scans = m_record->modules.size();
    // The device was told to stop: once the emulator no longer streams, no packet can follow.
    QTRY_VERIFY_WITH_TIMEOUT(!m_emulator->streaming(), 10000);
    QVERIFY(deliverQueuedEvents(this));
    QCOMPARE(m_record->modules.size(), scans);
    QVERIFY(m_emulator->packetsSent() - sent <= 1);
    // A new connect brings up a new driver on the same port.
    action("actionConnect")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= scans + 10; }, 10000));
  }

  // A stop asked for while the task is still in initialize/turnOn ends the task; "running" does
  // not overwrite it.
  void stopWhileStartingStaysStopped() {
    OrvixMainWindow &w = *m_window;
    w.connectTask();
    QElapsedTimer timer;
    timer.start();
    // Stop only once the task is talking to the device: a task that has not begun yet would just
    // be cancelled.
    while (m_emulator->receivedFrames().empty() && timer.elapsed() < kPromptOnALoadedMachineMs) std::this_thread::yield();
    QVERIFY(!m_emulator->receivedFrames().empty());
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Starting));
    timer.restart();
    w.disconnectTask();
    // Without the compare-and-swap the task would turn "stopped" back into "running" and this wait
    // would never end.
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!w.isTaskRunning());
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Stopped));
    // The task has ended: whatever it emitted is queued ahead of this, and nothing streams.
    QVERIFY(deliverQueuedEvents(this));
    QTRY_VERIFY_WITH_TIMEOUT(!m_emulator->streaming(), 10000);
    QCOMPARE(m_record->modules.size(), 0);
    QVERIFY(!w.lidarRef().scanning);
  }

  void failingInitializeShowsTheBalloonAndOneToast() {
    OrvixMainWindow &w = *m_window;
    w.lidarRef().port = m_link + "-missing";
    ToastRecorder toasts(w.notifications());
    action("actionConnect")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !w.isTaskRunning() && m_record->events.endsWith(QLatin1Char('F')); }, 10000));
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Stopped));
    QVERIFY(QTest::qWaitFor([&] { return !w.failureLabel()->isHidden(); }, 2000));
    QCOMPARE(w.failureLabel()->text(), QStringLiteral("打开串口失败！！！\n"));
    QVERIFY(toasts.ids().contains(-1));
    QVERIFY(toasts.bodies().contains(QStringLiteral("打开串口失败！！！\n")));
    QVERIFY(!action("actionConnect")->isChecked());
    QVERIFY(!w.connectingDialog()->isVisible());
  }

  // The emulator hangs up mid-stream: the busy box and the toasts (ids 20 + state) follow the
  // driver's reconnection, and scans flow again once the port is back.
  void hangUpShowsTheReconnectionAndRecovers() {
    OrvixMainWindow &w = *m_window;
    ToastRecorder toasts(w.notifications());
    QStringList boxTexts;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
      if (w.connectingDialog()->isVisible()) {
        const QString text = w.connectingDialog()->findChild<QLabel *>()->text();
        if (!boxTexts.contains(text)) boxTexts << text;
      }
    });
    watch.start(5);
    action("actionConnect")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= 10; }, 10000));
    m_emulator->hangUpFor(800);
    QVERIFY(QTest::qWaitFor([&] { return toasts.ids().contains(20); }, 15000));
    QVERIFY2(toasts.ids().contains(21), qPrintable(QString::number(toasts.ids().size())));
    QVERIFY(boxTexts.contains(Utility::AutoConnectToString(1)));
    QVERIFY(toasts.bodies().contains(Utility::AutoConnectToString(0)));
    QVERIFY(!w.connectingDialog()->isVisible());
    const int before = m_record->modules.size();
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= before + 10; }, 10000));
  }

  // An outage longer than a fetch's wait: the acquisition goes on waiting while the driver
  // reconnects, and scans come back without a click.
  void replugAfterThreeSecondsResumesTheScans() {
    OrvixMainWindow &w = *m_window;
    action("actionConnect")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= 10; }, 10000));
    m_emulator->hangUpFor(3000);
    QVERIFY(QTest::qWaitFor([&] { return !m_emulator->present(); }, 1000));
    // Counted from the device's return, so the scans of packets sent before the outage, still
    // on their way, are not taken for scans that came back.
    QVERIFY(QTest::qWaitFor([&] { return m_emulator->present(); }, 20000));
    QVERIFY(deliverQueuedEvents(this));
    const int before = m_record->modules.size();
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= before + 10; }, 20000));
    QVERIFY(!m_record->events.contains(QLatin1Char('F')));  // never the disconnected look
    QVERIFY(action("actionConnect")->isChecked());
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Running));
    QVERIFY(!w.connectingDialog()->isVisible());
  }

  // Each run emits exactly 50 scans; the 2000 ms tick starts the next one; the user's
  // disconnect ends the test for good.
  void startAndStopTestRunsFiftyScansARun() {
    OrvixMainWindow &w = *m_window;
    w.onReconnectTest(true);
    QVERIFY(w.reconnectTimer() > 0);
    // Never connected: the ticks start nothing (a connect would show at once as 'T').
    TimerTicks ticks(&w, [&w] { return w.reconnectTimer(); });
    QVERIFY(QTest::qWaitFor([&] { return ticks.count() >= 1; }, 30000));
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Idle));
    QVERIFY(m_record->events.isEmpty());

    action("actionConnect")->trigger();
    const auto runs = [&] {
      QList<int> counts;
      int count = -1;
      for (QChar event : m_record->events) {
        if (event == QLatin1Char('S')) {
          if (count >= 0) ++count;
        } else if (event == QLatin1Char('F')) {
          if (count > 0) counts << count;
          count = -1;
        } else if (count < 0) {
          count = 0;
        }
      }
      return counts;
    };
    QVERIFY(QTest::qWaitFor([&] { return runs().size() >= 3; }, 30000));
    for (int count : runs()) QCOMPARE(count, 50);

    action("actionConnect")->setChecked(false);
    w.on_actionConnect_triggered(false);
    QCOMPARE(w.reconnectTimer(), -1);
    const QString events = m_record->events;
    // A reconnect tick that outlived the disconnect would have started a run by now.
    QVERIFY(passTimerRounds(2000));
    QVERIFY(deliverQueuedEvents(this));
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Stopped));
    QCOMPARE(m_record->events.count(QLatin1Char('S')), events.count(QLatin1Char('S')));
  }

  // The start-and-stop test's entry shows whether the test runs: the user's disconnect, by
  // either tool-bar action, ends the test and unticks the entry, so one click starts it again.
  void disconnectUnticksTheStartAndStopTestEntry_data() {
    QTest::addColumn<QString>("disconnect");
    QTest::newRow("connect action unticked") << "actionConnect";
    QTest::newRow("disconnect action") << "actionDisconnect";
  }
  void disconnectUnticksTheStartAndStopTestEntry() {
    QFETCH(QString, disconnect);
    OrvixMainWindow &w = *m_window;
    QAction *entry = menuEntry(w.menus().at(1), QStringLiteral("自动启停测试"));
    entry->trigger();
    QVERIFY(entry->isChecked());
    QVERIFY(w.reconnectTimer() > 0);
    action("actionConnect")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= 5; }, 10000));

    action(qPrintable(disconnect))->trigger();
    QVERIFY(!action("actionConnect")->isChecked());
    QCOMPARE(w.reconnectTimer(), -1);
    QVERIFY(!entry->isChecked());

    entry->trigger();
    QVERIFY(entry->isChecked());
    QVERIFY(w.reconnectTimer() > 0);
  }

  // The gauge entry shows whether the gauge is shown: a connect hides the gauge and unticks the
  // entry, so one click shows the gauge again (and stops the acquisition for the adjustment).
  void connectUnticksTheFrequencyGaugeEntry() {
    OrvixMainWindow &w = *m_window;
    QAction *entry = action("actionAdjScanFreq");
    entry->trigger();
    QVERIFY(entry->isChecked());
    QVERIFY(w.scanFrequencyGauge()->isVisible());

    action("actionConnect")->trigger();
    QVERIFY(!w.scanFrequencyGauge()->isVisible());
    QVERIFY(!entry->isChecked());
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= 5; }, 10000));

    entry->trigger();
    QVERIFY(entry->isChecked());
    QVERIFY(w.scanFrequencyGauge()->isVisible());
    QVERIFY(!w.isTaskRunning());
  }

  // The RV7 answers no frequency query, so no step can be checked: the gauge says the device
  // cannot be reached and the label keeps what it showed, rather than the target as if the device
  // had reached it. (A device that answers: test_main_window_outages.)
  void frequencyAdjustmentOfTheRv7IsRefused() {
    OrvixMainWindow &w = *m_window;
    ModalAnswerer answerer;
    answerer.arm();
    action("actionAdjScanFreq")->setChecked(true);
    w.on_actionAdjScanFreq_triggered(true);
    QVERIFY(!w.scanFrequencyGauge()->isHidden());
    w.scanFrequencyGauge()->setValue(12.34);
    QVERIFY(w.adjustTimer() > 0);
    QVERIFY(QTest::qWaitFor([&] { return answerer.answeredCount() == 1; }, 10000));
    QVERIFY(answerer.answeredTexts().first().contains(QStringLiteral("连接雷达失败！！")));
    QCOMPARE(w.adjustTimer(), -1);
    QCOMPARE(w.scanFrequencyLabel()->text(), QStringLiteral("0.0(0.0)Hz"));
    QCOMPARE(w.deviceFrequency(), 10.0);
    QCOMPARE(m_emulator->commandCount(0x0B) + m_emulator->commandCount(0x09), 0);
  }

  // Rounded to 0.1 Hz the gauge already shows the device's 10 Hz: no step, the timer stops
  // after the first tick, and the tool bar's label shows the 10 Hz reached (it kept its start-up
  // 0.0(0.0)Hz beside a view that read the device's frequency).
  void frequencyAdjustmentWithinToleranceSendsNothing() {
    OrvixMainWindow &w = *m_window;
    w.scanFrequencyGauge()->setValue(10.04);
    QVERIFY(w.adjustTimer() > 0);
    QVERIFY(QTest::qWaitFor([&] { return w.adjustTimer() == -1; }, 5000));
    QCOMPARE(w.scanFrequencyLabel()->text(), QStringLiteral("10.00Hz"));
    QCOMPARE(w.deviceFrequency(), 10.0);
  }

  void unreachablePortStopsTheAdjustmentWithOneWarning() {
    OrvixMainWindow &w = *m_window;
    w.lidarRef().port = m_link + "-missing";
    ModalAnswerer answerer;
    answerer.arm();
    w.scanFrequencyGauge()->setValue(12.0);
    QVERIFY(QTest::qWaitFor([&] { return answerer.answeredCount() == 1; }, 5000));
    QCOMPARE(w.adjustTimer(), -1);
    QVERIFY(answerer.answeredTexts().first().contains(QStringLiteral("连接雷达失败！！")));
    // An adjustment tick that outlived the warning would have warned again by now.
    QVERIFY(passTimerRounds(300));
    QCOMPARE(answerer.answeredCount(), 1);
  }

  // The identity reported while the task starts or while the device scans (a driver
  // reconnection) leaves the frequency adjustment as it was: the front class cannot be asked then.
  void identityDuringScanningKeepsTheFrequencyAction() {
    OrvixMainWindow &w = *m_window;
    action("actionAdjScanFreq")->setEnabled(true);
    action("actionConnect")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return m_record->modules.size() >= 10; }, 10000));
    QVERIFY(action("actionAdjScanFreq")->isEnabled());
    device_info info;
    info.model = 50;
    info.firmwareVersion = 0x0207;
    emit w.lidarDeviceInfoSender(info);
    QVERIFY(action("actionAdjScanFreq")->isEnabled());
    // Idle, the RV7 answers no frequency query: now the action goes off.
    w.disconnectTask();
    emit w.lidarDeviceInfoSender(info);
    QVERIFY(!action("actionAdjScanFreq")->isEnabled());
  }

  void deviceInformationTitle_data() {
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("titleSet");
    QByteArray counting(16, 0);
    for (int i = 0; i < 16; ++i) counting[i] = char(i + 1);
    QByteArray zero45 = counting;
    zero45[4] = 0;
    zero45[5] = 0;
    QTest::newRow("firmware 0.0 short title") << 0x0000 << counting << QStringLiteral("     [待机] 型号: RV7") << false;
    QTest::newRow("serial shown") << 0x0207 << counting
                                  << QStringLiteral("     [待机] 型号: RV7    固件版本: 2.7   硬件版本: 3   序列号: "
                                                    "12345678910111213141516")
                                  << true;
    QTest::newRow("bytes 4 and 5 zero") << 0x0201 << zero45
                                        << QStringLiteral("     [待机] 型号: RV7    固件版本: 2.1   硬件版本: 3") << true;
  }
  void deviceInformationTitle() {
    QFETCH(int, firmware);
    QFETCH(QByteArray, serial);
    QFETCH(QString, title);
    QFETCH(bool, titleSet);
    OrvixMainWindow &w = *m_window;
    device_info info;
    info.model = 50;
    info.firmwareVersion = uint16_t(firmware);
    info.hardwareVersion = 3;
    std::copy(serial.begin(), serial.end(), info.serialNumber);
    emit w.lidarDeviceInfoSender(info);
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(w.isInfoTitleSet(), titleSet);
    QString digits;
    for (char c : serial) digits += QString::number(int(c));
    QCOMPARE(w.serialNumberText(), digits);
    // The connected look swaps the state word, the disconnected look swaps it back.
    w.connectedOrvix();
    if (w.windowTitle() != title) QCOMPARE(w.windowTitle(), QString(title).replace(QStringLiteral("待机"), QStringLiteral("工作")));
    w.disconnectedOrvix();
    QCOMPARE(w.windowTitle(), title);
    QVERIFY(!w.isInfoTitleSet());
  }

  void zeroAdjustScale_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<double>("scale");
    QTest::newRow("9 at 1.7") << 9 << 0x0107 << 4.0;
    QTest::newRow("9 at 1.8") << 9 << 0x0108 << 100.0;
    QTest::newRow("9 at 2.0") << 9 << 0x0200 << 100.0;
    QTest::newRow("15 at 2.0") << 15 << 0x0200 << 4.0;
  }
  void zeroAdjustScale() {
    QFETCH(int, model);
    QFETCH(int, firmware);
    QFETCH(double, scale);
    device_info info;
    info.model = uint8_t(model);
    info.firmwareVersion = uint16_t(firmware);
    emit m_window->lidarDeviceInfoSender(info);
    QCOMPARE(m_window->zeroAngleScale(), scale);
  }

  void autoConnectStatesDriveTheBusyBox() {
    OrvixMainWindow &w = *m_window;
    ToastRecorder toasts(w.notifications());
    emit w.lidarAutoConnectSender(1);
    QVERIFY(w.connectingDialog()->isVisible());
    QVERIFY(!w.connectingDialog()->isModal());
    QCOMPARE(w.connectingDialog()->findChild<QLabel *>()->text(), QStringLiteral("正在重新连接雷达......"));
    emit w.lidarAutoConnectSender(0);
    QVERIFY(!w.connectingDialog()->isVisible());
    emit w.lidarParsingDataSender(6);
    QCOMPARE(toasts.ids(), (QSet<int>{21, 20, 6}));
  }

  // sig_connected from the GUI thread itself runs the connect at once instead of waiting for ever.
  void connectSignalOnTheGuiThreadDoesNotBlock() {
    OrvixMainWindow &w = *m_window;
    emit w.sig_connected(true);
    QVERIFY(w.isTaskRunning() || w.currentRunState() != int(OrvixMainWindow::Idle));
    w.disconnectTask();
  }

  void stalledAdjustmentIsRecognised_data() {
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("gained");
    QTest::newRow("closer by 1 Hz") << 2.0 << 1.0 << true;
    QTest::newRow("closer by 0.1 Hz") << 0.3 << 0.2 << true;
    QTest::newRow("no change") << 4.0 << 4.0 << false;
    QTest::newRow("farther") << 1.0 << 1.2 << false;
    QTest::newRow("rounding noise") << 1.0 << 0.98 << false;
  }
  void stalledAdjustmentIsRecognised() {
    QFETCH(double, before);
    QFETCH(double, after);
    QFETCH(bool, gained);
    QCOMPARE(frequencyStepGainedGround(before, after), gained);
  }

 private:
  QAction *action(const char *name) const {
    QAction *found = m_window->findChild<QAction *>(QString::fromLatin1(name));
    Q_ASSERT(found);
    return found;
  }

  TestEnvironment m_env;
  std::string m_link;
  std::unique_ptr<rv7emu::Emulator> m_emulator;
  std::unique_ptr<OrvixMainWindow> m_window;
  std::unique_ptr<GuiRecord> m_record;
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
