#pragma once
// ROS 1 bags written by python3-rosbag (write_ros_bag.py), a writer that shares nothing with the
// program's reader, for tests and benchmarks. The messages are serialised here, field by field
// as the message definitions give them (little-endian; arrays and strings with a 32-bit length
// first), so a test can also write bytes that lie.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace rosbagfix {

// The fields of one sensor_msgs/LaserScan message.
struct LaserScanMessage {
  uint32_t seq = 0;
  uint32_t sec = 0;
  uint32_t nsec = 0;
  QByteArray frameId = "laser";
  float angleMin = -1.5f;
  float angleMax = 1.5f;
  float angleIncrement = 0.f;
  float timeIncrement = 1e-4f;
  float scanTime = 0.1f;
  float rangeMin = 0.1f;
  float rangeMax = 30.f;
  std::vector<float> ranges;
  std::vector<float> intensities;
};

// n ranges from -1.5 to 1.5 rad, 1 m rising by 1 cm a point, stamped sec.nsec.
LaserScanMessage laserScan(int n, uint32_t sec, uint32_t nsec = 0);

QByteArray serialize(const LaserScanMessage &message);
// A std_msgs/String.
QByteArray serializeString(const QByteArray &text);

constexpr char kLaserScanType[] = "sensor_msgs/LaserScan";

struct BagMessage {
  QString topic;
  QString type;  // "sensor_msgs/LaserScan", "sensor_msgs/Image" or any std_msgs type
  uint32_t sec = 0;
  uint32_t nsec = 0;
  QByteArray bytes;
  // Zero bytes after 'bytes', added by the writer itself: large empty messages (images of
  // nothing, ranges of 0) cost the message list nothing.
  uint32_t zeros = 0;
};

constexpr char kImageType[] = "sensor_msgs/Image";
// A sensor_msgs/Image of width × height mono8 pixels, all 0, stamped sec.nsec.
BagMessage emptyImageMessage(const QString &topic, uint32_t width, uint32_t height, uint32_t sec, uint32_t nsec);

BagMessage laserMessage(const QString &topic, const LaserScanMessage &scan);

struct BagOptions {
  QString compression = QStringLiteral("none");  // "none", "bz2" or "lz4"
  int chunkThreshold = 0;                        // bytes; 0 keeps python3-rosbag's 768 KiB
  bool unclosed = false;  // left without closing, as by a recorder that was killed
};

// Writes the bag at 'path'. Empty on success, otherwise what went wrong (python's error text).
QString writeBag(const QString &path, const std::vector<BagMessage> &messages, const BagOptions &options = {});

}  // namespace rosbagfix
