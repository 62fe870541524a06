// The PLX network parameters as text and back: the serial number's packed BCD and dotted
// addresses.
#include "plx_parameter_text.h"

#include <QTest>

#include <cstring>

Q_DECLARE_METATYPE(QVector<int>)

namespace {
QVector<int> bytesOf(const uint8_t *bytes, int n) {
  QVector<int> out;
  for (int i = 0; i < n; ++i) out << bytes[i];
  return out;
}
}  // namespace

class TestPlxParameterText : public QObject {
  Q_OBJECT

 private slots:
  void serialNumberReadsAsTheDeviceHoldsIt_data() {
    QTest::addColumn<QVector<int>>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("two-digit and one-digit bytes")
        << QVector<int>{0x20, 0x21, 0x05, 0x09, 0x10, 0, 0x99, 1, 2, 3, 4, 5, 6, 7, 8, 0x90}
        << "20 21 5 9 10 0 99 1 2 3 4 5 6 7 8 90";
    QTest::newRow("all zero") << QVector<int>(16, 0) << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    // Not BCD: shown in hexadecimal, so the user sees what the device holds.
    QTest::newRow("not BCD") << QVector<int>{0x1A, 0xFF, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                             << "1A FF B 0 0 0 0 0 0 0 0 0 0 0 0 0";
  }
  void serialNumberReadsAsTheDeviceHoldsIt() {
    QFETCH(QVector<int>, bytes);
    QFETCH(QString, text);
    uint8_t serial[16];
    for (int i = 0; i < 16; ++i) serial[i] = uint8_t(bytes[i]);
    QCOMPARE(plxtext::serialNumberText(serial), text);
  }

  void serialNumberPacksIntoBcd_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVector<int>>("bytes");
    QTest::newRow("as shown") << "20 21 5 9 10 0 99 1 2 3 4 5 6 7 8 90" << true
                              << QVector<int>{0x20, 0x21, 0x05, 0x09, 0x10, 0, 0x99, 1, 2, 3, 4, 5, 6, 7, 8, 0x90};
    QTest::newRow("leading zero digit") << "09 10 00 01 02 03 04 05 06 07 08 11 12 13 14 15" << true
                                        << QVector<int>{9, 0x10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x12, 0x13,
                                                        0x14, 0x15};
    QTest::newRow("tab separators") << "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16" << true
                                    << QVector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                                    0x16};
    const QVector<int> untouched(16, 0xEE);
    QTest::newRow("fifteen groups") << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15" << false << untouched;
    QTest::newRow("seventeen groups") << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17" << false << untouched;
    QTest::newRow("a hexadecimal group") << "1A 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" << false << untouched;
    QTest::newRow("three digits") << "100 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" << false << untouched;
    QTest::newRow("two blanks") << "1  2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" << false << untouched;
    QTest::newRow("trailing blank") << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 " << false << untouched;
    QTest::newRow("a sign") << "-1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" << false << untouched;
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("١ 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16") << false
                                      << untouched;
    QTest::newRow("empty") << "" << false << untouched;
  }
  void serialNumberPacksIntoBcd() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QVector<int>, bytes);
    uint8_t serial[16];
    std::memset(serial, 0xEE, sizeof serial);
    QCOMPARE(plxtext::packSerialNumber(text, serial), accepted);
    QCOMPARE(bytesOf(serial, 16), bytes);
  }

  void addressesPackFirstByteFirst_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVector<int>>("bytes");
    const QVector<int> untouched{0xEE, 0xEE, 0xEE, 0xEE};
    QTest::newRow("private address") << "192.168.0.7" << true << QVector<int>{192, 168, 0, 7};
    QTest::newRow("loopback") << "127.0.0.1" << true << QVector<int>{127, 0, 0, 1};
    QTest::newRow("extremes") << "0.255.0.255" << true << QVector<int>{0, 255, 0, 255};
    QTest::newRow("octet 256") << "192.168.1.256" << false << untouched;
    QTest::newRow("octet 300 first") << "300.1.1.1" << false << untouched;
    QTest::newRow("a letter") << "192.168.1.x" << false << untouched;
    QTest::newRow("three parts") << "192.168.1" << false << untouched;
    QTest::newRow("five parts") << "192.168.1.1.1" << false << untouched;
    QTest::newRow("empty part") << "192..1.1" << false << untouched;
    QTest::newRow("with a port") << "192.168.1.10:80" << false << untouched;
    QTest::newRow("leading zero") << "192.168.01.1" << false << untouched;
    QTest::newRow("a sign") << "192.168.+1.1" << false << untouched;
    QTest::newRow("inner blank") << "192.168. 1.1" << false << untouched;
    QTest::newRow("empty") << "" << false << untouched;
  }
  void addressesPackFirstByteFirst() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QVector<int>, bytes);
    uint8_t address[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    QCOMPARE(plxtext::parseIpv4(text, address), accepted);
    QCOMPARE(bytesOf(address, 4), bytes);
    if (accepted) QCOMPARE(plxtext::ipv4Text(address), text);
  }
};

QTEST_APPLESS_MAIN(TestPlxParameterText)
#include "test_plx_parameter_text.moc"
