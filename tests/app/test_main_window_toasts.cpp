// The window's toasts while an RV7 emulator hangs up: each reconnection state is told once per
// change, however often the driver repeats it.
#include "acquisition_test_main.h"
#include "main_window_fixture.h"
#include "test_environment.h"

#include <QAction>
#include <QMap>
#include <QTest>

#include <memory>

namespace {

// The most toasts of each id that stood on screen or waited in the queue at one time, polled
// faster than a toast lives.
class ToastCrowd : public QObject {
 public:
  explicit ToastCrowd(NotifyManager *manager) : m_manager(manager) {
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start(5);
  }
  int most(int id) {
    poll();
    return m_most.value(id);
  }

 private:
  void poll() {
    QMap<int, int> now;
    for (const NotifyManager::NotifyRecord &record : m_manager->queuedRecords()) ++now[record.id];
    for (Notify *toast : m_manager->shownNotifies()) ++now[toast->id()];
    for (auto it = now.cbegin(); it != now.cend(); ++it) m_most[it.key()] = std::max(m_most.value(it.key()), it.value());
  }
  NotifyManager *m_manager;
  QTimer m_timer;
  QMap<int, int> m_most;
};

}  // namespace

class TestMainWindowToasts : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  // Regression: every failed reopen posted its toast, and six of them stacked up within 8 s.
  void reconnectionStatesAreToldOncePerChange() {
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/rv7-port").toStdString();
    QVERIFY(emulator.start(options));
    // The records outlive the window, whose end reports the disconnected look.
    GuiRecord record;
    QList<int> states;
    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), options.linkPath);
    recordGui(&window, this, record);
    connect(&window, &OrvixMainWindow::lidarAutoConnectSender, this, [&states](int state) { states << state; });
    ToastCrowd crowd(window.notifications());

    window.findChild<QAction *>(QStringLiteral("actionConnect"))->trigger();
    QVERIFY(QTest::qWaitFor([&] { return record.modules.size() >= 10; }, 10000));
    emulator.hangUpFor(6000);
    QVERIFY2(QTest::qWaitFor([&] { return states.contains(0); }, 30000), qPrintable(QString::number(states.size())));
    // The driver did repeat itself: more than one failed reopen.
    QVERIFY2(states.count(2) >= 2, qPrintable(QString::number(states.count(2))));
    QCOMPARE(crowd.most(21), 1);
    QCOMPARE(crowd.most(22), 1);
    QCOMPARE(crowd.most(20), 1);
    const int before = record.modules.size();
    QVERIFY(QTest::qWaitFor([&] { return record.modules.size() >= before + 10; }, 10000));
    window.disconnectTask();
    QCoreApplication::processEvents();
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowToasts)
#include "test_main_window_toasts.moc"
