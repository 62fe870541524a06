// The fixed text tables every driver and the front class share.
#include "driver_interface.h"

#include <QtTest>

class TestDriverContract : public QObject {
  Q_OBJECT
 private slots:
  void errorText_data();
  void errorText();
  void modelName_data();
  void modelName();
};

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

void TestDriverContract::errorText() {
  QFETCH(int, code);
  QFETCH(QString, text);
  QCOMPARE(QString::fromUtf8(kvlidar::driverErrorText(code)), text);
}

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

QTEST_GUILESS_MAIN(TestDriverContract)
#include "test_driver_contract.moc"
