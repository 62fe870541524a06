// The ROS bag reader on bags written by python3-rosbag: topics and scans in each compression,
// point counts, time order, bags never closed or cut anywhere, and damaged bags, which must say
// where the damage is and keep the scans before it.
#include "play_list_readers.h"

#include "ros_bag_writer.h"
#include "test_environment.h"
#include "test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>

#include <bzlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace rosbagfix;

using BagDamage = std::function<void(QByteArray &)>;
Q_DECLARE_METATYPE(BagDamage)

namespace {

struct BagRead {
  PlayLoad opened;
  QStringList topics;
  PlayLoad read;
  PlayList scans;
};

BagRead readBag(const QString &file, const QString &topic = QString()) {
  BagRead result;
  RosBagReader reader;
  result.opened = reader.open(file);
  if (!result.opened.ok()) return result;
  result.topics = reader.topics();
  result.read = reader.read(topic.isEmpty() ? result.topics.first() : topic, result.scans);
  return result;
}

uint32_t le32At(const QByteArray &bytes, int at) {
  uint32_t v;
  std::memcpy(&v, bytes.constData() + at, 4);
  return v;
}
void setLe32(QByteArray &bytes, int at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Where the records of kind 'op' start in an uncompressed bag, found by their first field
// ("op=<op>", which python3-rosbag writes first), in file order.
QList<int> recordStarts(const QByteArray &bytes, char op) {
  const QByteArray field = QByteArray("\x04\x00\x00\x00op=", 7) + op;
  QList<int> starts;
  for (int at = bytes.indexOf(field); at >= 0; at = bytes.indexOf(field, at + 1)) starts << at - 4;
  return starts;
}
// The end of the record that starts at 'at'.
int recordEnd(const QByteArray &bytes, int at) {
  const uint32_t headerLength = le32At(bytes, at);
  return at + 8 + int(headerLength) + int(le32At(bytes, at + 4 + int(headerLength)));
}
// A field's value inside the header of the record at 'at'.
int fieldValue(const QByteArray &bytes, int at, const QByteArray &name) {
  return bytes.indexOf(name + '=', at + 4) + name.size() + 1;
}

// The scan a message was written from, as the reader must give it back.
void compareScan(const LaserScan &scan, const LaserScanMessage &m) {
  QCOMPARE(scan.stamp, uint64_t(m.sec) * 1000000000ull + m.nsec);
  QCOMPARE(scan.config.minAngle, m.angleMin);
  QCOMPARE(scan.config.maxAngle, m.angleMax);
  QCOMPARE(scan.config.angleIncrement, m.angleIncrement);
  QCOMPARE(scan.config.timeIncrement, m.timeIncrement);
  QCOMPARE(scan.config.scanTime, m.scanTime);
  QCOMPARE(scan.config.minRange, m.rangeMin);
  QCOMPARE(scan.config.maxRange, m.rangeMax);
  QCOMPARE(int(scan.points.size()), int(m.ranges.size()));
  QCOMPARE(scan.pointCount, int(m.ranges.size()));
  for (size_t j = 0; j < m.ranges.size(); ++j) {
    const ScanPoint &p = scan.points[j];
    QCOMPARE(p.angle, m.angleMin + float(j) * m.angleIncrement);
    QCOMPARE(p.range, std::isfinite(m.ranges[j]) ? m.ranges[j] : 0.f);
    QCOMPARE(p.intensity, j < m.intensities.size() ? m.intensities[j] : 0.f);
  }
  // The largest of all the message's intensities, also those past its ranges.
  float maxIntensity = 0.f;
  for (float intensity : m.intensities) maxIntensity = std::max(maxIntensity, intensity);
  QCOMPARE(int(scan.intensityBits), !m.ranges.empty() && maxIntensity > 255.f ? 10 : 8);
  QCOMPARE(int(scan.moduleIndex), 0);
}

const QRegularExpression kNamesAnOffset(QStringLiteral("第 \\d+ 字节"));

// Bag records built field by field, for shapes no writer makes.
namespace handmade {

void le32(QByteArray &out, uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); }
QByteArray u32(uint32_t v) {
  QByteArray out;
  le32(out, v);
  return out;
}
QByteArray u64(uint64_t v) { return QByteArray(reinterpret_cast<const char *>(&v), 8); }
QByteArray field(const char *name, const QByteArray &value) {
  const QByteArray text = QByteArray(name) + '=' + value;
  return u32(uint32_t(text.size())) + text;
}
QByteArray record(const QByteArray &header, const QByteArray &data) {
  return u32(uint32_t(header.size())) + header + u32(uint32_t(data.size())) + data;
}
QByteArray op(char kind) { return field("op", QByteArray(1, kind)); }

QByteArray bagHeader(uint64_t indexPos, uint32_t connections, uint32_t chunks, int padding) {
  return record(op('\x03') + field("index_pos", u64(indexPos)) + field("conn_count", u32(connections)) +
                    field("chunk_count", u32(chunks)),
                QByteArray(padding, ' '));
}
QByteArray connection(uint32_t id, const QByteArray &topic, const QByteArray &type = "sensor_msgs/LaserScan",
                      const QByteArray &md5sum = "90c7ef2dc6895d81024acba2ac42f369") {
  return record(op('\x07') + field("conn", u32(id)) + field("topic", topic),
                field("topic", topic) + field("type", type) + field("md5sum", md5sum) +
                    field("message_definition", "float32[] ranges\n"));
}
// The head of a message record of connection 'id' whose data are 'dataBytes' long.
QByteArray messageHead(uint32_t id, uint32_t sec, uint64_t dataBytes) {
  const QByteArray header = op('\x02') + field("conn", u32(id)) + field("time", u64(sec));
  return u32(uint32_t(header.size())) + header + u32(uint32_t(dataBytes));
}
QByteArray chunkInfo(uint64_t chunkAt, uint32_t connectionId, uint32_t messages) {
  return record(op('\x06') + field("ver", u32(1)) + field("chunk_pos", u64(chunkAt)) + field("start_time", u64(1)) +
                    field("end_time", u64(1)) + field("count", u32(1)),
                u32(connectionId) + u32(messages));
}

// Bytes given, each followed by so many zero bytes.
using Pieces = QList<QPair<QByteArray, uint64_t>>;

uint64_t sizeOf(const Pieces &pieces) {
  uint64_t size = 0;
  for (const auto &piece : pieces) size += uint64_t(piece.first.size()) + piece.second;
  return size;
}

// A bz2 stream of the pieces, without holding their zeros.
QByteArray bz2(const Pieces &pieces) {
  bz_stream stream{};
  if (BZ2_bzCompressInit(&stream, 9, 0, 0) != BZ_OK) return {};
  QByteArray out;
  char buffer[1 << 16];
  const QByteArray block(1 << 20, '\0');
  auto feed = [&](const char *data, unsigned n, int action) {
    stream.next_in = const_cast<char *>(data);
    stream.avail_in = n;
    for (;;) {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      const int status = BZ2_bzCompress(&stream, action);
      out.append(buffer, int(sizeof buffer - stream.avail_out));
      if (action == BZ_FINISH ? status == BZ_STREAM_END : stream.avail_in == 0) break;
    }
  };
  for (const auto &piece : pieces) {
    feed(piece.first.constData(), unsigned(piece.first.size()), BZ_RUN);
    for (uint64_t left = piece.second; left > 0;) {
      const unsigned n = unsigned(std::min<uint64_t>(left, uint64_t(block.size())));
      feed(block.constData(), n, BZ_RUN);
      left -= n;
    }
  }
  feed(nullptr, 0, BZ_FINISH);
  BZ2_bzCompressEnd(&stream);
  return out;
}
QByteArray bz2(const QByteArray &plain, uint64_t zeros) { return bz2(Pieces{{plain, zeros}}); }

// A bz2 chunk record of the pieces.
QByteArray bz2Chunk(const Pieces &pieces) {
  return record(op('\x05') + field("compression", "bz2") + field("size", u32(uint32_t(sizeOf(pieces)))), bz2(pieces));
}

// A chunk that unpacks to a connection of "/scan" and one LaserScan of 'ranges' zero ranges:
// with 67,108,764 of them, a chunk of almost 256 MiB in a few hundred bytes.
QByteArray bombChunk(uint32_t ranges) {
  QByteArray scan = u32(0) + u32(1) + u32(0) + u32(5) + "laser";
  for (int i = 0; i < 7; ++i) scan += u32(0);
  scan += u32(ranges);
  const uint64_t zeros = uint64_t(ranges) * 4 + 4;  // the ranges, then no intensities
  const QByteArray message = op('\x02') + field("conn", u32(0)) + field("time", u64(1));
  const QByteArray plain = connection(0, "/scan") + u32(uint32_t(message.size())) + message +
                           u32(uint32_t(uint64_t(scan.size()) + zeros)) + scan;
  const uint64_t size = uint64_t(plain.size()) + zeros;
  return record(op('\x05') + field("compression", "bz2") + field("size", u32(uint32_t(size))), bz2(plain, zeros));
}

// The bomb of 256 MiB, made once.
const QByteArray &bombChunk256() {
  static const QByteArray chunk = bombChunk(67108764);
  return chunk;
}

// A connection of another type than LaserScan, and a bz2 chunk of one message of 256 MiB of
// zeros on it, made once.
QByteArray cameraConnection() { return connection(1, "/camera", "sensor_msgs/Image", "060021388200f6f0f447d0fcd9c64743"); }
const QByteArray &cameraChunk256() {
  static const QByteArray chunk = [] {
    const uint64_t zeros = (uint64_t(256) << 20) - 64;
    return bz2Chunk({{cameraConnection() + messageHead(1, 2, zeros), zeros}});
  }();
  return chunk;
}

// A chunk of the connection of "/scan" and one LaserScan message of 'ranges' ranges of 0 and
// 'intensities' intensities of 0 (its count first), its frame id 'frameIdBytes' zero bytes.
QByteArray laserChunk(uint32_t frameIdBytes, uint32_t ranges, uint32_t intensities) {
  const QByteArray head = u32(0) + u32(1) + u32(0) + u32(frameIdBytes);
  const uint64_t dataBytes = 16 + uint64_t(frameIdBytes) + 32 + 4 * uint64_t(ranges) + 4 + 4 * uint64_t(intensities);
  return bz2Chunk({{connection(0, "/scan") + messageHead(0, 1, dataBytes) + head, frameIdBytes},
                   {QByteArray(28, '\0') + u32(ranges), 4 * uint64_t(ranges)},
                   {u32(intensities), 4 * uint64_t(intensities)}});
}

// A closed bag of the chunks given, its bag header padded by 'padding' bytes; its index lists
// the connection records given (by default "/scan" as connection 0).
QByteArray closedBag(const QList<QByteArray> &chunks, int padding, const QList<QByteArray> &connections = {}) {
  const QByteArray magic("#ROSBAG V2.0\n");
  const QList<QByteArray> indexed = connections.isEmpty() ? QList<QByteArray>{connection(0, "/scan")} : connections;
  const uint32_t connectionCount = uint32_t(indexed.size());
  const int64_t first = magic.size() + bagHeader(0, connectionCount, 0, padding).size();
  QByteArray body, index;
  for (const QByteArray &known : indexed) index += known;
  for (const QByteArray &chunk : chunks) {
    index += chunkInfo(uint64_t(first + body.size()), 0, 1);
    body += chunk;
  }
  return magic + bagHeader(uint64_t(first + body.size()), connectionCount, uint32_t(chunks.size()), padding) + body +
         index;
}
// 'chunks' copies of 'chunk'.
QByteArray closedBag(const QByteArray &chunk, int chunks, int padding) {
  QList<QByteArray> copies;
  for (int i = 0; i < chunks; ++i) copies << chunk;
  return closedBag(copies, padding);
}

}  // namespace handmade

// A LaserScan message whose ranges are all 0 and that has no intensities, its zeros added by
// the writer.
BagMessage zeroRangeMessage(const QString &topic, const LaserScanMessage &scan) {
  LaserScanMessage head = scan;
  head.ranges.clear();
  head.intensities.clear();
  BagMessage message = laserMessage(topic, head);
  message.bytes.chop(8);  // the two arrays' counts
  message.bytes += handmade::u32(uint32_t(scan.ranges.size()));
  message.zeros = uint32_t(scan.ranges.size()) * 4 + 4;
  return message;
}

// The peak resident memory since resetPeakMemory(), in MiB (Linux: VmHWM, reset through
// clear_refs); -1 where the system does not tell.
bool resetPeakMemory() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}
qint64 peakMemoryMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
  return -1;
}
qint64 residentMemoryMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
  return -1;
}

}  // namespace

class TestRosBagReader : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

  QString path(const QString &name) const { return m_env.workDir() + QLatin1Char('/') + name; }
  bool write(const QString &file, const std::vector<BagMessage> &messages, const BagOptions &options = {}) {
    const QString error = writeBag(file, messages, options);
    if (!error.isEmpty()) qWarning("python3-rosbag: %s", qPrintable(error));
    return error.isEmpty();
  }
  // 'count' scans of 'points' points on "/scan", stamped 'firstSec' on.
  bool writeScans(const QString &file, uint32_t count, int points, uint32_t firstSec, const QString &compression,
                  int chunkThreshold, bool unclosed = false) {
    std::vector<BagMessage> messages;
    for (uint32_t i = 0; i < count; ++i)
      messages.push_back(laserMessage(QStringLiteral("/scan"), laserScan(points, firstSec + i)));
    BagOptions options;
    options.compression = compression;
    options.chunkThreshold = chunkThreshold;
    options.unclosed = unclosed;
    return write(file, messages, options);
  }
  // Reads a hostile file's first topic in less than 'mostMs' and 400 MiB more at the peak.
  void readCheaply(const QByteArray &bytes, qint64 mostMs, BagRead &bag) {
    const QString file = path("hostile.bag");
    QVERIFY(testfiles::write(file, bytes));
    const bool measured = resetPeakMemory();
    const qint64 before = residentMemoryMiB();
    QElapsedTimer clock;
    clock.start();
    bag = readBag(file);
    const qint64 ms = clock.elapsed();
    QVERIFY2(ms < mostMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    if (measured) {
      const qint64 added = peakMemoryMiB() - before;
      QVERIFY2(added < 400, qPrintable(QStringLiteral("%1 MiB more at the peak").arg(added)));
    }
  }
  // Eight scans of 100 points on "/scan", each in a chunk of its own, uncompressed.
  QByteArray eightScanBag(std::vector<LaserScanMessage> *scans = nullptr) {
    std::vector<BagMessage> messages;
    for (uint32_t i = 0; i < 8; ++i) {
      const LaserScanMessage scan = laserScan(100, 10 + i, 7);
      if (scans) scans->push_back(scan);
      messages.push_back(laserMessage(QStringLiteral("/scan"), scan));
    }
    BagOptions options;
    options.chunkThreshold = 1;
    const QString file = path("eight.bag");
    if (!write(file, messages, options)) return QByteArray();
    return testfiles::read(file);
  }

 private slots:
  // Two LaserScan topics among other types, intensities of none to 16 bits, non-finite ranges,
  // in one chunk or one per message, in each compression.
  void scansAreDecodedInEveryCompression_data() {
    QTest::addColumn<QString>("compression");
    QTest::addColumn<int>("chunkThreshold");
    QTest::newRow("none") << "none" << 0;
    QTest::newRow("bz2") << "bz2" << 0;
    QTest::newRow("lz4") << "lz4" << 0;
    QTest::newRow("none, a chunk per message") << "none" << 1;
    QTest::newRow("bz2, a chunk per message") << "bz2" << 1;
    QTest::newRow("lz4, a chunk per message") << "lz4" << 1;
  }
  void scansAreDecodedInEveryCompression() {
    QFETCH(QString, compression);
    QFETCH(int, chunkThreshold);
    std::vector<LaserScanMessage> front;
    front.push_back(laserScan(360, 100, 500));  // no intensities
    front.push_back(laserScan(360, 101));
    front.back().intensities.assign(360, 200.f);  // 8-bit
    front.back().intensities[5] = 255.f;
    front.push_back(laserScan(360, 102));
    front.back().intensities.assign(360, 10.f);  // 10-bit
    front.back().intensities[7] = 256.f;
    front.push_back(laserScan(360, 103));
    front.back().intensities.assign(101, 65535.f);  // 16-bit, fewer than the ranges
    front.push_back(laserScan(360, 104));
    front.back().ranges[3] = std::numeric_limits<float>::infinity();
    front.back().ranges[4] = std::nanf("");
    front.back().ranges[5] = -std::numeric_limits<float>::infinity();
    front.back().frameId = "a longer frame name";

    std::vector<BagMessage> messages;
    messages.push_back({QStringLiteral("/chatter"), QStringLiteral("std_msgs/String"), 99, 0, serializeString("hello")});
    for (size_t i = 0; i < front.size(); ++i) {
      messages.push_back(laserMessage(QStringLiteral("/front"), front[i]));
      messages.push_back(laserMessage(QStringLiteral("/rear"), laserScan(20, 200 + uint32_t(i))));
      const char count[4] = {char(i), 0, 0, 0};
      messages.push_back({QStringLiteral("/count"), QStringLiteral("std_msgs/Int32"), 100 + uint32_t(i), 1,
                          QByteArray(count, 4)});
    }
    BagOptions options;
    options.compression = compression;
    options.chunkThreshold = chunkThreshold;
    const QString file = path("mixed.bag");
    QVERIFY(write(file, messages, options));

    const BagRead bag = readBag(file);
    QVERIFY2(bag.opened.ok(), qPrintable(bag.opened.message));
    QCOMPARE(bag.topics, (QStringList{QStringLiteral("/front"), QStringLiteral("/rear")}));
    QVERIFY2(bag.read.ok(), qPrintable(bag.read.text()));
    QCOMPARE(bag.scans.size(), int(front.size()));
    for (size_t i = 0; i < front.size(); ++i) compareScan(bag.scans[int(i)], front[i]);

    const BagRead rear = readBag(file, QStringLiteral("/rear"));
    QVERIFY(rear.read.ok());
    QCOMPARE(rear.scans.size(), int(front.size()));
    compareScan(rear.scans[2], laserScan(20, 202));
  }

  void pointCounts_data() {
    QTest::addColumn<int>("points");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("7200") << 7200;
  }
  void pointCounts() {
    QFETCH(int, points);
    LaserScanMessage scan = laserScan(points, 5, 6);
    for (int j = 0; j < points; ++j) scan.intensities.push_back(float(j % 1000));
    const QString file = path("points.bag");
    QVERIFY(write(file, {laserMessage(QStringLiteral("/scan"), scan)}));
    const BagRead bag = readBag(file);
    QVERIFY(bag.read.ok());
    QCOMPARE(bag.scans.size(), 1);
    compareScan(bag.scans[0], scan);
  }

  // A bag of some megabytes is read on several threads, a chunk to each; the scans keep the
  // file's order, and a failure part way keeps exactly the scans before it.
  void largeBagReadsInFileOrder_data() {
    QTest::addColumn<int>("stringAt");
    QTest::newRow("whole") << -1;
    QTest::newRow("a String at scan 600") << 600;
  }
  void largeBagReadsInFileOrder() {
    QFETCH(int, stringAt);
    std::vector<LaserScanMessage> scans;
    std::vector<BagMessage> messages;
    for (uint32_t i = 0; i < 800; ++i) {
      scans.push_back(laserScan(1440, 1000 + i, i));
      scans.back().intensities.assign(1440, float(i % 300));
      messages.push_back(laserMessage(QStringLiteral("/scan"), scans.back()));
    }
    if (stringAt >= 0)
      messages.insert(messages.begin() + stringAt, {QStringLiteral("/scan"), QStringLiteral("std_msgs/String"),
                                                    1000 + uint32_t(stringAt), 0, serializeString("x")});
    const QString file = path("large.bag");
    QVERIFY(write(file, messages));
    QVERIFY(QFileInfo(file).size() > 9000000);
    const BagRead bag = readBag(file);
    const int expected = stringAt >= 0 ? stringAt : 800;
    QCOMPARE(bag.read.ok(), stringAt < 0);
    QCOMPARE(bag.scans.size(), expected);
    for (int i = 0; i < expected; ++i) compareScan(bag.scans[i], scans[size_t(i)]);
  }

  // The receipt times decide the order, not the file; messages of the same time keep theirs.
  void messagesPlayInTimeOrder() {
    const uint32_t times[] = {50, 30, 40, 30, 10};
    std::vector<BagMessage> messages;
    for (uint32_t i = 0; i < 5; ++i) {
      BagMessage message = laserMessage(QStringLiteral("/scan"), laserScan(3, 1, i));  // stamp nsec = file position
      message.sec = times[i];
      messages.push_back(message);
    }
    BagOptions options;
    options.chunkThreshold = 1;
    const QString file = path("order.bag");
    QVERIFY(write(file, messages, options));
    const BagRead bag = readBag(file);
    QVERIFY(bag.read.ok());
    QList<uint64_t> positions;
    for (const LaserScan &scan : bag.scans) positions << scan.stamp - 1000000000ull;
    QCOMPARE(positions, (QList<uint64_t>{4, 1, 3, 2, 0}));
  }

  // python3-rosbag puts another type written on a LaserScan topic on the same connection: its
  // bytes are no LaserScan, and the reading ends there.
  void anotherTypeOnTheLaserTopicEndsTheReadingThere() {
    std::vector<BagMessage> messages;
    for (uint32_t i = 0; i < 8; ++i) messages.push_back(laserMessage(QStringLiteral("/scan"), laserScan(50, 10 + i)));
    messages.insert(messages.begin() + 5, {QStringLiteral("/scan"), QStringLiteral("std_msgs/String"), 15, 5,
                                            serializeString("not a scan")});
    const QString file = path("string.bag");
    QVERIFY(write(file, messages));
    const BagRead bag = readBag(file);
    QVERIFY(bag.opened.ok());
    QCOMPARE(bag.read.error, PlayLoad::Damaged);
    QVERIFY2(bag.read.text().contains(kNamesAnOffset), qPrintable(bag.read.text()));
    QVERIFY2(bag.read.text().contains(QStringLiteral("此前的 5 帧扫描已载入")), qPrintable(bag.read.text()));
    QCOMPARE(bag.scans.size(), 5);
    compareScan(bag.scans[4], laserScan(50, 14));
  }

  // A recorder killed before it closed the bag: no index, the last chunk left open. Uncompressed,
  // the open chunk's messages stand in the file as they are; compressed, they are lost with the
  // compressor's buffer, or left as a stream cut short, which reads as damage.
  void unclosedBagPlaysUpToItsLastWholeMessage_data() {
    QTest::addColumn<QString>("compression");
    QTest::addColumn<int>("scans");
    QTest::addColumn<bool>("damaged");
    // python3-rosbag closes a chunk once it has passed the threshold: here after the second and
    // the sixth scan, leaving the seventh in the open chunk.
    QTest::newRow("none") << "none" << 7 << false;
    QTest::newRow("bz2") << "bz2" << 6 << false;
    QTest::newRow("lz4") << "lz4" << 6 << true;
  }
  void unclosedBagPlaysUpToItsLastWholeMessage() {
    QFETCH(QString, compression);
    QFETCH(int, scans);
    QFETCH(bool, damaged);
    const QString file = path("unclosed.bag");
    QVERIFY(writeScans(file, 7, 40, 100, compression, 1000, true));
    const BagRead bag = readBag(file);
    QVERIFY2(bag.opened.ok(), qPrintable(bag.opened.message));
    QCOMPARE(bag.scans.size(), scans);
    for (int i = 0; i < scans; ++i) compareScan(bag.scans[i], laserScan(40, 100 + uint32_t(i)));
    QCOMPARE(!bag.read.ok(), damaged);
    if (damaged) QVERIFY2(bag.read.text().contains(kNamesAnOffset), qPrintable(bag.read.text()));
  }

  // Never closed, a bag's connections are learnt from its chunks as they are read, on several
  // threads: a topic that starts late (its connection defined in a chunk read while later ones
  // were already being read) and one there from the start read as from the same bag closed,
  // whichever is read first and however often.
  void unclosedBagReadsEveryTopicAsClosed_data() {
    QTest::addColumn<QString>("compression");
    QTest::newRow("none") << "none";
    QTest::newRow("lz4") << "lz4";
  }
  void unclosedBagReadsEveryTopicAsClosed() {
    QFETCH(QString, compression);
    std::vector<BagMessage> messages;
    for (uint32_t i = 0; i < 400; ++i) {
      messages.push_back(laserMessage(QStringLiteral("/front"), laserScan(1000, 10 + i)));
      if (i >= 250 && i % 3 == 0) messages.push_back(laserMessage(QStringLiteral("/rear"), laserScan(300 + int(i), 10 + i, 5)));
      if (i == 300) messages.push_back({QStringLiteral("/count"), QStringLiteral("std_msgs/Int32"), 10 + i, 0, QByteArray(4, '\1')});
    }
    BagOptions options;
    options.compression = compression;
    options.chunkThreshold = 32 << 10;
    const QString closed = path("closed.bag"), unclosed = path("unclosed.bag");
    QVERIFY(write(closed, messages, options));
    options.unclosed = true;
    QVERIFY(write(unclosed, messages, options));
    for (const QString &first : {QStringLiteral("/front"), QStringLiteral("/rear")}) {
      const QString second = first == QLatin1String("/front") ? QStringLiteral("/rear") : QStringLiteral("/front");
      RosBagReader reader;
      QVERIFY(reader.open(unclosed).ok());
      QCOMPARE(reader.topics(), (QStringList{QStringLiteral("/front"), QStringLiteral("/rear")}));
      for (const QString &topic : {first, second, first}) {
        PlayList list;
        const PlayLoad read = reader.read(topic, list);
        const BagRead expected = readBag(closed, topic);
        QVERIFY2(expected.read.ok(), qPrintable(expected.read.text()));
        // The recorder's last chunk was left open: what the closed bag has past it is missing,
        // and a compressed stream cut short there reads as damage.
        if (!read.ok()) QVERIFY2(read.text().contains(kNamesAnOffset), qPrintable(read.text()));
        QVERIFY(list.size() > expected.scans.size() - 40 && list.size() <= expected.scans.size());
        for (int i = 0; i < list.size(); ++i) {
          const LaserScan scan = list[i], closedScan = expected.scans[i];
          QCOMPARE(scan.stamp, closedScan.stamp);
          QCOMPARE(scan.points.size(), closedScan.points.size());
          QVERIFY(std::memcmp(scan.points.data(), closedScan.points.data(), scan.points.size() * sizeof(ScanPoint)) == 0);
        }
      }
    }
  }

  // A bag cut at any byte after its first chunk reads a prefix of its scans: at least those of
  // the chunks before the cut (uncompressed: every message before it), and the later the cut,
  // the more.
  void cutBagKeepsTheScansBeforeTheCut_data() {
    QTest::addColumn<QString>("compression");
    QTest::newRow("none") << "none";
    QTest::newRow("bz2") << "bz2";
    QTest::newRow("lz4") << "lz4";
  }
  void cutBagKeepsTheScansBeforeTheCut() {
    QFETCH(QString, compression);
    std::vector<BagMessage> messages;
    for (uint32_t i = 0; i < 12; ++i) messages.push_back(laserMessage(QStringLiteral("/scan"), laserScan(60, 100 + i)));
    BagOptions options;
    options.compression = compression;
    options.chunkThreshold = 1200;  // two or three scans to a chunk
    const QString file = path("whole.bag");
    QVERIFY(write(file, messages, options));
    const QByteArray bytes = testfiles::read(file);
    const QList<int> chunks = recordStarts(bytes, '\x05');
    QVERIFY(chunks.size() >= 4);
    // Each chunk is followed by its index records, which count its messages.
    const QList<int> indexRecords = recordStarts(bytes, '\x04');
    const QList<int> messageRecords = compression == QLatin1String("none") ? recordStarts(bytes, '\x02') : QList<int>();

    int before = 0;
    for (int cut = recordEnd(bytes, chunks[0]); cut <= bytes.size(); cut += 61) {
      const QString cutFile = path("cut.bag");
      QVERIFY(testfiles::write(cutFile, bytes.left(cut)));
      const BagRead bag = readBag(cutFile);
      const QString where = QStringLiteral("cut at %1 of %2: ").arg(cut).arg(bytes.size());
      QVERIFY2(bag.opened.ok(), qPrintable(where + bag.opened.message));
      const int kept = bag.scans.size();
      for (int i = 0; i < kept; ++i) QCOMPARE(bag.scans[i].stamp, uint64_t(100 + i) * 1000000000ull);
      int inWholeChunks = 0;
      for (int index : indexRecords) inWholeChunks += index <= cut ? int(le32At(bytes, fieldValue(bytes, index, "count"))) : 0;
      int wholeMessages = 0;
      for (int message : messageRecords) wholeMessages += recordEnd(bytes, message) <= cut ? 1 : 0;
      QVERIFY2(kept >= inWholeChunks && kept >= wholeMessages, qPrintable(where + QString::number(kept)));
      QVERIFY2(kept >= before, qPrintable(where + QStringLiteral("%1 scans after %2").arg(kept).arg(before)));
      if (!bag.read.ok()) QVERIFY2(bag.read.text().contains(kNamesAnOffset), qPrintable(bag.read.text()));
      before = kept;
    }
    QCOMPARE(before, 12);
  }

  // Each damage gives a message that names a byte offset, and the scans before the damage stay.
  void damagedBagSaysWhereAndKeepsTheScansBefore_data() {
    using Damage = BagDamage;
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<int>("kept");
    const auto message = [](QByteArray &b, int k) { return recordStarts(b, '\x02').at(k); };
    const auto chunk = [](QByteArray &b, int k) { return recordStarts(b, '\x05').at(k); };
    // Inside the first chunk's connection record: nothing before it.
    QTest::newRow("35 bytes removed at 4500") << Damage([](QByteArray &b) { b.remove(4500, 35); }) << 0;
    QTest::newRow("35 bytes removed in the fourth message's header")
        << Damage([=](QByteArray &b) { b.remove(message(b, 3) + 10, 35); }) << 3;
    QTest::newRow("a message header field longer than its header")
        << Damage([=](QByteArray &b) { b[fieldValue(b, message(b, 3), "conn") - 9] = char(0x7F); }) << 3;
    QTest::newRow("a chunk header field longer than its header")
        << Damage([=](QByteArray &b) { b[fieldValue(b, chunk(b, 5), "compression") - 16] = char(0xF0); }) << 5;
    QTest::newRow("a field without '='")
        << Damage([=](QByteArray &b) { b[fieldValue(b, message(b, 2), "time") - 1] = '-'; }) << 2;
    // The chunk's one record is whole, and its data end long before the size.
    QTest::newRow("a chunk size far beyond its data")
        << Damage([=](QByteArray &b) { setLe32(b, fieldValue(b, chunk(b, 4), "size"), 0xFFFFFFF0u); }) << 5;
    QTest::newRow("a chunk size that is not its data's")
        << Damage([=](QByteArray &b) { setLe32(b, fieldValue(b, chunk(b, 4), "size"), 10); }) << 4;
    QTest::newRow("an unknown compression")
        << Damage([=](QByteArray &b) { b.replace(fieldValue(b, chunk(b, 2), "compression"), 4, "zstd"); }) << 2;
    QTest::newRow("a message of an unknown connection")
        << Damage([=](QByteArray &b) { setLe32(b, fieldValue(b, message(b, 6), "conn"), 7); }) << 6;
    QTest::newRow("a message longer than its chunk")
        << Damage([=](QByteArray &b) {
             const int at = message(b, 1);
             setLe32(b, at + 4 + int(le32At(b, at)), 0x00FFFFFF);
           })
        << 1;
    QTest::newRow("a chunk's data length past the end of the file")
        << Damage([=](QByteArray &b) {
             const int at = chunk(b, 6);
             setLe32(b, at + 4 + int(le32At(b, at)), 0x7FFFFFFF);
           })
        << 7;  // the rest of the file reads as that chunk's records: the seventh scan is there
    QTest::newRow("a scan's range count beyond its message")
        << Damage([=](QByteArray &b) {
             // range_max (30.0f) is followed by the ranges' count.
             const int at = b.indexOf(QByteArray("\x00\x00\xF0\x41\x64\x00\x00\x00", 8), message(b, 2));
             setLe32(b, at + 4, 0xFFFFFFFFu);
           })
        << 2;
  }
  void damagedBagSaysWhereAndKeepsTheScansBefore() {
    QFETCH(BagDamage, damage);
    QFETCH(int, kept);
    std::vector<LaserScanMessage> scans;
    QByteArray bytes = eightScanBag(&scans);
    QVERIFY(!bytes.isEmpty());
    damage(bytes);
    const QString file = path("damaged.bag");
    QVERIFY(testfiles::write(file, bytes));
    const BagRead bag = readBag(file);
    QVERIFY2(bag.opened.ok(), qPrintable(bag.opened.message));
    QCOMPARE(bag.read.error, PlayLoad::Damaged);
    QVERIFY2(bag.read.text().contains(kNamesAnOffset), qPrintable(bag.read.text()));
    QVERIFY2(bag.read.text().contains(QStringLiteral("此前的 %1 帧扫描已载入").arg(kept)), qPrintable(bag.read.text()));
    QCOMPARE(bag.scans.size(), kept);
    for (int i = 0; i < kept; ++i) compareScan(bag.scans[i], scans[size_t(i)]);
  }

  // A bag's stop inside a chunk and the scans it left out, in the English program, the scans
  // counted in the plural form their number calls for. Fault: "stopped at at byte", and "1 laser
  // scan messages ... hold".
  void bagTextsInEnglish_data() {
    QTest::addColumn<QVector<int>>("points");  // of each scan, uncompressed in one chunk
    QTest::addColumn<int>("damaged");          // the message whose length runs past the chunk; -1: none
    // %1: the chunk's offset; %2, %3: the offsets in it of the first message refused and the damaged one
    QTest::addColumn<QString>("told");
    QTest::newRow("one scan of too many points")
        << QVector<int>{100, 7201, 100} << -1
        << "One laser scan message of the topic /scan holds more than the 7200 points a scan can hold and was not loaded "
           "(at byte %2 inside the chunk at byte %1, with 7201 points).";
    QTest::newRow("two, and a damage")
        << QVector<int>{7201, 100, 7201, 100, 100} << 4
        << "2 laser scan messages of the topic /scan hold more than the 7200 points a scan can hold and were not loaded "
           "(the first at byte %2 inside the chunk at byte %1, with 7201 points).\n"
           "Reading the play file stopped at byte %3 inside the chunk at byte %1: the record runs past the end of its "
           "chunk\nThe 2 scans before it have been loaded.";
  }
  void bagTextsInEnglish() {
    QFETCH(QVector<int>, points);
    QFETCH(int, damaged);
    QFETCH(QString, told);
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/translations/orvix/Orvix_en.qm")));
    QVERIFY(QCoreApplication::installTranslator(&english));
    std::vector<BagMessage> messages;
    for (int i = 0; i < points.size(); ++i) messages.push_back(laserMessage(QStringLiteral("/scan"), laserScan(points[i], 10 + uint32_t(i))));
    const QString file = path("english.bag");
    QVERIFY(write(file, messages));
    QByteArray bytes = testfiles::read(file);
    const int chunk = recordStarts(bytes, '\x05').first();
    const int chunkData = chunk + 8 + int(le32At(bytes, chunk));
    const QList<int> starts = recordStarts(bytes, '\x02');
    told = told.arg(chunk).arg(starts[points.indexOf(7201)] - chunkData);
    if (damaged >= 0) {
      const int at = starts[damaged];
      setLe32(bytes, at + 4 + int(le32At(bytes, at)), 0x00FFFFFF);
      told = told.arg(at - chunkData);
      QVERIFY(testfiles::write(file, bytes));
    }
    const BagRead bag = readBag(file);
    const QString read = bag.read.text();
    QCoreApplication::removeTranslator(&english);
    QVERIFY2(bag.opened.ok(), qPrintable(bag.opened.message));
    QCOMPARE(read, told);
  }

  void filesThatAreNoBagsAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("text") << QByteArray("just text\n") << "不是 ROS 数据包";
    QTest::newRow("another version") << QByteArray("#ROSBAG V1.2\nmore") << "不是 ROS 数据包";
    QTest::newRow("the magic line only") << QByteArray("#ROSBAG V2.0\n") << "第 13 字节";
    QTest::newRow("a bag header without its fields")
        << QByteArray("#ROSBAG V2.0\n\x08\x00\x00\x00\x04\x00\x00\x00op=\x03\x00\x00\x00\x00", 29) << "第 13 字节";
    QTest::newRow("a bag header longer than the file")
        << QByteArray("#ROSBAG V2.0\n\xFF\xFF\xFF\x7F\x04\x00\x00\x00op=\x03", 25) << "第 13 字节";
  }
  void filesThatAreNoBagsAreRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString file = path("refused.bag");
    QVERIFY(testfiles::write(file, bytes));
    RosBagReader reader;
    const PlayLoad opened = reader.open(file);
    QCOMPARE(opened.error, PlayLoad::BagError);
    QVERIFY2(opened.message.contains(shown), qPrintable(opened.message));
    QVERIFY(reader.topics().isEmpty());
  }

  void damagedBagHeaderIsRefusedAtOpen() {
    QByteArray bytes = eightScanBag();
    QVERIFY(!bytes.isEmpty());
    bytes[fieldValue(bytes, 13, "op")] = char(0x09);
    const QString file = path("header.bag");
    QVERIFY(testfiles::write(file, bytes));
    const PlayLoad opened = RosBagReader().open(file);
    QCOMPARE(opened.error, PlayLoad::BagError);
    QVERIFY2(opened.message.contains(QStringLiteral("第 13 字节")), qPrintable(opened.message));
  }

  void absentFileOrFolderCannotBeOpened() {
    RosBagReader reader;
    const PlayLoad absent = reader.open(path("absent.bag"));
    QCOMPARE(absent.error, PlayLoad::BagError);
    QVERIFY2(absent.message.startsWith(QStringLiteral("无法打开文件")), qPrintable(absent.message));
    QVERIFY(QDir().mkpath(path("folder.bag")));
    QCOMPARE(reader.open(path("folder.bag")).error, PlayLoad::BagError);
    PlayList list;
    QCOMPARE(reader.read(QStringLiteral("/scan"), list).error, PlayLoad::BagError);
  }

  void bagsWithoutLaserScans() {
    const QString strings = path("strings.bag");
    QVERIFY(write(strings, {{QStringLiteral("/scan"), QStringLiteral("std_msgs/String"), 1, 0, serializeString("x")}}));
    QCOMPARE(RosBagReader().open(strings).error, PlayLoad::NoLaserTopic);
    const QString empty = path("empty.bag");
    QVERIFY(write(empty, {}));
    QCOMPARE(RosBagReader().open(empty).error, PlayLoad::NoLaserTopic);
  }

  // A bag cut inside its first chunk, before any connection was read, lists no topic: what
  // the user must hear of is the damage, and where it is.
  void bagCutInItsFirstChunkSaysWhere_data() {
    QTest::addColumn<QString>("compression");
    QTest::addColumn<bool>("inTheData");
    for (const char *compression : {"none", "bz2", "lz4"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1, in the chunk's header").arg(compression))) << compression << false;
      QTest::newRow(qPrintable(QStringLiteral("%1, in the chunk's data").arg(compression))) << compression << true;
    }
  }
  void bagCutInItsFirstChunkSaysWhere() {
    QFETCH(QString, compression);
    QFETCH(bool, inTheData);
    const QString file = path("first-chunk.bag");
    QVERIFY(writeScans(file, 4, 100, 10, compression, 1));
    const QByteArray bytes = testfiles::read(file);
    const int chunk = recordStarts(bytes, '\x05').first();
    // Into the data: a few bytes, short of the connection record that comes first.
    const int cut = inTheData ? chunk + 8 + int(le32At(bytes, chunk)) + 12 : chunk + 20;
    QVERIFY(testfiles::write(file, bytes.left(cut)));
    RosBagReader reader;
    const PlayLoad opened = reader.open(file);
    QCOMPARE(opened.error, PlayLoad::BagError);
    QVERIFY2(opened.message.contains(QStringLiteral("第 %1 字节").arg(chunk)), qPrintable(opened.message));
    QVERIFY(reader.topics().isEmpty());
  }

  // The intensity bits come from the largest intensity of the whole message, also from the
  // intensities past its ranges, which give no point.
  void intensityBitsFromEveryIntensity_data() {
    QTest::addColumn<int>("ranges");
    QTest::addColumn<QVector<float>>("intensities");
    QTest::addColumn<int>("bits");
    const QVector<float> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("10 ranges, 14 intensities, 4000 among the extra ones") << 10 << ten + QVector<float>{7, 4000, 9, 1} << 10;
    QTest::newRow("10 ranges, 14 intensities of at most 255") << 10 << ten + QVector<float>{255, 0, 9, 1} << 8;
    QTest::newRow("10 ranges, 256 among the first ten") << 10 << QVector<float>{1, 2, 3, 256, 5, 6, 7, 8, 9, 10} << 10;
    QTest::newRow("10 ranges, 4 intensities") << 10 << QVector<float>{1, 2, 3, 300} << 10;
    QTest::newRow("10 ranges, no intensities") << 10 << QVector<float>{} << 8;
    QTest::newRow("an extra NaN, then 4000") << 10 << ten + QVector<float>{nan, 4000} << 10;
    QTest::newRow("no ranges, an intensity of 300") << 0 << QVector<float>{300} << 8;
  }
  void intensityBitsFromEveryIntensity() {
    QFETCH(int, ranges);
    QFETCH(QVector<float>, intensities);
    QFETCH(int, bits);
    LaserScanMessage scan = laserScan(ranges, 10);
    scan.intensities.assign(intensities.begin(), intensities.end());
    const QString file = path("intensities.bag");
    QVERIFY(write(file, {laserMessage(QStringLiteral("/scan"), scan)}));
    const BagRead bag = readBag(file);
    QVERIFY2(bag.read.ok(), qPrintable(bag.read.text()));
    QCOMPARE(bag.scans.size(), 1);
    QCOMPARE(int(bag.scans[0].intensityBits), bits);
    compareScan(bag.scans[0], scan);
  }

  // A scan of more points than a scan can hold (7200) is refused before room is taken for its
  // points, with a message that names its topic, its count and the limit, once for the file;
  // and no read unpacks more than the file and the scans it keeps can account for: a few hundred
  // bytes that unpack to a LaserScan of 67 million ranges cost no memory worth the name.
  void scansBeyondWhatAScanHoldsAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("stopped");  // at the unpacking allowance
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<int>("peakMiB");  // the most the reading may add to the resident memory; -1: unchecked
    const QByteArray &bomb = handmade::bombChunk256();
    QVERIFY(!bomb.isEmpty() && bomb.size() < 1024);
    const QString firstChunk = QStringLiteral("第 %1 字节").arg(13 + handmade::bagHeader(0, 1, 1, 0).size());
    const QString unpackLimit = QStringLiteral("解压后的总量");
    QTest::newRow("a bz2 chunk of one scan of 67,108,764 ranges")
        << handmade::closedBag(bomb, 1, 0) << 0 << true << QStringList{firstChunk, unpackLimit} << 64;
    QTest::newRow("four of them") << handmade::closedBag(bomb, 4, 0) << 0 << true << QStringList{firstChunk, unpackLimit}
                                  << 64;
    // Eight megabytes of file allow the chunk to be unpacked: its scan is refused by its count.
    QTest::newRow("one of them in a file that allows unpacking it")
        << handmade::closedBag(bomb, 1, 8 << 20) << 0 << false
        << QStringList{QStringLiteral("/scan"), QStringLiteral("67108764"), QStringLiteral("7200")} << 64;

    std::vector<BagMessage> messages;
    for (uint32_t i = 0; i < 8; ++i)
      messages.push_back(laserMessage(QStringLiteral("/scan"), laserScan(i == 2 || i == 5 ? 7201 : 100, 10 + i)));
    const QString file = path("7201.bag");
    QVERIFY(write(file, messages));
    QTest::newRow("two scans of 7201 points among eight")
        << testfiles::read(file) << 6 << false
        << QStringList{QStringLiteral("/scan"), QStringLiteral("2 条"), QStringLiteral("7201"), QStringLiteral("7200")}
        << -1;
  }
  void scansBeyondWhatAScanHoldsAreRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, kept);
    QFETCH(bool, stopped);
    QFETCH(QStringList, said);
    QFETCH(int, peakMiB);
    const QString file = path("refused.bag");
    QVERIFY(testfiles::write(file, bytes));
    const bool measured = peakMiB >= 0 && resetPeakMemory();
    const qint64 before = residentMemoryMiB();
    const BagRead bag = readBag(file);
    if (measured) {
      const qint64 added = peakMemoryMiB() - before;
      QVERIFY2(added < peakMiB, qPrintable(QStringLiteral("%1 MiB more at the peak").arg(added)));
    }
    QVERIFY2(bag.opened.ok(), qPrintable(bag.opened.message));
    QCOMPARE(bag.read.error, stopped ? PlayLoad::Damaged : PlayLoad::None);
    for (const QString &part : said) QVERIFY2(bag.read.text().contains(part), qPrintable(bag.read.text()));
    QCOMPARE(bag.read.text().count(said.last()), 1);  // once for the file
    QCOMPARE(bag.scans.size(), kept);
    for (const LaserScan &scan : bag.scans) QCOMPARE(scan.pointCount, 100);
  }

  // Legal bags that compress very well are read whole: an empty room (every range 0) in chunks
  // of 64 MB, as python3-rosbag writes them with that threshold, and scans at 10 Hz beside
  // 640x480 images of nothing at 30 Hz, which unpack to a thousand times the file. Fault: the
  // unpacking allowance judged a chunk by its size before any scan in it was read and gave the
  // scans only four times their bytes, so the room gave no scan at all ("damaged at byte 4117")
  // and the camera bags a tenth of theirs.
  void legalBagsThatCompressWellAreReadWhole_data() {
    QTest::addColumn<QString>("compression");
    QTest::addColumn<int>("seconds");  // of the camera bag; 0: the empty room
    QTest::addColumn<int>("ranges");   // of each scan of the empty room
    // 52 MB in one chunk each; lz4 compresses a run of zeros some 200 times at the most, so its
    // room has the longer scans.
    QTest::newRow("an empty room in chunks of 64 MB, bz2") << "bz2" << 0 << 720;
    QTest::newRow("an empty room in chunks of 64 MB, lz4") << "lz4" << 0 << 7200;
    QTest::newRow("scans beside images of nothing for 20 s, bz2") << "bz2" << 20 << 0;
    QTest::newRow("scans beside images of nothing for 60 s, lz4") << "lz4" << 60 << 0;
  }
  void legalBagsThatCompressWellAreReadWhole() {
    QFETCH(QString, compression);
    QFETCH(int, seconds);
    QFETCH(int, ranges);
    std::vector<BagMessage> messages;
    std::vector<LaserScanMessage> scans;
    BagOptions options;
    options.compression = compression;
    if (seconds == 0) {
      options.chunkThreshold = 64 << 20;
      for (uint32_t i = 0; i < uint32_t(12960000 / ranges); ++i) {
        LaserScanMessage scan = laserScan(ranges, 100 + i / 10, (i % 10) * 100000000);
        scan.seq = i;
        std::fill(scan.ranges.begin(), scan.ranges.end(), 0.f);
        scans.push_back(scan);
        messages.push_back(zeroRangeMessage(QStringLiteral("/scan"), scan));
      }
    } else {
      for (uint32_t k = 0; k < uint32_t(30 * seconds); ++k) {
        const uint32_t sec = 100 + k / 30, nsec = (k % 30) * 33333333;
        messages.push_back(emptyImageMessage(QStringLiteral("/camera"), 640, 480, sec, nsec));
        if (k % 3 != 0) continue;
        scans.push_back(laserScan(720, sec, nsec));
        messages.push_back(laserMessage(QStringLiteral("/scan"), scans.back()));
      }
    }
    const QString file = path("compressible.bag");
    QVERIFY(write(file, messages, options));
    const BagRead bag = readBag(file, QStringLiteral("/scan"));
    QVERIFY2(bag.opened.ok(), qPrintable(bag.opened.message));
    QVERIFY2(bag.read.ok(), qPrintable(bag.read.text()));
    QCOMPARE(bag.scans.size(), int(scans.size()));
    for (int i = 0; i < bag.scans.size(); ++i)
      QCOMPARE(bag.scans.fields(i).stamp, uint64_t(scans[size_t(i)].sec) * 1000000000ull + scans[size_t(i)].nsec);
    for (size_t i : {size_t(0), scans.size() / 2, scans.size() - 1}) compareScan(bag.scans[int(i)], scans[i]);
  }

  // Hostile chunks cost little time and memory: unpacking is bounded by what the file and the
  // scans it keeps account for, and a scan refused earns nothing. Fault: every LaserScan message,
  // taken or refused, earned allowance, so chunks of one refused scan each, growing, unpacked
  // 10.4 GB from 28 KB (21 s, 1.2 GiB), and 32 chunks of 256 MiB behind 8 MiB of padding 8 GiB
  // (18 s, 1.4 GB).
  void hostileChunksCostLittle_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("padding");
    const QByteArray &chunk256 = handmade::bombChunk256();
    static const QByteArray chunk30 = handmade::bombChunk((30u << 20) / 4 - 64);
    static const QByteArray chunk120 = handmade::bombChunk((120u << 20) / 4 - 64);
    QList<QByteArray> escalating{chunk30, chunk120};
    while (escalating.size() < 41) escalating << chunk256;
    QTest::newRow("chunks of 30 MiB, 120 MiB and then 256 MiB") << handmade::closedBag(escalating, 0) << 0;
    QTest::newRow("32 chunks of 256 MiB behind 8 MiB of padding") << handmade::closedBag(chunk256, 32, 8 << 20) << (8 << 20);
  }
  void hostileChunksCostLittle() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, padding);
    QVERIFY(bytes.size() - padding < (64 << 10));
    BagRead bag;
    // Generous for a loaded two-core machine: the reading unpacks at most some 300 MB of zeros.
    readCheaply(bytes, 10000, bag);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(bag.opened.ok(), qPrintable(bag.opened.message));
    QCOMPARE(bag.read.error, PlayLoad::Damaged);
    QVERIFY2(bag.read.text().contains(QStringLiteral("解压后的总量")), qPrintable(bag.read.text()));
    QVERIFY2(bag.read.text().contains(QStringLiteral("的 1 条激光扫描消息超过了")), qPrintable(bag.read.text()));
    QCOMPARE(bag.scans.size(), 0);
  }

  // Unpacking is earned by what the play list keeps, never by bytes the reader passes over: a
  // kept scan of no points behind a frame id of 60 MiB, or of 7200 ranges followed by 15,000,000
  // intensities, earns no more than its points, so the chunks of another topic behind it stop
  // the reading at the first one. Fault: a kept scan earned 4096 times its whole message, 257 GB
  // for the frame id, and such files of a few kilobytes kept the window unpacking for minutes.
  void skippedBytesEarnNoUnpacking_data() {
    QTest::addColumn<QByteArray>("firstChunk");
    QTest::addColumn<int>("points");
    QTest::newRow("a frame id of 60 MiB") << handmade::laserChunk(60u << 20, 0, 0) << 0;
    QTest::newRow("15,000,000 intensities past 7200 ranges") << handmade::laserChunk(5, 7200, 15000000) << 7200;
  }
  void skippedBytesEarnNoUnpacking() {
    QFETCH(QByteArray, firstChunk);
    QFETCH(int, points);
    QList<QByteArray> chunks{firstChunk};
    while (chunks.size() < 17) chunks << handmade::cameraChunk256();
    const QByteArray bytes =
        handmade::closedBag(chunks, 0, {handmade::connection(0, "/scan"), handmade::cameraConnection()});
    QVERIFY(bytes.size() < (10 << 20));
    BagRead bag;
    // Generous for a loaded two-core machine: the reading unpacks at most some 320 MB of zeros.
    readCheaply(bytes, 5000, bag);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(bag.opened.ok(), qPrintable(bag.opened.message));
    QCOMPARE(bag.topics, QStringList{QStringLiteral("/scan")});
    QCOMPARE(bag.read.error, PlayLoad::Damaged);
    QVERIFY2(bag.read.text().contains(QStringLiteral("解压后的总量")), qPrintable(bag.read.text()));
    QCOMPARE(bag.scans.size(), 1);
    QCOMPARE(int(bag.scans.pointsSize(0)), points);
  }

  // The play list never holds more than its memory limit, whichever way the chunks are read: on
  // the loading thread, on workers ahead of it, or every topic at once for a bag never closed.
  // The reading stops before the first scan that does not fit, at its place, keeps the scans
  // before it, the same ones at every read, and says what the list would need. Fault: nothing
  // bounded the list: 69 KB of identical scans of zeros asked for 31 GB.
  void playListStopsAtItsMemoryLimit_data() {
    QTest::addColumn<int>("scans");           // of 7200 ranges of 0, bz2
    QTest::addColumn<int>("chunkThreshold");  // bytes
    QTest::addColumn<bool>("unclosed");
    QTest::addColumn<int>("limitMiB");
    QTest::newRow("chunks read on the loading thread") << 30 << 0 << false << 1;
    QTest::newRow("chunks read on workers") << 400 << (256 << 10) << false << 16;
    QTest::newRow("a bag never closed, every topic at once") << 400 << (256 << 10) << true << 16;
    QTest::newRow("one chunk of every scan") << 400 << (64 << 20) << false << 16;
  }
  void playListStopsAtItsMemoryLimit() {
    QFETCH(int, scans);
    QFETCH(int, chunkThreshold);
    QFETCH(bool, unclosed);
    QFETCH(int, limitMiB);
    std::vector<BagMessage> messages;
    for (uint32_t i = 0; i < uint32_t(scans); ++i) {
      LaserScanMessage scan = laserScan(7200, 100 + i);
      std::fill(scan.ranges.begin(), scan.ranges.end(), 0.f);
      messages.push_back(zeroRangeMessage(QStringLiteral("/scan"), scan));
      // A second topic shares the limit of a bag never closed.
      if (unclosed) messages.push_back(zeroRangeMessage(QStringLiteral("/rear"), laserScan(7200, 100 + i)));
    }
    BagOptions options;
    options.compression = QStringLiteral("bz2");
    options.chunkThreshold = chunkThreshold;
    options.unclosed = unclosed;
    const QString file = path("limit.bag");
    QVERIFY(write(file, messages, options));

    const size_t limit = size_t(limitMiB) << 20, scanBytes = 7200 * sizeof(ScanPoint);
    const int lists = unclosed ? 2 : 1;
    QList<int> kept;
    RosBagReader again;
    QVERIFY(again.open(file).ok());
    for (int run = 0; run < 3; ++run) {
      PlayList list;
      list.setMemoryLimit(limit);
      PlayLoad read;
      if (run < 2) {
        RosBagReader reader;
        QVERIFY(reader.open(file).ok());
        read = reader.read(QStringLiteral("/scan"), list);
      } else {
        read = again.read(QStringLiteral("/scan"), list);
      }
      QCOMPARE(read.error, PlayLoad::Damaged);
      QVERIFY2(read.text().contains(QStringLiteral("播放列表所需的内存将超过 %1 MB").arg(limitMiB)) &&
                   read.text().contains(kNamesAnOffset) &&
                   read.text().endsWith(QStringLiteral("此前的 %1 帧扫描已载入。").arg(list.size())),
               qPrintable(read.text()));
      QCOMPARE(list.memoryLimit(), limit);
      QVERIFY(list.memoryBytes() <= limit);
      // Up to the limit, less the records of the scans (under two scans' points a list) and what
      // the other topic keeps (a scan more or less).
      QVERIFY2(size_t(list.size()) * scanBytes <= limit && size_t(lists) * size_t(list.size() + 3) * scanBytes > limit,
               qPrintable(QString::number(list.size())));
      for (int i = 0; i < list.size(); ++i) QCOMPARE(list.fields(i).stamp, uint64_t(100 + i) * 1000000000ull);
      kept << list.size();
    }
    QCOMPARE(kept, (QList<int>{kept.first(), kept.first(), kept.first()}));
  }

  // A damaged lz4 chunk gives exactly the whole records before its damage, whichever thread
  // reads it and however often: here the size of the third block of a chunk's frame, which
  // follows a larger chunk, has a bit flipped past the largest block. Fault: the decoder's call
  // that met the damage dropped what it had decoded in the same call, so how many records came
  // out depended on the room the thread's buffer had grown to in earlier chunks.
  void damagedLz4ChunkGivesTheSameScansEveryRead() {
    std::vector<BagMessage> messages;
    for (uint32_t i = 0; i < 600; ++i) {
      LaserScanMessage scan = laserScan(1440, 10 + i);
      scan.intensities.assign(1440, float(i % 200));
      messages.push_back(laserMessage(QStringLiteral("/scan"), scan));
    }
    BagOptions options;
    options.chunkThreshold = 4 << 20;  // one chunk of 4 MiB, then the rest
    const QString plain = path("plain.bag"), lz4 = path("lz4.bag");
    QVERIFY(write(plain, messages, options));
    options.compression = QStringLiteral("lz4");
    QVERIFY(write(lz4, messages, options));

    // The same chunks, as python3-rosbag closes them by their uncompressed size.
    const QByteArray plainBytes = testfiles::read(plain);
    const QList<int> plainChunks = recordStarts(plainBytes, '\x05');
    QCOMPARE(plainChunks.size(), 2);
    const int secondData = plainChunks[1] + 8 + int(le32At(plainBytes, plainChunks[1]));
    const int secondEnd = recordEnd(plainBytes, plainChunks[1]);
    // Blocks of the frame hold 1 MiB each: the records that end within the first two.
    int firstChunkScans = 0, wholeBefore = 0;
    for (int at : recordStarts(plainBytes, '\x02')) {
      if (at < plainChunks[1]) ++firstChunkScans;
      else if (at < secondEnd && recordEnd(plainBytes, at) - secondData <= (2 << 20)) ++wholeBefore;
    }
    QVERIFY(firstChunkScans > 300 && wholeBefore > 150);

    QByteArray bytes = testfiles::read(lz4);
    const QList<int> chunks = recordStarts(bytes, '\x05');
    QCOMPARE(chunks.size(), 2);
    const int frame = chunks[1] + 8 + int(le32At(bytes, chunks[1]));
    QCOMPARE(le32At(bytes, frame), 0x184D2204u);  // the frame's magic
    const uint8_t flags = uint8_t(bytes[frame + 4]);
    QCOMPARE(uint8_t(bytes[frame + 5]) >> 4, 6);  // blocks of 1 MiB
    int block = frame + 7 + ((flags & 0x08) ? 8 : 0) + ((flags & 0x01) ? 4 : 0);
    for (int i = 0; i < 2; ++i) block += 4 + int(le32At(bytes, block) & 0x7FFFFFFF) + ((flags & 0x10) ? 4 : 0);
    setLe32(bytes, block, le32At(bytes, block) | (1u << 30));
    const QString damaged = path("damaged-lz4.bag");
    QVERIFY(testfiles::write(damaged, bytes));

    RosBagReader again;
    QVERIFY(again.open(damaged).ok());
    for (int run = 0; run < 6; ++run) {
      PlayList list;
      PlayLoad read;
      if (run % 2 == 0) {
        const BagRead bag = readBag(damaged);
        list = bag.scans;
        read = bag.read;
      } else {
        read = again.read(QStringLiteral("/scan"), list);
      }
      QCOMPARE(read.error, PlayLoad::Damaged);
      QVERIFY2(read.text().contains(QStringLiteral("第 %1 字节").arg(chunks[1])), qPrintable(read.text()));
      QCOMPARE(list.size(), firstChunkScans + wholeBefore);
      QCOMPARE(list.fields(list.size() - 1).stamp, uint64_t(10 + list.size() - 1) * 1000000000ull);
    }
  }
};

QTEST_GUILESS_MAIN(TestRosBagReader)
#include "test_ros_bag_reader.moc"
