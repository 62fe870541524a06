#pragma once
// A WQ network lidar on loopback, for tests (in-process, through this class) and for people (the
// wq-emulator program). Written from the device's side of the protocol; it shares no code with
// the driver.
//
// Configuration: TCP port 9000 (by default) of the emulator's own loopback address, the text
// lines of net_device.h. The device measures while both motor_en and laser_en hold "1".
//
// Scan data: one revolution at motor_rpm / 60 Hz over the field of view fov_start .. fov_end
// (whole degrees), 0.25 degree steps, in frames of at most 120 points; a full turn has 1440
// points and no point at 360. Each frame is one big-endian datagram to dataRecvIp:dataRecvPort:
//   0 magic FF EE | 2 0x21 (version nibbles 2 and 1) | 3 0x30 (header of 4 x 3 + 4 = 16 bytes) |
//   4 time value, microseconds since start (32 bit) | 8 high nibble frame type (1 = the frame
//   ends a revolution, else 0), low nibble per-point angle flag | 9 spare |
//   10 start angle, 1/100 degree | 12 point count | 14 end angle (the last point's angle)
//   16 points of 4 bytes: without the per-point flag intensity (16 bit) and distance mm
//      (16 bit); with it intensity (8 bit), increment to the previous point in 1/100 degree
//      (8 bit) and distance mm (16 bit)

#include "net_device.h"

namespace wqemu {

class Emulator : public netemu::Device {
 public:
  static constexpr uint16_t kConfigPort = 9000;
  static constexpr int kMaxPointsPerFrame = 120;

  Emulator();
  ~Emulator() override;

  // Frames carry an angle increment per point instead of even steps.
  void setPerPointAngles(bool on);

 protected:
  uint16_t defaultConfigPort() const override { return kConfigPort; }
  bool streamingLocked() const override;
  int framesPerRevolutionLocked() const override;
  std::vector<std::vector<uint8_t>> buildFrameLocked(int index, const netemu::FrameFaults &faults) override;
  bool destinationLocked(std::string &host, uint16_t &port) const override;

 private:
  int pointsPerRevolutionLocked() const;

  bool m_perPoint = false;
};

}  // namespace wqemu
