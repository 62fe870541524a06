// The recording file byte for byte: headers and frames compared with bytes packed by hand, round
// trips of every carried field, and each way a damaged file is refused (with its log line, the
// file closed, and nothing huge allocated for a length read from the file).
#include "kvbag_format.h"

#include "log_capture.h"
#include "play_list.h"
#include "record_fixtures.h"
#include "test_environment.h"

#include <QFile>
#include <QTest>

#include <cstring>
#include <limits>

namespace {
QString pathIn(const TestEnvironment &env, const char *name) { return env.workDir() + QLatin1Char('/') + name; }

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails instead
// of passing unnoticed.
QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The next scan of a frame reader without a play list, which holds its own points.
bool nextScan(kvbag::FrameReader &frames, LaserScan &scan) {
  // Without a play list the points travel inside the fields, so moving those out gives a complete
  // scan. At the end the caller's scan is left as it was.
  kvbag::FrameReader::Placed placed;
  if (!frames.next(placed)) return false;
  scan = std::move(*placed.fields);
  return true;
}
}  // namespace

class TestKvbagFormat : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void headerIsByteExact_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint64>("startNs");
    QTest::addColumn<quint64>("word");
    QTest::addColumn<int>("kindBack");
    QTest::addColumn<quint64>("startBack");
    // The header word holds the kind in its top two bits and the start time in the lower 62, so
    // kind 1 adds 2^62 to the start.
    QTest::newRow("kind 1") << 1 << quint64(1000000) << (quint64(1) << 62) + 1000000 << 1 << quint64(1000000);
    QTest::newRow("top start bits dropped") << 0 << (quint64(3) << 62 | 5) << quint64(5) << 0 << quint64(5);
    // 5 is binary 101; its low two bits are 01, so it comes back as kind 1.
    QTest::newRow("kind 5 keeps two bits") << 5 << quint64(7) << (quint64(1) << 62) + 7 << 1 << quint64(7);
    // All 64 bits are set here: the top two are kind 3, and the start comes back as 2^62 - 1
    // because its own top two bits had no place.
    QTest::newRow("kind 3, largest start") << 3 << ~quint64(0) << ~quint64(0) << 3 << (quint64(1) << 62) - 1;
  }
  void headerIsByteExact() {
    QFETCH(int, kind);
    QFETCH(quint64, startNs);
    QFETCH(quint64, word);
    QFETCH(int, kindBack);
    QFETCH(quint64, startBack);
    DataHeader header;
    // Fills the identity block with 1 to 20, the same bytes headerBytes() puts first, so a shifted
    // or swapped byte shows in the comparison.
    for (int i = 0; i < 20; ++i) reinterpret_cast<uint8_t *>(&header.info)[i] = uint8_t(i + 1);
    header.frequency = 123;
    header.kind = uint8_t(kind);
    header.startTimeNs = startNs;
    const QString path = pathIn(m_env, "header.kvbag");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(kvbag::writeHeader(header, &file));
    file.close();
    QCOMPARE(readAll(path), recfix::headerBytes(word));

    // Only a header: nothing follows, so the reader reports the end.
    LogCapture log;
    // The false result speaks only of what follows the header; the fields are filled in all the
    // same, as the checks below require.
    DataHeader back;
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!kvbag::readHeader(back, &file));
    QCOMPARE(int(back.kind), kindBack);
    QCOMPARE(quint64(back.startTimeNs), startBack);
    QCOMPARE(back.frequency, int16_t(123));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&back.info), 20), recfix::headerBytes(0).left(20));
    QCOMPARE(log.lines(), QStringList{QStringLiteral("debug header[ %1 ],mode( 1 ), start_time_ns( %2 ) .")
                                          .arg(kindBack)
                                          .arg(startBack)});
  }

  void shortFileGivesPartlyZeroHeader() {
    const QString path = pathIn(m_env, "short.kvbag");
    // 21 bytes are the identity block and the low byte of the frequency; the high byte and the
    // whole header word are absent.
    QVERIFY(recfix::writeFile(path, recfix::headerBytes(0).left(21)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    DataHeader header;
    // Presetting all bits shows that the absent high byte is really zeroed: had it been kept, the
    // value would be 0xFF7B, which is -133, instead of 123.
    header.frequency = -1;
    QVERIFY(!kvbag::readHeader(header, &file));
    QCOMPARE(header.frequency, int16_t(123 & 0xFF));
    QCOMPARE(quint64(header.startTimeNs), quint64(0));
  }

  void frameIsByteExact_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("recordSize");
    // Marker 8, stamp 8, count 4, geometry 28, debug 13, frequency 8, sample rate 4 and intensity
    // bits 1 make 74 bytes. A point adds 12, so 160 points give 1920 + 74 = 1994.
    QTest::newRow("no points") << 0 << 74;
    QTest::newRow("one point") << 1 << 86;
    QTest::newRow("an RV7 packet") << 160 << 1994;
  }
  void frameIsByteExact() {
    QFETCH(int, points);
    QFETCH(int, recordSize);
    const LaserScan scan = recfix::distinctScan(points);
    const QString path = pathIn(m_env, "frame.kvbag");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(kvbag::writeMessage(scan, &file), kvbag::FrameWrite::Written);
    file.close();
    const QByteArray record = recfix::recordBytes(scan, points);
    QCOMPARE(record.size(), recordSize);
    // The compressed bytes are compared too, so the writer has to produce what zlib's compress()
    // gives at its default level; another level could fail here although the file stays readable.
    QCOMPARE(readAll(path), recfix::frameBytes(record));
  }

  void roundTripKeepsEveryCarriedField_data() {
    QTest::addColumn<int>("points");
    for (int n : {0, 1, 160, 7200}) QTest::addRow("%d points", n) << n;
  }
  void roundTripKeepsEveryCarriedField() {
    QFETCH(int, points);
    const LaserScan scan = recfix::distinctScan(points, 2);
    const QString path = pathIn(m_env, "roundtrip.kvbag");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(kvbag::writeHeader(DataHeader(), &file));
    QCOMPARE(kvbag::writeMessage(scan, &file), kvbag::FrameWrite::Written);
    // A second frame shows that reading the first consumes exactly its own bytes; one byte too
    // many or too few would break the next read.
    QCOMPARE(kvbag::writeMessage(scan, &file), kvbag::FrameWrite::Written);
    file.close();

    QVERIFY(file.open(QIODevice::ReadOnly));
    DataHeader header;
    // True this time, unlike in the header-only test, because frames follow.
    QVERIFY(kvbag::readHeader(header, &file));
    for (int frame = 0; frame < 2; ++frame) {
      LaserScan back;
      QVERIFY(kvbag::readMessage(back, &file));
      QCOMPARE(back.stamp, scan.stamp);
      QCOMPARE(back.pointCount, points);
      QCOMPARE(int(back.points.size()), points);
      QVERIFY(scan.points.empty() ||
              std::memcmp(back.points.data(), scan.points.data(), scan.points.size() * sizeof(ScanPoint)) == 0);
      QVERIFY(std::memcmp(&back.config, &scan.config, sizeof(ScanGeometry)) == 0);
      for (int i = 0; i < LaserDebug::kSize; ++i) {
        // The record stores thirteen debug bytes, indices 0 to 11 and 13. The others come back as
        // the zeros of a fresh scan, although the source held 0xA0 + i there.
        const bool carried = i < 12 || i == 13;
        QCOMPARE(int(back.debug[i]), carried ? int(scan.debug[i]) : 0);
      }
      QCOMPARE(back.scanFrequency, scan.scanFrequency);
      QCOMPARE(back.sampleRate, scan.sampleRate);
      QCOMPARE(back.intensityBits, scan.intensityBits);
      QCOMPARE(int(back.moduleIndex), 0);  // not recorded: every played scan is the first module's
    }
    QVERIFY(file.atEnd());
  }

  void damagedFrameIsRefusedWithItsReason_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("atTheEnd");  // the damage is the file ending early
    // Four points make a record of 74 + 48 = 122 bytes, the length that the expected log lines
    // below mention.
    const QByteArray record = recfix::recordBytes(recfix::distinctScan(4), 4);
    const QByteArray good = recfix::frameBytes(record);
    QByteArray negativeCount = record;
    // The count follows the 8-byte marker and the 8-byte stamp, hence offset 16; four 0xFF bytes
    // read as -1.
    negativeCount.replace(16, 4, QByteArray(4, '\xFF'));
    QByteArray hugeCount = record;
    // 2147483647 points at 12 bytes each do not fit in 32 bits, so a size check done in that width
    // could wrap round and accept the count.
    hugeCount.replace(16, 4, QByteArray("\x7F\xFF\xFF\xFF", 4));
    QByteArray otherMarker = record;
    // The marker is big-endian, so byte 7 holds its lowest bits.
    otherMarker[7] = char(otherMarker[7] ^ 1);
    QByteArray notZlib;
    // The lengths are plausible, 100 bytes from 6, so the refusal has to come from zlib and not
    // from the size check.
    recfix::le32(notZlib, 100);
    recfix::le32(notZlib, 6);
    notZlib.append("abcdef");

    QTest::newRow("compressed size 0") << recfix::frameBytes(record, -1, 0)
                                       << QStringLiteral("error player reads data info error:") << false;
    // Bytes whose first four read as a record far beyond any scan: a short read of the sizes.
    QTest::newRow("a few stray bytes") << QByteArray("ZZ\"3D", 5) << QStringLiteral("error player reads data info error:") << true;
    // R and C are intact but no data follows, which is logged like a short read of the sizes
    // themselves.
    QTest::newRow("sizes only, file ends") << good.left(8) << QStringLiteral("error player reads data info error:") << true;
    // Only the stream's check is missing: the whole record came out, into a full destination.
    QTest::newRow("data cut short") << good.left(good.size() - 5) << QStringLiteral("error uncompress error code:-5") << true;
    // When the input runs out while the destination still has room, uncompress() returns -3; with
    // the destination already full it returns -5.
    QTest::newRow("truncated frame logs zlib's data error")
        << good.left(8 + (good.size() - 8) / 2) << QStringLiteral("error uncompress error code:-3") << true;
    // R says 121 while the data unpacks to 122 bytes, so the destination fills up one byte early.
    QTest::newRow("R too small for the data") << recfix::frameBytes(record, record.size() - 1)
                                             << QStringLiteral("error uncompress error code:-5") << false;
    QTest::newRow("not zlib data") << notZlib << QStringLiteral("error uncompress error code:-3") << false;
    // From here to the three-byte record the frames unpack without error; it is the decoding of
    // the record that refuses them.
    QTest::newRow("one marker bit differs") << recfix::frameBytes(otherMarker) << QStringLiteral("error player decode data error.") << false;
    QTest::newRow("negative point count") << recfix::frameBytes(negativeCount) << QStringLiteral("error player decode data error.") << false;
    QTest::newRow("count beyond the record") << recfix::frameBytes(hugeCount) << QStringLiteral("error player decode data error.") << false;
    QTest::newRow("last field missing") << recfix::frameBytes(record.left(record.size() - 1))
                                        << QStringLiteral("error player decode data error.") << false;
    QTest::newRow("below 8 bytes") << recfix::frameBytes(QByteArray("abc")) << QStringLiteral("error player decode data error.") << false;
    // 74 + 12 * 7201 = 86486, one point more than the 7200 of the largest round trip. The expected
    // text stops before the data length, which depends on how well zlib compressed.
    QTest::newRow("R beyond any scan") << recfix::frameBytes(record, 74 + 12 * 7201)
                                       << QStringLiteral("error player frame size error: record 86486 bytes, data ") << false;
    // zlib needs at most about 135 bytes for a record of 122, so 4000 is impossible. The lengths
    // alone decide, so this does not count as the file ending early, although fewer than 4000
    // bytes follow.
    QTest::newRow("C beyond the bound of R") << recfix::frameBytes(record, -1, 4000)
                                             << QStringLiteral("error player frame size error: record 122 bytes, data 4000 bytes") << false;
    // The 64-bit literals stay positive, so frameBytes() takes them as overrides and not as its -1
    // default. The log has to show the length unsigned, as 4294967295 and not -1.
    QTest::newRow("both lengths at their largest") << recfix::frameBytes(record, 0xFFFFFFFFll, 0xFFFFFFFFll)
                                                   << QStringLiteral("error player frame size error: record 4294967295") << false;
  }
  void damagedFrameIsRefusedWithItsReason() {
    QFETCH(QByteArray, frame);
    QFETCH(QString, logged);
    const QString path = pathIn(m_env, "damaged.kvbag");
    QVERIFY(recfix::writeFile(path, recfix::headerBytes(0) + frame));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    DataHeader header;
    QVERIFY(kvbag::readHeader(header, &file));
    // Created after the header is read, so the header's own log line is not captured.
    LogCapture log;
    LaserScan scan;
    QVERIFY(!kvbag::readMessage(scan, &file));
    QVERIFY(!file.isOpen());
    QCOMPARE(log.errors().size(), 1);
    QVERIFY2(log.errors().first().startsWith(logged), qPrintable(log.errors().first()));
  }

  // The frame reader decodes ahead on its workers, here one frame per batch, so frames behind the
  // damaged one have been decoded before it is reached: it still hands out exactly the frames
  // before it and logs the same line once.
  void damagedFrameStopsTheFrameReader_data() { damagedFrameIsRefusedWithItsReason_data(); }
  void damagedFrameStopsTheFrameReader() {
    QFETCH(QByteArray, frame);
    QFETCH(QString, logged);
    QFETCH(bool, atTheEnd);
    QByteArray bytes = recfix::headerBytes(0);
    QByteArray after;
    for (int i = 0; i < 8; ++i) {
      LaserScan scan = recfix::distinctScan(3 + i);
      // Frames 0 to 4 go before the damage and 5 to 7 after it, with the stamp giving the position
      // in the sequence.
      scan.stamp = uint64_t(i);
      (i < 5 ? bytes : after) += recfix::frameBytes(recfix::recordBytes(scan, 3 + i));
    }
    bytes += frame;
    // Where the damage is the file ending early, appended frames would supply the absent bytes and
    // turn it into a different kind of damage.
    if (!atTheEnd) bytes += after;
    const QString path = pathIn(m_env, "damaged-ahead.kvbag");
    QVERIFY(recfix::writeFile(path, bytes));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    file.seek(kvbag::kHeaderSize);
    LogCapture log;
    {
      // Four workers, a batch size of one byte, which any frame exceeds, so that a batch holds a
      // single frame, and up to 1 MiB read ahead.
      kvbag::FrameReader frames(&file, nullptr, {4, 1, 1 << 20});
      LaserScan scan;
      for (int i = 0; i < 5; ++i) {
        QVERIFY(nextScan(frames, scan));
        QCOMPARE(scan.stamp, quint64(i));
      }
      QVERIFY(!nextScan(frames, scan));
      // Asking again after the refusal must give false once more without a second log line; the
      // error count below would reveal one.
      QVERIFY(!nextScan(frames, scan));
    }
    QVERIFY(!file.isOpen());
    QCOMPARE(log.errors().size(), 1);
    QVERIFY2(log.errors().first().startsWith(logged), qPrintable(log.errors().first()));
  }

  // However far ahead and on however many threads it decodes, the frame reader hands out what
  // reading frame after frame gives, in the same order, and ends quietly at the end of the file.
  void frameReaderReadsAsFrameAfterFrame_data() {
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("batchBytes");
    QTest::addColumn<int>("bytesAhead");
    const kvbag::FrameReader::Pace pace = kvbag::FrameReader::defaultPace();
    // With no workers the caller's own thread decodes; the one-byte limits keep the reading ahead
    // as small as it gets.
    QTest::newRow("on the caller's thread") << 0 << 1 << 1;
    QTest::newRow("one worker, all ahead") << 1 << 4096 << (64 << 20);
    QTest::newRow("four workers, a frame each") << 4 << 1 << (1 << 20);
    // 60000 bytes ahead are only three batches of 20000, so reading has to wait repeatedly for
    // scans to be taken.
    QTest::newRow("three workers, little ahead") << 3 << 20000 << 60000;
    QTest::newRow("the program's pace") << pace.workers << int(pace.batchBytes) << int(pace.bytesAhead);
  }
  void frameReaderReadsAsFrameAfterFrame() {
    QFETCH(int, workers);
    QFETCH(int, batchBytes);
    QFETCH(int, bytesAhead);
    QByteArray bytes = recfix::headerBytes(0);
    for (int i = 0; i < 300; ++i) {
      // 37 and 700 share no factor, so the 300 point counts are all different, from 0 upwards, and
      // neighbouring frames take different times to decode.
      LaserScan scan = recfix::distinctScan((i * 37) % 700);
      scan.stamp = uint64_t(i) * 1000003u;
      if (!scan.points.empty()) scan.points[0].range = float(i);
      bytes += recfix::frameBytes(recfix::recordBytes(scan, scan.pointCount));
    }
    const QString path = pathIn(m_env, "many.kvbag");
    QVERIFY(recfix::writeFile(path, bytes));
    // Two separate handles on one file, each with its own position, so both ways of reading can
    // advance in step.
    QFile one(path), other(path);
    QVERIFY(one.open(QIODevice::ReadOnly) && other.open(QIODevice::ReadOnly));
    one.seek(kvbag::kHeaderSize);
    other.seek(kvbag::kHeaderSize);
    LogCapture log;
    kvbag::FrameReader frames(&other, nullptr, {workers, size_t(batchBytes), size_t(bytesAhead)});
    int count = 0;
    LaserScan scan;
    // Kept for the second half, which compares the play list with these same scans.
    std::vector<LaserScan> read;
    while (!one.atEnd()) {
      LaserScan expected;
      QVERIFY(kvbag::readMessage(expected, &one));
      read.push_back(expected);
      QVERIFY(nextScan(frames, scan));
      QVERIFY(recfix::sameScan(scan, expected));
      ++count;
    }
    QCOMPARE(count, 300);
    QVERIFY(!nextScan(frames, scan));
    QVERIFY(log.errors().isEmpty());
    // A regular end leaves the file open, whereas a damaged frame closes it.
    QVERIFY(other.isOpen());

    // The same with the points written by the workers straight into a play list.
    QFile third(path);
    QVERIFY(third.open(QIODevice::ReadOnly));
    third.seek(kvbag::kHeaderSize);
    // Declared before the reader so that it outlives it, since the workers write points into the
    // list's storage.
    PlayList list;
    {
      kvbag::FrameReader placing(&third, &list, {workers, size_t(batchBytes), size_t(bytesAhead)});
      kvbag::FrameReader::Placed placed;
      while (placing.next(placed)) {
        QVERIFY(placed.fields->points.empty());
        // The points already lie in the list's storage; this call joins them to their fields, and
        // the order of the calls fixes the order of the scans.
        list.appendAllocated(*placed.fields, placed.points, placed.count);
      }
    }
    QCOMPARE(list.size(), 300);
    for (int i = 0; i < 300; ++i) QVERIFY2(recfix::sameScan(list[i], read[size_t(i)]), qPrintable(QString::number(i)));
    QVERIFY(log.errors().isEmpty());
  }

  // Frames that claim the largest record and hold a few points: written into a play list, each
  // scan takes room for its own points only, so a small file cannot claim much memory.
  void placedScansTakeRoomForTheirPointsOnly() {
    QByteArray bytes = recfix::headerBytes(0);
    for (int i = 0; i < 50; ++i)
      bytes += recfix::frameBytes(recfix::recordBytes(recfix::distinctScan(3), 3), kvbag::kMaxRecordSize);
    const QString path = pathIn(m_env, "claims.kvbag");
    QVERIFY(recfix::writeFile(path, bytes));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    file.seek(kvbag::kHeaderSize);
    PlayList list;
    {
      // With no workers the room is taken in frame order on one thread, which the address check
      // below depends on.
      kvbag::FrameReader frames(&file, &list, {0, 1 << 20, 1 << 20});
      kvbag::FrameReader::Placed placed;
      while (frames.next(placed)) list.appendAllocated(*placed.fields, placed.points, placed.count);
    }
    QCOMPARE(list.size(), 50);
    // Each scan starts exactly three points after the one before. Room reserved by the claimed
    // record size would leave gaps of thousands of points.
    for (int i = 1; i < 50; ++i) QCOMPARE(list.points(i), list.points(i - 1) + 3);
  }

  // A large recording is not read ahead whole: after the first scan the file has been read no
  // further than the bound, and a reader given up part way stops its workers.
  void frameReaderReadsABoundedWayAhead() {
    QByteArray bytes = recfix::headerBytes(0);
    const QByteArray frame = recfix::frameBytes(recfix::recordBytes(recfix::distinctScan(1000), 1000));
    while (bytes.size() < (4 << 20)) bytes += frame;
    const QString path = pathIn(m_env, "large.kvbag");
    QVERIFY(recfix::writeFile(path, bytes));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    file.seek(kvbag::kHeaderSize);
    // 256 KiB ahead plus one 64 KiB batch is 327680 bytes, far below the 4 MiB of the file, so
    // reading it whole would clearly break the bound.
    const kvbag::FrameReader::Pace pace{3, 64 << 10, 256 << 10};
    LaserScan scan;
    {
      kvbag::FrameReader frames(&file, nullptr, pace);
      QVERIFY(nextScan(frames, scan));
      QVERIFY(nextScan(frames, scan));
      // The bound, the batch that crossed it and the frame that crossed the batch's end.
      QVERIFY2(file.pos() <= kvbag::kHeaderSize + qint64(pace.bytesAhead + pace.batchBytes) + frame.size(),
               qPrintable(QString::number(file.pos())));
    }
    // The reader is gone by now with most of the file unread; reaching this line shows that its
    // destructor did not hang on waiting workers.
    QCOMPARE(scan.pointCount, 1000);
  }

  void bytesAfterTheRecordAreIgnored() {
    const LaserScan scan = recfix::distinctScan(3);
    const QString path = pathIn(m_env, "trailing.kvbag");
    // The five extra bytes are compressed with the record, so R is 115 and matches what unpacks;
    // only the decoder can tell that the record ends at 110.
    QVERIFY(recfix::writeFile(path, recfix::headerBytes(0) + recfix::frameBytes(recfix::recordBytes(scan, 3) + "extra")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    DataHeader header;
    QVERIFY(kvbag::readHeader(header, &file));
    LaserScan back;
    QVERIFY(kvbag::readMessage(back, &file));
    QCOMPARE(int(back.points.size()), 3);
    // The intensity bits are the record's last field, directly before the extra bytes.
    QCOMPARE(back.intensityBits, scan.intensityBits);
  }

  void closedFileIsLeftAlone() {
    const QString path = pathIn(m_env, "closed.kvbag");
    QVERIFY(recfix::writeFile(path, "untouched"));
    QFile file(path);
    LogCapture log;
    DataHeader header;
    LaserScan scan = recfix::distinctScan(2);
    // On a file that is not open writeHeader() returns true although nothing is written, while
    // writeMessage() has a result of its own for this case.
    QVERIFY(kvbag::writeHeader(header, &file));
    QCOMPARE(kvbag::writeMessage(scan, &file), kvbag::FrameWrite::NotOpen);
    QVERIFY(!kvbag::readHeader(header, &file));
    QVERIFY(!kvbag::readMessage(scan, &file));
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(readAll(path), QByteArray("untouched"));
  }

  void decodingKeepsWhatTheRecordDoesNotCarry() {
    const LaserScan source = recfix::distinctScan(5);
    const QByteArray record = recfix::recordBytes(source, 5);
    LaserScan scan;
    scan.moduleIndex = 2;
    scan.debug[12] = 77;
    const auto *bytes = reinterpret_cast<const uint8_t *>(record.constData());
    // Decoding starts at offset 8, behind the marker, and returns the bytes consumed: 74 - 8 = 66
    // fixed ones and 60 for five points.
    QCOMPARE(scan.deserialize(bytes, 8, record.size() - 8), 66 + 12 * 5);
    QCOMPARE(int(scan.moduleIndex), 2);
    QCOMPARE(int(scan.debug[12]), 77);
    QCOMPARE(scan.pointCount, 5);
    // Cut anywhere inside, the record does not decode.
    for (int cut = 0; cut < record.size() - 8; cut += 7) {
      LaserScan partial;
      QCOMPARE(partial.deserialize(bytes, 8, cut), -1);
    }
  }

  void bigEndianHelpersRefuseShortBuffers() {
    uint8_t buffer[6] = {9, 9, 9, 9, 9, 9};
    // Offset 3 with 3 bytes left cannot hold the four bytes of the value. The refusal must come
    // before the first byte is stored, as the unchanged buffer shows.
    QCOMPARE(writeBigEndian32(buffer, 3, 3, 0x01020304u), -1);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 6), QByteArray(6, '\x09'));
    QCOMPARE(writeBigEndian32(buffer, 2, 4, 0x01020304u), 4);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 6), QByteArray("\x09\x09\x01\x02\x03\x04", 6));
    uint32_t value = 42;
    // Reading follows the same rule: -1 leaves the output at 42, and success returns the four
    // bytes consumed.
    QCOMPARE(readBigEndian32(buffer, 3, 3, value), -1);
    QCOMPARE(value, 42u);
    QCOMPARE(readBigEndian32(buffer, 2, 4, value), 4);
    QCOMPARE(value, 0x01020304u);
  }
};

QTEST_GUILESS_MAIN(TestKvbagFormat)
#include "test_kvbag_format.moc"
