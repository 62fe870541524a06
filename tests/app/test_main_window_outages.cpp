// The window through outages of the device, for each lidar family against its emulator (the RV7
// and a generic serial lidar on pseudo-terminals, a PLX and a WQ lidar on loopback): a silence
// that the driver waits out, a device that stays silent until the driver gives up, and the
// frequency gauge while the device is unplugged or does not answer.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "device_test_support.h"
#include "event_waits.h"
#include "generic_serial_emulator.h"
#include "lidar_setups.h"
#include "link_appearances.h"
#include "modal_answerer.h"
#include "notify.h"
#include "notify_manager.h"
#include "network_test_support.h"
#include "orvix_scan_dialog.h"
#include "plx_emulator.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"
#include "round_progress_bar.h"
#include "show_infor_label.h"
#include "test_environment.h"
#include "utility.h"
#include "wq_emulator.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>
#include <thread>
#include <mutex>
#include <chrono>
#include <atomic>

namespace {

constexpr int kDeviceWaitMs = 30000;
// Longer than any test runs: a device that stays silent.
constexpr int kForeverMs = 3600 * 1000;
// A device that stays silent is given up after five restarts, each after its driver's time-outs
// and back-off: about 35 s for the network lidars, less for the serial ones.
constexpr int kGiveUpWaitMs = 150000;

enum class Family { Rv7, GenericSerial, Plx, Wq };

// What the window's own queued signals bring to the GUI thread, in their order: "T" and "F" for
// the connected and the disconnected look, "S" for a run of scans, and each reconnection state
// as its number. Scans are counted apart.
struct Timeline {
  QStringList entries;
  int scans = 0;

  bool contains(const QString &entry) const { return entries.contains(entry); }
  QString text() const { return entries.join(QLatin1Char(' ')); }
};

int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// When the RV7 emulator finished writing each scan packet (steady clock), from its own thread.
struct PacketTimes {
  std::mutex lock;
  std::vector<int64_t> written;
  void add(int64_t ns) {
    std::lock_guard<std::mutex> g(lock);
    written.push_back(ns);
  }
  // The first written after 'from'; -1 when none was.
  int64_t firstAfter(int64_t from) {
    std::lock_guard<std::mutex> g(lock);
    for (int64_t ns : written)
      if (ns > from) return ns;
    return -1;
  }
};

}  // namespace

Q_DECLARE_METATYPE(Family)

class TestMainWindowOutages : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<rv7emu::Emulator> m_rv7;
  std::unique_ptr<gsemu::Emulator> m_generic;
  std::unique_ptr<netemu::Device> m_network;
  std::function<void(int)> m_silence;
  // What the family's emulator has sent of its stream so far (packets, revolutions or frames).
  std::function<uint64_t()> m_sent;
  std::unique_ptr<OrvixMainWindow> m_window;
  std::unique_ptr<Timeline> m_timeline;
  std::unique_ptr<ModalAnswerer> m_answerer;
  std::unique_ptr<PacketTimes> m_packetTimes = std::make_unique<PacketTimes>();

  QAction *action(const char *name) const {
    QAction *found = m_window->findChild<QAction *>(QString::fromLatin1(name));
    Q_ASSERT(found);
    return found;
  }

  // The family's emulator, and the window's front class set up for it as the start dialog would.
  void startFamily(Family family) {
    CKvLidar &lidar = m_window->lidarRef();
    switch (family) {
      case Family::Rv7: {
        m_rv7 = std::make_unique<rv7emu::Emulator>();
        rv7emu::Options options;
        options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
        PacketTimes *times = m_packetTimes.get();
        options.packetWritten = [times](uint8_t, int64_t steadyNs) { times->add(steadyNs); };
        QVERIFY(m_rv7->start(options));
        configureRv7Lidar(lidar, options.linkPath);
        m_silence = [this](int ms) { m_rv7->silenceFor(ms); };
        m_sent = [this] { return m_rv7->packetsSent(); };
        break;
      }
      case Family::GenericSerial: {
        startGeneric();
        break;
      }
      case Family::Plx:
      case Family::Wq: {
        const int lidarType = family == Family::Plx ? 3 : 2;
        if (lidarType == 3)
          m_network = std::make_unique<plxemu::Emulator>();
        else
          m_network = std::make_unique<wqemu::Emulator>();
        netemu::Device::Options options;
        options.dataPort = nettest::freeUdpPort();
        QVERIFY(m_network->start(options));
        const LidarModel model =
            shippedModel(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/models/models.json"), lidarType);
        QCOMPARE(model.lidarType, lidarType);
        configureNetworkLidar(lidar, model, m_network->address(), options.dataPort);
        m_silence = [this](int ms) { m_network->silenceFor(ms); };
        m_sent = [this] { return m_network->framesSent(); };
        break;
      }
    }
  }

  // A time-of-flight model of the generic serial series with 8 intensity bits.
  void startGeneric() {
    m_generic = std::make_unique<gsemu::Emulator>();
    gsemu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyGeneric").toStdString();
    options.sampleSize = 4;
    options.intensityBits = 8;
    QVERIFY(m_generic->start(options));
    configureTofLidar(m_window->lidarRef(), options.linkPath, 230400, false);
    m_silence = [this](int ms) { m_generic->silenceFor(ms); };
    m_sent = [this] { return m_generic->revolutionsSent(); };
  }

  // An RV7 scanning in the window, then silent, its answers to the start lost: the
  // reconnection's starts are obeyed, but nothing tells the driver so.
  void scanThenFallSilentWithLostStarts() {
    startFamily(Family::Rv7);
    if (QTest::currentTestFailed()) return;
    QVERIFY(connectAndScan());
    m_rv7->setReplyFault(0x63, rv7emu::ReplyFault::Lost);
    m_silence(kForeverMs);
  }

  bool connectAndScan() {
    action("actionConnect")->trigger();
    return QTest::qWaitFor([&] { return m_timeline->scans >= 5; }, kDeviceWaitMs);
  }

  // The gauge shown (which stops the acquisition), set to 'hz', and the tick's outcome awaited.
  void adjustTo(double hz) {
    m_window->scanFrequencyGauge()->setValue(hz);
    QVERIFY(m_window->adjustTimer() > 0);
    QVERIFY(QTest::qWaitFor([&] { return m_window->adjustTimer() == -1; }, kDeviceWaitMs));
  }

  // Message boxes are answered from now on and counted; the connecting busy box is the window's
  // to close.
  void armAnswerer() {
    m_answerer = std::make_unique<ModalAnswerer>();
    m_answerer->arm([](QWidget *modal) {
      if (!qobject_cast<OrvixScanDialog *>(modal)) ModalAnswerer::accept(modal);
    });
  }

  static void addFamilyRows() {
    QTest::addColumn<Family>("family");
    QTest::newRow("RV7") << Family::Rv7;
    QTest::newRow("generic serial") << Family::GenericSerial;
    QTest::newRow("PLX") << Family::Plx;
    QTest::newRow("WQ") << Family::Wq;
  }

  // Every toast the notification queue still holds has come up.
  bool toastsShown() {
    NotifyManager *toasts = m_window->notifications();
    return QTest::qWaitFor([toasts] { return toasts->queuedRecords().isEmpty(); }, kDeviceWaitMs);
  }

  QString workingWord() const { return QCoreApplication::translate("OrvixMainWindow", "工作"); }
  QString standbyWord() const { return QCoreApplication::translate("OrvixMainWindow", "待机"); }

  // The device the driver gave up came back before the stop: the give-up was followed by the
  // success, and the window works on.
  void verifyTakenBackAfterTheGiveUp() {
    const QStringList after = m_timeline->entries.mid(m_timeline->entries.lastIndexOf(QStringLiteral("-1")));
    QVERIFY2(!m_timeline->contains(QStringLiteral("F")) && after.mid(0, 2) == QStringList({"-1", "0"}),
             qPrintable(m_timeline->text()));
    QVERIFY(action("actionConnect")->isChecked());
    QCOMPARE(m_window->currentRunState(), int(OrvixMainWindow::Running));
    QVERIFY(!m_window->connectingDialog()->isVisible());
  }

  void verifyDisconnectedLook() {
    OrvixMainWindow &w = *m_window;
    QVERIFY(!action("actionConnect")->isChecked());
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Stopped));
    QVERIFY(!w.isTaskRunning());
    QVERIFY(w.offlineTimer() > 0);
  }

 private slots:
  void init() {
    m_window = std::make_unique<OrvixMainWindow>();
    m_timeline = std::make_unique<Timeline>();
    Timeline *timeline = m_timeline.get();
    connect(m_window.get(), &OrvixMainWindow::lidarScanDataSender, this, [timeline](LaserScan) {
      ++timeline->scans;
      if (timeline->entries.isEmpty() || timeline->entries.last() != QLatin1String("S"))
        timeline->entries << QStringLiteral("S");
    });
    connect(m_window.get(), &OrvixMainWindow::lidarConnectionSender, this,
            [timeline](bool connected) { timeline->entries << (connected ? QStringLiteral("T") : QStringLiteral("F")); });
    connect(m_window.get(), &OrvixMainWindow::lidarAutoConnectSender, this,
            [timeline](int state) { timeline->entries << QString::number(state); });
    armAnswerer();
  }

  void cleanup() {
    m_answerer.reset();
    m_window.reset();
    // Scans queued to the timeline before the window went still refer to it.
    QCoreApplication::processEvents();
    m_timeline.reset();
    m_silence = nullptr;
    m_sent = nullptr;
    m_rv7.reset();
    m_generic.reset();
    m_network.reset();
    m_packetTimes = std::make_unique<PacketTimes>();
  }

  // Three seconds without a scan outlast a fetch's wait but not the driver's own patience (its
  // time-outs, and for some a reconnection): the acquisition waits, and the scans come back
  // without a click.
  void silenceOfThreeSecondsIsWaitedOut_data() { addFamilyRows(); }
  void silenceOfThreeSecondsIsWaitedOut() {
    QFETCH(Family, family);
    startFamily(family);
    if (QTest::currentTestFailed()) return;
    OrvixMainWindow &w = *m_window;
    QVERIFY(connectAndScan());
    m_silence(3000);
    // Counted from the stream's return (one more than a packet being written as the silence
    // began), so the scans of what was sent before the silence, still on their way, are not
    // taken for scans that came back.
    const uint64_t sentBefore = m_sent();
    QVERIFY2(QTest::qWaitFor([&] { return m_sent() > sentBefore + 1; }, kDeviceWaitMs), qPrintable(m_timeline->text()));
    QVERIFY(deliverQueuedEvents(this));
    const int before = m_timeline->scans;
    QVERIFY2(QTest::qWaitFor([&] { return m_timeline->scans >= before + 5; }, kDeviceWaitMs),
             qPrintable(m_timeline->text()));
    QVERIFY2(!m_timeline->contains(QStringLiteral("F")), qPrintable(m_timeline->text()));
    QVERIFY(action("actionConnect")->isChecked());
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Running));
    QVERIFY(!w.connectingDialog()->isVisible());
  }

  // A device that stays silent: the acquisition waits through the driver's reconnections until
  // the driver gives up (state -1), then the window shows the disconnected look; the busy box
  // does not stay.
  void deviceThatStaysSilentEndsDisconnected_data() { addFamilyRows(); }
  void deviceThatStaysSilentEndsDisconnected() {
    QFETCH(Family, family);
    startFamily(family);
    if (QTest::currentTestFailed()) return;
    OrvixMainWindow &w = *m_window;
    QVERIFY(connectAndScan());
    m_silence(kForeverMs);
    QVERIFY2(QTest::qWaitFor([&] { return m_timeline->contains(QStringLiteral("F")); }, kGiveUpWaitMs),
             qPrintable(m_timeline->text()));
    // From the last scan on: the driver restarted the device more than once (it answers, it only
    // sends nothing), gave up, and only then did the window disconnect.
    const QStringList after = m_timeline->entries.mid(m_timeline->entries.lastIndexOf(QStringLiteral("S")) + 1);
    // The driver restarted the device more than once (it answers, it only sends nothing) in one
    // reconnection, and never said it succeeded.
    QVERIFY2(after.count(QStringLiteral("1")) == 1 && after.contains(QStringLiteral("8")) && !after.contains(QStringLiteral("0")),
             qPrintable(m_timeline->text()));
    QVERIFY2(after.size() >= 2 && after.mid(after.size() - 2) == QStringList({QStringLiteral("-1"), QStringLiteral("F")}),
             qPrintable(m_timeline->text()));
    QCOMPARE(after.count(QStringLiteral("F")), 1);
    verifyDisconnectedLook();
    // Nothing late shows the busy box again: the driver has given up, and what it queued before
    // has been handled.
    QVERIFY(deliverQueuedEvents(this));
    QVERIFY(!w.connectingDialog()->isVisible());
  }

  // An RV7 whose answers to the start are lost while it is silent: the busy box says when the
  // driver's last attempt runs, and a silence that ends within that attempt's reply window
  // brings the scans back without a click.
  void silenceEndingWithinTheLastRestartIsWaitedOut() {
    scanThenFallSilentWithLostStarts();
    if (QTest::currentTestFailed()) return;
    OrvixMainWindow &w = *m_window;
    const QString lastAttempt = Utility::AutoConnectToString(kvlidar::AutoConnectLastAttempt);
    QVERIFY(!lastAttempt.isEmpty());
    QLabel *boxText = w.connectingDialog()->findChild<QLabel *>();
    QVERIFY2(QTest::qWaitFor([&] { return w.connectingDialog()->isVisible() && boxText->text() == lastAttempt; },
                             kGiveUpWaitMs),
             qPrintable(m_timeline->text()));
    const int starts = m_rv7->commandCount(0x63);
    QVERIFY(QTest::qWaitFor([&] { return m_rv7->commandCount(0x63) > starts; }, kDeviceWaitMs));
    m_silence(0);
    const int before = m_timeline->scans;
    QVERIFY2(QTest::qWaitFor([&] { return m_timeline->scans >= before + 5; }, kDeviceWaitMs),
             qPrintable(m_timeline->text()));
    QVERIFY2(!m_timeline->contains(QStringLiteral("F")) && !m_timeline->contains(QStringLiteral("-1")),
             qPrintable(m_timeline->text()));
    QVERIFY(action("actionConnect")->isChecked());
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Running));
    QVERIFY(!w.connectingDialog()->isVisible());
  }

  // Regression: an RV7 that streamed again after its driver's last restart, but before the
  // window stopped, needed a Connect click, and meanwhile the busy box said that it was trying
  // again. Its answers to the start are lost while it is silent, and it streams again once the
  // driver has given up: the busy box says it gives up, and the scans come back without a click.
  void silenceEndingAfterTheGiveUpIsWaitedOut() {
    scanThenFallSilentWithLostStarts();
    if (QTest::currentTestFailed()) return;
    OrvixMainWindow &w = *m_window;
    QVERIFY2(QTest::qWaitFor([&] { return m_timeline->contains(QStringLiteral("-1")); }, kGiveUpWaitMs),
             qPrintable(m_timeline->text()));
    QLabel *boxText = w.connectingDialog()->findChild<QLabel *>();
    QVERIFY(w.connectingDialog()->isVisible());
    QCOMPARE(boxText->text(), Utility::AutoConnectToString(kvlidar::AutoConnectGaveUp));
    QVERIFY2(!boxText->text().contains(QStringLiteral("重新尝试")), qPrintable(boxText->text()));
    m_silence(0);
    const int before = m_timeline->scans;
    QVERIFY2(QTest::qWaitFor([&] { return m_timeline->scans >= before + 5 || m_timeline->contains(QStringLiteral("F")); },
                             kDeviceWaitMs),
             qPrintable(m_timeline->text()));
    verifyTakenBackAfterTheGiveUp();
  }

  // Regression: a generic serial device that answers its commands but sends nothing was "Auto
  // connect succeeded" at every restart it answered: a toast each time, the busy box opening and
  // closing with every restart, and after it the title read standby while the scans went on. The
  // whole silence is one outage now: one toast that the reconnection started, the busy box
  // shown once, one toast of success once the scans are back, and the working title.
  void genericSerialSilenceIsOneOutage() {
    startGeneric();
    if (QTest::currentTestFailed()) return;
    OrvixMainWindow &w = *m_window;
    QVERIFY(connectAndScan());
    QVERIFY(toastsShown());
    QVERIFY(w.windowTitle().contains(workingWord()));
    Appearances seen(this);
    const int starts = m_generic->commandCount(0x60);
    const int entriesBefore = m_timeline->entries.size();
    m_silence(kForeverMs);
    QVERIFY2(QTest::qWaitFor([&] { return m_generic->commandCount(0x60) >= starts + 3; }, kGiveUpWaitMs),
             qPrintable(m_timeline->text()));
    QVERIFY(deliverQueuedEvents(this));
    QVERIFY(w.connectingDialog()->isVisible());
    m_silence(0);
    const int before = m_timeline->scans;
    QVERIFY2(QTest::qWaitFor([&] { return m_timeline->scans >= before + 5; }, kDeviceWaitMs),
             qPrintable(m_timeline->text()));
    QVERIFY(toastsShown());
    const QStringList outage = m_timeline->entries.mid(entriesBefore);
    QVERIFY2(outage.mid(0, 3) == QStringList({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("S")}),
             qPrintable(m_timeline->text()));
    QCOMPARE(seen.reconnectionToasts(), QList<int>({21, 20}));
    QCOMPARE(seen.busyBoxShows, 1);
    QVERIFY(!w.connectingDialog()->isVisible());
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Running));
    // The device told who it is at every restart; the title says it works.
    QVERIFY2(w.windowTitle().contains(workingWord()) && !w.windowTitle().contains(standbyWord()),
             qPrintable(w.windowTitle()));
  }

  // Regression: an RV7 that answers its starts but stays silent, and streams again a moment
  // before the program stops it, was stopped a few milliseconds after its first scans, with the
  // toast saying it was back as the title turned to standby. The stop comes once the driver has
  // read the stream after its give-up as long as after a restart (the RV7 scan loop's two waits
  // of 2000 ms); the silence ends in the last half second before it, and the scans come back
  // without a click. Should the machine's load move the first packet to the stop, the case is
  // not shown and the test is skipped.
  void silenceEndingJustBeforeTheStopIsWaitedOut() {
    constexpr int64_t kStreamPatienceNs = 4000 * 1000000LL;
    constexpr int64_t kBeforeStopNs = 300 * 1000000LL;
    constexpr int64_t kMarginNs = 100 * 1000000LL;
    startFamily(Family::Rv7);
    if (QTest::currentTestFailed()) return;
    OrvixMainWindow &w = *m_window;
    std::atomic<int64_t> gaveUpNs{-1};
    // On the driver's scan thread, as it says so.
    connect(m_window.get(), &OrvixMainWindow::lidarAutoConnectSender, this,
            [&gaveUpNs](int state) {
              if (state == kvlidar::AutoConnectGaveUp && gaveUpNs < 0) gaveUpNs = steadyNowNs();
            },
            Qt::DirectConnection);
    QVERIFY(connectAndScan());
    m_silence(kForeverMs);
    QVERIFY2(QTest::qWaitFor([&] { return gaveUpNs >= 0; }, kGiveUpWaitMs), qPrintable(m_timeline->text()));
    const int64_t stopNs = gaveUpNs + kStreamPatienceNs;
    std::atomic<int64_t> silenceEndNs{-1};
    std::thread ender([&] {
      std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<int64_t>(0, stopNs - kBeforeStopNs - steadyNowNs())));
      m_silence(0);
      silenceEndNs = steadyNowNs();
    });
    QVERIFY(QTest::qWaitFor([&] { return silenceEndNs >= 0; }, kDeviceWaitMs));
    ender.join();
    Appearances seen(this);
    const int before = m_timeline->scans;
    QVERIFY2(QTest::qWaitFor([&] { return m_timeline->scans >= before + 5 || m_timeline->contains(QStringLiteral("F")); },
                             kDeviceWaitMs),
             qPrintable(m_timeline->text()));
    const int64_t firstPacketNs = m_packetTimes->firstAfter(silenceEndNs);
    if (silenceEndNs > stopNs - kMarginNs)
      QSKIP(qPrintable(QStringLiteral("the silence ended %1 ms from the stop").arg(double(silenceEndNs - stopNs) / 1e6)));
    QVERIFY2(firstPacketNs > 0, qPrintable("the device was stopped before its silence ended: " + m_timeline->text()));
    if (firstPacketNs > stopNs - kMarginNs)
      QSKIP(qPrintable(QStringLiteral("the first packet came %1 ms from the stop").arg(double(firstPacketNs - stopNs) / 1e6)));
    QVERIFY(deliverQueuedEvents(this));
    verifyTakenBackAfterTheGiveUp();
    if (QTest::currentTestFailed()) return;
    QVERIFY2(w.windowTitle().contains(workingWord()), qPrintable(w.windowTitle()));
    QVERIFY(toastsShown());
    QCOMPARE(seen.reconnectionToasts(), QList<int>({20}));
  }

  // Regression: a Disconnect during a silence was followed, 3 to 6 s after the click, by the
  // toasts "Reconnecting lidar......" and "Automatic reconnection of lidar failed", as if the
  // program had tried and failed on its own: the acquisition's last reads ended under the stop
  // and a reconnection began, or one under way gave up because it was stopped. After the click
  // nothing of the link comes up, whatever the moment of the silence: while the read after the
  // first time-out waits, while a restart is under way (an RV7 whose start answers are lost, a
  // generic serial device that does not answer its identity request), and once the driver gave
  // up. The click returns once the device is stopped, so what the link said until then is on
  // its way, and it is all delivered before the checks.
  void disconnectDuringASilenceShowsNothingOfTheLinkAfterIt_data() {
    QTest::addColumn<Family>("family");
    QTest::addColumn<QString>("moment");
    QTest::newRow("RV7, the read after the first time-out") << Family::Rv7 << "read";
    QTest::newRow("RV7, waiting for the restart's answer") << Family::Rv7 << "restart";
    QTest::newRow("RV7, given up") << Family::Rv7 << "listen";
    QTest::newRow("generic serial, the read after the first time-out") << Family::GenericSerial << "read";
    QTest::newRow("generic serial, asking for the identity") << Family::GenericSerial << "restart";
  }
  void disconnectDuringASilenceShowsNothingOfTheLinkAfterIt() {
    QFETCH(Family, family);
    QFETCH(QString, moment);
    startFamily(family);
    if (QTest::currentTestFailed()) return;
    OrvixMainWindow &w = *m_window;
    QVERIFY(connectAndScan());
    QVERIFY(toastsShown());
    FdCapture stderrCapture(2);
    // The restart command the reconnection sends, and the answer the silent device keeps back.
    const uint8_t restartCommand = family == Family::Rv7 ? 0x63 : 0x90;
    std::function<int()> restarts = [&] {
      return family == Family::Rv7 ? m_rv7->commandCount(restartCommand) : m_generic->commandCount(restartCommand);
    };
    if (family == Family::Rv7)
      m_rv7->setReplyFault(restartCommand, rv7emu::ReplyFault::Lost);
    else
      m_generic->setReplyFault(restartCommand, gsemu::ReplyFault::Muted);
    const int restartsBefore = restarts();
    m_silence(kForeverMs);
    const QString gaveUp = Utility::AutoConnectToString(kvlidar::AutoConnectGaveUp);
    QLabel *boxText = w.connectingDialog()->findChild<QLabel *>();
    const std::function<bool()> reached = silenceMoment(
        moment.toStdString(), stderrCapture,
        [&] { return w.connectingDialog()->isVisible() && restarts() > restartsBefore; },
        [&] { return w.connectingDialog()->isVisible() && boxText->text() == gaveUp; });
    QVERIFY2(QTest::qWaitFor(reached, kGiveUpWaitMs), qPrintable(m_timeline->text()));
    // What the link said before the click comes up before it.
    QVERIFY(deliverQueuedEvents(this));
    QVERIFY(toastsShown());
    Appearances seen(this);
    action("actionConnect")->trigger();
    QVERIFY(!action("actionConnect")->isChecked());
    QVERIFY(deliverQueuedEvents(this));
    QVERIFY(toastsShown());
    QVERIFY2(seen.toastIds.isEmpty() && seen.busyBoxShows == 0,
             qPrintable(seen.text() + QStringLiteral("; ") + m_timeline->text()));
    QVERIFY(!w.connectingDialog()->isVisible());
    verifyDisconnectedLook();
    QVERIFY2(w.windowTitle().contains(standbyWord()), qPrintable(w.windowTitle()));
  }

  // The gauge steps a device that answers to the target rounded to 0.1 Hz.
  void frequencyAdjustmentReachesTheTarget_data() {
    QTest::addColumn<double>("gauge");
    QTest::addColumn<double>("target");
    QTest::addColumn<QString>("label");
    QTest::newRow("12.34 rounds down") << 12.34 << 12.3 << QStringLiteral("12.30Hz");
    QTest::newRow("12.35 rounds up") << 12.35 << 12.4 << QStringLiteral("12.40Hz");
    QTest::newRow("8 Hz") << 8.0 << 8.0 << QStringLiteral("8.00Hz");
  }
  void frequencyAdjustmentReachesTheTarget() {
    QFETCH(double, gauge);
    QFETCH(double, target);
    QFETCH(QString, label);
    startGeneric();
    if (QTest::currentTestFailed()) return;
    OrvixMainWindow &w = *m_window;
    action("actionAdjScanFreq")->setChecked(true);
    w.on_actionAdjScanFreq_triggered(true);
    adjustTo(gauge);
    QVERIFY2(std::fabs(w.deviceFrequency() - target) <= 0.09, qPrintable(QString::number(w.deviceFrequency())));
    QCOMPARE(w.scanFrequencyLabel()->text(), label);
    // The device really runs at the target (it reports 0.4 Hz beyond it, which the front class
    // takes off).
    QVERIFY2(std::abs(int(m_generic->frequencyCentiHz()) - int(std::lround(target * 100))) <= 9,
             qPrintable(QString::number(m_generic->frequencyCentiHz())));
    QCOMPARE(m_answerer->answeredCount(), 0);
  }

  // With the device gone, or not answering its frequency, a step is never reported as reached:
  // the gauge says the device cannot be reached and the label keeps the frequency last read.
  // A device unplugged meanwhile is reached again by the next Connect alone.
  void gaugeSaysWhenTheDeviceCannotBeReached_data() {
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("device unplugged") << true;
    QTest::newRow("frequency unanswered") << false;
  }
  void gaugeSaysWhenTheDeviceCannotBeReached() {
    QFETCH(bool, unplugged);
    startGeneric();
    if (QTest::currentTestFailed()) return;
    OrvixMainWindow &w = *m_window;
    QVERIFY(connectAndScan());
    action("actionAdjScanFreq")->setChecked(true);
    w.on_actionAdjScanFreq_triggered(true);
    QVERIFY(!w.isTaskRunning());
    armAnswerer();  // the busy box of the connect is gone
    adjustTo(12.0);
    QCOMPARE(w.scanFrequencyLabel()->text(), QStringLiteral("12.00Hz"));
    QCOMPARE(m_answerer->answeredCount(), 0);

    if (unplugged) {
      m_generic->hangUpFor(-1);
    } else {
      for (uint8_t command : {uint8_t(0x0D), uint8_t(0x0B), uint8_t(0x09)})
        m_generic->setReplyFault(command, gsemu::ReplyFault::Muted);
    }
    adjustTo(14.0);
    QCOMPARE(m_answerer->answeredCount(), 1);
    QVERIFY2(m_answerer->answeredTexts().first().contains(QStringLiteral("连接雷达失败！！")),
             qPrintable(m_answerer->answeredTexts().first()));
    QCOMPARE(w.scanFrequencyLabel()->text(), QStringLiteral("12.00Hz"));
    QCOMPARE(w.deviceFrequency(), 12.0);
    if (!unplugged) return;

    m_generic->reappear();
    QVERIFY(QTest::qWaitFor([&] { return m_generic->present(); }, kDeviceWaitMs));
    const int before = m_timeline->scans;
    action("actionConnect")->trigger();
    QVERIFY2(QTest::qWaitFor([&] { return m_timeline->scans >= before + 5; }, kDeviceWaitMs),
             qPrintable(m_timeline->text()));
    QVERIFY(w.failureLabel()->isHidden());
    QCOMPARE(w.currentRunState(), int(OrvixMainWindow::Running));
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowOutages)
#include "test_main_window_outages.moc"
