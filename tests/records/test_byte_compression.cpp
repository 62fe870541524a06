// The four byte-array compression functions with their opposite return conventions: round trips
// around the 32 KiB chunk size, damaged and truncated gzip streams, destinations too small, and
// the empty destination that decompression must not report as success.
#include "byte_compression.h"

#include <QTest>

#include <random>

namespace {
QStringList debugLines;
void collectDebug(QtMsgType, const QMessageLogContext &, const QString &message) { debugLines.append(message); }

// The size seeds the generator, so equal sizes give equal bytes and a failure repeats exactly.
QByteArray sampleBytes(int size) {
  std::mt19937 rng{uint32_t(size)};
  QByteArray bytes(size, '\0');
  // Half text-like, half noise: compressible, but not trivially.
  for (int i = 0; i < size; ++i) bytes[i] = char(i % 3 ? 'a' + (i / 7) % 26 : int(rng() & 0xFF));
  return bytes;
}
}  // namespace

class TestByteCompression : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each data row as well as each test, so lines collected by one do not leak into the
  // next.
  void init() { debugLines.clear(); }

  void gzipRoundTrip_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("level");
    // One byte under, exactly at and one over 32768, then 200000, which takes seven chunks with
    // the last one partly filled.
    for (int size : {1, 1000, 32767, 32768, 32769, 200000})
      QTest::addRow("%d bytes", size) << size << 6;
    QTest::newRow("level above 9 clamped") << 5000 << 42;
    QTest::newRow("level below -1 clamped") << 5000 << -7;
  }
  void gzipRoundTrip() {
    QFETCH(int, size);
    QFETCH(int, level);
    const QByteArray source = sampleBytes(size);
    // Old content in the destination shows that the result replaces it rather than being appended.
    QByteArray packed("stale");
    QVERIFY(gzipCompress(source, packed, level));
    QCOMPARE(packed.left(2), QByteArray("\x1f\x8b"));  // the gzip wrapper, not a zlib stream
    QByteArray unpacked("stale");
    QVERIFY(gzipUncompress(packed, unpacked));
    QCOMPARE(unpacked, source);
  }

  void gzipOfNothingIsNothing() {
    QByteArray out("stale");
    QVERIFY(gzipCompress(QByteArray(), out, 6));
    QVERIFY(out.isEmpty());
    out = "stale";
    QVERIFY(gzipUncompress(QByteArray(), out));
    QVERIFY(out.isEmpty());
  }

  void truncatedGzipFailsQuietly() {
    QByteArray packed, out;
    QVERIFY(gzipCompress(sampleBytes(100000), packed, 6));
    // The handler is put back before the checks, because a failing QVERIFY returns from the
    // function at once and would leave it installed.
    QtMessageHandler previous = qInstallMessageHandler(collectDebug);
    const bool ok = gzipUncompress(packed.left(packed.size() / 2), out);
    qInstallMessageHandler(previous);
    QVERIFY(!ok);
    QVERIFY(debugLines.isEmpty());
  }

  void damagedGzipFailsWithItsCode() {
    QByteArray packed, out;
    QVERIFY(gzipCompress(sampleBytes(5000), packed, 6));
    // A gzip header without optional fields is ten bytes long, so these two bytes lie in the
    // deflate data; the wrapper is still recognised and the failure comes from inflating.
    packed[12] = char(packed[12] ^ 0x5A);
    packed[13] = char(packed[13] ^ 0xA5);
    QtMessageHandler previous = qInstallMessageHandler(collectDebug);
    const bool ok = gzipUncompress(packed, out);
    qInstallMessageHandler(previous);
    QVERIFY(!ok);
    QCOMPARE(debugLines, QStringList{QStringLiteral("fail at random line: -3")});
  }

  void plainRoundTripReportsSuccessAsFalse() {
    const QByteArray source = sampleBytes(70000);
    // The destination's size on entry is the room offered, here 71000 bytes; on success it shrinks
    // to the compressed length, which the size check below relies on.
    QByteArray packed(source.size() + 1000, '\0');
    QVERIFY(!compressData(source, packed, 9));
    QVERIFY(packed.size() < source.size());
    QByteArray unpacked(source.size(), '\0');
    QVERIFY(!uncompressData(packed, unpacked));
    QCOMPARE(unpacked, source);
  }

  void plainFailuresReportTrue_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("compress into too small a destination") << 0;
    QTest::newRow("compress with an invalid level") << 1;
    QTest::newRow("uncompress into too small a destination") << 2;
    QTest::newRow("uncompress damaged data") << 3;
    QTest::newRow("empty destination is a failure, not success") << 4;
  }
  void plainFailuresReportTrue() {
    QFETCH(int, which);
    const QByteArray source = sampleBytes(20000);
    // A good compression comes first because cases 2 to 4 unpack it and case 0 takes half its
    // final length as a size that cannot suffice.
    QByteArray packed(30000, '\0');
    QVERIFY(!compressData(source, packed, 6));
    QByteArray out;
    switch (which) {
      case 0: out.resize(packed.size() / 2); QVERIFY(compressData(source, out, 6)); break;
      case 1: out.resize(30000); QVERIFY(compressData(source, out, 12)); break;
      case 2: out.resize(source.size() - 1); QVERIFY(uncompressData(packed, out)); break;
      case 3: packed[20] = char(packed[20] ^ 0xFF); out.resize(source.size()); QVERIFY(uncompressData(packed, out)); break;
      // Here the destination keeps its initial size of zero, so there is no room for the 20000
      // bytes, and it must still be empty afterwards.
      case 4: QVERIFY(uncompressData(packed, out)); QVERIFY(out.isEmpty()); break;
    }
  }
};

QTEST_GUILESS_MAIN(TestByteCompression)
#include "test_byte_compression.moc"
