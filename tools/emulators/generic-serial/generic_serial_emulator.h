#pragma once
// A scanning lidar of the generic serial protocol, for tests (in-process, through this class)
// and for people (the generic-serial-emulator program). It serves a pseudo-terminal, whose slave
// it publishes under a stable link that it re-points whenever the terminal is re-created
// (unplug and re-plug), or a TCP port on a loopback address for the models that are reached
// over the network. Written from the device's side of the protocol; it shares no code with the
// driver.
//
// Commands arrive as A5 code (this device knows no command with a payload). Answers are
// A5 5A, a 32-bit little-endian length (top two bits the mode, 0), a type byte and the data:
// type 6 for the health (3 bytes), type 4 for device information (20 bytes), frequency
// (4 bytes, 1/100 Hz), sampling-rate code (1 byte) and zero offset (4 bytes, signed), type 0x81
// with 5 data bytes for a start. A single-channel device answers nothing; it streams from the
// moment it is powered, stops and starts on the stop and start commands, and sends its health and
// device information unasked inside the stream: at every start, before the first packet, and
// every few revolutions.
//
// While scanning it sends revolutions of scan packets: AA 55, CT, LSN, FSA, LSA, CS, samples.
// A revolution starts with a scan-start packet of one sample at 0 degrees (CT bit 0 set, the
// frequency in 0.1 Hz above it), followed by packets of up to 40 samples, evenly spaced over the
// turn. Angles are 1/64 degree shifted left over a set check bit. CS is the xor of the 16-bit
// words 0x55AA, FSA, CT + LSN x 256, LSA and the samples (a 3-byte sample gives its first byte
// and the other two as words). Samples: 2 bytes (distance), 3 bytes (10-bit intensity: the first
// byte and the low two bits of the 16-bit word that carries the distance in its upper 14 bits;
// scaled to 10 bits, or under protocol version 1 in the device's own bits),
// or 4 bytes (16-bit intensity word, then the distance). Under protocol version 1 one byte goes
// between every two packets: the CRC of the CT bytes from the last scan-start packet's on.
//
// The CT byte of every other packet carries one byte of the device's debug block, by the packet's
// number since the scan-start packet (debugValue): a protocol-1 device sends its customer
// version, protocol mode, health flags, hardware and firmware version, modes and its serial
// number (year, month, day and running number) in packets 1 to 13; a protocol-0 device its
// versions, model and year. A healthy device raises no health flag; setHealthFlags raises
// chosen ones on purpose (bit 0 sensor, 1 encoder, 2 reference, 3 PD and 4 LD voltage, 5 data,
// 6 communication).
//
// How a device tells its frequency depends on its kind. A time-of-flight device (type 0, except
// the models 100 to 102 with firmware up to 1.2) puts its frequency less 3 Hz into the scan-start
// byte; the others put the frequency itself, so the 7-bit field carries at most 12.7 Hz above
// that offset. A device of protocol version 0 answers the frequency request 0.4 Hz high; one of
// version 1 answers the frequency itself.
//
// The line: on a pseudo-terminal the bytes leave at the configured baud rate (8N1, ten bits a
// byte), as from a UART. A reader that falls behind holds the stream back: packets wait in the
// device, whole and in order, until the line takes them; none is dropped. A stop command drops
// the packets the line has not begun.
//
// The scene: a room whose walls lie 2000 mm ahead (0 degrees), 1500 mm to the left (90),
// 2500 mm behind (180) and 1200 mm to the right (270), and a test target, a panel 1000 mm away
// facing the lidar across 170..190 degrees. Walls return an intensity that varies with the
// angle (60..180 of 255); the target returns 240. Distances are sent in millimetres, or in
// quarter millimetres for a triangulation model.
//
// A triangulation device (type 1) sends its encoder's angles: its laser beside the camera looks
// along a direction turned from the encoder angle by a parallax that depends on the distance
// (parallaxDeg), which the host adds to every sample (its second-level correction). So the
// sample sent at encoder angle a carries what the scene holds at a + parallaxDeg(distance); the
// room comes out square only through the host's correction. One that corrects its angles itself
// (correctsAngles, for a model whose host applies no such correction) sends true angles.

#include "emulator_common.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gsemu {

enum class Transport { Pty, Tcp };

// The faults of every emulator. This device's answers carry Muted, Lost, Late (the answers to the
// commands behind a late one follow it, as from a device busy with it), WrongCode (the type
// byte's low bit flipped), WrongLength, Overlong (2^30 - 1 bytes announced, the usual data sent),
// StraySync (a lone A5 before the header) and Garbage (bytes with neither A5 nor AA 55).
using emucommon::ReplyFault;

struct Identity {
  uint8_t model = 15;
  uint8_t firmwareMajor = 1;
  uint8_t firmwareMinor = 8;
  uint8_t hardware = 3;
  uint8_t serial[16] = {2, 0, 2, 4, 0, 6, 1, 5, 0, 0, 0, 0, 0, 4, 2, 7};
};

struct Options {
  Transport transport = Transport::Pty;
  std::string linkPath;                // Pty: stable link to the slave; empty: none
  std::string tcpAddress = "127.0.0.2";  // Tcp: a loopback address
  uint16_t tcpPort = 0;                // Tcp: 0 picks a free port (see port())
  uint32_t baudRate = 230400;          // Pty: 8N1; the stream is paced to it

  bool singleChannel = false;
  int lidarType = 0;        // 0 time of flight, 1 triangulation (how the frequency is told)
  int sampleSize = 2;       // 2, 3 or 4 bytes
  int intensityBits = 8;    // how many intensity bits the device measures (3- and 4-byte samples)
  int protocolVersion = 0;  // 1: a CRC byte between packets, frequency answered without 0.4 Hz
  int distanceUnitsPerMm = 1;  // 4 for a triangulation model's quarter millimetres
  bool correctsAngles = false;  // type 1: the device sends true angles rather than its encoder's
  uint32_t sampleRateHz = 5000;
  uint32_t frequencyCentiHz = 1000;  // the true frequency; see frequencyRange()
  int samplesPerPacket = 40;
  Identity identity;
  uint16_t healthStatus = 0;  // status byte
  uint16_t healthError = 0;
  uint8_t healthFlags = 0;  // the debug block's fault flags (see setHealthFlags)
  int32_t zeroOffset = 720;
  uint8_t sampleRateCode = 0;
  // Single-channel devices: send health and device information every this many revolutions.
  int identityEveryRevolutions = 10;
};

class Emulator : public emucommon::FaultSwitches {
 public:
  Emulator();
  ~Emulator() override;
  Emulator(const Emulator &) = delete;
  Emulator &operator=(const Emulator &) = delete;

  // Opens the terminal (or the listening socket) and starts serving. False when it cannot, or
  // when the frequency lies outside what the device can tell (frequencyRange()).
  bool start(const Options &options);
  // The true frequencies (1/100 Hz) a device of these options can tell in its scan-start byte;
  // the frequency steps stay inside.
  static void frequencyRange(const Options &options, uint32_t &lowestCentiHz, uint32_t &highestCentiHz);
  void stop();
  std::string slavePath() const;
  uint16_t port() const;  // Tcp: the port it listens on

  // --- Faults. Stream faults apply to the next scan packets or revolutions. ---
  void injectBadChecksum(int packets = 1);
  void injectBadHeader(int packets = 1);      // AA 54 instead of AA 55
  void injectStrayBytes(const std::vector<uint8_t> &bytes);  // before the next packet
  void injectRaw(const std::vector<uint8_t> &bytes);  // into the stream now, scanning or not
  void injectWeakRevolution(int revolutions = 1);  // one sample with a distance, all others 0
  void injectAngleGap(int revolutions = 1);        // one packet of the turn left out
  // silenceFor, hangUpFor (the terminal closes and its link goes, or the connection drops and
  // nobody is accepted), reappear, setReplyFault and setLateReply: see FaultSwitches.
  void setZeroOffset(int32_t offset);
  // The next zero-offset requests are answered with these values in turn; then the last stays.
  void setZeroOffsetReadings(const std::vector<int32_t> &readings);
  void setSampleRateCode(uint8_t code);
  void setHealthFlags(uint8_t flags);  // the debug block's fault flags, from the next packet on
  void setIdentity(const Identity &identity);

  // --- Observations ---
  bool streaming() const;
  bool textMode() const;
  int32_t zeroOffset() const;
  uint32_t frequencyCentiHz() const;  // the true frequency
  uint8_t sampleRateCode() const;
  uint64_t revolutionsSent() const;
  int commandCount(uint8_t command) const;
  // Every command code received, in order, and every text line.
  std::vector<uint8_t> receivedCommands() const;
  std::vector<std::string> receivedTexts() const;
  void clearReceived();

  // What the scene puts at an angle: distance in millimetres and intensity (0..255).
  static void sceneAt(double angleDeg, double &distanceMm, int &intensity);
  // A triangulation head's parallax at a distance (mm): the direction it looks along, less its
  // encoder angle, in degrees.
  static double parallaxDeg(double distanceMm);
  // Samples per revolution at the configured rate and frequency.
  int samplesPerRevolution() const;

 private:
  void goAwayLocked() override;
  bool comeBackLocked() override;
  void run();
  // Hands the line the answers whose delay has passed.
  void sendLateAnswers();
  bool openTransport();
  void closeTransport();
  bool acceptClient();
  void handleInput();
  void handleCommand(uint8_t code);
  void handleText(const std::string &line);
  void reply(uint8_t command, uint8_t type, const std::vector<uint8_t> &data);
  void queueText(const std::string &text);
  void queueInStreamIdentity();
  void queueRevolutionPackets();
  void queuePacket(bool scanStart, int firstSample, int count, int revolutionSamples);
  // What the device measures at an encoder angle: the scene along the direction it looks.
  void measure(double encoderDeg, double &distanceMm, int &intensity) const;
  void powerUp();
  void startStreaming();
  void stopStreaming();
  // Bytes for the line; a stop drops the scan data among them that the line has not begun.
  void transmit(std::vector<uint8_t> bytes, bool scanData);
  void clearTransmit();
  // Hands the line what it can take now: on a pseudo-terminal no more than it sends within a
  // few milliseconds at the baud rate.
  void flushOutput();
  // Whether the stream keeps a baud rate's pace (a pseudo-terminal with one), and how much of
  // the line's lead (microseconds) is left to hand bytes to: unlimited when it is not paced.
  bool paced() const;
  int64_t lineRoomUs(int64_t nowUs) const;
  bool lineHasRoom(int64_t nowUs) const;
  int ioFd() const;
  std::vector<uint8_t> deviceInfoRecord() const;
  // The scan-start byte's value (0.1 Hz) and the frequency request's answer (1/100 Hz).
  uint8_t frequencyField() const;
  // The debug byte (7 bits) of the packet with this number after the scan-start packet.
  uint8_t debugValue(int packetNumber) const;
  // Digits first..first+digits-1 of the identity's serial number, read as a decimal number.
  int serialNumber(int first, int digits) const;
  uint32_t reportedFrequencyCentiHz() const;

  // Everything below is guarded by m_mutex; the worker holds it except while polling.
  Options m_options;
  std::thread m_worker;
  std::atomic<bool> m_running{false};

  emucommon::PtyTerminal m_pty;
  int m_listen = -1, m_client = -1;          // Tcp
  uint16_t m_port = 0;

  bool m_streaming = false;
  bool m_textMode = false;
  int m_debugRequests = 0;
  int m_saveRequests = 0;
  int32_t m_zeroOffset = 720;
  std::deque<int32_t> m_zeroOffsetReadings;
  uint32_t m_frequencyCentiHz = 1000;
  uint8_t m_sampleRateCode = 0;
  uint8_t m_healthFlags = 0;
  Identity m_identity;

  // The stream: the packets of one revolution at a time, each due when its last sample has
  // been measured (and sent once the line has room for it); m_nextPacketUs is when the next
  // revolution starts.
  struct Pending {
    int64_t dueUs;
    std::vector<uint8_t> bytes;
  };
  int64_t m_nextPacketUs = 0;
  std::deque<Pending> m_pendingPackets;
  // Answers held back by ReplyFault::Late and those behind them, each with when it goes to the
  // line, in their order.
  std::deque<Pending> m_lateAnswers;
  uint64_t m_revolutions = 0;
  uint8_t m_runningCrc = 0;
  bool m_haveCrc = false;
  bool m_identityDue = false;

  int m_badChecksum = 0, m_badHeader = 0, m_weak = 0, m_gap = 0;
  bool m_zeroNextStart = false;
  std::vector<uint8_t> m_strayBeforeNext;

  std::vector<uint8_t> m_in;
  // What the line has still to send, in order; the front chunk may be partly sent.
  struct Chunk {
    std::vector<uint8_t> bytes;
    bool scanData;
  };
  std::deque<Chunk> m_transmit;
  size_t m_frontSent = 0;
  size_t m_transmitBytes = 0;
  int64_t m_lineFreeUs = 0;  // when the line has sent what it was handed
  std::vector<uint8_t> m_commands;
  std::vector<std::string> m_texts;
};

}  // namespace gsemu
