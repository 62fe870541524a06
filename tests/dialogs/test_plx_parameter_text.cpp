// The PLX network parameters as text and back: the serial number's packed BCD and dotted
// addresses; and the fields a lidar did not take, read back after a write.
#include "plx_parameter_check.h"
#include "plx_parameter_text.h"

#include <QTest>

#include <cstring>

// Runs table-driven checks on conversions between text and bytes, and on a field-by-field
// comparison of two records. Each method ending in _data fills rows, and Qt Test runs the slot of
// the same name once per row, where QFETCH reads the columns by name. The parsing slots fill their
// output with 0xEE first, so a refused text has to leave the bytes alone as well as return false.
// The read-back slot alters a copy of the written record, then checks the reported differences and
// the message built from them. Byte lists travel through the rows as QVector<int>, hence the
// metatype declaration.
Q_DECLARE_METATYPE(QVector<int>)

namespace {
// Widens raw bytes to int so that QCOMPARE can set them against an expected column. The caller
// must pass at least n readable bytes.
QVector<int> bytesOf(const uint8_t *bytes, int n) {
  QVector<int> out;
  for (int i = 0; i < n; ++i) out << bytes[i];
  return out;
}

// What was written in the tests below.
plx_info writtenRecord() {
  plx_info info;
  const uint8_t host[4] = {127, 0, 0, 1}, lidar[4] = {127, 0, 0, 9};
  std::memcpy(info.localIp, host, 4);
  std::memcpy(info.remoteIp, lidar, 4);
  info.port = 40000;
  // Gives 0x10 up to 0x1F, sixteen different values, so a swapped or missing byte would show.
  // Those from 0x1A on are not BCD and therefore appear in hexadecimal in the expected texts
  // further down.
  for (int i = 0; i < 16; ++i) info.serialNumber[i] = uint8_t(0x10 + i);
  return info;
}
}  // namespace

class TestPlxParameterText : public QObject {
  Q_OBJECT

 private slots:
  void serialNumberReadsAsTheDeviceHoldsIt_data() {
    QTest::addColumn<QVector<int>>("bytes");
    QTest::addColumn<QString>("text");
    // Each byte prints as its two nibbles with a leading zero dropped: 0x20 gives "20", 0x05 gives
    // "5", 0x00 gives "0".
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
    // Every row must supply sixteen values, since the loop indexes the vector without checking its
    // size.
    for (int i = 0; i < 16; ++i) serial[i] = uint8_t(bytes[i]);
    QCOMPARE(plxtext::serialNumberText(serial), text);
  }

  void serialNumberPacksIntoBcd_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVector<int>>("bytes");
    // The reverse of the first display row: the shown text packs back into the same sixteen bytes.
    QTest::newRow("as shown") << "20 21 5 9 10 0 99 1 2 3 4 5 6 7 8 90" << true
                              << QVector<int>{0x20, 0x21, 0x05, 0x09, 0x10, 0, 0x99, 1, 2, 3, 4, 5, 6, 7, 8, 0x90};
    // "09" and "9" both pack to 0x09, so different texts can give the same serial number.
    QTest::newRow("leading zero digit") << "09 10 00 01 02 03 04 05 06 07 08 11 12 13 14 15" << true
                                        << QVector<int>{9, 0x10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x12, 0x13,
                                                        0x14, 0x15};
    // Each decimal digit fills one nibble: "10" becomes 0x10, which is 16, and not 0x0A.
    QTest::newRow("tab separators") << "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16" << true
                                    << QVector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                                    0x16};
    // 0xEE has no decimal nibble, so no accepted group could produce it and a stray write cannot
    // pass unnoticed.
    const QVector<int> untouched(16, 0xEE);
    QTest::newRow("fifteen groups") << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15" << false << untouched;
    QTest::newRow("seventeen groups") << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17" << false << untouched;
    QTest::newRow("a hexadecimal group") << "1A 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" << false << untouched;
    QTest::newRow("three digits") << "100 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" << false << untouched;
    // Exactly one separator may stand between groups; a second blank is refused and not skipped.
    QTest::newRow("two blanks") << "1  2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" << false << untouched;
    QTest::newRow("trailing blank") << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 " << false << untouched;
    QTest::newRow("a sign") << "-1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" << false << untouched;
    // Unicode classes this character as a decimal digit, so a check such as QChar::isDigit would
    // let it through.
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
    // Refused here, although a serial number group may begin with zero. One spelling per octet is
    // what lets an accepted address be compared with its formatted text.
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
    // A refused address still holds the 0xEE filling, so only accepted texts can make the round
    // trip.
    if (accepted) QCOMPARE(plxtext::ipv4Text(address), text);
  }

  // Each written field the record read back does not hold, by the dialog's caption, in the
  // dialog's order; what is not written (versions, model) is never named.
  void readBackNamesTheFieldsNotTaken_data() {
    QTest::addColumn<QString>("change");  // what the lidar kept of its own
    QTest::addColumn<QStringList>("named");
    // Each expected entry reads field|written|held, the form the slot joins its results into.
    QTest::newRow("everything taken") << "" << QStringList();
    QTest::newRow("versions and model are not written") << "model" << QStringList();
    QTest::newRow("port kept") << "port" << QStringList{"雷达端口|40000|2368"};
    // Only the last byte differs, 0x1F against 0x99, yet the serial number is reported whole on
    // both sides.
    QTest::newRow("one serial byte kept")
        << "serial" << QStringList{"序列号|10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F|"
                                   "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 99"};
    // The change list starts with the port while the expected list starts with the host address,
    // so the order must come from the comparison itself.
    QTest::newRow("nothing taken") << "port,host,lidar,serial"
                                   << QStringList{"主机IP|127.0.0.1|192.168.1.100", "雷达IP|127.0.0.9|192.168.1.233",
                                                  "雷达端口|40000|2368",
                                                  "序列号|10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F|"
                                                  "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 99"};
  }
  void readBackNamesTheFieldsNotTaken() {
    QFETCH(QString, change);
    QFETCH(QStringList, named);
    const plx_info written = writtenRecord();
    // Starting from an exact copy means each word in the change column introduces its own
    // difference and no other.
    plx_info held = written;
    const QStringList kept = change.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (kept.contains(QLatin1String("model"))) {
      held.model = 201;
      held.firmwareVersion = 5;
      held.hardwareVersion = 2;
    }
    if (kept.contains(QLatin1String("port"))) held.port = 2368;
    if (kept.contains(QLatin1String("host"))) std::memcpy(held.localIp, "\xC0\xA8\x01\x64", 4);
    if (kept.contains(QLatin1String("lidar"))) std::memcpy(held.remoteIp, "\xC0\xA8\x01\xE9", 4);
    if (kept.contains(QLatin1String("serial"))) held.serialNumber[15] = 0x99;
    QStringList got;
    const QVector<plxcheck::FieldNotTaken> fields = plxcheck::fieldsNotTaken(written, held);
    for (const plxcheck::FieldNotTaken &field : fields) got << field.field + "|" + field.written + "|" + field.held;
    QCOMPARE(got, named);
    if (!fields.isEmpty()) {
      const QStringList lines = plxcheck::notTakenMessage(fields).split(QLatin1Char('\n'));
      // One field gives 3 lines and four fields give 9.
      QCOMPARE(lines.size(), 2 * named.size() + 1);  // the heading, then two lines a field
      QCOMPARE(lines.at(1), QStringLiteral("%1 写入: %2").arg(fields[0].field, fields[0].written));
      QCOMPARE(lines.at(2), QStringLiteral("%1 读回: %2").arg(fields[0].field, fields[0].held));
    }
  }
};

// No application object is created, so tests added here cannot use widgets or anything else that
// needs one.
QTEST_APPLESS_MAIN(TestPlxParameterText)
#include "test_plx_parameter_text.moc"
