/*
 * Table-driven tests that hold Utility's text checks and debug-block decoding to exact expected
 * results. Qt Test runs each slot ending in _data first, and the slot of the same name then runs
 * once per row, fetching its columns by name. Decoder rows carry a raw byte block and a protocol
 * version; the block is copied into a LaserDebug before the call, so a row shows just the bytes
 * that matter. The tables are independent, and the only process-wide setting changed is the
 * application version, set in the test that reads it back.
 */
#include "utility.h"

#include <QCoreApplication>
#include <QDate>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTest>

#include <initializer_list>
#include <utility>

namespace {

using Bytes = std::initializer_list<std::pair<int, uint8_t>>;

// A debug block as a test row: 44 bytes, zero except where given.
QByteArray block(Bytes bytes) {
  // Offsets must stay below LaserDebug::kSize. The bytes are written in list order, so a repeated
  // offset keeps its last value.
  QByteArray raw(LaserDebug::kSize, '\0');
  for (const auto &b : bytes) raw[b.first] = char(b.second);
  return raw;
}

// Copies exactly LaserDebug::kSize bytes without looking at the length of raw, so callers must
// pass a full block, as block() and protocol1Block() build it.
LaserDebug toDebug(const QByteArray &raw) {
  LaserDebug info;
  std::memcpy(info.bytes, raw.constData(), LaserDebug::kSize);
  return info;
}

// A protocol-1 block of a device with firmware 1.5 and hardware 2, filled up to maxIndex.
QByteArray protocol1Block(uint8_t maxIndex, Bytes extra = {}) {
  // Byte 13 is the highest index filled in. Byte 17 packs two numbers, 0x21 being hardware 2 in
  // the high nibble and firmware major 1 in the low one; byte 18 is the minor version 5. The extra
  // bytes go in last, so a row can override these defaults, as {17, 0x20} does.
  QByteArray raw = block({{13, maxIndex}, {17, 0x21}, {18, 5}});
  for (const auto &b : extra) raw[b.first] = char(b.second);
  return raw;
}

// Chained arg() calls fill the lowest-numbered placeholder left, so rows must pass model, major,
// minor, hardware and then the serial number in that order.
const QString kTitle = QStringLiteral("     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4");
const QString kTitleWithSerial = kTitle + QStringLiteral("   序列号: %5");

}  // namespace

class TestUtility : public QObject {
  Q_OBJECT

 private slots:
  // Looks methods up by their text signature, as callers by name do. The strings must be in Qt's
  // normalized form, without blanks, const or references, or indexOfMethod returns -1. Both the
  // two- and three-argument forms of ParseLaserDebugInfo have to be registered.
  void reachableThroughTheMetaObject() {
    const QMetaObject &mo = Utility::staticMetaObject;
    for (const char *signature :
         {"ParseLaserDebugInfo(LaserDebug,QString,uint8_t)", "ParseLaserDebugInfo(LaserDebug,QString)",
          "LaserDebugInfoToQString(LaserDebug,uint8_t)", "LaserDebugHealthInfoToQString(LaserDebug,uint8_t)",
          "LaserDebugInfoToExceptionQString(LaserDebug,uint8_t)", "LaserDebugInfoParsingError(LaserDebug,uint8_t)",
          "AutoConnectToString(int)", "ParsingDataToString(int)", "isIPAddress(QString)", "getIPAddress(QString)",
          "getNetworkPort(QString)", "isSerialNumber(QString)", "aboutText()"})
      QVERIFY2(mo.indexOfMethod(signature) >= 0, signature);
    // Parameter names are not part of a signature, so renaming one would pass the lookups above
    // and is caught only here.
    const QMetaMethod parse = mo.method(mo.indexOfMethod("ParseLaserDebugInfo(LaserDebug,QString,uint8_t)"));
    QCOMPARE(parse.parameterNames(), (QList<QByteArray>{"info", "lidarName", "data_version"}));
  }

  // Reconnection states -1..8 and stream states 0..12; states beyond either end have no text.
  void stateTexts_data() {
    // The row order of the columns is fixed by these addColumn calls: each row must stream a bool,
    // an int and a QString in this sequence.
    QTest::addColumn<bool>("stream");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    const char *reconnection[] = {"自动重新连接雷达失败(请检查雷达连接）， 放弃重新连接",
                                  "自动连接成功.",
                                  "正在重新连接雷达......",
                                  "无雷达端口, 请接入雷达......",
                                  "获取零位偏移角失败, 重新尝试....",
                                  "获取零位偏移角度出错，重新获取中．．．",
                                  "获取雷达信息出错，请接入雷达，重新获取中．．．",
                                  "雷达卡住，尝试修复中",
                                  "发射或者接收异常中....",
                                  "最后一次尝试重新连接雷达......"};
    const char *stream[] = {"正常...",       "数据丢失",       "包头错误",       "包类型出错",   "第一个采样角出错",
                            "最新采样角出错", "校验和错误",     "雷达卡住",       "发射或者接收异常....", "串口掉线....",
                            "雷达掉线....",   "数据包丢失....", "零位包丢失...."};
    QTest::newRow("reconnection -2") << false << -2 << QString();
    // The array starts with the text for state -1, hence the shift by one: state -1 reads entry 0
    // and state 8 reads entry 9, the last. The stream texts start at state 0 and need no shift.
    for (int state = -1; state <= 8; ++state)
      QTest::addRow("reconnection %d", state) << false << state << QString::fromUtf8(reconnection[state + 1]);
    QTest::newRow("reconnection 9") << false << 9 << QString();
    QTest::newRow("stream -1") << true << -1 << QString();
    for (int state = 0; state <= 12; ++state)
      QTest::addRow("stream %d", state) << true << state << QString::fromUtf8(stream[state]);
    QTest::newRow("stream 13") << true << 13 << QString();
  }
  void stateTexts() {
    QFETCH(bool, stream);
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(stream ? Utility::ParsingDataToString(state) : Utility::AutoConnectToString(state), text);
  }

  // A port of 0 means that a valid address came without one, while -1 means that the text is no
  // address at all. An explicit ":0" gives 0 as well, so the port alone cannot tell it from a
  // missing one.
  void typedAddresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isAddress");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("address and port") << "192.168.0.7:8080" << true << "192.168.0.7" << 8080;
    QTest::newRow("address alone") << "192.168.0.7" << true << "192.168.0.7" << 0;
    QTest::newRow("lowest and highest") << "0.0.0.0:0" << true << "0.0.0.0" << 0;
    QTest::newRow("broadcast, top port") << "255.255.255.255:65535" << true << "255.255.255.255" << 65535;
    QTest::newRow("three parts") << "1.2.3" << false << QString() << -1;
    QTest::newRow("empty") << "" << false << QString() << -1;
    QTest::newRow("serial port name") << "ttyUSB0" << false << QString() << -1;
    QTest::newRow("port without digits") << "10.0.0.1:" << false << QString() << -1;
    QTest::newRow("surrounding blank") << " 10.0.0.1" << false << QString() << -1;
    // Faults of a pattern whose dots matched any character and whose numbers were unbounded.
    QTest::newRow("dot is not a wildcard") << "192a168b0c7" << false << QString() << -1;
    QTest::newRow("dot wildcard with port") << "192a168b0c7:80" << false << QString() << -1;
    QTest::newRow("octet above 255") << "256.1.1.1" << false << QString() << -1;
    QTest::newRow("octet 999") << "10.0.999.1" << false << QString() << -1;
    QTest::newRow("port above 65535") << "10.0.0.1:65536" << false << QString() << -1;
    // The number does not fit an int, so it must end up as -1 too and not as some wrapped value
    // that looks like a port.
    QTest::newRow("port beyond int") << "10.0.0.1:99999999999" << false << QString() << -1;
    QTest::newRow("octal-looking octet") << "010.0.0.1" << false << QString() << -1;
    // These are digits in Unicode but not the ASCII 0 to 9, so a digit test that accepts every
    // Unicode digit would fail this row.
    QTest::newRow("full-width digits") << QStringLiteral("１９２.１６８.０.７") << false << QString() << -1;
  }
  void typedAddresses() {
    QFETCH(QString, text);
    QFETCH(bool, isAddress);
    QFETCH(QString, host);
    QFETCH(int, port);
    // The three functions are run on the same text because they must agree on what counts as an
    // address: a bad port also makes the host unavailable.
    QCOMPARE(Utility::isIPAddress(text), isAddress);
    QCOMPARE(Utility::getIPAddress(text), host);
    // QCOMPARE treats a null and an empty QString as equal, so the line above cannot see the
    // difference. Refused text must give a null string.
    QCOMPARE(Utility::getIPAddress(text).isNull(), !isAddress);
    QCOMPARE(Utility::getNetworkPort(text), port);
  }

  // The accepted form is sixteen groups of one or two digits with exactly one blank or tab between
  // them and nothing around them. The serial number shown in the window title, sixteen digits run
  // together, is a different form and is refused here.
  void serialNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isSerial");
    QTest::newRow("sixteen numbers") << "12 3 45 6 7 8 9 10 11 12 13 14 15 16 17 18" << true;
    QTest::newRow("single digits") << "2 0 2 3 0 5 1 2 0 0 0 0 1 2 3 4" << true;
    QTest::newRow("tab separator") << "1\t2 3 4 5 6 7 8 9 10 11 12 13 14 15 16" << true;
    QTest::newRow("fifteen numbers") << "12 3 45 6 7 8 9 10 11 12 13 14 15 16 17" << false;
    QTest::newRow("seventeen numbers") << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17" << false;
    QTest::newRow("three digits") << "123 3 45 6 7 8 9 10 11 12 13 14 15 16 17 18" << false;
    QTest::newRow("two blanks") << "12  3 45 6 7 8 9 10 11 12 13 14 15 16 17 18" << false;
    QTest::newRow("trailing blank") << "12 3 45 6 7 8 9 10 11 12 13 14 15 16 17 18 " << false;
    QTest::newRow("sixteen digits run together") << "2023051200001234" << false;
    QTest::newRow("full-width digit") << QStringLiteral("１ 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16") << false;
  }
  void serialNumbers() {
    QFETCH(QString, text);
    QFETCH(bool, isSerial);
    QCOMPARE(Utility::isSerialNumber(text), isSerial);
  }

  // The serial number is the date followed by an eight-digit running number. That number has 21
  // bits: the low 2, 3 and 2 bits of bytes 25, 26 and 27, then 7 bits each from bytes 28 and 29.
  // For 0x12, 0x3D, 0x7D, 0x03, 0x41 this is (21 << 16) + (1 << 14) + (3 << 7) + 65 = 1393089,
  // padded to 01393089.
  void workingTitle_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("title");
    const QString rv = QStringLiteral("RV7");
    QTest::newRow("protocol 1, versions") << protocol1Block(3) << 1 << kTitle.arg(rv).arg(1).arg(5).arg(2);
    // Year 2024 (byte 25 >> 2 = 4), July, day 31; running number 1393089 from the low bits.
    QTest::newRow("protocol 1, serial number")
        << protocol1Block(13, {{25, 0x12}, {26, 0x3D}, {27, 0x7D}, {28, 0x03}, {29, 0x41}}) << 1
        << kTitleWithSerial.arg(rv).arg(1).arg(5).arg(2).arg(QStringLiteral("2024073101393089"));
    // Year bits of 0 stand for 2020, 3 << 3 is March and 5 << 2 is day 5. Month, day and running
    // number must keep their leading zeros, or the text would be shorter than sixteen digits.
    QTest::newRow("protocol 1, serial with leading zeros")
        << protocol1Block(13, {{26, 3 << 3}, {27, 5 << 2}}) << 1
        << kTitleWithSerial.arg(rv).arg(1).arg(5).arg(2).arg(QStringLiteral("2020030500000000"));
    // Byte 25 holds a year here, yet the serial number is left out: it needs a highest index of
    // 13.
    QTest::newRow("protocol 1, index 12 has no serial")
        << protocol1Block(12, {{25, 0x12}}) << 1 << kTitle.arg(rv).arg(1).arg(5).arg(2);
    QTest::newRow("protocol 1 layout for version 2") << protocol1Block(3) << 2 << kTitle.arg(rv).arg(1).arg(5).arg(2);
    // 0x20 leaves hardware 2 in the high nibble but clears the low nibble, which is the firmware
    // major version in the dump. That is enough to suppress the whole title.
    QTest::newRow("protocol 1, hardware nibble 0") << protocol1Block(3, {{17, 0x20}}) << 1 << QString();
    QTest::newRow("protocol 1, index 1") << protocol1Block(1) << 1 << QString();
    // The index is a signed byte, so 0xFF is -1 and counts as not filled, not as 255.
    QTest::newRow("protocol 1, index -1") << protocol1Block(0xFF) << 1 << QString();
    QTest::newRow("protocol 1 block read as protocol 0") << protocol1Block(3) << 0 << QString();
    // Protocol 0 keeps its versions elsewhere: byte 2 holds hardware 3 and major 1, byte 3 the
    // minor version 7, and the low nibble of byte 6 the year. The rows below each change one byte
    // of a copy, so a missing title can be traced to that byte.
    const QByteArray v0 = block({{2, 0x31}, {3, 7}, {6, 0x05}, {13, 2}});
    QTest::newRow("protocol 0, versions") << v0 << 0 << kTitle.arg(rv).arg(1).arg(7).arg(3);
    QByteArray v0TopBit = v0;
    v0TopBit[4] = char(0x80);
    QTest::newRow("protocol 0, top bit in byte 4") << v0TopBit << 0 << QString();
    QByteArray v0NoYear = v0;
    // The two high bits stay set, so the byte is not zero, but its year nibble is.
    v0NoYear[6] = char(0xC0);
    QTest::newRow("protocol 0, year nibble 0") << v0NoYear << 0 << QString();
    QByteArray v0Index1 = v0;
    v0Index1[13] = 1;
    QTest::newRow("protocol 0, index 1") << v0Index1 << 0 << QString();
  }
  void workingTitle() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, version);
    QFETCH(QString, title);
    QCOMPARE(Utility::ParseLaserDebugInfo(toDebug(bytes), QStringLiteral("RV7"), uint8_t(version)), title);
  }

  // Each fault has one bit in byte 16, and the brackets show that byte as two hex digits. 0x41 has
  // bits 0 and 6 set, which gives the first and the last name of the 0x7F row. An empty health
  // text does not prove a healthy device, since unreadable blocks give one too.
  void healthAndFaults_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("health");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("parsingError");
    QTest::newRow("sensor and communication") << protocol1Block(3, {{16, 0x41}}) << 1
                                              << QStringLiteral("[41]Sensor异常 通讯异常")
                                              << QStringList{"Sensor异常", "通讯异常"} << false;
    QTest::newRow("every fault") << protocol1Block(3, {{16, 0x7F}}) << 1
                                 << QStringLiteral("[7f]Sensor异常 Encode异常 Ref电压异常 PD电压异常 LD电压异常 数据异常 通讯异常")
                                 << QStringList{"Sensor异常", "Encode异常", "Ref电压异常", "PD电压异常",
                                                "LD电压异常", "数据异常", "通讯异常"}
                                 << false;
    QTest::newRow("healthy") << protocol1Block(3) << 1 << QString() << QStringList() << false;
    QTest::newRow("version byte unusable") << protocol1Block(3, {{16, 0x41}, {17, 0x20}}) << 1 << QString()
                                           << QStringList() << true;
    // Same unusable version byte as above, but with index 1 the block is not filled yet, which is
    // no parsing error. The error needs a filled block.
    QTest::newRow("version byte unusable, not filled") << protocol1Block(1, {{16, 0x41}, {17, 0x20}}) << 1
                                                       << QString() << QStringList() << false;
    QTest::newRow("not filled") << protocol1Block(1, {{16, 0x41}}) << 1 << QString() << QStringList() << false;
    QTest::newRow("top bit in byte 15") << protocol1Block(3, {{15, 0x80}, {16, 0x41}}) << 1 << QString()
                                        << QStringList() << false;
    QTest::newRow("version 0") << protocol1Block(3, {{16, 0x41}}) << 0 << QString() << QStringList() << false;
    // The title accepts version 2 with the protocol 1 layout, but here the unusable version byte,
    // an error under version 1, raises none.
    QTest::newRow("version 2") << protocol1Block(3, {{16, 0x41}, {17, 0x20}}) << 2 << QString() << QStringList()
                               << false;
  }
  void healthAndFaults() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, version);
    QFETCH(QString, health);
    QFETCH(QStringList, faults);
    QFETCH(bool, parsingError);
    const LaserDebug info = toDebug(bytes);
    QCOMPARE(Utility::LaserDebugHealthInfoToQString(info, uint8_t(version)), health);
    QCOMPARE(Utility::LaserDebugInfoToExceptionQString(info, uint8_t(version)), faults);
    QCOMPARE(Utility::LaserDebugInfoParsingError(info, uint8_t(version)), parsingError);
  }

  // The brackets carry the raw byte that holds the field, so that a dump can be checked against
  // the bytes on the wire (0x35 reads "35", not a doubled or negative value).
  void debugDumpBracketsTheRawByte_data() {
    // Where a byte holds several fields, the brackets follow the first one only. The split differs
    // by byte: 0xFA gives 0xFA >> 3 = 31 and the low three bits 2. Number joins two 7-bit bytes,
    // (1 << 7) + 2 = 130, and LaserCurrent drops the top bit, so 0xC8 reads 72. The comparison is
    // exact, so line endings count as well.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("dump");
    QTest::newRow("protocol 0")
        << block({{0, 0x35}, {1, 0xFA}, {2, 0x31}, {3, 0x07}, {4, 0x2C}, {5, 0xBF}, {6, 0xC5}, {7, 0x01},
                  {8, 0x02}, {10, 0x4B}, {11, 0xC8}, {13, 0xFE}})
        << 0
        << QStringLiteral(
               "CustomVerMajor = 3[35]\r\nCustomVerMinor = 5\r\nlidarmodel = 31[fa]\r\nDebugInfTranVer = 2\r\n"
               "hardwareVer = 3[31]\r\nsoftwareVerMajor = 1\r\nsoftwareVerMinor = 7[07]\r\n"
               "BoradHardVer = 2[2c]\r\nMoth = 12\r\nOutput2K4K5K = 5[bf]\r\nDate = 31\r\nGNoise = 3[c5]\n"
               "SNoise = 0\r\nMotorCtl = 0\r\nYear = 5\r\nNumber = 130[01][02]\nHealth = 0[00]\r\n"
               "CustomhardwareVer = 4[4b]\r\nCustomsoftwareVer = 11\r\nLaserCurrent = 72[c8]\r\n"
               "MaxDebugIndex = -2\r\n");
    // Byte 14 splits after its top three bits, not into nibbles: 0x65 >> 5 is 3 and the rest is 5.
    // The values of bytes 22 to 24 use all eight bits unsigned, so 0xC8 reads 200 here and 0xFF
    // reads 255.
    const QByteArray v1 = block({{13, 13}, {14, 0x65}, {15, 0x02}, {16, 0x41}, {17, 0x21}, {18, 0x05},
                                 {19, 0x12}, {20, 0x34}, {21, 0x56}, {22, 0xC8}, {23, 0x0A}, {24, 0xFF}});
    const QString v1Dump = QStringLiteral(
        "CustomVerMajor = 3[65]\r\nCustomVerMinor = 5\r\nProtoMode = 2[02]\r\nHealth = 65[41]\r\n"
        "hardwareVer = 2[21]\r\nsoftwareVerMajor = 1\r\nsoftwareVerMinor = 5[05]\r\nMeasureMode = 1[12]\r\n"
        "WorkMode = 2\r\nMasterMode = 3[34]\r\nPlatFormMode = 4\r\nFactorVer = 5[56]\r\nLaserMode = 6\r\n"
        "PDVal = 200[c8]\r\nLDVal = 10[0a]\r\nREFVal = 255[ff]\r\nMaxDebugIndex = 13\r\n");
    QTest::newRow("protocol 1") << v1 << 1 << v1Dump;
    QTest::newRow("any non-zero version") << v1 << 7 << v1Dump;
    QByteArray unfilled = v1;
    // Unlike the title and the health text, the dump does not depend on the highest index: with 0
    // only the last line changes.
    unfilled[13] = 0;
    QTest::newRow("unfilled block is dumped too")
        << unfilled << 1 << QString(v1Dump).replace(QStringLiteral("MaxDebugIndex = 13"), QStringLiteral("MaxDebugIndex = 0"));
  }
  void debugDumpBracketsTheRawByte() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, version);
    QFETCH(QString, dump);
    QCOMPARE(Utility::LaserDebugInfoToQString(toDebug(bytes), uint8_t(version)), dump);
  }

  void aboutAndClockTexts() {
    // Must come before aboutText(), which puts the application version into its first lines. The
    // build time varies, so only the text around it is compared.
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.11"));
    const QString about = Utility::aboutText();
    QVERIFY2(about.startsWith(QStringLiteral("<font color = green> 软件版本 </font> <br/> 0.3.11 <br/> "
                                             "<font color = green> 编译时间 </font> <br/> ")),
             qPrintable(about));
    QVERIFY(about.endsWith(QStringLiteral(" <br/> ")));

    // The date is taken on both sides of the call because midnight may pass in between; the
    // weekday shown must then match one of the two.
    const QDate before = QDate::currentDate();
    const QString now = Utility::showCurrentTime();
    const QDate after = QDate::currentDate();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so the list starts with Monday and is
    // indexed with one less.
    static const QStringList weekdays{"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期天"};
    QVERIFY2(QRegularExpression(QStringLiteral("\\A\\d{4} - \\d\\d - \\d\\d \\d\\d:\\d\\d:\\d\\d \\S+\\z")).match(now).hasMatch(),
             qPrintable(now));
    // The weekday is whatever follows the last blank; the pattern above has already made sure that
    // it contains none itself.
    const QString weekday = now.section(QLatin1Char(' '), -1);
    QVERIFY2(weekday == weekdays[before.dayOfWeek() - 1] || weekday == weekdays[after.dayOfWeek() - 1],
             qPrintable(now));

    QCOMPARE(Utility::orvixToolChangeLog(), QString());  // the program ships no change log
  }
};

// Creates a QCoreApplication without any GUI, so the tests run without a display. The moc include
// must follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUtility)
#include "test_utility.moc"
