/*
 * Serialises ROS messages to bytes and has a Python script write them to a bag. writeBag() spools
 * a temporary file: one JSON line of settings, then for each message a JSON header line and its
 * raw payload. The header carries the payload's size, since the raw bytes may themselves contain
 * line breaks.
 */
#include "ros_bag_writer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <cstring>

namespace rosbagfix {
namespace {

// Shifting puts the low byte first on any host: 0x01020304 becomes 04 03 02 01.
void put32(QByteArray &out, uint32_t v) {
  const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.append(bytes, 4);
}
void putFloat(QByteArray &out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  put32(out, bits);
}
void putFloats(QByteArray &out, const std::vector<float> &values) {
  put32(out, uint32_t(values.size()));
  for (float v : values) putFloat(out, v);
}

}  // namespace

LaserScanMessage laserScan(int n, uint32_t sec, uint32_t nsec) {
  LaserScanMessage message;
  message.sec = sec;
  message.nsec = nsec;
  // n points have n - 1 gaps: 4 points over 3 rad are 1 rad apart. With n of 0 or 1 the divisor is
  // 1, never zero.
  message.angleIncrement = 3.0f / float(n > 1 ? n - 1 : 1);
  for (int j = 0; j < n; ++j) message.ranges.push_back(1.0f + 0.01f * float(j));
  return message;
}

// The bytes hold no field names or padding, so the order of these writes is the format.
QByteArray serialize(const LaserScanMessage &m) {
  QByteArray out;
  put32(out, m.seq);
  put32(out, m.sec);
  put32(out, m.nsec);
  put32(out, uint32_t(m.frameId.size()));
  out += m.frameId;
  for (float f : {m.angleMin, m.angleMax, m.angleIncrement, m.timeIncrement, m.scanTime, m.rangeMin, m.rangeMax})
    putFloat(out, f);
  putFloats(out, m.ranges);
  putFloats(out, m.intensities);
  return out;
}

QByteArray serializeString(const QByteArray &text) {
  QByteArray out;
  put32(out, uint32_t(text.size()));
  return out + text;
}

BagMessage laserMessage(const QString &topic, const LaserScanMessage &scan) {
  return {topic, QString::fromLatin1(kLaserScanType), scan.sec, scan.nsec, serialize(scan)};
}

BagMessage emptyImageMessage(const QString &topic, uint32_t width, uint32_t height, uint32_t sec, uint32_t nsec) {
  QByteArray out;
  put32(out, 0);  // seq
  put32(out, sec);
  put32(out, nsec);
  // The lengths 6 here and 5 below are those of the literals after them and must change with them.
  put32(out, 6);
  out += "camera";
  put32(out, height);
  put32(out, width);
  put32(out, 5);
  out += "mono8";
  out += '\0';  // is_bigendian
  put32(out, width);  // step
  put32(out, width * height);
  BagMessage message{topic, QString::fromLatin1(kImageType), sec, nsec, out};
  // The length written last announces pixels that 'bytes' does not hold: for 640 x 480 both it and
  // zeros are 307200. They must agree, or the image would be cut short or overlong.
  message.zeros = width * height;
  return message;
}

QString writeBag(const QString &path, const std::vector<BagMessage> &messages, const BagOptions &options) {
  QTemporaryFile messageList;
  if (!messageList.open()) return QStringLiteral("cannot create the message list: ") + messageList.errorString();
  QJsonObject settings{{QStringLiteral("compression"), options.compression},
                       {QStringLiteral("unclosed"), options.unclosed}};
  if (options.chunkThreshold > 0) settings.insert(QStringLiteral("chunk_threshold"), options.chunkThreshold);
  messageList.write(QJsonDocument(settings).toJson(QJsonDocument::Compact) + '\n');
  for (const BagMessage &message : messages) {
    const QJsonObject head{{QStringLiteral("topic"), message.topic},
                           {QStringLiteral("type"), message.type},
                           {QStringLiteral("sec"), qint64(message.sec)},
                           {QStringLiteral("nsec"), qint64(message.nsec)},
                           {QStringLiteral("size"), message.bytes.size()},
                           {QStringLiteral("zeros"), qint64(message.zeros)}};
    messageList.write(QJsonDocument(head).toJson(QJsonDocument::Compact) + '\n');
    messageList.write(message.bytes);
  }
  // The script opens the file by name, so buffered bytes must be in it before the process starts.
  if (!messageList.flush()) return QStringLiteral("cannot write the message list: ") + messageList.errorString();
  // An older bag at this path must not pass for the result of a failed run.
  QFile::remove(path);

  QProcess python;
  // Debian's own interpreter, which has python3-rosbag.
  python.start(QStringLiteral(SCANVALE_SYSTEM_PYTHON), {QStringLiteral(SCANVALE_ROS_BAG_WRITER), messageList.fileName(), path});
  // Also false when the interpreter could not be started; errorString() then says so.
  if (!python.waitForFinished(600000)) return QStringLiteral("python3-rosbag did not finish: ") + python.errorString();
  // An empty result means success, so errorString() is added for a script that fails without
  // printing anything.
  if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
    return QString::fromUtf8(python.readAllStandardError()) + python.errorString();
  return QString();
}

}  // namespace rosbagfix
