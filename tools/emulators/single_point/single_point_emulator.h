#pragma once
// A QBN single-point ranging sensor on a pseudo-terminal, for tests (in-process, through this
// class) and for people (the single-point-emulator program). It publishes the slave under a
// stable link that it re-points whenever the terminal is re-created (unplug and re-plug).
// Written from the sensor's side of the protocol; it shares no code with the driver.
//
// The sensor takes the generic serial commands A5 code. It answers the health (0x92: A5 5A,
// length 3, type 6, status and error code) and the device information (0x90: A5 5A, length 20,
// type 4, model, firmware minor and major, hardware, 16 serial bytes); the length is a 32-bit
// little-endian word. It answers no other command: a start (0x60 or 0x61) makes it stream, a
// stop (0x00 or 0x65) ends the stream. While streaming it sends one
// packet per 40 readings: AA 55 and 40 little-endian 16-bit distances in millimetres, with no
// count, angle or checksum. Readings are taken at the configured rate, so packets follow each
// other at 40 / rate seconds.
//
// The scene: a target 1234 mm away, measured with a spread of a few millimetres; the readings
// of a packet are 1230..1239, four of each, in a shuffled order (their median is 1234). Tests may set the
// readings, or let the distance climb by one millimetre per packet so that each packet can be
// told from the others.

#include "emulator_common.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace spemu {

// The faults of every emulator. The sensor's answers carry Muted and Lost.
using emucommon::ReplyFault;

struct Options {
  std::string linkPath;       // stable link to the slave; empty: none
  uint32_t baudRate = 230400;  // 8N1
  uint32_t readingsPerSecond = 4000;
  bool streamFromStart = false;  // streams without being started
  uint8_t model = 0;              // in its device information
};

class Emulator : public emucommon::FaultSwitches {
 public:
  Emulator() = default;
  ~Emulator() override;
  Emulator(const Emulator &) = delete;
  Emulator &operator=(const Emulator &) = delete;

  bool start(const Options &options);
  void stop();
  std::string slavePath() const;

  // --- The readings ---
  // Every packet carries these 40 readings (fewer are repeated, more are cut).
  void setReadings(const std::vector<uint16_t> &readings);
  // Packet n (counted from 0 since the last call) carries 40 readings of base + n millimetres.
  void setClimbingReadings(uint16_t base);

  // --- Faults ---
  void injectBrokenHeader(int packets = 1);  // AA AA 55 in front of the packet
  void injectStrayBytes(const std::vector<uint8_t> &bytes);  // before the next packet
  void injectShortPacket(int readingBytes);  // the next packet stops after this many bytes
  // silenceFor, hangUpFor (the terminal closes and its link goes), reappear and setReplyFault:
  // see FaultSwitches.

  // --- Observations ---
  bool streaming() const;
  uint64_t packetsSent() const;
  std::vector<uint8_t> receivedCommands() const;
  void clearReceived();

 private:
  void goAwayLocked() override;
  bool comeBackLocked() override;
  void run();
  void handleInput();
  void handleCommand(uint8_t code);
  void queuePacket();
  void answer(uint8_t command, uint8_t type, const std::vector<uint8_t> &data);
  void flushOutput();

  // Everything below is guarded by m_mutex; the worker holds it except while polling.
  Options m_options;
  std::thread m_worker;
  std::atomic<bool> m_running{false};
  emucommon::PtyTerminal m_pty;

  bool m_streaming = false;
  int64_t m_nextPacketUs = 0;
  uint64_t m_packets = 0;
  std::vector<uint16_t> m_readings;  // empty: the scene
  bool m_climbing = false;
  uint16_t m_climbBase = 0;
  uint64_t m_climbStart = 0;
  uint32_t m_shuffle = 1;

  int m_brokenHeaders = 0;
  int m_shortBytes = -1;
  std::vector<uint8_t> m_stray;

  std::vector<uint8_t> m_in, m_out;
  std::vector<uint8_t> m_commands;
};

}  // namespace spemu
