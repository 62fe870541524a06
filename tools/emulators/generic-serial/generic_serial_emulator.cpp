#include "generic_serial_emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace gsemu {

using emucommon::nowUs;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The device's own transmit buffer: while this much waits for the line, scan packets wait in the
// device (a slow reader holds the stream back; nothing is dropped).
constexpr size_t kTransmitBufferBytes = 1024;
// How far ahead of the line the terminal is handed bytes. Small, so that the stream keeps the
// line's pace; larger than the worker's poll, so that the line never idles between two turns.
constexpr int64_t kLineAheadUs = 8000;
// An 8N1 byte on the line: a start bit, eight data bits and a stop bit.
constexpr int64_t kBitsPerByte = 10;
// What the 7-bit frequency field of the scan-start byte carries (0.1 Hz), and the offset a
// time-of-flight device leaves out of it.
constexpr uint32_t kFrequencyFieldMax = 127;
constexpr uint32_t kThreeHzLowCentiHz = 300;
// A device of protocol version 0 answers the frequency request this much high.
constexpr uint32_t kReportedOffsetCentiHz = 40;
// A triangulation head's geometry: the laser sits this far (mm) from the camera's axis, and the
// parallax it gives tends to atan(kParallaxSlope) far away (about 8 degrees).
constexpr double kBaselineMm = 155.3;
constexpr double kParallaxSlope = 21.8 / 155.3;

// Whether the device leaves 3 Hz out of its scan-start byte: the time-of-flight devices do,
// except the early firmware (up to 1.2) of the models 100 to 102.
bool reportsThreeHzLow(int lidarType, const Identity &id) {
  const bool earlyFirmware = id.model >= 100 && id.model <= 102 && id.firmwareMajor <= 1 && id.firmwareMinor <= 2;
  return lidarType == 0 && !earlyFirmware;
}

// What a device of this type and identity can tell in its scan-start byte (1/100 Hz).
void tellableFrequencies(int lidarType, const Identity &id, uint32_t &lowest, uint32_t &highest) {
  const uint32_t offset = reportsThreeHzLow(lidarType, id) ? kThreeHzLowCentiHz : 0;
  lowest = std::max<uint32_t>(offset + 10, 100);  // a field of 0 would say no frequency at all
  highest = offset + kFrequencyFieldMax * 10;
}

void put16(std::vector<uint8_t> &v, unsigned x) {
  v.push_back(uint8_t(x & 0xFF));
  v.push_back(uint8_t((x >> 8) & 0xFF));
}

void put32(std::vector<uint8_t> &v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// The device's revolution check: bit-reflected CRC-8, polynomial 0x8C, over the CT bytes of one
// revolution, restarted by every scan-start CT.
uint8_t crcWith(uint8_t crc, uint8_t ct, bool restart) {
  crc = restart ? ct : uint8_t(crc ^ ct);
  for (int i = 0; i < 8; ++i) crc = (crc & 1) ? uint8_t((crc >> 1) ^ 0x8C) : uint8_t(crc >> 1);
  return crc;
}

// An angle as the packet carries it: 1/64 degree above a set check bit.
uint16_t angleField(double degrees) {
  int q6 = int(std::lround(degrees * 64.0));
  if (q6 >= 23040) q6 -= 23040;
  return uint16_t((q6 << 1) | 1);
}

}  // namespace

void Emulator::sceneAt(double angleDeg, double &distanceMm, int &intensity) {
  const double a = std::fmod(std::fmod(angleDeg, 360.0) + 360.0, 360.0);
  // The target panel: a flat plate 1000 mm behind the lidar's 180 degree direction.
  if (a >= 170.0 && a <= 190.0) {
    distanceMm = 1000.0 / std::cos((a - 180.0) * kPi / 180.0);
    intensity = 240;
    return;
  }
  const double c = std::cos(a * kPi / 180.0);
  const double s = std::sin(a * kPi / 180.0);
  double best = 1e9;
  if (c > 1e-9) best = std::min(best, 2000.0 / c);
  if (c < -1e-9) best = std::min(best, 2500.0 / -c);
  if (s > 1e-9) best = std::min(best, 1500.0 / s);
  if (s < -1e-9) best = std::min(best, 1200.0 / -s);
  distanceMm = best;
  intensity = 120 + int(std::lround(60.0 * std::cos(a * 4.0 * kPi / 180.0)));
}

double Emulator::parallaxDeg(double distanceMm) {
  if (distanceMm <= 0) return 0;
  return std::atan((kBaselineMm - distanceMm) * kParallaxSlope / distanceMm) * 180.0 / kPi;
}

void Emulator::measure(double encoderDeg, double &distanceMm, int &intensity) const {
  sceneAt(encoderDeg, distanceMm, intensity);
  if (m_options.lidarType != 1 || m_options.correctsAngles) return;
  // The direction depends on the distance it finds there; it settles within a few rounds, as the
  // parallax changes slowly with the distance.
  for (int round = 0; round < 4; ++round) sceneAt(encoderDeg + parallaxDeg(distanceMm), distanceMm, intensity);
}

Emulator::Emulator() = default;

Emulator::~Emulator() { stop(); }

void Emulator::frequencyRange(const Options &options, uint32_t &lowestCentiHz, uint32_t &highestCentiHz) {
  tellableFrequencies(options.lidarType, options.identity, lowestCentiHz, highestCentiHz);
}

bool Emulator::start(const Options &options) {
  stop();
  uint32_t lowest = 0, highest = 0;
  frequencyRange(options, lowest, highest);
  if (options.frequencyCentiHz < lowest || options.frequencyCentiHz > highest) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_options = options;
  m_zeroOffset = options.zeroOffset;
  m_frequencyCentiHz = options.frequencyCentiHz;
  m_sampleRateCode = options.sampleRateCode;
  m_identity = options.identity;
  m_healthFlags = options.healthFlags;
  clearOutagesLocked();
  m_lateAnswers.clear();
  powerUp();
  if (!openTransport()) return false;
  m_running = true;
  m_worker = std::thread([this] { run(); });
  return true;
}

void Emulator::stop() {
  if (m_running.exchange(false) && m_worker.joinable()) m_worker.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  closeTransport();
  if (m_options.transport == Transport::Tcp && m_listen >= 0) {
    ::close(m_listen);
    m_listen = -1;
  }
  if (m_options.transport == Transport::Pty) m_pty.unlink();
}

bool Emulator::openTransport() {
  m_in.clear();
  clearTransmit();
  if (m_options.transport == Transport::Tcp) {
    if (m_listen >= 0) return true;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port ? m_port : m_options.tcpPort);
    // Only loopback addresses: the emulator never listens where another host could reach it.
    if (::inet_pton(AF_INET, m_options.tcpAddress.c_str(), &address.sin_addr) != 1 ||
        (ntohl(address.sin_addr.s_addr) >> 24) != 127 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
      ::close(fd);
      return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_listen = fd;
    return true;
  }

  return m_pty.open(m_options.linkPath, m_options.baudRate);
}

void Emulator::closeTransport() {
  m_pty.close();
  if (m_client >= 0) ::close(m_client);
  m_client = -1;
}

bool Emulator::acceptClient() {
  if (m_listen < 0) return false;
  const int fd = ::accept(m_listen, nullptr, nullptr);
  if (fd < 0) return false;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  m_client = fd;
  m_in.clear();
  clearTransmit();
  powerUp();
  return true;
}

int Emulator::ioFd() const { return m_options.transport == Transport::Tcp ? m_client : m_pty.masterFd(); }

std::string Emulator::slavePath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pty.slavePath();
}

uint16_t Emulator::port() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_port;
}

int Emulator::samplesPerRevolution() const {
  const uint32_t centiHz = std::max<uint32_t>(m_frequencyCentiHz, 100);
  return std::max(2, int(uint64_t(m_options.sampleRateHz) * 100 / centiHz));
}

void Emulator::goAwayLocked() {
  closeTransport();
  if (m_options.transport == Transport::Pty) m_pty.unplug();
  if (m_options.transport == Transport::Tcp && m_listen >= 0) {
    ::close(m_listen);
    m_listen = -1;
  }
  stopStreaming();
  clearTransmit();
  m_lateAnswers.clear();
}

bool Emulator::comeBackLocked() {
  powerUp();
  return openTransport();
}

void Emulator::sendLateAnswers() {
  const int64_t now = nowUs();
  while (!m_lateAnswers.empty() && m_lateAnswers.front().dueUs <= now) {
    transmit(std::move(m_lateAnswers.front().bytes), false);
    m_lateAnswers.pop_front();
  }
}

void Emulator::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (m_running) {
    if (awayLocked()) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lock.lock();
      continue;
    }
    const int64_t now = nowUs();
    if (m_options.transport == Transport::Tcp && m_client < 0) {
      if (!acceptClient()) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.lock();
        continue;
      }
    }

    // A packet goes to the line once measured, and only while the device's transmit buffer has
    // room: a slow reader holds the stream back. The buffer is refilled as often as the line
    // empties it, up to what the line sends ahead.
    sendLateAnswers();
    bool moved = false;
    do {
      moved = false;
      if (m_streaming && m_pendingPackets.empty()) queueRevolutionPackets();
      while (m_streaming && !m_pendingPackets.empty() && m_pendingPackets.front().dueUs <= now &&
             m_transmitBytes < kTransmitBufferBytes) {
        std::vector<uint8_t> packet = std::move(m_pendingPackets.front().bytes);
        m_pendingPackets.pop_front();
        if (!silentLocked()) transmit(std::move(packet), true);
        if (m_pendingPackets.empty()) queueRevolutionPackets();
        moved = true;
      }
      flushOutput();
    } while (moved && m_transmitBytes < kTransmitBufferBytes && lineHasRoom(nowUs()));

    const int fd = ioFd();
    int waitMs = 5;
    const int64_t afterFlush = nowUs();
    const int64_t roomUs = lineRoomUs(afterFlush);
    const bool room = roomUs > 0;
    // A busy line: wake when it has room again rather than on every POLLOUT.
    if (m_transmitBytes > 0 && !room) waitMs = int(std::clamp<int64_t>((999 - roomUs) / 1000, 1, 5));
    pollfd pfd{fd, short(POLLIN | (m_transmitBytes > 0 && room ? POLLOUT : 0)), 0};
    lock.unlock();
    const int ready = ::poll(&pfd, 1, waitMs);
    lock.lock();
    if (fd != ioFd() || fd < 0) continue;  // hung up meanwhile by the control side
    if (ready > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t buffer[512];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        m_in.insert(m_in.end(), buffer, buffer + n);
        handleInput();
      } else if (m_options.transport == Transport::Tcp && (n == 0 || errno != EAGAIN)) {
        // The host closed the connection: wait for the next one.
        ::close(m_client);
        m_client = -1;
        stopStreaming();
        clearTransmit();
      }
    }
  }
}

void Emulator::transmit(std::vector<uint8_t> bytes, bool scanData) {
  if (bytes.empty()) return;
  m_transmitBytes += bytes.size();
  m_transmit.push_back({std::move(bytes), scanData});
}

void Emulator::clearTransmit() {
  m_transmit.clear();
  m_frontSent = 0;
  m_transmitBytes = 0;
}

bool Emulator::paced() const {
  // A TCP connection has no baud rate: its bytes go as fast as the host takes them.
  return m_options.transport == Transport::Pty && m_options.baudRate > 0;
}

int64_t Emulator::lineRoomUs(int64_t now) const {
  if (!paced()) return std::numeric_limits<int64_t>::max();
  return now + kLineAheadUs - m_lineFreeUs;
}

bool Emulator::lineHasRoom(int64_t now) const { return lineRoomUs(now) > 0; }

void Emulator::flushOutput() {
  const int fd = ioFd();
  if (fd < 0) return;
  const bool linePaced = paced();
  const int64_t now = nowUs();
  if (m_lineFreeUs < now) m_lineFreeUs = now;  // an idle line saves up no time
  while (m_transmitBytes > 0) {
    Chunk &front = m_transmit.front();
    size_t n = front.bytes.size() - m_frontSent;
    if (linePaced) {
      const int64_t roomUs = lineRoomUs(now);
      if (roomUs <= 0) break;
      const int64_t roomBytes = roomUs * int64_t(m_options.baudRate) / (kBitsPerByte * 1000000);
      n = std::min<size_t>(n, size_t(std::max<int64_t>(roomBytes, 1)));
    }
    const ssize_t written = ::write(fd, front.bytes.data() + m_frontSent, n);
    if (written <= 0) break;  // the host reads no more now: again on POLLOUT
    m_frontSent += size_t(written);
    m_transmitBytes -= size_t(written);
    if (linePaced) m_lineFreeUs += int64_t(written) * kBitsPerByte * 1000000 / int64_t(m_options.baudRate);
    if (m_frontSent == front.bytes.size()) {
      m_transmit.pop_front();
      m_frontSent = 0;
    }
  }
}

void Emulator::powerUp() {
  // A single-channel device streams from power-up; a two-way one waits to be told.
  if (m_options.singleChannel)
    startStreaming();
  else
    stopStreaming();
}

void Emulator::startStreaming() {
  m_streaming = true;
  m_pendingPackets.clear();
  m_nextPacketUs = nowUs();
  // The first packet of a stream follows no other: no CRC byte goes before it.
  m_haveCrc = false;
}

void Emulator::stopStreaming() {
  m_streaming = false;
  m_pendingPackets.clear();
  // The line finishes the packet it has begun; the ones behind it are never sent.
  for (auto it = m_transmit.begin(); it != m_transmit.end();) {
    const bool front = it == m_transmit.begin();
    if (it->scanData && !(front && m_frontSent > 0)) {
      m_transmitBytes -= it->bytes.size();
      it = m_transmit.erase(it);
    } else {
      ++it;
    }
  }
}

uint8_t Emulator::frequencyField() const {
  const uint32_t offset = reportsThreeHzLow(m_options.lidarType, m_identity) ? kThreeHzLowCentiHz : 0;
  const uint32_t told = m_frequencyCentiHz > offset ? m_frequencyCentiHz - offset : 0;
  return uint8_t(std::min<uint32_t>((told + 5) / 10, kFrequencyFieldMax));
}

uint32_t Emulator::reportedFrequencyCentiHz() const {
  return m_frequencyCentiHz + (m_options.protocolVersion == 0 ? kReportedOffsetCentiHz : 0);
}

// --- Commands ---

namespace {
// What a text line holds before its line feed.
bool isTextByte(uint8_t b) { return (b >= 0x20 && b < 0x7F) || b == '\r'; }
}  // namespace

void Emulator::handleInput() {
  while (!m_in.empty()) {
    const uint8_t b = m_in[0];
    if (b == 0xA5) {
      if (m_in.size() < 2) return;
      const uint8_t code = m_in[1];
      m_in.erase(m_in.begin(), m_in.begin() + 2);
      m_commands.push_back(code);
      handleCommand(code);
      continue;
    }
    // Text comes as lines of printable characters. Printable bytes that another byte interrupts
    // before the line feed started no command and are dropped: a device does not wait on a
    // stray byte (of another protocol's frame, say) for a line that never comes.
    if (isTextByte(b) && b != '\r') {
      const auto end = std::find_if(m_in.begin(), m_in.end(), [](uint8_t c) { return !isTextByte(c); });
      if (end == m_in.end()) {
        if (m_in.size() > 256) m_in.clear();  // no line ever comes: line noise
        return;
      }
      if (*end != '\n') {
        m_in.erase(m_in.begin(), end);
        continue;
      }
      std::string line(m_in.begin(), end + 1);
      m_in.erase(m_in.begin(), end + 1);
      m_texts.push_back(line);
      handleText(line);
      continue;
    }
    m_in.erase(m_in.begin());
  }
}

std::vector<uint8_t> Emulator::deviceInfoRecord() const {
  std::vector<uint8_t> data;
  data.push_back(m_identity.model);
  data.push_back(m_identity.firmwareMinor);
  data.push_back(m_identity.firmwareMajor);
  data.push_back(m_identity.hardware);
  data.insert(data.end(), m_identity.serial, m_identity.serial + 16);
  return data;
}

void Emulator::reply(uint8_t command, uint8_t type, const std::vector<uint8_t> &data) {
  const ReplyFault fault = replyFaultLocked(command);
  if (fault == ReplyFault::Lost) return;
  std::vector<uint8_t> out;
  if (fault == ReplyFault::StraySync) out.push_back(0xA5);
  if (fault == ReplyFault::Garbage) out.insert(out.end(), {0x13, 0x37, 0xAA, 0x42, 0x5A, 0x00});
  uint32_t length = uint32_t(data.size());
  if (fault == ReplyFault::WrongLength) ++length;
  if (fault == ReplyFault::Overlong) length = 0x3FFFFFFF;
  out.push_back(0xA5);
  out.push_back(0x5A);
  put32(out, length);
  out.push_back(fault == ReplyFault::WrongCode ? uint8_t(type ^ 0x01) : type);
  out.insert(out.end(), data.begin(), data.end());
  if (fault == ReplyFault::WrongLength) out.push_back(0);
  if (fault == ReplyFault::Late || !m_lateAnswers.empty()) {
    int64_t dueUs = fault == ReplyFault::Late ? nowUs() + int64_t(lateReplyMsLocked(command)) * 1000 : 0;
    if (!m_lateAnswers.empty()) dueUs = std::max(dueUs, m_lateAnswers.back().dueUs);
    m_lateAnswers.push_back({dueUs, std::move(out)});
    return;
  }
  transmit(std::move(out), false);
}

void Emulator::queueText(const std::string &text) { transmit(std::vector<uint8_t>(text.begin(), text.end()), false); }

void Emulator::handleCommand(uint8_t code) {
  if (replyFaultLocked(code) == ReplyFault::Muted) return;
  if (code != 0xF0) m_debugRequests = 0;
  if (code != 0xD6) m_saveRequests = 0;

  if (m_options.singleChannel) {
    // It never answers, but it obeys: a stop halts the stream, a start makes it tell who it is
    // before it streams again.
    if (code == 0x00 || code == 0x65) {
      stopStreaming();
    } else if (code == 0x60 || code == 0x61) {
      m_identityDue = true;
      if (!m_streaming) startStreaming();
    }
    return;
  }

  std::vector<uint8_t> value;
  // The motor turns within what the device can tell in its scan-start byte.
  auto frequencyStep = [this](int centiHz) {
    uint32_t lowest = 0, highest = 0;
    tellableFrequencies(m_options.lidarType, m_identity, lowest, highest);
    const int next = std::clamp(int(m_frequencyCentiHz) + centiHz, int(lowest), int(highest));
    m_frequencyCentiHz = uint32_t(next);
    std::vector<uint8_t> v;
    put32(v, reportedFrequencyCentiHz());
    return v;
  };
  switch (code) {
    case 0x92:
      value.push_back(uint8_t(m_options.healthStatus));
      put16(value, m_options.healthError);
      reply(code, 0x06, value);
      break;
    case 0x90: reply(code, 0x04, deviceInfoRecord()); break;
    case 0x0D: put32(value, reportedFrequencyCentiHz()); reply(code, 0x04, value); break;
    case 0x0B: reply(code, 0x04, frequencyStep(100)); break;
    case 0x0C: reply(code, 0x04, frequencyStep(-100)); break;
    case 0x09: reply(code, 0x04, frequencyStep(10)); break;
    case 0x0A: reply(code, 0x04, frequencyStep(-10)); break;
    case 0xD1: reply(code, 0x04, {m_sampleRateCode}); break;
    case 0xD0:
      m_sampleRateCode = uint8_t((m_sampleRateCode + 1) % 4);
      reply(code, 0x04, {m_sampleRateCode});
      break;
    case 0x93:
      if (!m_zeroOffsetReadings.empty()) {
        m_zeroOffset = m_zeroOffsetReadings.front();
        m_zeroOffsetReadings.pop_front();
      }
      put32(value, uint32_t(m_zeroOffset));
      reply(code, 0x04, value);
      break;
    case 0x60:
    case 0x61:
      reply(code, 0x81, {0x00, 0x00, 0x00, 0x00, 0x00});
      if (!m_streaming) startStreaming();
      break;
    case 0x00:
    case 0x65:
    case 0x80:
      stopStreaming();
      if (code == 0x80) m_textMode = false;
      break;
    case 0xF0:
      // It switches its debug output on at the fourth request in a row.
      if (++m_debugRequests == 4) {
        m_debugRequests = 0;
        queueText("Debug mode ON\r\n");
      }
      break;
    case 0xFA:
      m_textMode = true;
      queueText("Enter text mode OK\r\n");
      break;
    case 0xD6:
      if (++m_saveRequests == 2) {
        m_saveRequests = 0;
        queueText("Save Config OK....\r\n");
      }
      break;
    case 0x40:
      m_textMode = false;
      queueText("OK\r\n");
      break;
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xDA: {
      char text[32];
      std::snprintf(text, sizeof text, "%02X:%-15s\r\n", code, "EMULATED LIDAR");
      queueText(text);
      break;
    }
    default: break;  // unknown commands are ignored, as the device does
  }
}

void Emulator::handleText(const std::string &line) {
  if (!m_textMode) return;
  int value = 0;
  if (std::sscanf(line.c_str(), "E %d", &value) == 1) {
    m_zeroOffset = value;
    queueText("Zero angle set OK.\r\n");
  } else if (line.rfind("G", 0) == 0) {
    queueText("Exit text mode OK.\r\n");
  }
}

// --- The scan stream ---

void Emulator::queueInStreamIdentity() {
  // Unasked, with the framing of a reply.
  std::vector<uint8_t> out = {0xA5, 0x5A};
  put32(out, 3);
  out.push_back(0x06);
  out.push_back(uint8_t(m_options.healthStatus));
  put16(out, m_options.healthError);
  const std::vector<uint8_t> info = deviceInfoRecord();
  out.insert(out.end(), {0xA5, 0x5A});
  put32(out, uint32_t(info.size()));
  out.push_back(0x04);
  out.insert(out.end(), info.begin(), info.end());
  m_pendingPackets.push_back({m_nextPacketUs, out});
}

void Emulator::queuePacket(bool scanStart, int firstSample, int count, int revolutionSamples) {
  std::vector<uint8_t> packet;
  if (!m_strayBeforeNext.empty()) {
    packet = m_strayBeforeNext;
    m_strayBeforeNext.clear();
  }
  const int packetNumber = 1 + (firstSample - 1) / std::max(1, m_options.samplesPerPacket);
  const uint8_t ct = scanStart ? uint8_t((frequencyField() << 1) | 1) : uint8_t(debugValue(packetNumber) << 1);
  // Between two packets: the CRC of the CT bytes since the last scan-start packet's, which the
  // host checks at the next scan-start packet.
  if (m_options.protocolVersion == 1 && m_haveCrc) packet.push_back(m_runningCrc);
  m_runningCrc = crcWith(m_runningCrc, ct, scanStart);
  m_haveCrc = true;

  const double stepDeg = 360.0 / revolutionSamples;
  const size_t headerAt = packet.size();
  packet.push_back(0xAA);
  packet.push_back(m_badHeader > 0 ? 0x54 : 0x55);
  packet.push_back(ct);
  packet.push_back(uint8_t(count));
  const uint16_t fsa = angleField(firstSample * stepDeg);
  const uint16_t lsa = angleField((firstSample + count - 1) * stepDeg);
  put16(packet, fsa);
  put16(packet, lsa);
  put16(packet, 0);  // checksum, filled in below
  uint16_t check = uint16_t(0x55AA ^ fsa ^ (ct | (count << 8)) ^ lsa);
  const int bits = std::clamp(m_options.intensityBits, 1, 16);
  for (int k = 0; k < count; ++k) {
    const int sample = firstSample + k;
    double distanceMm;
    int intensity;
    measure(sample * stepDeg, distanceMm, intensity);
    if (m_weak > 0 && !scanStart && sample != 1) distanceMm = 0;
    if (scanStart && m_zeroNextStart) distanceMm = 0;
    const unsigned units = unsigned(std::lround(distanceMm * m_options.distanceUnitsPerMm)) & 0xFFFF;
    const unsigned level = unsigned(intensity) * ((1u << bits) - 1) / 255u;
    switch (m_options.sampleSize) {
      case 3: {
        // The 10-bit field: scaled to its whole width, except that a device of protocol
        // version 1 sends its measured bits as they are.
        const unsigned i10 = m_options.protocolVersion == 1 ? std::min(level, 0x3FFu)
                             : bits >= 10                   ? level >> (bits - 10)
                                                            : level << (10 - bits);
        const uint8_t b0 = uint8_t(i10 & 0xFF);
        const uint16_t w = uint16_t((units & 0xFFFC) | ((i10 >> 8) & 3));
        packet.push_back(b0);
        put16(packet, w);
        check ^= uint16_t(b0) ^ w;
        break;
      }
      case 4: {
        const uint16_t iw = uint16_t(level << (16 - bits));
        put16(packet, iw);
        put16(packet, units);
        check ^= iw ^ uint16_t(units);
        break;
      }
      default:
        put16(packet, units);
        check ^= uint16_t(units);
        break;
    }
  }
  if (m_badChecksum > 0) {
    check ^= 0x0101;
    --m_badChecksum;
  }
  if (m_badHeader > 0) --m_badHeader;
  packet[headerAt + 8] = uint8_t(check & 0xFF);
  packet[headerAt + 9] = uint8_t(check >> 8);
  // Due once its last sample has been measured.
  const int64_t dueUs =
      m_nextPacketUs + int64_t(firstSample + count) * 1000000 / int64_t(std::max<uint32_t>(m_options.sampleRateHz, 1));
  m_pendingPackets.push_back({dueUs, std::move(packet)});
}

uint8_t Emulator::debugValue(int packetNumber) const {
  const Identity &id = m_identity;
  const uint8_t version = uint8_t(((id.hardware & 0x07) << 4) | (id.firmwareMajor & 0x0F));
  if (m_options.protocolVersion == 1) {
    // Its serial number as year, month, day and a 21-bit running number, spread over the low
    // bits of packets 9 to 13 (the year's bits above the month's, and so on).
    const int year = std::clamp(serialNumber(0, 4) - 2020, 0, 31);
    const int month = std::clamp(serialNumber(4, 2), 0, 15);
    const int day = std::clamp(serialNumber(6, 2), 0, 31);
    const uint32_t running = uint32_t(std::min(serialNumber(8, 8), (1 << 21) - 1));
    switch (packetNumber) {
      case 1: return 0x20;  // customer version 1.0
      case 2: return 0x01;                                      // protocol mode
      case 3: return uint8_t(m_healthFlags & 0x7F);
      case 4: return version;
      case 5: return uint8_t(id.firmwareMinor & 0x7F);
      case 6: case 7: case 8: return 0x11;  // measuring, work, master, platform, factory, laser modes
      case 9: return uint8_t((year << 2) | ((running >> 19) & 0x03));
      case 10: return uint8_t((month << 3) | ((running >> 16) & 0x07));
      case 11: return uint8_t((day << 2) | ((running >> 14) & 0x03));
      case 12: return uint8_t((running >> 7) & 0x7F);
      case 13: return uint8_t(running & 0x7F);
      default: return 0;
    }
  }
  switch (packetNumber) {
    case 1: return 0x10;  // customer version 1.0
    case 2: return uint8_t(((id.model & 0x0F) << 3) | 0x01);
    case 3: return version;
    case 4: return uint8_t(id.firmwareMinor & 0x7F);
    case 7: return uint8_t(std::clamp(serialNumber(0, 4) - 2020, 1, 15));  // the year, never 0
    case 10: return uint8_t(m_healthFlags & 0x7F);
    default: return 0;
  }
}

int Emulator::serialNumber(int first, int digits) const {
  int value = 0;
  for (int i = first; i < first + digits && i < 16; ++i) value = value * 10 + m_identity.serial[i] % 10;
  return value;
}

void Emulator::queueRevolutionPackets() {
  const int samples = samplesPerRevolution();
  // After a stall (or at the start) the turn begins now rather than bursting to catch up.
  const int64_t now = nowUs();
  if (m_nextPacketUs < now - 100000) m_nextPacketUs = now;
  const int perPacket = std::clamp(m_options.samplesPerPacket, 1, 255);
  const bool identity = m_options.singleChannel &&
                        (m_identityDue || (m_options.identityEveryRevolutions > 0 &&
                                           m_revolutions % uint64_t(m_options.identityEveryRevolutions) == 0));
  if (identity) {
    m_identityDue = false;
    queueInStreamIdentity();
  }
  queuePacket(true, 0, 1, samples);
  m_zeroNextStart = false;
  const bool gap = m_gap > 0;
  int packetIndex = 0;
  for (int first = 1; first < samples; first += perPacket, ++packetIndex) {
    const int count = std::min(perPacket, samples - first);
    if (gap && packetIndex == 2) {
      // Lost on the way: the device has sent it (its CT is in the revolution's CRC).
      const size_t before = m_pendingPackets.size();
      queuePacket(false, first, count, samples);
      if (m_pendingPackets.size() > before) m_pendingPackets.pop_back();
      continue;
    }
    queuePacket(false, first, count, samples);
  }
  if (gap) --m_gap;
  if (m_weak > 0) {
    --m_weak;
    m_zeroNextStart = true;  // the next turn's first sample belongs to this check as well
  }
  ++m_revolutions;
  m_nextPacketUs += int64_t(samples) * 1000000 / int64_t(std::max<uint32_t>(m_options.sampleRateHz, 1));
}

// --- Faults and observations ---

void Emulator::injectBadChecksum(int packets) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_badChecksum += packets;
}
void Emulator::injectBadHeader(int packets) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_badHeader += packets;
}
void Emulator::injectStrayBytes(const std::vector<uint8_t> &bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_strayBeforeNext.insert(m_strayBeforeNext.end(), bytes.begin(), bytes.end());
}
void Emulator::injectRaw(const std::vector<uint8_t> &bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  transmit(bytes, false);
}
void Emulator::injectWeakRevolution(int revolutions) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_weak += revolutions;
}
void Emulator::injectAngleGap(int revolutions) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_gap += revolutions;
}
void Emulator::setZeroOffset(int32_t offset) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_zeroOffset = offset;
}
void Emulator::setZeroOffsetReadings(const std::vector<int32_t> &readings) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_zeroOffsetReadings.assign(readings.begin(), readings.end());
}
void Emulator::setHealthFlags(uint8_t flags) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_healthFlags = flags;
}
void Emulator::setSampleRateCode(uint8_t code) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sampleRateCode = code;
}
void Emulator::setIdentity(const Identity &identity) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_identity = identity;
}

bool Emulator::streaming() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_streaming;
}
bool Emulator::textMode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_textMode;
}
int32_t Emulator::zeroOffset() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_zeroOffset;
}
uint32_t Emulator::frequencyCentiHz() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frequencyCentiHz;
}
uint8_t Emulator::sampleRateCode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sampleRateCode;
}
uint64_t Emulator::revolutionsSent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_revolutions;
}
int Emulator::commandCount(uint8_t command) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return int(std::count(m_commands.begin(), m_commands.end(), command));
}
std::vector<uint8_t> Emulator::receivedCommands() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_commands;
}
std::vector<std::string> Emulator::receivedTexts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_texts;
}
void Emulator::clearReceived() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_commands.clear();
  m_texts.clear();
}

}  // namespace gsemu
