#pragma once
// The plain records that cross the lidar link: what a driver hands to the front class (node_info),
// what the front class hands to the application (LaserScan), the device answers and the model
// description. Value types only; field order and widths are part of the contract (drivers copy
// node arrays byte for byte, and device_info / health_status mirror the device's packed answers).

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

// One sample as a driver delivers it. A batch holds at most 7200.
struct node_info {
  uint8_t syncFlag = 0;        // 1 marks the batch boundary, 2 an ordinary sample
  uint16_t intensity = 0;      // raw; width and scaling depend on the model
  uint16_t angleWord = 0;      // bit 0 check bit (1 when valid); bits 1..15 angle in 1/64 degree
  uint16_t distance = 0;       // raw distance; unit depends on lidar type and model
  uint64_t stamp = 0;          // ns; first node of a batch: delay from end of data to reception
  uint8_t scanFrequency = 0;   // tenths of a hertz (whole hertz from PLX); 0 when none
  uint8_t debugValue = 0xFF;   // one byte of the device debug block; 0xFF when none
  uint8_t debugIndex = 0xFF;   // position of debugValue in the block; 0xFF when none
  uint8_t checksumError = 0;   // nonzero: this sample's packet failed its checksum
  uint8_t packetError = 0;     // nonzero: the driver flagged a stream error before this sample
  uint8_t moduleIndex = 0xFF;  // RV7: module 0..2 (address >> 1); 0xFF when unset
};

constexpr int kMaxNodesPerBatch = 7200;

// One kept point of a scan.
struct ScanPoint {
  float angle = 0.f;      // rad, [0, 2*pi) after correction, reversal, inversion and wrapping
  float range = 0.f;      // m; 0 = invalid, ignored or outside the range limits
  float intensity = 0.f;  // after the model's scaling
};

// Limits and timing of one scan.
struct ScanGeometry {
  float minAngle = 0.f;        // rad
  float maxAngle = 0.f;        // rad
  float angleIncrement = 0.f;  // rad, span / (points - 1)
  float timeIncrement = 0.f;   // s, scan time / (nodes - 1)
  float scanTime = 0.f;        // s
  float minRange = 0.f;        // m
  float maxRange = 0.f;        // m
};

// The 44-byte device debug block gathered from the nodes' debug bytes.
struct LaserDebug {
  static constexpr int kSize = 44;
  uint8_t bytes[kSize] = {};

  uint8_t &operator[](int i) { return bytes[i]; }
  uint8_t operator[](int i) const { return bytes[i]; }
};
static_assert(sizeof(LaserDebug) == 44, "LaserDebug is 44 bytes");

// One converted scan: the unit that crosses every thread and subsystem boundary.
struct LaserScan {
  uint64_t stamp = 0;  // ns; live scans since 1601-01-01 UTC, ROS bag scans since 1970-01-01
  int32_t pointCount = 0;
  std::vector<ScanPoint> points;
  ScanGeometry config;
  LaserDebug debug;
  double scanFrequency = 0.0;  // Hz
  int32_t sampleRate = 0;      // points per second over the current rate window
  uint8_t intensityBits = 0;   // the model's intensity bit count
  uint8_t moduleIndex = 0;     // 0..2 for the RV7; consumers treat any other value as 0

  // Decodes the body of a recording-file scan record (what follows its 8-byte marker) starting
  // at buffer[position], with 'remaining' bytes available from there. Fields the record carries
  // replace this scan's; the others keep their values. Returns the bytes used, or -1 when the
  // record is cut short or its point count is negative. Defined with the recording format
  // (src/records), so only its users link it.
  int deserialize(const uint8_t *buffer, int position, int remaining);
};

#pragma pack(push, 1)
// Device identity, as the device sends it.
struct device_info {
  uint8_t model = 0;
  uint16_t firmwareVersion = 0;  // major in the high byte, minor in the low byte
  uint8_t hardwareVersion = 0;
  uint8_t serialNumber[16] = {};  // one digit value per byte
};

struct health_status {
  uint8_t status = 0;  // 0 good, 2 internal error; any nonzero value prints as "bad"
  uint16_t errorCode = 0;
};
#pragma pack(pop)
static_assert(sizeof(device_info) == 20, "device_info is 20 packed bytes");
static_assert(sizeof(health_status) == 3, "health_status is 3 packed bytes");

struct scan_frequency {
  uint32_t frequency = 0;  // hundredths of a hertz
};

struct sample_rate_code {
  uint8_t rate = 0;  // model-specific code 0..3
};

struct zero_offset_record {
  // Quarter degrees (720 = 180 deg) for most models; hundredths of a degree (18000 = 180 deg)
  // for model code 9 with firmware major >= 2 or minor > 7.
  int32_t angle = 0;
};

// Network parameters of a PLX lidar.
struct plx_info {
  uint8_t localIp[4] = {};   // host (data receiver), first octet first
  uint8_t remoteIp[4] = {};  // the lidar, first octet first
  uint16_t port = 0;         // the lidar's port
  uint8_t serialNumber[16] = {};
  uint8_t firmwareVersion = 0;
  uint8_t hardwareVersion = 0;
  uint8_t model = 0;
};

// Configuration of a network lidar; field names follow the device's "cfg.<name>" keys.
struct net_config {
  int32_t laser_en = 0;
  int32_t motor_en = 0;
  int32_t motor_rpm = 0;
  int32_t fov_start = 0;  // degrees
  int32_t fov_end = 0;    // degrees
  int32_t trans_sel = 0;
  char dataRecvIp[16] = {};  // NUL-terminated IPv4 text
  int32_t dataRecvPort = 0;
  int32_t dhcp_en = 0;
  char deviceIp[16] = {};
  char deviceNetmask[16] = {};
  char deviceGatewayIp[16] = {};
  int32_t laserScanFrequency = 50;    // default when the device does not answer
  int32_t correction_angle = 20640;   // default
  int32_t correction_distance = 6144; // default
};

// One lidar model as the model list or the model editor defines it. Field names are the keys of
// "models/models.json".
struct LidarModel {
  QString lidarName;
  int32_t baudrate = 0;    // serial baud rate, or network port
  int32_t samplerate = 0;  // thousands of points per second
  int32_t byteSize = 0;    // intensity bit count (0 = intensities as delivered)
  int32_t code = 0;        // model code
  int32_t lidarType = 0;   // 0/1 generic serial (mm / quarter mm), 2 WQ, 3 PLX, 4 RV7
  int32_t azimuthOrigin = 0;
  int32_t version = 0;     // protocol version
  int32_t spareValue = 0;  // neither read nor written by the model list
  bool applyZeroOffset = false;  // the file's "hasZeroCalibration" is its negation
  bool channel = false;          // two-way serial channel (false: the device only sends)
  bool intensity = false;
  bool lidarDtr = false;  // DTR polarity of the motor line
  bool spareFlag = false; // neither read nor written by the model list
  bool singlePoint = false;
  bool noSecondLevel = false;
  QString hostname;
};

Q_DECLARE_METATYPE(LaserScan)
Q_DECLARE_METATYPE(device_info)

// Registers "LaserScan", "LaserScan&", "device_info" and "device_info&" with Qt's meta-type system
// so that both cross threads by value in queued signals. Safe to call more than once.
void registerScanRecordMetaTypes();
