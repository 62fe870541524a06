#include "format_string.h"

#include <QTest>

#include <string>

class TestFormatString : public QObject {
  Q_OBJECT
 private slots:
  void zeroAngleCommand() {
    QCOMPARE(formatString("E %d\r\n", 250), std::string("E 250\r\n"));
    QCOMPARE(formatString("E %d\r\n", -40), std::string("E -40\r\n"));
  }

  // 2047 bytes fit the first 2048-byte buffer with its terminating zero; 2048 need a second pass,
  // which must format from a fresh copy of the arguments (a reused va_list prints garbage).
  void resultsAroundTheFirstBufferSize_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("2047 fits the first buffer") << 2047;
    QTest::newRow("2048 takes a second pass") << 2048;
    QTest::newRow("several doublings") << 20000;
  }
  void resultsAroundTheFirstBufferSize() {
    QFETCH(int, length);
    const std::string body(size_t(length - 4), 'x');
    const std::string result = formatString("%s%c%d", body.c_str(), 'y', 123);
    QCOMPARE(result.size(), size_t(length));
    QCOMPARE(result, body + "y123");
  }

  void nullAndEmptyFormatsGiveEmptyStrings() {
    const char *nullFormat = nullptr;
    const char *emptyFormat = "";
    QCOMPARE(formatString(nullFormat), std::string());
    QCOMPARE(formatString(emptyFormat), std::string());
  }
};

QTEST_APPLESS_MAIN(TestFormatString)
#include "test_format_string.moc"
