// The fixed text tables every driver and the front class share, and the base's hand-over of
// published batches.
#include "driver_interface.h"

#include <QtTest>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// The smallest driver: the base's state and hand-over, no device behind it.
class HandOverDriver : public kvlidar::DriverInterface {
 public:
  using DriverInterface::clearPublishedNodes;
  using DriverInterface::dataEvent;
  using DriverInterface::fetchPublishedNodes;
  using DriverInterface::publishNodes;
  using DriverInterface::scanning;

  // These overrides are inert: most calls that would need a device return -2, the code a fetch
  // also gives once scanning has stopped. Only isScanning and fetchScanNodes reach the base, so
  // what the hand-over test sees comes from the base alone.
  void setAutoConnectCallback(kvlidar::AutoConnectCallback) override {}
  void setZeroAngleOffsetCallback(kvlidar::ZeroAngleOffsetCallback) override {}
  void setLaserInfoCallback(kvlidar::LaserInfoCallback) override {}
  void setParsingCallback(kvlidar::ParsingCallback) override {}
  int connect(const char *, uint32_t) override { return -2; }
  const char *DescribeError(bool) override { return ""; }
  void disconnect() override {}
  std::string getSDKVersion() override { return ""; }
  // This reads the base's own flag. The test sets that flag by hand, which takes the place of a
  // running scan thread.
  bool isScanning() override { return scanning; }
  bool isConnected() override { return false; }
  bool setIntensityEnabled(bool) override { return true; }
  bool setAutoReconnect(bool) override { return true; }
  int getHealth(health_status &, uint32_t) override { return -2; }
  int getDeviceInfo(device_info &, uint32_t) override { return -2; }
  int startScan(bool, uint32_t) override { return -2; }
  int stop() override { return 0; }
  // The count goes in as the capacity of nodes and comes out as the number of nodes copied, so a
  // caller has to set it again before each fetch.
  int fetchScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) override {
    return fetchPublishedNodes(nodes, count, timeoutMs);
  }
  int getScanFrequency(scan_frequency &, uint32_t) override { return -2; }
  int raiseScanFrequency(scan_frequency &, uint32_t) override { return -2; }
  int lowerScanFrequency(scan_frequency &, uint32_t) override { return -2; }
  int raiseScanFrequencyFine(scan_frequency &, uint32_t) override { return -2; }
  int lowerScanFrequencyFine(scan_frequency &, uint32_t) override { return -2; }
  int getSamplingRate(sample_rate_code &, uint32_t) override { return -2; }
  int setSamplingRate(sample_rate_code &, uint32_t) override { return -2; }
  int getZeroOffsetAngle(zero_offset_record &, uint32_t) override { return -2; }
  int requestTextC9(std::string &, size_t &, size_t, uint32_t) override { return -2; }
  int requestTextC8(std::string &, size_t &, size_t, uint32_t) override { return -2; }
  int requestTextCA(std::string &, size_t &, size_t, uint32_t) override { return -2; }
  int requestTextCB(std::string &, size_t &, size_t, uint32_t) override { return -2; }
  int debugOn(std::string &, size_t &, size_t, uint32_t) override { return -2; }
  int sendCommand40(uint32_t) override { return -2; }
  int enterTextMode(std::string &, size_t &, size_t, uint32_t) override { return -2; }
  int exitTextMode(std::string &, size_t &, size_t, uint32_t) override { return -2; }
  int sendText(const std::string &, std::string &, size_t &, size_t, uint32_t) override { return -2; }
  int saveToMemory(std::string &, size_t &, size_t, uint32_t) override { return -2; }
  int sendCommandDA(std::string &, size_t &, size_t, uint32_t) override { return -2; }
};

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows for the slot of
// the same name without that ending.
class TestDriverContract : public QObject {
  Q_OBJECT
 private slots:
  void errorText_data();
  void errorText();
  void modelName_data();
  void modelName();
  void fetchWokenWithoutABatchWaitsForTheNext();
};

// The rows cover both ends of the table, 0 and 17, and a code beyond each end. Code 11 has an
// entry of its own in lower case, while codes outside the table give "Unknown error" with a
// capital, so the two cases can be told apart.
void TestDriverContract::errorText_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("text");
  QTest::newRow("0") << 0 << "No error";
  QTest::newRow("2 (odd wording kept)") << 2 << "Device is not permission";
  QTest::newRow("11 lower case") << 11 << "unknown error";
  QTest::newRow("12") << 12 << "Operation timed out";
  QTest::newRow("13") << 13 << "Device is not open";
  QTest::newRow("16") << 16 << "Device Tremble";
  QTest::newRow("17 last") << 17 << "Laser Failure";
  QTest::newRow("18 past the end") << 18 << "Unknown error";
  QTest::newRow("negative") << -1 << "Unknown error";
}

// The comparison is exact, case included: callers may see these texts, so a changed letter fails
// here.
void TestDriverContract::errorText() {
  QFETCH(int, code);
  QFETCH(QString, text);
  QCOMPARE(QString::fromUtf8(kvlidar::driverErrorText(code)), text);
}

// Model codes are sparse, running from 1 to 200 with gaps. Code 0 and the gap at 22 both give the
// fallback, spelled "unkown" exactly as in the rows.
void TestDriverContract::modelName_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("name");
  QTest::newRow("1") << 1 << "KX31";
  QTest::newRow("7") << 7 << "K9MAX";
  QTest::newRow("21") << 21 << "KX48";
  QTest::newRow("22 gap") << 22 << "unkown";
  QTest::newRow("50") << 50 << "RV7";
  QTest::newRow("102") << 102 << "WR65";
  QTest::newRow("200") << 200 << "KX49";
  QTest::newRow("0") << 0 << "unkown";
}

void TestDriverContract::modelName() {
  QFETCH(int, code);
  QFETCH(QString, name);
  QCOMPARE(QString::fromStdString(kvlidar::lidarModelName(code)), name);
}

// A fetch can copy a batch after the publisher released the lock and before it signalled; the
// next fetch then wakes to nothing. While the scan thread runs that must not end the caller's
// loop as a failure: it waits on for the next batch. Only a stopped scan thread's wake-up fails.
void TestDriverContract::fetchWokenWithoutABatchWaitsForTheNext() {
  // With the event set but no batch stored, the fetch wakes, finds nothing and waits out its 200
  // ms. It then returns -1 and sets the count from 10 to 0; a return of -2 here would tell the
  // caller that scanning had stopped.
  HandOverDriver driver;
  std::vector<node_info> nodes(10);
  driver.scanning = true;
  driver.dataEvent.set();  // the signal of a batch that is already gone
  size_t count = nodes.size();
  QCOMPARE(driver.fetchScanNodes(nodes.data(), count, 200), -1);
  QCOMPARE(count, size_t(0));

  // The same stale signal again, but now a batch follows 50 ms later. The fetch has to outlast the
  // first wake-up and return the three nodes of the batch, well within its 5000 ms.
  driver.dataEvent.set();
  std::vector<node_info> batch(3);
  batch[0].distance = 1234;
  std::thread publisher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    driver.publishNodes(batch.data(), batch.size());
  });
  // The timed-out fetch left the count at 0, which would now mean a buffer without room.
  count = nodes.size();
  QCOMPARE(driver.fetchScanNodes(nodes.data(), count, 5000), 0);
  publisher.join();
  QCOMPARE(count, size_t(3));
  QCOMPARE(nodes[0].distance, uint16_t(1234));

  // A stopped scan thread wakes the fetch: it fails at once and leaves the count alone.
  driver.scanning = false;
  // Scanning is off before the signal, so the woken fetch sees a stopped scan. The 7 is only a
  // mark: it must still be there afterwards, unlike after a timeout, which writes 0.
  driver.dataEvent.set();
  count = 7;
  QCOMPARE(driver.fetchScanNodes(nodes.data(), count, 5000), -2);
  QCOMPARE(count, size_t(7));
}

// This main creates a core application without a GUI, so the test runs on a machine that has no
// display.
QTEST_GUILESS_MAIN(TestDriverContract)
#include "test_driver_contract.moc"
