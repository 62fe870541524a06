/*
 * Answers framed commands and builds scan frames for a simulated PLX lidar; the base class drives
 * it through the overridden methods. Bytes enter at handleBinaryLocked, which cuts out one frame
 * and passes it to commandLocked, and framed replies leave through replyFrameLocked. Set commands
 * change m_pending alone; the commit copies it to m_applied, which the read commands and the scan
 * data's host address follow. Methods ending in Locked rely on the caller holding m_mutex.
 */
#include "plx_emulator.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plxemu {

namespace {

constexpr int kPointsPerFrame = Emulator::kPointsPerFrame;
constexpr int kFrameBytes = 2048;
constexpr int kFirstDatagram = 1472;
constexpr int kHeaderBytes = 20;
// 251 points span 250 steps, so both ends of the 45 degrees get a point.
constexpr double kStepDeg = 45.0 / (kPointsPerFrame - 1);  // 0.18 degree
constexpr int kFrameSpanCenti = 36000 / Emulator::kFramesPerRevolution;

std::array<uint8_t, 4> parseAddress(const std::string &text) {
  std::array<uint8_t, 4> out{};
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) == 1) std::memcpy(out.data(), &a.s_addr, 4);
  return out;
}

std::string addressText(const std::array<uint8_t, 4> &bytes) {
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

void put16(std::vector<uint8_t> &frame, size_t at, uint32_t value) {
  frame[at] = uint8_t(value & 0xFF);
  frame[at + 1] = uint8_t((value >> 8) & 0xFF);
}

}  // namespace

Emulator::Emulator(bool intensity) : m_intensity(intensity) {
  // A PLX measures from power-up.
  m_keys["laser_en"] = "1";
  m_keys["motor_en"] = "1";
  const uint8_t serial[16] = {0x20, 0x24, 0x06, 0x15, 0x00, 0x00, 0x12, 0x34,
                              0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90};
  std::copy(serial, serial + 16, m_factory.serial.begin());
}

// Stops here because by the time the base destructor runs, the overrides and members of this class
// are gone.
Emulator::~Emulator() { stop(); }

void Emulator::startedLocked() {
  // The factory addresses are the text keys' values at this start, so a later 0x19 goes back to
  // these. Framed changes left from an earlier run are overwritten below.
  m_factory.lidarIp = parseAddress(m_keys["deviceIp"]);
  m_factory.hostIp = parseAddress(m_keys["dataRecvIp"]);
  m_applied = m_factory;
  m_pending = m_factory;
  m_measuring = false;
}

void Emulator::setIntensity(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_intensity = on;
}

void Emulator::setCommandsUnacknowledged(bool on) {
  // The set frames, the reset and the commit.
  static constexpr uint8_t kAcknowledgedCommands[] = {0x12, 0x14, 0x16, 0x25, 0x19, 0xD5};
  for (uint8_t command : kAcknowledgedCommands) setReplyFault(command, on ? ReplyFault::Lost : ReplyFault::None);
}

void Emulator::setWritesIgnored(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_writesIgnored = on;
}

void Emulator::dropFirstHalves(int frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_dropFirst = frames;
}

void Emulator::dropSecondHalves(int frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_dropSecond = frames;
}

std::vector<std::vector<uint8_t>> Emulator::receivedFrames() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames;
}

void Emulator::clearReceivedFrames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_frames.clear();
}

// Includes muted commands, and clearReceivedFrames leaves the counts alone.
int Emulator::commandCount(uint8_t command) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_counts.find(command);
  return it == m_counts.end() ? 0 : it->second;
}

Parameters Emulator::parameters() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_applied;
}

Parameters Emulator::pending() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pending;
}

// The address comes from the committed parameters, so one set with 0x14 has no effect here before
// 0xD5. The port exists only as a text key; a missing or out-of-range one gives false.
bool Emulator::destinationLocked(std::string &host, uint16_t &port) const {
  host = addressText(m_applied.hostIp);
  const int32_t p = intKeyLocked("dataRecvPort", 0);
  if (p <= 0 || p > 0xFFFF) return false;
  port = uint16_t(p);
  return true;
}

void Emulator::keyWrittenLocked(const std::string &name) {
  // The text keys and the framed parameters are two views of one setting.
  if (name == "dataRecvIp") m_applied.hostIp = m_pending.hostIp = parseAddress(m_keys[name]);
  if (name == "deviceIp") m_applied.lidarIp = m_pending.lidarIp = parseAddress(m_keys[name]);
}

void Emulator::applyLocked(const Parameters &p) {
  m_applied = p;
  m_keys["dataRecvIp"] = addressText(p.hostIp);
  m_keys["deviceIp"] = addressText(p.lidarIp);
}

std::vector<std::vector<uint8_t>> Emulator::buildFrameLocked(int index, const netemu::FrameFaults &faults) {
  std::vector<uint8_t> frame(kFrameBytes, 0);
  const int32_t rpm = intKeyLocked("motor_rpm", 600);
  // Frame 1 runs from 4500 to 9000, and its point 250 lies at 45 + 250 * 0.18 = 90 degrees, where
  // frame 2 begins. The last frame ends at 36000, not at 0.
  const int startCenti = kFrameSpanCenti * index;
  const int endCenti = kFrameSpanCenti * (index + 1);
  frame[0] = faults.badMagic ? 0x00 : 0xEE;
  frame[1] = faults.badMagic ? 0x00 : 0xFF;
  put16(frame, 2, uint32_t(std::lround(rpm / 60.0 * 100.0)));
  frame[4] = index == Emulator::kFramesPerRevolution - 1 ? 0x80 : 0x00;
  put16(frame, 6, faults.oversizedCount ? 1100 : kPointsPerFrame);
  put16(frame, 8, uint32_t(faults.reversedAngles ? endCenti : startCenti));
  put16(frame, 10, uint32_t(faults.reversedAngles ? startCenti : endCenti));
  const uint32_t stampMs = uint32_t((nowUs() - startUs()) / 1000);
  for (int b = 0; b < 4; ++b) frame[12 + b] = uint8_t(stampMs >> (8 * b));
  const size_t pointBytes = m_intensity ? 4 : 2;
  for (int i = 0; i < kPointsPerFrame; ++i) {
    // Taken from startCenti even when the header's two angles are swapped, so that fault touches
    // the header alone. With intensity the points end at byte 20 + 251 * 4 = 1024; the rest of the
    // frame stays zero.
    const double angle = startCenti / 100.0 + i * kStepDeg;
    const size_t at = kHeaderBytes + size_t(i) * pointBytes;
    const uint32_t range = faults.spoofed ? 42 : uint32_t(std::lround(netemu::sceneRangeMm(angle)));
    put16(frame, at, std::min<uint32_t>(range, 0xFFFF));
    if (m_intensity) put16(frame, at + 2, uint32_t(netemu::sceneIntensity(angle)));
  }
  std::vector<std::vector<uint8_t>> datagrams{
      std::vector<uint8_t>(frame.begin(), frame.begin() + kFirstDatagram),
      std::vector<uint8_t>(frame.begin() + kFirstDatagram, frame.end())};
  // A spoofed copy must not use up the drop counters, which are meant for the device's own frames.
  // A dropped half stays in the list as an empty entry, so the other keeps its place.
  if (!faults.spoofed) {
    if (m_dropFirst > 0) {
      --m_dropFirst;
      datagrams[0].clear();
    }
    if (m_dropSecond > 0) {
      --m_dropSecond;
      datagrams[1].clear();
    }
  }
  return datagrams;
}

// Returns the number of bytes used up, 0 when the frame is not complete yet, or -1 when the first
// byte starts no framed command. Needs at least one byte. EE FF 14 04 7F 00 00 01 FF has four data
// bytes, so total is 4 + 4 + 1 = 9.
long Emulator::handleBinaryLocked(Client &client, const uint8_t *bytes, size_t n) {
  if (bytes[0] == 0xA5) {
    if (n < 2) return 0;
    m_frames.emplace_back(bytes, bytes + 2);
    commandLocked(client, bytes[1], {});
    return 2;
  }
  if (bytes[0] != 0xEE) return -1;
  if (n < 2) return 0;
  if (bytes[1] != 0xFF) return 1;  // not a frame: the stray byte is dropped
  if (n < 4) return 0;
  const uint8_t command = bytes[2];
  // The serial number's frame says 0x16 but carries 16 bytes.
  const size_t dataBytes = command == 0x25 ? 16 : bytes[3];
  const size_t total = 4 + dataBytes + 1;
  if (n < total) return 0;
  m_frames.emplace_back(bytes, bytes + total);
  // A frame with a wrong end byte is recorded and used up, but neither counted nor carried out.
  if (bytes[total - 1] == 0xFF) commandLocked(client, command, std::vector<uint8_t>(bytes + 4, bytes + 4 + dataBytes));
  return long(total);
}

void Emulator::replyFrameLocked(Client &client, uint8_t command, const std::vector<uint8_t> &data) {
  const ReplyFault fault = replyFaultLocked(command);
  if (fault == ReplyFault::Lost) return;
  std::vector<uint8_t> reply(data.size() + 4);
  reply[0] = 0xEE;
  reply[1] = 0xFF;
  // Overlong changes only this byte, not the number of bytes sent. A plain acknowledgement of 0x12
  // goes out as EE FF 01 12 FF.
  reply[2] = uint8_t(data.size() + (fault == ReplyFault::Overlong ? 1 : 0));
  std::copy(data.begin(), data.end(), reply.begin() + 3);
  reply.back() = fault == ReplyFault::BadCheck ? 0x00 : 0xFF;
  answerLocked(client, reply);
}

void Emulator::commandLocked(Client &client, uint8_t command, const std::vector<uint8_t> &data) {
  ++m_counts[command];
  // Muted stops the command before it has any effect, whereas Lost lets it act and holds back only
  // the answer.
  if (replyFaultLocked(command) == ReplyFault::Muted) return;
  switch (command) {
    case 0x10: {
      std::vector<uint8_t> info{kModelCode, kFirmware, kHardware};
      info.insert(info.end(), m_applied.serial.begin(), m_applied.serial.end());
      replyFrameLocked(client, command, info);
      return;
    }
    case 0x13:
      replyFrameLocked(client, command, {m_applied.lidarIp.begin(), m_applied.lidarIp.end()});
      return;
    case 0x15:
      replyFrameLocked(client, command, {m_applied.hostIp.begin(), m_applied.hostIp.end()});
      return;
    case 0x17:
      replyFrameLocked(client, command, {uint8_t(m_applied.lidarPort & 0xFF), uint8_t(m_applied.lidarPort >> 8)});
      return;
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x25:
      // Data of the wrong size change nothing, yet the frame is acknowledged like any other. The
      // port bytes 40 09 give 0x0940, which is 2368.
      if (!m_writesIgnored) {
        if (command == 0x12 && data.size() == 4) std::copy(data.begin(), data.end(), m_pending.lidarIp.begin());
        if (command == 0x14 && data.size() == 4) std::copy(data.begin(), data.end(), m_pending.hostIp.begin());
        if (command == 0x16 && data.size() == 2) m_pending.lidarPort = uint16_t(data[0] | (data[1] << 8));
        if (command == 0x25 && data.size() == 16) std::copy(data.begin(), data.end(), m_pending.serial.begin());
      }
      replyFrameLocked(client, command, {command});
      return;
    case 0x19:
      m_pending = m_factory;
      replyFrameLocked(client, command, {command});
      return;
    case 0xD5:
      applyLocked(m_pending);
      replyFrameLocked(client, command, {command});
      return;
    case 0x60:
    case 0x61: {
      // Starting and stopping act at once, without a commit. Their text answers bypass
      // replyFrameLocked, so Lost has to be checked here.
      m_measuring = command == 0x60;
      if (replyFaultLocked(command) == ReplyFault::Lost) return;
      const std::string text = m_measuring ? "start measure ok" : "stop measure ok";
      answerLocked(client, std::vector<uint8_t>(text.begin(), text.end()));
      return;
    }
    default:
      return;  // unknown commands go unanswered
  }
}

}  // namespace plxemu
