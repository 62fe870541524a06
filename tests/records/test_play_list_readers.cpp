// Three of the play-list readers on fixtures written here: recordings packed by hand, debug text
// and CLF lines (the ROS bag reader has tests of its own). Also which reader a file name
// chooses, that a reader that cannot open its file leaves the play list as it was, and the
// words every reader's stop part way is told in.
#include "play_list_readers.h"

#include "log_capture.h"
#include "record_fixtures.h"
#include "stream_file_pair.h"
#include "test_environment.h"

#include <QFile>
#include <QTest>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr double kPi = 3.14159265358979323846;

// Gives its bytes up to 'failAt', then fails every read, as a medium that goes away does.
class FailingDevice : public QIODevice {
 public:
  FailingDevice(QByteArray bytes, qint64 failAt) : m_bytes(std::move(bytes)), m_failAt(failAt) {}
  bool isSequential() const override { return true; }
  bool atEnd() const override { return m_at >= m_bytes.size() && QIODevice::atEnd(); }

 protected:
  qint64 readData(char *data, qint64 maxSize) override {
    if (m_at >= m_failAt) {
      setErrorString(QStringLiteral("disk gone"));
      return -1;
    }
    const qint64 n = std::min({maxSize, m_failAt - m_at, qint64(m_bytes.size()) - m_at});
    std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
    m_at += n;
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  QByteArray m_bytes;
  qint64 m_failAt;
  qint64 m_at = 0;
};
}  // namespace

// The program's English catalogue, installed while it lives.
class EnglishCatalogue {
 public:
  EnglishCatalogue() {
    m_loaded = m_translator.load(QStringLiteral(":/translations/orvix/Orvix_en.qm")) &&
               QCoreApplication::installTranslator(&m_translator);
  }
  ~EnglishCatalogue() { QCoreApplication::removeTranslator(&m_translator); }
  bool loaded() const { return m_loaded; }

 private:
  QTranslator m_translator;
  bool m_loaded = false;
};

// A recording of 'frames' frames of a scan of 'points' points, every field 0 but the count.
QByteArray zeroRecording(int frames, int points) {
  LaserScan scan;
  scan.points.assign(size_t(points), ScanPoint());
  scan.pointCount = points;
  QByteArray bytes = recfix::headerBytes(0);
  const QByteArray frame = recfix::frameBytes(recfix::recordBytes(scan, points));
  for (int i = 0; i < frames; ++i) bytes += frame;
  return bytes;
}

class TestPlayListReaders : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

  QString path(const QString &name) const { return m_env.workDir() + QLatin1Char('/') + name; }
  QString writeText(const QString &name, const QByteArray &text) {
    const QString file = path(name);
    if (!recfix::writeFile(file, text)) qFatal("cannot write %s", qPrintable(file));
    return file;
  }
  static PlayList stalePlayList() {
    LaserScan stale;
    stale.stamp = 999;
    return PlayList{stale};
  }
  static PlayLoad readClf(const QString &file, PlayList &list) {
    return readPlayFile(*playFileReader(PlayFileKind::Clf), file, list);
  }
  static PlayLoad readDebugText(const QString &file, PlayList &list) {
    return readPlayFile(*playFileReader(PlayFileKind::DebugText), file, list);
  }

 private slots:
  void readerIsChosenBySuffix_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("recording") << "a.kvbag" << int(PlayFileKind::Recording);
    QTest::newRow("no suffix") << "recording" << int(PlayFileKind::Recording);
    QTest::newRow("bag inside the name") << "scan.bag.kvbag" << int(PlayFileKind::Recording);
    QTest::newRow("txt in a folder name") << "logs.txt/scan.kvbag" << int(PlayFileKind::Recording);
    QTest::newRow("clf upper case") << "run.CLF" << int(PlayFileKind::Clf);
    QTest::newRow("bag") << "/data/x.bag" << int(PlayFileKind::RosBag);
    QTest::newRow("bag mixed case") << "x.Bag" << int(PlayFileKind::RosBag);
    QTest::newRow("txt") << "debug.txt" << int(PlayFileKind::DebugText);
  }
  void readerIsChosenBySuffix() {
    QFETCH(QString, name);
    QFETCH(int, kind);
    QCOMPARE(int(playFileKindOf(name)), kind);
  }

  void unopenableFileKeepsThePlayList_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::newRow("recording") << "file.kvbag" << int(PlayLoad::CannotOpen);
    QTest::newRow("debug text") << "file.txt" << int(PlayLoad::CannotOpen);
    QTest::newRow("CLF") << "file.clf" << int(PlayLoad::CannotOpen);
    QTest::newRow("bag") << "file.bag" << int(PlayLoad::BagError);
  }
  void unopenableFileKeepsThePlayList() {
    QFETCH(QString, name);
    QFETCH(int, error);
    const QString missing = path("missing/") + name;
    PlayList list = stalePlayList();
    const std::unique_ptr<PlayFileReader> reader = playFileReader(playFileKindOf(missing));
    QCOMPARE(int(readPlayFile(*reader, missing, list).error), error);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().stamp, quint64(999));
  }

  // One record of where, why and how many scans, told in the same words whoever stopped: a
  // reader at a place in its file, or the system (no place) in the caller's catch.
  void stopPartWayIsToldInOnePlace_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("told");
    QTest::newRow("at a byte") << PlayDamage::atByte(34) << "“ODOM”不是 FLASER 记录" << 2
                               << "播放文件在第 34 字节处停止读取：“ODOM”不是 FLASER 记录\n此前的 2 帧扫描已载入。";
    QTest::newRow("inside a chunk") << PlayDamage::inChunk(4117, 12) << "记录头无法解析" << 0
                                    << "播放文件在第 4117 字节处的数据块内第 12 字节处停止读取：记录头无法解析\n此前的 0 帧扫描已载入。";
    QTest::newRow("at a frame") << PlayDamage::atFrame(4, 5000) << "扫描记录无法解析" << 3
                                << "播放文件在第 4 帧（第 5000 字节处）停止读取：扫描记录无法解析\n此前的 3 帧扫描已载入。";
    QTest::newRow("by the system") << QString() << "std::bad_alloc" << 17
                                   << "读取播放文件时出错：std::bad_alloc\n此前的 17 帧扫描已载入。";
  }
  void stopPartWayIsToldInOnePlace() {
    QFETCH(QString, where);
    QFETCH(QString, why);
    QFETCH(int, kept);
    QFETCH(QString, told);
    PlayLoad load = PlayLoad::stopped({where, why, kept});
    QCOMPARE(load.error, PlayLoad::Damaged);
    QVERIFY(load.loaded());
    QCOMPARE(load.text(), told);
    load.leftOut << QStringLiteral("left out");
    QCOMPARE(load.text(), QStringLiteral("left out\n") + told);
  }

  // Small recordings are decoded on the loading thread, large ones on workers ahead of it; a
  // damaged frame ends either at the same place.
  void damagedFrameEndsTheRecordingThere_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("damaged");
    QTest::newRow("six small frames") << 6 << 10 << 4;
    QTest::newRow("forty of the widest scans") << 40 << 7160 << 30;
  }
  void damagedFrameEndsTheRecordingThere() {
    QFETCH(int, frames);
    QFETCH(int, points);
    QFETCH(int, damaged);
    QByteArray bytes = recfix::headerBytes(uint64_t(1) << 62);
    for (int i = 0; i < frames; ++i) {
      LaserScan scan = recfix::distinctScan(points + i);
      scan.stamp = uint64_t(i);
      QByteArray frame = recfix::frameBytes(recfix::recordBytes(scan, points + i));
      if (i == damaged) frame[12] = char(frame[12] ^ 0xFF);  // inside the compressed data
      bytes += frame;
    }
    const QString file = writeText("damaged.kvbag", bytes);
    LogCapture log;
    PlayList list = stalePlayList();
    DataHeader header;
    const PlayLoad load = readRecording(file, list, header);
    QCOMPARE(load.error, PlayLoad::Damaged);
    QVERIFY2(load.text().startsWith(QStringLiteral("播放文件在第 %1 帧").arg(damaged + 1)), qPrintable(load.text()));
    QVERIFY2(load.text().endsWith(QStringLiteral("此前的 %1 帧扫描已载入。").arg(damaged)), qPrintable(load.text()));
    QCOMPARE(load.damage.scansKept, damaged);
    QCOMPARE(list.size(), damaged);
    for (int i = 0; i < damaged; ++i) {
      QCOMPARE(list[i].stamp, quint64(i));
      QCOMPARE(int(list[i].points.size()), points + i);
      QCOMPARE(int(list[i].debug[14]), int(list[i].debug[0]));  // kind 1: the protocol-1 view filled
    }
    QCOMPARE(log.errors(), QStringList{QStringLiteral("error uncompress error code:-3")});
    QCOMPARE(header.frequency, int16_t(123));
  }

  // A file that stops before its end says so, as a damaged bag does: where (the frame and its
  // byte, or the byte of a CLF file), why, and how many scans were loaded before; the log line
  // of a recording names the same fault. A file that ends cleanly says nothing.
  void fileStoppedPartWaySaysWhereAndWhy_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("scans");
    QTest::addColumn<QString>("where");   // the start of the message, empty: loaded whole
    QTest::addColumn<QString>("reason");  // in the message
    QTest::addColumn<QString>("logged");  // the start of the one error logged, empty: none

    QByteArray recording = recfix::headerBytes(0);
    QList<int> frameAt;
    for (int i = 0; i < 3; ++i) {
      frameAt << recording.size();
      recording += recfix::frameBytes(recfix::recordBytes(recfix::distinctScan(5 + i), 5 + i));
    }
    const int end = recording.size();
    const QByteArray record = recfix::recordBytes(recfix::distinctScan(4), 4);
    QByteArray flipped = recfix::frameBytes(record);
    flipped[12] = char(flipped[12] ^ 0xFF);
    QByteArray otherMarker = record;
    otherMarker[7] = char(otherMarker[7] ^ 1);
    const QString frame4 = QStringLiteral("播放文件在第 4 帧（第 %1 字节处）停止读取：").arg(end);
    QTest::newRow("recording, whole") << "whole.kvbag" << recording << 3 << QString() << QString() << QString();
    // Stray bytes whose first four read as a record size far beyond any scan: a short read of the
    // sizes, not a frame of made-up sizes.
    QTest::newRow("recording, stray bytes after the last frame")
        << "stray.kvbag" << recording + QByteArray("ZZ\"3D", 5) << 3 << frame4 << "文件在帧内结束（文件不完整）"
        << "error player reads data info error:";
    QTest::newRow("recording, cut inside a frame")
        << "cut.kvbag" << recording + recfix::frameBytes(record).left(30) << 3 << frame4 << "压缩数据无法解压（zlib 错误码 -3）"
        << "error uncompress error code:-3";
    QTest::newRow("recording, data not inflating")
        << "flipped.kvbag" << recording + flipped << 3 << frame4 << "压缩数据无法解压" << "error uncompress error code:-3";
    QTest::newRow("recording, R beyond any scan")
        << "huge.kvbag" << recording + recfix::frameBytes(record, 74 + 12 * 7201) << 3 << frame4
        << "帧长度不合理（记录 86486 字节，压缩数据" << "error player frame size error: record 86486 bytes";
    QTest::newRow("recording, compressed size 0")
        << "empty-frame.kvbag" << recording + recfix::frameBytes(record, -1, 0) + recfix::frameBytes(record) << 3 << frame4
        << "帧的压缩数据长度为 0" << "error player reads data info error:";
    QTest::newRow("recording, compressed size 0 in the last frame")
        << "empty-last.kvbag" << recording + recfix::frameBytes(record, -1, 0).left(8) << 3 << frame4 << "帧的压缩数据长度为 0"
        << "error player reads data info error:";
    QTest::newRow("recording, wrong marker")
        << "marker.kvbag" << recording + recfix::frameBytes(otherMarker) << 3 << frame4 << "扫描记录无法解析"
        << "error player decode data error.";
    QTest::newRow("recording, second frame damaged")
        << "second.kvbag" << recording.left(frameAt[1]) + flipped + recording.mid(frameAt[1]) << 1
        << QStringLiteral("播放文件在第 2 帧（第 %1 字节处）停止读取：").arg(frameAt[1]) << "zlib" << "error uncompress";

    const QByteArray clf = "FLASER 2 0.0 1.0 10 0.1 1.1 20 77\n";  // 34 bytes
    QTest::newRow("CLF, whole") << "whole.clf" << clf + clf + "\n  \n" << 2 << QString() << QString() << QString();
    QTest::newRow("CLF, another record") << "odom.clf" << clf + "ODOM 1 2 3\n" + clf << 1
                                         << "播放文件在第 34 字节处停止读取：" << "“ODOM”不是 FLASER 记录" << QString();
    QTest::newRow("CLF, a comment first") << "comment.clf" << "# laser log\n" + clf << 0
                                          << "播放文件在第 0 字节处停止读取：" << "“#”不是 FLASER 记录" << QString();
    QTest::newRow("CLF, negative count") << "negative.clf" << clf + "FLASER -3 1 2 3\n" + clf << 1
                                         << "播放文件在第 34 字节处停止读取：" << "FLASER 记录的点数无法读取" << QString();
    QTest::newRow("CLF, a number that does not read")
        << "number.clf" << clf + "FLASER 2 0.5 2 3 x 1 1 9\n" << 2 << "播放文件在第 51 字节处停止读取：" << "数值无法读取"
        << QString();
    QTest::newRow("CLF, cut inside a record") << "cut.clf" << clf + "FLASER 3 0.5 2" << 2
                                              << "播放文件在第 " << "文件在记录内结束（文件不完整）" << QString();
  }
  void fileStoppedPartWaySaysWhereAndWhy() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, scans);
    QFETCH(QString, where);
    QFETCH(QString, reason);
    QFETCH(QString, logged);
    const QString file = writeText(name, bytes);
    PlayList list = stalePlayList();
    DataHeader header;
    LogCapture log;
    const PlayLoad load = name.endsWith(QLatin1String(".clf")) ? readClf(file, list) : readRecording(file, list, header);
    QCOMPARE(list.size(), scans);
    if (where.isEmpty()) {
      QVERIFY2(load.ok(), qPrintable(load.text()));
      QVERIFY(log.errors().isEmpty());
      return;
    }
    QCOMPARE(load.error, PlayLoad::Damaged);
    QVERIFY(load.loaded());
    QVERIFY2(load.text().startsWith(where) && load.text().contains(reason) &&
                 load.text().endsWith(QStringLiteral("\n此前的 %1 帧扫描已载入。").arg(scans)),
             qPrintable(load.text()));
    if (logged.isEmpty()) {
      QVERIFY(log.errors().isEmpty());
    } else {
      QCOMPARE(log.errors().size(), 1);
      QVERIFY2(log.errors().first().startsWith(logged), qPrintable(log.errors().first()));
    }
  }

  // The promise of the readers: a range that is not a finite number plays as 0, however the
  // recording holds it; the other fields of the point keep their bits. Points are decoded several
  // at a time, so the odd range is tried at every place of a scan of eleven points.
  void recordingRangeThatIsNotANumberPlaysAsZero_data() {
    QTest::addColumn<float>("range");
    QTest::addColumn<float>("played");
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0.f;
    QTest::newRow("signalling NaN") << std::numeric_limits<float>::signaling_NaN() << 0.f;
    QTest::newRow("+inf") << std::numeric_limits<float>::infinity() << 0.f;
    QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << 0.f;
    QTest::newRow("largest finite") << std::numeric_limits<float>::max() << std::numeric_limits<float>::max();
    QTest::newRow("negative") << -1.5f << -1.5f;
  }
  void recordingRangeThatIsNotANumberPlaysAsZero() {
    QFETCH(float, range);
    QFETCH(float, played);
    const auto bits = [](float f) {
      uint32_t b;
      std::memcpy(&b, &f, 4);
      return b;
    };
    constexpr int kPoints = 11;
    for (int at = 0; at < kPoints; ++at) {
      LaserScan scan = recfix::distinctScan(kPoints);
      scan.points[at].range = range;
      // Only ranges are played as numbers: an angle or intensity that is none keeps its bits.
      scan.points[at].angle = std::numeric_limits<float>::quiet_NaN();
      scan.points[(at + 1) % kPoints].intensity = -std::numeric_limits<float>::infinity();
      const QString file =
          writeText("nan.kvbag", recfix::headerBytes(0) + recfix::frameBytes(recfix::recordBytes(scan, kPoints)));
      PlayList list;
      DataHeader header;
      QVERIFY(readRecording(file, list, header).ok());
      QCOMPARE(list.size(), 1);
      const LaserScan back = list[0];
      QCOMPARE(int(back.points.size()), kPoints);
      for (int i = 0; i < kPoints; ++i) {
        const ScanPoint &got = back.points[size_t(i)], &was = scan.points[size_t(i)];
        QVERIFY2(bits(got.range) == bits(i == at ? played : was.range), qPrintable(QString::number(i)));
        QVERIFY2(bits(got.angle) == bits(was.angle) && bits(got.intensity) == bits(was.intensity),
                 qPrintable(QString::number(i)));
      }
    }
  }

  // A read error part way through a debug text ends it there and says so; it is not met again
  // and again.
  void debugTextReadErrorSaysWhere() {
    QByteArray text;
    for (int i = 0; i < 200; ++i) text += "i:" + QByteArray::number(i) + ",a,b,c,d:1000,e:1\n";
    FailingDevice device(text, 170 * 23);
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Text));
    PlayList list = stalePlayList();
    const PlayLoad load = ::readDebugText(device, list);
    QCOMPARE(load.error, PlayLoad::Damaged);
    QCOMPARE(list.size(), 1);
    // Where the device gave out.
    QVERIFY2(load.text().startsWith(QStringLiteral("播放文件在第 %1 字节处停止读取：").arg(170 * 23)) &&
                 load.text().contains(QStringLiteral("disk gone")) && load.text().endsWith(QStringLiteral("此前的 1 帧扫描已载入。")),
             qPrintable(load.text()));
  }

  void kindOneRecordingFillsTheProtocolOneView() {
    LaserScan scan = recfix::distinctScan(2);
    for (int i = 0; i < LaserDebug::kSize; ++i) scan.debug[i] = 0;
    for (int i = 0; i <= 12; ++i) scan.debug[i] = uint8_t(i + 1);
    const QString file = writeText("kind1.kvbag", recfix::headerBytes(uint64_t(1) << 62) +
                                                      recfix::frameBytes(recfix::recordBytes(scan, 2)));
    PlayList list;
    DataHeader header;
    QVERIFY(readRecording(file, list, header).ok());
    QCOMPARE(int(header.kind), 1);
    QCOMPARE(list.size(), 1);
    const LaserDebug &d = list[0].debug;
    for (int i = 0; i < 8; ++i) QCOMPARE(int(d[14 + i]), i + 1);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(int(d[22 + i]), 9 + i);
      QCOMPARE(int(d[25 + i]), 9 + i);
    }
    QCOMPARE(int(d[28]), 12);
    QCOMPARE(int(d[29]), 0);  // byte 12 is not recorded
  }

  void debugTextPointLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<float>("rangeM");
    QTest::addColumn<float>("angleRad");
    QTest::newRow("range and angle") << QByteArray("i:1,a,b,c,d:1500,e:90") << 1.5f << float(kPi / 2);
    QTest::newRow("three fields") << QByteArray("i:1,2,3") << 0.f << 0.f;
    QTest::newRow("field without colon") << QByteArray("i:1,a,b,c,1500,e:45") << 0.f << float(kPi / 4);
    QTest::newRow("number that does not parse") << QByteArray("i:1,a,b,c,d:x,e:x") << 0.f << 0.f;
    QTest::newRow("infinite range") << QByteArray("i:1,a,b,c,d:inf,e:10") << 0.f << float(10 * kPi / 180);
    QTest::newRow("surrounding blanks and NUL") << QByteArray("  i:1,a,b,c,d:250,e:180  \0junk", 31) << 0.25f << float(kPi);
  }
  void debugTextPointLine() {
    QFETCH(QByteArray, line);
    QFETCH(float, rangeM);
    QFETCH(float, angleRad);
    QByteArray text;
    for (int i = 0; i < 160; ++i) text += line + "\n";
    PlayList list;
    QVERIFY(readDebugText(writeText("point.txt", text), list).ok());
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].points.front().range, rangeM);
    QCOMPARE(list[0].points.front().angle, angleRad);
    QCOMPARE(list[0].points.front().intensity, 0.f);
  }

  void debugTextGathersScansOf160() {
    QByteArray text = "header line\n\n";
    for (int i = 0; i < 330; ++i) {
      if (i == 100) text += "type:2,t:77\n";
      text += "i:" + QByteArray::number(i) + ",a,b,c,d:" + QByteArray::number(1000 + i) + ",e:1\n";
    }
    PlayList list = stalePlayList();
    QVERIFY(readDebugText(writeText("scans.txt", text), list).ok());
    QCOMPARE(list.size(), 2);  // the last 10 points are dropped
    QCOMPARE(int(list[0].points.size()), 160);
    QCOMPARE(int(list[0].moduleIndex), 1);
    QCOMPARE(list[0].stamp, quint64(77));
    QCOMPARE(int(list[1].moduleIndex), 1);  // kept from the scan before
    QCOMPARE(list[1].stamp, quint64(0));
    QCOMPARE(list[1].points.back().range, 1.319f);

    PlayList few = stalePlayList();
    QVERIFY(readDebugText(writeText("few.txt", "i:1,a,b,c,d:1,e:1\n"), few).ok());
    QVERIFY(few.isEmpty());
  }

  // A type line gives the scan being gathered its module, the number less one as a byte, and
  // its stamp, a signed 32-bit number widened with its sign. Fault: "type:0" and a negative stamp
  // were passed over, so the scan kept the module and stamp it had.
  void debugTextTypeLineSetsModuleAndStamp_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("module");
    QTest::addColumn<quint64>("stamp");
    QTest::newRow("module 2, stamp 77") << QByteArray("type:2,t:77") << 1 << quint64(77);
    QTest::newRow("module 0: 255, drawn in the first view") << QByteArray("type:0,t:5") << 255 << quint64(5);
    QTest::newRow("a negative stamp, widened") << QByteArray("type:1,t:-5") << 0 << quint64(0) - 5;
    QTest::newRow("the smallest stamp") << QByteArray("type:3,t:-2147483648") << 2 << quint64(0xFFFFFFFF80000000ull);
    QTest::newRow("a module that does not parse counts as 0") << QByteArray("type:x,t:6") << 255 << quint64(6);
    QTest::newRow("three fields: ignored") << QByteArray("type:2,t:77,x") << 7 << quint64(0);
  }
  void debugTextTypeLineSetsModuleAndStamp() {
    QFETCH(QByteArray, line);
    QFETCH(int, module);
    QFETCH(quint64, stamp);
    // The first scan's type line sets module 8 and stamp 9; the second scan starts with that
    // module and stamp 0, and the line under test comes in it.
    QByteArray text = "type:8,t:9\n";
    for (int i = 0; i < 320; ++i) {
      if (i == 200) text += line + "\n";
      text += "i:" + QByteArray::number(i) + ",a,b,c,d:1000,e:1\n";
    }
    PlayList list;
    QVERIFY(readDebugText(writeText("type.txt", text), list).ok());
    QCOMPARE(list.size(), 2);
    QCOMPARE(int(list[0].moduleIndex), 7);
    QCOMPARE(list[0].stamp, quint64(9));
    QCOMPARE(int(list[1].moduleIndex), module);
    QCOMPARE(list[1].stamp, stamp);
  }

  // Fault (the count that does not read): the record was dropped, as if the count were negative.
  void clfRecords_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("scans");
    QTest::addColumn<bool>("whole");  // read to its end
    QTest::addColumn<QVector<int>>("points");  // of each scan
    QTest::newRow("one record, then ODOM") << QByteArray("FLASER 2 0.0 1.0 10 0.1 1.1 20 77\nODOM 1 2 3\nFLASER 1 0 1 1 5\n") << 1 << false
                                           << QVector<int>{2};
    QTest::newRow("records across lines") << QByteArray("FLASER 1\n0.5 2 3\n9 FLASER 0 10\n") << 2 << true << QVector<int>{1, 0};
    QTest::newRow("negative count ends") << QByteArray("FLASER 1 0 1 1 5\nFLASER -3 1 2 3\nFLASER 1 0 1 1 6\n") << 1 << false
                                         << QVector<int>{1};
    // The count reads as 0, as any number that does not read: the record stays, empty, and ends
    // the records.
    QTest::newRow("a count that does not read")
        << QByteArray("FLASER 2 0 1 10 0.1 1.1 20 77\nFLASER abc 1 2 3 4\nFLASER 1 0 1 1 6\n") << 2 << false << QVector<int>{2, 0};
    QTest::newRow("the file ends after the keyword") << QByteArray("FLASER 1 0 1 1 5\nFLASER") << 2 << false << QVector<int>{1, 0};
    QTest::newRow("empty file") << QByteArray() << 0 << true << QVector<int>{};
  }
  void clfRecords() {
    QFETCH(QByteArray, text);
    QFETCH(int, scans);
    QFETCH(bool, whole);
    QFETCH(QVector<int>, points);
    PlayList list = stalePlayList();
    QCOMPARE(readClf(writeText("run.clf", text), list).error, whole ? PlayLoad::None : PlayLoad::Damaged);
    QCOMPARE(list.size(), scans);
    for (int i = 0; i < scans; ++i) {
      QCOMPARE(int(list.pointsSize(i)), points[i]);
      QCOMPARE(list.fields(i).pointCount, points[i]);
    }
    if (QTest::currentDataTag() == QLatin1String("one record, then ODOM")) {
      QCOMPARE(int(list[0].points.size()), 2);
      QCOMPARE(list[0].pointCount, 2);
      QCOMPARE(list[0].stamp, quint64(77));
      QCOMPARE(list[0].points[1].angle, 0.1f);
      QCOMPARE(list[0].points[1].range, 1.1f);
      QCOMPARE(list[0].points[1].intensity, 20.f);
    }
  }

  // A count beyond the 7200 points a scan can hold ends the records before any room is taken.
  void clfCountBeyondAScanIsRefusedBeforeRoomIsTaken() {
    PlayList list;
    const QByteArray clf = "FLASER 1 0.5 2 3 5\n";  // 19 bytes
    const PlayLoad load = readClf(writeText("huge.clf", clf + "FLASER 2000000000 0.0 1.0 10 0.1 1.1 20 77\n"), list);
    QCOMPARE(load.error, PlayLoad::Damaged);
    QCOMPARE(list.size(), 1);
    QVERIFY2(load.text().startsWith(QStringLiteral("播放文件在第 19 字节处停止读取：FLASER 记录的 2000000000 个点超过了一帧扫描最多的 7200 个点")),
             qPrintable(load.text()));
  }

  // A record whose numbers do not all read keeps its n points, those not read 0, and its stamp
  // 0, and ends the records. Fault: it kept only the points read before, so a record of two
  // points with a bad second range played as a scan of one point, which the window drops.
  void clfRecordWithANumberNotReadKeepsItsPoints_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVector<float>>("values");  // angle, range, intensity of each point
    QTest::newRow("a bad second range") << QByteArray("FLASER 2 0.5 2 3 0.6 x 4 9\n") << QVector<float>{0.5f, 2, 3, 0.6f, 0, 0};
    QTest::newRow("cut inside a point") << QByteArray("FLASER 3 0.0 1.0 10 0.1 1.1 20 0.2\n")
                                        << QVector<float>{0, 1, 10, 0.1f, 1.1f, 20, 0.2f, 0, 0};
    QTest::newRow("cut after a whole point") << QByteArray("FLASER 2 0.5 2 3\n") << QVector<float>{0.5f, 2, 3, 0, 0, 0};
    QTest::newRow("the next record inside the count")
        << QByteArray("FLASER 2 0.5 2 3\nFLASER 1 0 1 1 5\n") << QVector<float>{0.5f, 2, 3, 0, 0, 0};
  }
  void clfRecordWithANumberNotReadKeepsItsPoints() {
    QFETCH(QByteArray, text);
    QFETCH(QVector<float>, values);
    PlayList list;
    QCOMPARE(readClf(writeText("cut.clf", text), list).error, PlayLoad::Damaged);
    QCOMPARE(list.size(), 1);
    const LaserScan scan = list[0];
    QCOMPARE(int(scan.points.size()), values.size() / 3);
    QCOMPARE(scan.pointCount, values.size() / 3);
    for (int i = 0; i < values.size() / 3; ++i) {
      QCOMPARE(scan.points[size_t(i)].angle, values[3 * i]);
      QCOMPARE(scan.points[size_t(i)].range, values[3 * i + 1]);
      QCOMPARE(scan.points[size_t(i)].intensity, values[3 * i + 2]);
    }
    QCOMPARE(scan.stamp, quint64(0));
  }

  // Whichever reader fills it, the play list holds no more than its memory limit: the reading
  // stops before the first scan that would not fit, at its frame or byte, keeps the scans before
  // and says what the list would need. Fault: nothing bounded the list, so a few kilobytes of
  // deflated frames of zeros took what they claimed.
  void playListStopsAtItsMemoryLimit_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("points");     // of every scan
    QTest::addColumn<int>("unitBytes");  // of a frame, a CLF record, a debug text line
    const QByteArray recording = zeroRecording(300, 7200);
    QTest::newRow("recording, decoded on workers")
        << "zeros.kvbag" << recording << 7200 << int((recording.size() - 30) / 300);
    QByteArray clf = "FLASER 1000";
    for (int j = 0; j < 1000; ++j) clf += " 0 0 0";
    clf += " 5\n";
    QTest::newRow("CLF") << "zeros.clf" << clf.repeated(200) << 1000 << clf.size();
    const QByteArray line = "i:1,a,b,c,d:1,e:1\n";
    QTest::newRow("debug text") << "zeros.txt" << line.repeated(160 * 600) << 160 << line.size();
  }
  void playListStopsAtItsMemoryLimit() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, points);
    QFETCH(int, unitBytes);
    const QString file = writeText(name, bytes);
    const size_t limit = size_t(1) << 20, scanBytes = size_t(points) * sizeof(ScanPoint);
    PlayList list;
    list.setMemoryLimit(limit);
    LogCapture log;
    const PlayLoad load = readPlayFile(*playFileReader(playFileKindOf(file)), file, list);
    QCOMPARE(load.error, PlayLoad::Damaged);
    const int kept = list.size();
    // Up to the limit, less the scans' records (under 256 bytes a scan, and a last page of them).
    QVERIFY(list.memoryBytes() <= limit && !list.fits(1, size_t(points)));
    QVERIFY2(kept * scanBytes <= limit && limit - kept * scanBytes < kept * 256 + (256 << 10) + scanBytes,
             qPrintable(QString::number(kept)));
    QString where;
    if (name.endsWith(QLatin1String(".kvbag")))
      where = PlayDamage::atFrame(kept + 1, 30 + qint64(kept) * unitBytes);
    else if (name.endsWith(QLatin1String(".clf")))
      where = PlayDamage::atByte(qint64(kept) * unitBytes);
    else  // the line that completes the scan
      where = PlayDamage::atByte((qint64(kept + 1) * 160 - 1) * unitBytes);
    QCOMPARE(load.text(), QStringLiteral("播放文件在%1停止读取：播放列表所需的内存将超过 1 MB\n此前的 %2 帧扫描已载入。").arg(where).arg(kept));
    QVERIFY(log.errors().isEmpty());
  }

  // Every reader's stop in the English program, with the scans kept in the plural form their
  // number calls for, and the title of the box that tells it naming the kind of file. Fault:
  // the places were filled into "stopped at" with an "at" of their own ("stopped at at byte
  // 60"), "1 scans" had no singular, and every box was titled as a bag's.
  void stopsAreToldInEnglish_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("told");  // %1: the file's own offset
    QTest::addColumn<QString>("title");
    const QByteArray clf = "FLASER 2 0.0 1.0 10 0.1 1.1 20 77\n";  // 34 bytes
    QTest::newRow("CLF, another record after one")
        << "odom.clf" << clf + "ODOM 1 2 3\n"
        << "Reading the play file stopped at byte 34: \"ODOM\" is not a FLASER record\n"
           "The one scan before it has been loaded."
        << "Error reading the CLF file";
    QTest::newRow("CLF, a count that does not read")
        << "count.clf" << clf + "FLASER abc 1 2 3 4\n"
        << "Reading the play file stopped at byte 41: the point count of a FLASER record cannot be read\n"
           "The 2 scans before it have been loaded."
        << "Error reading the CLF file";
    QByteArray recording = zeroRecording(3, 5);
    const int second = 30 + (recording.size() - 30) / 3;
    recording[second + 12] = char(recording[second + 12] ^ 0xFF);
    QTest::newRow("recording, its second frame damaged")
        << "second.kvbag" << recording
        << QStringLiteral("Reading the play file stopped at frame 2 (byte %1): the compressed data does not inflate "
                          "(zlib code -3)\nThe one scan before it has been loaded.")
               .arg(second)
        << "Error reading the recording";
    QTest::newRow("recording, stray bytes in place of its first frame")
        << "stray.kvbag" << recfix::headerBytes(0) + "ZZ\"3D"
        << "Reading the play file stopped at frame 1 (byte 30): the file ends inside the frame (the file is cut short)\n"
           "The 0 scans before it have been loaded."
        << "Error reading the recording";
    const QByteArray line = "i:1,a,b,c,d:1,e:1\n";  // 18 bytes
    QTest::newRow("debug text, the play list full")
        << "full.txt" << line.repeated(160 * 600)
        << "Reading the play file stopped at byte %1: the play list would need more than 1 MB\n"
           "The %2 scans before it have been loaded."
        << "Error reading the debug file";
  }
  void stopsAreToldInEnglish() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, told);
    QFETCH(QString, title);
    EnglishCatalogue english;
    QVERIFY(english.loaded());
    const QString file = writeText(name, bytes);
    PlayList list;
    list.setMemoryLimit(size_t(1) << 20);
    LogCapture log;
    const PlayLoad load = readPlayFile(*playFileReader(playFileKindOf(file)), file, list);
    QCOMPARE(load.error, PlayLoad::Damaged);
    if (told.contains(QLatin1String("%2"))) told = told.arg((qint64(list.size() + 1) * 160 - 1) * 18).arg(list.size());
    QCOMPARE(load.text(), told);
    QCOMPARE(PlayDamage::boxTitle(playFileKindOf(file)), title);
  }

  // What stopped a reader that threw, in the English program: the system's words, or the play
  // list's own when it was full; and a bag's box title.
  void failuresAreToldInEnglish() {
    EnglishCatalogue english;
    QVERIFY(english.loaded());
    QCOMPARE(PlayLoad::stopped(PlayDamage::ofFailure(std::bad_alloc(), 17)).text(),
             QStringLiteral("Error reading the play file: std::bad_alloc\nThe 17 scans before it have been loaded."));
    QCOMPARE(PlayLoad::stopped(PlayDamage::ofFailure(PlayListFull(size_t(3) << 30), 1)).text(),
             QStringLiteral("Error reading the play file: the play list would need more than 3072 MB\n"
                            "The one scan before it has been loaded."));
    QCOMPARE(PlayDamage::boxTitle(PlayFileKind::RosBag), QStringLiteral("Error opening the bag"));
  }

  // A new list is bounded by the machine: at most half its physical memory.
  void newListIsBoundedByHalfThePhysicalMemory() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    QVERIFY(meminfo.open(QIODevice::ReadOnly));
    const QList<QByteArray> total = meminfo.readLine().simplified().split(' ');  // "MemTotal: n kB"
    QCOMPARE(total.value(0), QByteArray("MemTotal:"));
    const size_t physical = size_t(total.value(1).toULongLong()) << 10;
    const PlayList list;
    QVERIFY(list.memoryLimit() > 0 && list.memoryLimit() <= physical / 2);
    QCOMPARE(list.memoryLimit(), PlayList::machineMemoryLimit());
  }

  void clfWriteReadsBack() {
    StreamFilePair streams;
    streams.output.open(path("out.clf").toStdString());
    LaserScan scan = recfix::distinctScan(3);
    streams.writeScan(scan);
    streams.output.close();
    streams.input.open(path("out.clf").toStdString());
    LaserScan back;
    QVERIFY(streams.readScan(back));
    QCOMPARE(back.stamp, scan.stamp);
    QCOMPARE(int(back.points.size()), 3);
    QCOMPARE(back.points[2].range, scan.points[2].range);
    QVERIFY(streams.skipScans(5));  // the input ends before record 5
  }
};

QTEST_GUILESS_MAIN(TestPlayListReaders)
#include "test_play_list_readers.moc"
