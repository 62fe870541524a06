#pragma once
// A PLX network lidar on loopback, for tests (in-process, through this class) and for people
// (the plx-emulator program). Written from the device's side of the protocol; it shares no code
// with the driver.
//
// Command connection: TCP port 8080 of the emulator's own loopback address (each instance has
// its own address, as the port is fixed). On it the device answers the text lines of the
// network configuration (see net_device.h) and framed commands:
//   get frame   A5 <cmd>                               (2 bytes)
//   set frame   EE FF <cmd> <len> <data> FF            (the serial number's frame, command 0x25,
//                                                       carries the length byte 0x16 and 16 bytes)
//   reply frame EE FF <len> <data> FF
// Commands: 0x10 device information (model, firmware, hardware, 16 serial bytes), 0x13/0x12
// lidar address, 0x15/0x14 host address (where the scan data go), 0x17/0x16 lidar port (low byte
// first), 0x25 serial number, 0x19 reset to factory values, 0xD5 commit, 0x60 start and 0x61
// stop measuring. Set, reset and commit take effect on commit and are answered with the reply
// frame EE FF 01 <cmd> FF (unless the device is told to leave them unacknowledged, as some of
// the series do); start and stop are answered with a line of text.
//
// Scan data: while measuring, one revolution at motor_rpm / 60 Hz in eight frames of 251 points,
// frame k from 45k to 45(k + 1) degrees in 0.18 degree steps (so each frame's last point is the
// next one's first); at 10 Hz that is 20000 points and 160 datagrams a second. A frame is 2048 bytes, little-endian, sent as
// two datagrams of 1472 and 576 bytes to the host address at the dataRecvPort key:
//   0 magic EE FF | 2 frequency, Hz x 100 | 4 flags, bit 7 = the frame ends a revolution |
//   6 point count | 8 start angle, 1/100 degree | 10 end angle | 12 time stamp, ms | 16 spare |
//   20 points: distance mm (16 bit) and, with intensity, intensity (16 bit)

#include "net_device.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plxemu {

// The faults of every emulator. A PLX's reply frames carry Muted, Lost, Overlong (the length
// byte one too large) and BadCheck (the end byte 0x00); its start and stop answers Muted and
// Lost.
using emucommon::ReplyFault;

struct Parameters {
  std::array<uint8_t, 4> lidarIp{};
  std::array<uint8_t, 4> hostIp{};
  uint16_t lidarPort = 2368;
  std::array<uint8_t, 16> serial{};
};

class Emulator : public netemu::Device {
 public:
  static constexpr uint16_t kCommandPort = 8080;
  static constexpr uint8_t kModelCode = 201;
  static constexpr uint8_t kFirmware = 0x05;
  static constexpr uint8_t kHardware = 0x02;
  static constexpr int kFramesPerRevolution = 8;
  static constexpr int kPointsPerFrame = 251;

  // 'intensity': points carry their intensity (4 bytes each) as the PLX_TOF model expects.
  explicit Emulator(bool intensity = true);
  ~Emulator() override;

  // Points with (4 bytes) or without (2 bytes) their intensity, from the next frame on.
  void setIntensity(bool on);
  // Set, commit and reset frames are carried out but never answered: their reply fault becomes
  // Lost (on) or None (off).
  void setCommandsUnacknowledged(bool on);
  // Set frames are acknowledged but change nothing: the device keeps its parameters.
  void setWritesIgnored(bool on);
  // The next frames lose their first (1472-byte) or second (576-byte) datagram.
  void dropFirstHalves(int frames = 1);
  void dropSecondHalves(int frames = 1);

  // Every framed command received, byte for byte, in order.
  std::vector<std::vector<uint8_t>> receivedFrames() const;
  void clearReceivedFrames();
  int commandCount(uint8_t command) const;
  Parameters parameters() const;  // as committed
  Parameters pending() const;     // as set, before the commit

 protected:
  uint16_t defaultConfigPort() const override { return kCommandPort; }
  bool streamingLocked() const override { return m_measuring; }
  int framesPerRevolutionLocked() const override { return kFramesPerRevolution; }
  std::vector<std::vector<uint8_t>> buildFrameLocked(int index, const netemu::FrameFaults &faults) override;
  bool destinationLocked(std::string &host, uint16_t &port) const override;
  long handleBinaryLocked(Client &client, const uint8_t *bytes, size_t n) override;
  void keyWrittenLocked(const std::string &name) override;
  void startedLocked() override;

 private:
  void commandLocked(Client &client, uint8_t command, const std::vector<uint8_t> &data);
  void replyFrameLocked(Client &client, uint8_t command, const std::vector<uint8_t> &data);
  void applyLocked(const Parameters &p);

  bool m_intensity;
  bool m_measuring = false;
  Parameters m_factory;
  Parameters m_applied;
  Parameters m_pending;
  bool m_writesIgnored = false;
  std::map<uint8_t, int> m_counts;
  std::vector<std::vector<uint8_t>> m_frames;
  int m_dropFirst = 0;
  int m_dropSecond = 0;
};

}  // namespace plxemu
