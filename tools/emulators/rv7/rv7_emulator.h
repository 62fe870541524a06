#pragma once
// An RV7 three-module lidar on a pseudo-terminal, for tests (in-process, through this class) and
// for people (the rv7-emulator program). It owns the master side of the terminal and publishes
// the slave under a stable link, re-pointed whenever the terminal is re-created (unplug and
// re-plug). Written from the device's side of the protocol; it shares no code with the driver.
//
// Wire format (little-endian): A5 A5 A5 A5, address, command, 16-bit length N, N data bytes,
// checksum = 8-bit sum of address, command, both length bytes and the data. Modules answer from
// their own address (1, 2, 4); everything else answers from address 0.
//
// While started (command 0x63) the modules send scan packets (command 0x63, length 322: two
// spare bytes and 160 sample words, each word = distance mm in bits 0..8 and intensity in bits
// 9..15), one packet every 40 ms (160 samples at 4000 samples/s), modules 1, 2, 4 in turn.
//
// The scene. The modules are triangulating line sensors: sample i of a module looks along a line
// through the optical point (d0 = 1.22 mm, -d1 = -5.315 mm) whose direction follows from the
// module's calibration and the 22.5 degree tilt; the raw distance is the X coordinate (ahead of
// the sensor, in mm) where that line meets a surface. Samples 0..79 look right (angles about
// 331..359 degrees), samples 80..159 left (about 1..29 degrees). Calibration as sent: k0 = k1 =
// 0.0062 (raw 62), b0 = 0.1025 (raw 1025), b1 = 0.4002 (raw 4002), bias 0, for all three modules,
// so every sample lies on its valid half-plane.
//   module 1 (index 0): a wall across the view at X = 400 mm, and in front of it a target panel
//                       at X = 250 mm covering -40 mm <= Y <= 40 mm (about -9..+9 degrees).
//   module 2 (index 1): a wall at X = 300 mm, nothing else.
//   module 4 (index 2): a wall at X = 450 mm, and a target panel at X = 180 mm covering
//                       20 mm <= Y <= 80 mm (about 6..24 degrees, left of centre).
// Intensities: walls ramp from 30 (sample 0) to 90 (sample 159); targets return 120.
//
// Text exchanges (the zero-angle text mode): every answer is a line of at least 20 bytes, as the
// device's are. A send-only device (Options::singleChannel) answers nothing; the start command
// makes it announce its health and identity in the answer framing of the maker's single-channel
// devices (A5 5A, 32-bit length word, type byte: 6 health, 4 identity) and stream.

#include "emulator_common.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace rv7emu {

// A surface of the scene: a panel perpendicular to the view axis at X = distanceMm, covering
// minYMm <= Y <= maxYMm (a wall covers everything).
struct Surface {
  double distanceMm = 0;
  double minYMm = -1e9;
  double maxYMm = 1e9;
  int intensity = -1;  // -1: the wall ramp
};

struct ModuleState {
  uint8_t address = 0;
  uint16_t rawK0 = 62, rawB0 = 1025, rawK1 = 62, rawB1 = 4002;
  int8_t biasTenths = 0;
  uint8_t mode = 0;
  std::vector<Surface> scene;  // nearest surface hit wins
};

// The faults of every emulator. An RV7's replies carry Muted, Lost, WrongCode (the command byte
// with its top bit flipped), WrongLength (the data padded with a zero byte) and BadCheck (the
// checksum off by one).
using emucommon::ReplyFault;

struct Options {
  std::string linkPath;              // stable link to the slave; empty: none
  uint32_t baudRate = 230400;        // 8N1
  uint32_t packetIntervalUs = 40000;
  bool singleChannel = false;  // a device that only sends
  // Scanning from the start, before anyone asks: a device that another program (or one killed
  // while scanning) left on.
  bool scanning = false;
  // Called on the emulator's thread, under its lock, when the last byte of a scan packet has
  // been written to the terminal: the module address and std::chrono::steady_clock in ns when
  // the write that carried that byte began, so that no reader can have the packet before its
  // stamp. For latency measurements; it must be quick and must not call back into the emulator.
  std::function<void(uint8_t address, int64_t steadyNs)> packetWritten;
};

class Emulator : public emucommon::FaultSwitches {
 public:
  Emulator();
  ~Emulator() override;
  Emulator(const Emulator &) = delete;
  Emulator &operator=(const Emulator &) = delete;

  // Opens the terminal, points the link at it and starts serving. False when the terminal or
  // the link cannot be made.
  bool start(const Options &options);
  void stop();
  // /dev/pts path of the current slave, and the link (as given).
  std::string slavePath() const;
  std::string linkPath() const { return m_options.linkPath; }

  // --- Faults. Stream faults apply to the next 'count' scan packets. ---
  void injectBadChecksum(int count = 1);
  void injectBadHeader(int count = 1);  // command byte 0x62 instead of 0x63
  void injectStrayBytes(int count);     // 'count' stray bytes (none of them A5) before a packet
  void injectLength(uint16_t length, int count = 1);  // short (< 322: payload cut, checksum
                                                      // right) or overlong (> 322: header only
                                                      // lies, full packet follows)
  // silenceFor, hangUpFor (the terminal closes and its link goes, as an unplugged adapter's node
  // does), reappear and setReplyFault: see FaultSwitches.
  // A muted module takes nothing sent to its own address and answers nothing; the other
  // modules, and commands to all modules, go on as before.
  void muteModule(int index, bool muted = true);

  // --- State and observations. ---
  bool streaming() const;
  uint8_t moduleMode(int index) const;
  int8_t moduleBiasTenths(int index) const;
  void setCalibration(int index, uint16_t k0, uint16_t b0, uint16_t k1, uint16_t b1,
                      int8_t biasTenths);
  uint64_t packetsSent() const;
  uint64_t packetsSentBy(uint8_t address) const;
  int commandCount(uint8_t command) const;
  // Every frame received (raw bytes, in order), and every text line received.
  std::vector<std::vector<uint8_t>> receivedFrames() const;
  // When each of receivedFrames() arrived, std::chrono::steady_clock in ms.
  std::vector<int64_t> receivedFrameTimesMs() const;
  std::vector<std::string> receivedTexts() const;
  void clearReceived();

  // The 331-byte scan packet module 'index' sends for the scene (no faults); for tests that
  // check the driver's geometry against the scene.
  std::vector<uint8_t> scenePacket(int index) const;
  // Raw distance (0 = no return) and intensity the scene gives sample i of module 'index'.
  void sceneSample(int index, int sample, uint16_t &rawDistance, uint8_t &intensity) const;

 private:
  void goAwayLocked() override;
  bool comeBackLocked() override;
  void run();
  bool openTerminal();
  void handleInput();
  // The first scan packet goes one interval from now.
  void startStreaming();
  void handleFrame(uint8_t address, uint8_t command, const uint8_t *data, uint16_t length);
  void handleText(const std::string &line);
  void queueReply(uint8_t address, uint8_t command, const std::vector<uint8_t> &data);
  void queueText(const std::string &text);
  void queueSingleChannelAnswers();
  void queueNextPacket();
  void flushOutput();
  std::vector<uint8_t> buildPacket(int index) const;
  static void sampleOf(const ModuleState &module, int sample, uint16_t &raw, uint8_t &intensity);

  // Everything below is guarded by m_mutex; the worker holds it except while polling.
  Options m_options;
  std::thread m_worker;
  std::atomic<bool> m_running{false};
  emucommon::PtyTerminal m_terminal;

  ModuleState m_modules[3];
  bool m_streaming = false;
  int m_nextModule = 0;
  int64_t m_nextPacketUs = 0;
  uint32_t m_frequencyCentiHz = 2500;
  uint8_t m_sampleRateCode = 0;
  int32_t m_zeroOffset = 720;
  int m_debugRequests = 0;

  int m_badChecksum = 0, m_badHeader = 0, m_stray = 0, m_lengthCount = 0;
  uint16_t m_length = 322;
  std::set<uint8_t> m_mutedAddresses;

  std::vector<uint8_t> m_in;
  std::vector<uint8_t> m_out;
  // Scan packets waiting in m_out: their end as a count of bytes ever written, and the address.
  struct PendingPacket {
    uint64_t endByte;
    uint8_t address;
  };
  std::deque<PendingPacket> m_pendingPackets;
  uint64_t m_bytesWritten = 0;
  uint64_t m_packets = 0;
  std::map<uint8_t, uint64_t> m_packetsBy;
  std::map<uint8_t, int> m_commandCounts;
  std::vector<std::vector<uint8_t>> m_frames;
  std::vector<int64_t> m_frameTimesMs;
  std::vector<std::string> m_texts;
};

}  // namespace rv7emu
