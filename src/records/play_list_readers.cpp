#include "play_list_readers.h"

#include "scan_conversion.h"
#include "stream_file_pair.h"

#include <QFile>
#include <QFileInfo>

#include <rosbag/bag.h>
#include <rosbag/view.h>
#include <sensor_msgs/LaserScan.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kDebugTextScanPoints = 160;  // one RV7 module packet per scan
constexpr double kPi = 3.14159265358979323846;

// "key:value" split into exactly two parts; false for any other shape.
bool valueOf(const QString &field, QString &value) {
  const QStringList parts = field.split(QLatin1Char(':'));
  if (parts.size() != 2) return false;
  value = parts[1];
  return true;
}

ScanPoint debugTextPoint(const QString &line) {
  ScanPoint point;
  const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
  if (fields.size() != 6) return point;
  QString value;
  // A number that does not parse reads as 0, which toDouble gives already.
  if (valueOf(fields[4], value)) point.range = playableRange(float(value.toDouble() / 1000.0));
  if (valueOf(fields[5], value)) point.angle = float(value.toDouble() * kPi / 180.0);
  return point;
}

// A type line sets the module and the stamp of the scan being gathered. Module numbers count from
// 1; a number below that would wrap the unsigned index, and a negative stamp the unsigned stamp,
// so either is ignored.
void applyTypeLine(const QString &line, LaserScan &scan) {
  const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
  if (fields.size() != 2) return;
  QString value;
  if (valueOf(fields[0], value)) {
    const int module = value.toInt();
    if (module >= 1 && module <= 256) scan.moduleIndex = uint8_t(module - 1);
  }
  if (valueOf(fields[1], value)) {
    const int32_t stamp = value.toInt();
    if (stamp >= 0) scan.stamp = uint64_t(stamp);
  }
}

uint8_t rosIntensityBits(float maxIntensity) { return maxIntensity > 255.f ? 10 : 8; }

// A sensor_msgs/LaserScan message as serialised in the bag (little-endian, arrays and strings
// with a 32-bit length first). Every length is checked against the bytes the message holds: a
// damaged length must not make the reader allocate gigabytes, as the library's own deserialiser
// would.
class RosMessageReader {
 public:
  RosMessageReader(const uint8_t *data, size_t size) : m_data(data), m_left(size) {}
  bool u32(uint32_t &v) { return take(&v, 4); }
  bool f32(float &v) { return take(&v, 4); }
  bool skip(size_t n) {
    if (n > m_left) return false;
    m_data += n;
    m_left -= n;
    return true;
  }
  // The element count of an array of 4-byte values, refused when the message cannot hold it.
  bool arrayLength(uint32_t &n) { return u32(n) && size_t(n) <= m_left / 4; }
  const uint8_t *data() const { return m_data; }

 private:
  bool take(void *out, size_t n) {
    if (n > m_left) return false;
    std::memcpy(out, m_data, n);
    return skip(n);
  }
  const uint8_t *m_data;
  size_t m_left;
};

PlayLoad bagError(const char *what) { return {PlayLoad::BagError, QString::fromLocal8Bit(what)}; }

}  // namespace

float playableRange(float rangeM) { return std::isfinite(rangeM) ? rangeM : 0.f; }

bool appendRosLaserScan(const uint8_t *data, size_t size, PlayList &playList) {
  RosMessageReader in(data, size);
  uint32_t seq = 0, sec = 0, nsec = 0, frameIdLength = 0;
  float geometry[7] = {};
  if (!in.u32(seq) || !in.u32(sec) || !in.u32(nsec) || !in.u32(frameIdLength) || !in.skip(frameIdLength))
    return false;
  for (float &value : geometry)
    if (!in.f32(value)) return false;
  uint32_t n = 0;
  if (!in.arrayLength(n)) return false;
  const uint8_t *ranges = in.data();
  in.skip(size_t(n) * 4);
  uint32_t m = 0;
  if (!in.arrayLength(m)) return false;
  const uint8_t *intensities = in.data();

  playList.append(LaserScan());
  LaserScan &scan = playList.last();
  // ROS time counts from 1970-01-01, not from 1601 as live scans do.
  scan.stamp = uint64_t(sec) * 1000000000ull + nsec;
  ScanGeometry &g = scan.config;
  g.minAngle = geometry[0];
  g.maxAngle = geometry[1];
  g.angleIncrement = geometry[2];
  g.timeIncrement = geometry[3];
  g.scanTime = geometry[4];
  g.minRange = geometry[5];
  g.maxRange = geometry[6];
  // Filled in one pass: a bag's scans are most of what loading it costs, and every page they
  // occupy is new memory.
  scan.points.reserve(n);
  float maxIntensity = 0.f;
  for (uint32_t j = 0; j < n; ++j) {
    ScanPoint p;
    p.angle = g.minAngle + float(j) * g.angleIncrement;
    std::memcpy(&p.range, ranges + 4 * size_t(j), 4);
    p.range = playableRange(p.range);
    if (j < m) std::memcpy(&p.intensity, intensities + 4 * size_t(j), 4);
    maxIntensity = std::max(maxIntensity, p.intensity);
    scan.points.push_back(p);
  }
  scan.pointCount = int32_t(n);
  scan.intensityBits = rosIntensityBits(maxIntensity);
  return true;
}

PlayFileKind playFileKindOf(const QString &path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("clf")) return PlayFileKind::Clf;
  if (suffix == QLatin1String("bag")) return PlayFileKind::RosBag;
  if (suffix == QLatin1String("txt")) return PlayFileKind::DebugText;
  return PlayFileKind::Recording;
}

PlayLoad readRecording(const QString &path, PlayList &playList, DataHeader &header) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {PlayLoad::CannotOpen, file.errorString()};
  playList.clear();
  if (kvbag::readHeader(header, &file)) {
    kvbag::FrameReader frames(&file);
    LaserScan scan;
    // A damaged frame has closed the file and been logged; the frames before it stay.
    while (frames.next(scan)) {
      if (header.kind == 1) scan_conversion::copyProtocol1DebugView(scan.debug);
      playList.append(std::move(scan));
    }
  }
  file.close();
  return {};
}

PlayLoad readDebugText(const QString &path, PlayList &playList) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {PlayLoad::CannotOpen, file.errorString()};
  playList.clear();
  LaserScan scan;
  scan.points.reserve(kDebugTextScanPoints);
  while (!file.atEnd()) {
    QByteArray bytes = file.readLine();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    const QString line = QString::fromLatin1(bytes).trimmed();
    if (line.isEmpty()) continue;
    if (line.contains(QLatin1String("i:"))) {
      scan.points.push_back(debugTextPoint(line));
      if (int(scan.points.size()) == kDebugTextScanPoints) {
        scan.pointCount = kDebugTextScanPoints;
        const uint8_t module = scan.moduleIndex;
        playList.append(std::move(scan));
        scan = LaserScan();
        scan.moduleIndex = module;
        scan.points.reserve(kDebugTextScanPoints);
      }
    } else if (line.contains(QLatin1String("type:"))) {
      applyTypeLine(line, scan);
    }
  }
  file.close();
  return {};
}

PlayLoad readClf(const QString &path, StreamFilePair &streams, PlayList &playList) {
  if (streams.input.is_open()) streams.input.close();
  streams.input.open(path.toUtf8().constData(), std::ios::in);
  streams.input.clear();
  if (!streams.input.is_open()) {
    std::fprintf(stderr, "Error: cannot open file %s", path.toUtf8().constData());
    return {PlayLoad::CannotOpen, QString()};
  }
  playList.clear();
  LaserScan scan;
  while (streams.readScan(scan)) playList.append(std::move(scan));
  streams.input.close();
  return {};
}

struct RosBagReader::Bag {
  rosbag::Bag bag;
};

RosBagReader::RosBagReader() = default;
RosBagReader::~RosBagReader() { close(); }

PlayLoad RosBagReader::open(const QString &path) {
  close();
  try {
    m_bag = std::make_unique<Bag>();
    m_bag->bag.open(path.toUtf8().toStdString(), rosbag::bagmode::Read);
    rosbag::View everything(m_bag->bag);
    for (const rosbag::ConnectionInfo *connection : everything.getConnections()) {
      const QString topic = QString::fromStdString(connection->topic);
      if (connection->datatype == "sensor_msgs/LaserScan" && !m_topics.contains(topic)) m_topics.append(topic);
    }
  } catch (const std::exception &e) {
    close();
    return bagError(e.what());
  }
  if (m_topics.isEmpty()) {
    close();
    return {PlayLoad::NoLaserTopic, QString()};
  }
  return {};
}

PlayLoad RosBagReader::read(const QString &topic, PlayList &playList) {
  if (!m_bag) return bagError("bag not open");
  playList.clear();
  try {
    const std::string laserMd5 = ros::message_traits::MD5Sum<sensor_msgs::LaserScan>::value();
    rosbag::View view(m_bag->bag, rosbag::TopicQuery(topic.toStdString()));
    playList.reserve(int(std::min<uint32_t>(view.size(), 1u << 20)));
    std::vector<uint8_t> bytes;
    for (const rosbag::MessageInstance &message : view) {
      // A message of another definition (another MD5 sum) under the same topic yields nothing.
      if (message.getMD5Sum() != laserMd5) continue;
      bytes.resize(message.size());
      ros::serialization::OStream out(bytes.data(), uint32_t(bytes.size()));
      message.write(out);
      if (!appendRosLaserScan(bytes.data(), bytes.size(), playList))
        return bagError("damaged sensor_msgs/LaserScan message");
    }
  } catch (const std::exception &e) {
    return bagError(e.what());
  }
  return {};
}

void RosBagReader::close() {
  if (m_bag) {
    try {
      m_bag->bag.close();
    } catch (const std::exception &) {
      // Closing a bag opened for reading writes nothing; a failure here loses nothing.
    }
    m_bag.reset();
  }
  m_topics.clear();
}
