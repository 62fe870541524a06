#pragma once
// The rules that turn one fetched batch of node_info into a LaserScan: angle correction,
// reversal and inversion, range units and limits, ignored sectors, intensity scaling, geometry
// and the device debug block. Plain functions of their inputs, so the front class and the tests
// share one implementation. Also the per-module sample-rate window.

#include "scan_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Everything the conversion reads besides the nodes, as the front class holds it at the moment
// of the fetch.
struct ScanConversionSettings {
  float minRange = 0.01f;     // m
  float maxRange = 64.0f;     // m
  float minAngleDeg = 0.0f;   // kept angle window
  float maxAngleDeg = 360.0f;
  float angleOffsetDeg = 0.0f;   // added to every angle (the device's zero offset when applied)
  float angularSpanDeg = 360.0f; // degrees one revolution covers
  bool reversion = false;        // turn every angle by 180 deg
  bool inverted = false;         // mirror every angle (2*pi - angle)
  bool fixedResolution = false;  // angle increment from fixedSize instead of the batch size
  int fixedSize = 720;
  std::vector<float> ignoreArray;  // degree pairs whose angles get range 0
  int lidarType = 0;               // the configured lidar type (0/1 serial, 2 WQ, 3 PLX, 4 RV7)
  int modelLidarType = 0;          // the model's lidar type (decides the +3 Hz frequency quirk)
  bool singlePoint = false;
  int deviceModel = 15;  // the device's model code as last read
  uint8_t firmwareMajor = 0;
  uint8_t firmwareMinor = 0;
  int byteSize = 0;         // the model's intensity bit count
  int protocolVersion = 0;  // the model's protocol version
};

// Start stamp of the batch (ns since 1601), the time between two samples and the duration of one
// revolution (pointTime x (points per revolution - 1)).
struct BatchTiming {
  uint64_t startNs = 0;
  uint64_t pointTimeNs = 0;
  uint64_t durationNs = 0;
};

namespace scan_conversion {

// Intensity bit counts outside 0..16 cannot describe a 16-bit raw intensity; every shift and
// power of two derived from the count uses the clamped value.
int clampedIntensityBits(int byteSize);
// 2^bits - 1 with the clamped bit count.
float maxIntensityFor(int byteSize);

// WR series (model codes 100..102) with firmware up to 1.2: half-millimetre distances and no
// 3 Hz frequency correction.
bool isEarlyWrFirmware(int deviceModel, uint8_t firmwareMajor, uint8_t firmwareMinor);
// True for the models that report half millimetres (and the early WR firmware that does).
bool reportsHalfMillimetres(int deviceModel, uint8_t firmwareMajor, uint8_t firmwareMinor);
// Metres per raw distance unit for the given settings.
float metresPerDistanceUnit(const ScanConversionSettings &settings);
// Right shift applied to the raw intensity (0 = as delivered).
int intensityShift(const ScanConversionSettings &settings);

// True when angleRad lies within one of the degree pairs (inclusive), pairs taken in order from
// the start; a trailing single value is ignored.
bool isRangeIgnore(float angleRad, const std::vector<float> &ignoreDegreePairs);
bool isRangeValid(float rangeM, float minRangeM, float maxRangeM);

// Files the node's debug byte into the block and returns its debug index.
uint8_t parsePackageNode(const node_info &node, LaserDebug &debug);

// Protocol-1 devices are read from the block's second view: bytes 14..29 take bytes 0..10,
// 8..10 again, 11 and 12.
void copyProtocol1DebugView(LaserDebug &debug);

// Converts n nodes into 'scan' (its point vector is cleared and refilled, so its capacity is
// reused). Fills points, geometry, stamp, debug block, pointCount, intensityBits and the
// frequency carried by the nodes; sampleRate and moduleIndex are left to the caller.
void convertBatch(const node_info *nodes, size_t n, const ScanConversionSettings &settings,
                  const BatchTiming &timing, LaserScan &scan);

}  // namespace scan_conversion

// Points counted per module over a time window, for the measured sample rate. Each of the three
// RV7 modules keeps its own window (count and start stamp), so one module's restart does not
// distort another's rate. Any module byte outside 0..2 counts into module 0's window.
class SampleRateWindow {
 public:
  static constexpr int kModules = 3;
  static int slotOf(uint8_t moduleByte) { return moduleByte < kModules ? moduleByte : 0; }

  void restartAll(uint64_t nowNs);
  // Empties one module's window, which starts again at startNs.
  void restart(int slot, uint64_t startNs);
  // Accounts one batch of 'pointsPerRevolution' points: a running window grows; an empty one
  // starts at the batch only when the fetch took about as long as the batch lasts (the batch
  // arrived live, not from a backlog).
  void account(int slot, uint64_t pointsPerRevolution, uint64_t batchStartNs,
               uint64_t fetchDurationNs, uint64_t batchDurationNs);
  uint64_t count(int slot) const { return m_count[slot]; }
  uint64_t start(int slot) const { return m_start[slot]; }
  // Points per second from the window start to endNs; 0 for an empty window or no elapsed time.
  int32_t rate(int slot, uint64_t endNs) const;
  // ns from the window start to endNs; 0 when endNs is not after the start.
  uint64_t age(int slot, uint64_t endNs) const;

 private:
  uint64_t m_start[kModules] = {};
  uint64_t m_count[kModules] = {};
};
