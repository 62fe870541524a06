/*
 * Pins down what other code may rely on in the scan records: byte layouts, default values, copies
 * that keep every field or stay independent, and Qt meta-type names. The final test combines these
 * by sending a filled LaserScan from a worker thread to the test's thread. ScanSender emits it
 * there, the queued connection carries a copy, and ScanReceiver stores it once the test's event
 * loop runs.
 */
#include "scan_records.h"
#include "thread_handover.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cstddef>

// Hands its scan to the receiver's thread the way the acquisition task hands one to the window:
// a queued signal, marked as a hand-over for the thread sanitizer, which cannot see Qt's event
// queue order the copy made here before its use there.
class ScanSender : public QObject {
  Q_OBJECT
 public:
  LaserScan scan;  // set before the sender's thread starts
 public slots:
  void send() {
    // The release must come before the emit and name the same object that onScan acquires through
    // sender(); otherwise the two marks do not pair up.
    SCANVALE_HANDOVER_RELEASE(this);
    SCANVALE_HANDOVER_UNTRACKED_BEGIN();
    emit scanReady(scan);
    SCANVALE_HANDOVER_UNTRACKED_END();
  }
 signals:
  // The argument goes by value, and a queued connection can only store it if its type is
  // registered with Qt beforehand.
  void scanReady(LaserScan scan);
};

class ScanReceiver : public QObject {
  Q_OBJECT
 public:
  LaserScan received;
  // Written in the slot, so the test can tell which thread the delivery ran on.
  Qt::HANDLE thread = nullptr;
 public slots:
  void onScan(LaserScan scan) {
    SCANVALE_HANDOVER_ACQUIRE(sender());
    received = scan;
    thread = QThread::currentThreadId();
  }
};

class TestScanRecords : public QObject {
  Q_OBJECT
 private slots:
  void packedLayouts() {
    QCOMPARE(sizeof(device_info), size_t(20));
    // The offsets leave no gaps: one byte, two from 1, one at 3, then 16 from 4 up to the size of
    // 20.
    QCOMPARE(offsetof(device_info, firmwareVersion), size_t(1));
    QCOMPARE(offsetof(device_info, hardwareVersion), size_t(3));
    QCOMPARE(offsetof(device_info, serialNumber), size_t(4));
    QCOMPARE(sizeof(health_status), size_t(3));
    QCOMPARE(offsetof(health_status, errorCode), size_t(1));
    // Positions run from 0 to 43, and the conversion uses the last one for debug index 0.
    QCOMPARE(sizeof(LaserDebug), size_t(44));
    QCOMPARE(sizeof(ScanGeometry), 7 * sizeof(float));
  }

  void defaultsAndUnsetNodeBytes() {
    const node_info node;
    // Unset is 0xFF rather than 0, because 0 is a usable debug index and module number.
    QCOMPARE(node.debugValue, uint8_t(0xFF));
    QCOMPARE(node.debugIndex, uint8_t(0xFF));
    QCOMPARE(node.moduleIndex, uint8_t(0xFF));
    QCOMPARE(node.checksumError, uint8_t(0));
    QCOMPARE(node.packetError, uint8_t(0));

    const LaserScan scan;
    QCOMPARE(scan.stamp, uint64_t(0));
    QCOMPARE(scan.pointCount, 0);
    QVERIFY(scan.points.empty());
    QCOMPARE(scan.config.maxRange, 0.f);
    for (int i = 0; i < LaserDebug::kSize; ++i) QCOMPARE(scan.debug[i], uint8_t(0));
  }

  void nodeArrayCopiedBytewiseKeepsEveryField() {
    node_info source[2];
    source[1].syncFlag = 1;
    source[1].intensity = 0xBEEF;
    source[1].angleWord = 0x7FFF;
    source[1].distance = 12345;
    source[1].stamp = 0x0123456789ABCDEFULL;
    source[1].scanFrequency = 100;
    source[1].debugValue = 7;
    source[1].debugIndex = 3;
    source[1].checksumError = 1;
    source[1].packetError = 1;
    source[1].moduleIndex = 2;
    node_info copy[2];
    std::memcpy(copy, source, sizeof source);
    // memcpy takes padding bytes along too, so comparing the whole arrays is valid here.
    QCOMPARE(std::memcmp(copy, source, sizeof source), 0);
    QCOMPARE(copy[1].stamp, source[1].stamp);
    QCOMPARE(copy[1].checksumError, uint8_t(1));
    QCOMPARE(copy[1].packetError, uint8_t(1));
    QCOMPARE(copy[1].moduleIndex, uint8_t(2));
  }

  void lidarModelCopiesAreIndependent() {
    LidarModel a;
    a.lidarName = QStringLiteral("RV7");
    a.hostname = QStringLiteral("192.168.1.10");
    a.baudrate = 230400;
    a.lidarType = 4;
    a.intensity = true;
    // One copy comes from the constructor and the other from assignment, so both paths are covered
    // by the changes made to the source afterwards.
    LidarModel b(a);
    LidarModel c;
    c = a;
    a.lidarName = QStringLiteral("changed");
    a.hostname.clear();
    a.baudrate = 1;
    a.intensity = false;
    for (const LidarModel *copy : {&b, &c}) {
      QCOMPARE(copy->lidarName, QStringLiteral("RV7"));
      QCOMPARE(copy->hostname, QStringLiteral("192.168.1.10"));
      QCOMPARE(copy->baudrate, 230400);
      QCOMPARE(copy->lidarType, 4);
      QVERIFY(copy->intensity);
    }
  }

  void metaTypesAreRegisteredUnderTheirNames() {
    registerScanRecordMetaTypes();
    for (const char *name : {"LaserScan", "LaserScan&", "device_info", "device_info&"})
      QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    // The reference spelling must resolve to the id of the plain type, not to a second type.
    QCOMPARE(QMetaType::type("LaserScan&"), qMetaTypeId<LaserScan>());
  }

  void laserScanCrossesAQueuedSignalUnchanged() {
    // Repeating the registration gives the same ids, so this test also works when run alone.
    registerScanRecordMetaTypes();
    ScanReceiver receiver;
    QThread worker;
    ScanSender sender;
    // A slot invoked through the event queue runs in the thread its object lives in, so this makes
    // send() run on the worker.
    sender.moveToThread(&worker);
    connect(&sender, &ScanSender::scanReady, &receiver, &ScanReceiver::onScan, Qt::QueuedConnection);

    // The scan is filled before the worker starts; thread start then makes these writes visible to
    // it without a lock.
    LaserScan &scan = sender.scan;
    scan.stamp = 133000000000000000ULL;
    scan.moduleIndex = 2;
    scan.scanFrequency = 10.5;
    scan.sampleRate = 4800;
    scan.intensityBits = 8;
    scan.config.angleIncrement = 0.01f;
    scan.debug[13] = 9;
    for (int i = 0; i < 7200; ++i) scan.points.push_back({i * 0.0008f, 1.0f + i * 0.001f, float(i % 256)});
    scan.pointCount = int32_t(scan.points.size());

    worker.start();
    // Queued by name: the call carries nothing that both threads touch.
    QMetaObject::invokeMethod(&sender, "send", Qt::QueuedConnection);
    // The macro runs the event loop while it waits, which is what delivers the queued scan.
    // Delivery happens on this same thread, so a half-copied scan is never seen.
    QTRY_COMPARE(receiver.received.pointCount, 7200);
    worker.quit();
    // Once the worker has ended, nothing else touches the sender's scan and it can be compared
    // directly.
    worker.wait();

    QCOMPARE(receiver.thread, QThread::currentThreadId());
    QCOMPARE(receiver.received.stamp, scan.stamp);
    QCOMPARE(receiver.received.moduleIndex, uint8_t(2));
    QCOMPARE(receiver.received.scanFrequency, 10.5);
    QCOMPARE(receiver.received.sampleRate, 4800);
    QCOMPARE(receiver.received.debug[13], uint8_t(9));
    QCOMPARE(receiver.received.points.size(), scan.points.size());
    QCOMPARE(std::memcmp(receiver.received.points.data(), scan.points.data(),
                         scan.points.size() * sizeof(ScanPoint)), 0);
  }
};

// Queued delivery needs a QCoreApplication, which this macro creates without any GUI.
QTEST_GUILESS_MAIN(TestScanRecords)
#include "test_scan_records.moc"
