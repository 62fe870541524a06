/*
 * Simulates a three-module RV7 lidar on a pseudo terminal. A worker thread in run queues a packet
 * whenever one is due, writes m_out to the terminal and feeds what it reads to handleInput, which
 * splits it into frames and text lines and has them answered through m_out as well. Control calls
 * from other threads share all this state under m_mutex, which the worker gives up only while it
 * sleeps or polls. Packets are computed from each module's scene by running its calibration, so
 * the 0x61 reply and the samples rest on the same numbers.
 */
#include "rv7_emulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace rv7emu {

namespace {

constexpr uint8_t kSync = 0xA5;
constexpr int kSamples = 160;
constexpr uint16_t kFullLength = 322;
// The device's optics, as its calibration assumes them.
constexpr double kD0 = 1.22;
constexpr double kD1 = 5.315;
constexpr double kTiltDeg = 22.5;
constexpr double kPi = 3.14159265358979323846;
// A real UART drops what the host does not read; past this backlog the stream is thinned.
constexpr size_t kMaxBacklog = 4096;

using emucommon::nowUs;

// Sum modulo 256, the checksum of the frames in both directions.
uint8_t sum8(const uint8_t *p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

// Lays out four sync bytes, address, command, length (low byte first), data and checksum: nine
// bytes around the data, so 322 data bytes make a 331-byte packet. lengthField is written as
// given, not taken from data.size().
std::vector<uint8_t> frame(uint8_t address, uint8_t command, const std::vector<uint8_t> &data,
                           uint16_t lengthField) {
  std::vector<uint8_t> out(9 + data.size());
  out[0] = out[1] = out[2] = out[3] = kSync;
  out[4] = address;
  out[5] = command;
  out[6] = static_cast<uint8_t>(lengthField & 0xFF);
  out[7] = static_cast<uint8_t>(lengthField >> 8);
  std::copy(data.begin(), data.end(), out.begin() + 8);
  // The sum leaves out the four sync bytes and the checksum byte itself, hence size - 5.
  out.back() = sum8(out.data() + 4, out.size() - 5);
  return out;
}

void put16(std::vector<uint8_t> &v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x & 0xFF));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

}  // namespace

Emulator::Emulator() {
  const uint8_t addresses[3] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) m_modules[i].address = addresses[i];
  // Each scene has a back wall without limits in y, so directions that miss the nearer surface can
  // still hit something. The intensity -1 asks sampleOf for a ramp across the samples instead of a
  // fixed value.
  m_modules[0].scene = {{400, -1e9, 1e9, -1}, {250, -40, 40, 120}};
  m_modules[1].scene = {{300, -1e9, 1e9, -1}};
  m_modules[2].scene = {{450, -1e9, 1e9, -1}, {180, 20, 80, 120}};
}

Emulator::~Emulator() { stop(); }

bool Emulator::start(const Options &options) {
  // Has to come before the lock: stop takes m_mutex itself and waits for a worker that needs it
  // too.
  stop();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_options = options;
  clearOutagesLocked();
  if (!openTerminal()) return false;
  m_streaming = false;
  if (options.scanning) startStreaming();
  m_running = true;
  m_worker = std::thread([this] { run(); });
  return true;
}

// The first packet is due one full interval from now, not at once. The caller holds m_mutex.
void Emulator::startStreaming() {
  m_streaming = true;
  m_nextPacketUs = nowUs() + m_options.packetIntervalUs;
}

void Emulator::stop() {
  // Joined without holding m_mutex, since the worker must get the lock back to leave its loop. The
  // exchange lets only one call do the join; a repeated stop merely unplugs again.
  if (m_running.exchange(false) && m_worker.joinable()) m_worker.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_terminal.unplug();
}

// Nothing from before may reach the new terminal. m_pendingPackets has to go together with m_out:
// its byte positions would otherwise be passed by later output, and packets that were never
// written would be reported.
bool Emulator::openTerminal() {
  m_in.clear();
  m_out.clear();
  m_pendingPackets.clear();
  return m_terminal.open(m_options.linkPath, m_options.baudRate);
}

std::string Emulator::slavePath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_terminal.slavePath();
}

void Emulator::goAwayLocked() {
  // Away as an unplugged adapter is: its node goes too. A link left dangling would lead a
  // reconnecting driver to whichever terminal the system hands that slave number next, another
  // program's port.
  m_terminal.unplug();
  m_streaming = false;
}

bool Emulator::comeBackLocked() {
  // A device that comes back has not been told to scan yet.
  m_streaming = false;
  return openTerminal();
}

void Emulator::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (m_running) {
    if (awayLocked()) {
      // Sleeping without the lock lets control calls through while the device is away.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lock.lock();
      continue;
    }

    const int64_t now = nowUs();
    if (m_streaming && now >= m_nextPacketUs) {
      // The schedule moves on during silence as well, so no packets pile up for its end.
      if (!silentLocked()) queueNextPacket();
      m_nextPacketUs += m_options.packetIntervalUs;
      // After a stall, resume the pace instead of bursting to catch up.
      if (m_nextPacketUs < now) m_nextPacketUs = now + m_options.packetIntervalUs;
    }
    flushOutput();

    // At most 10 ms, so that a stop or an outage is noticed soon even when nothing arrives. The
    // division rounds down: with 0.9 ms left the poll returns at once and the loop comes round
    // again, rather than sending late.
    int waitMs = 10;
    if (m_streaming) {
      waitMs = static_cast<int>(std::max<int64_t>(0, (m_nextPacketUs - nowUs()) / 1000));
      waitMs = std::min(waitMs, 10);
    }
    const int fd = m_terminal.masterFd();
    // POLLOUT is asked for only with output waiting; an idle terminal is nearly always writable,
    // and the poll would never wait.
    pollfd pfd{fd, static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0};
    lock.unlock();
    const int ready = ::poll(&pfd, 1, waitMs);
    lock.lock();
    if (fd != m_terminal.masterFd() || !m_terminal.isOpen()) continue;  // hung up meanwhile by the control API
    if (ready > 0 && (pfd.revents & POLLIN)) {
      uint8_t buffer[512];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        m_in.insert(m_in.end(), buffer, buffer + n);
        handleInput();
      }
    }
  }
}

// Runs with m_mutex held, and so does the packetWritten callback: a callback that calls a locking
// method of this class would deadlock.
void Emulator::flushOutput() {
  while (!m_out.empty() && m_terminal.isOpen()) {
    // Taken before the write: a reader on another core may have the bytes before write returns.
    const int64_t writeNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const ssize_t n = ::write(m_terminal.masterFd(), m_out.data(), m_out.size());
    if (n <= 0) break;  // EAGAIN: the terminal is full, try again on POLLOUT
    m_out.erase(m_out.begin(), m_out.begin() + n);
    m_bytesWritten += uint64_t(n);
    // endByte is a position in the whole output since construction. If 1000 bytes were written and
    // a 331-byte packet is queued alone, it ends at 1331; a write of 300 bytes does not report it,
    // the write of the last 31 does, with that write's time.
    while (!m_pendingPackets.empty() && m_pendingPackets.front().endByte <= m_bytesWritten) {
      if (m_options.packetWritten) m_options.packetWritten(m_pendingPackets.front().address, writeNs);
      m_pendingPackets.pop_front();
    }
  }
}

// Takes as many complete frames and lines from m_in as it holds and leaves an unfinished one for
// the next read. Each pass either shortens m_in or returns.
void Emulator::handleInput() {
  for (;;) {
    if (m_in.empty()) return;
    if (m_in[0] != kSync) {
      // Not a frame: a text command ends with a line feed. Bytes before a frame start that never
      // make a line are line noise.
      auto lf = std::find(m_in.begin(), m_in.end(), '\n');
      auto sync = std::find(m_in.begin(), m_in.end(), kSync);
      // The line feed counts only when it comes before any sync byte; otherwise it may belong to a
      // frame's data.
      if (lf != m_in.end() && lf < sync) {
        std::string line(m_in.begin(), lf + 1);
        m_in.erase(m_in.begin(), lf + 1);
        handleText(line);
        continue;
      }
      if (sync != m_in.end()) {
        m_in.erase(m_in.begin(), sync);
        continue;
      }
      // Up to 256 bytes are kept, as they may be the start of a line still arriving.
      if (m_in.size() > 256) m_in.clear();
      return;
    }
    // The length field ends at byte 8, so the frame's size is unknown before that.
    if (m_in.size() < 8) return;
    // Only one byte is dropped, so a frame that starts at one of the next bytes is still found.
    if (m_in[1] != kSync || m_in[2] != kSync || m_in[3] != kSync) {
      m_in.erase(m_in.begin());
      continue;
    }
    const uint16_t length = static_cast<uint16_t>(m_in[6] | (m_in[7] << 8));
    // Command 0x63 to address 0 without data is A5 A5 A5 A5 00 63 00 00 63: total is 9, and the
    // sum over 00 63 00 00 matches the last byte.
    const size_t total = 9u + length;
    if (m_in.size() < total) return;
    if (sum8(m_in.data() + 4, 4u + length) != m_in[total - 1]) {
      m_in.erase(m_in.begin());  // a corrupt frame is ignored, as the device does
      continue;
    }
    std::vector<uint8_t> bytes(m_in.begin(), m_in.begin() + total);
    m_in.erase(m_in.begin(), m_in.begin() + total);
    // Recorded before any muting is looked at, so a frame the device leaves unanswered shows up
    // too.
    m_frames.push_back(bytes);
    m_frameTimesMs.push_back(nowUs() / 1000);
    handleFrame(bytes[4], bytes[5], bytes.data() + 8, length);
  }
}

void Emulator::queueReply(uint8_t address, uint8_t command, const std::vector<uint8_t> &data) {
  // The fault is looked up by the code of the reply, not of the request. A Lost for the health
  // answer therefore belongs on 0x06, while Muted, which handleFrame checks, belongs on 0x92.
  const ReplyFault fault = replyFaultLocked(command);
  if (fault == ReplyFault::Lost) return;
  std::vector<uint8_t> payload = data;
  uint8_t replyCommand = command;
  if (fault == ReplyFault::WrongCode) replyCommand = static_cast<uint8_t>(command ^ 0x80);
  // Length field and checksum are computed over the extra byte, so the frame is valid in itself
  // and only its size is unexpected.
  if (fault == ReplyFault::WrongLength) payload.push_back(0);
  std::vector<uint8_t> out =
      frame(address, replyCommand, payload, static_cast<uint16_t>(payload.size()));
  if (fault == ReplyFault::BadCheck) out.back() = static_cast<uint8_t>(out.back() + 1);
  m_out.insert(m_out.end(), out.begin(), out.end());
}

// Text answers carry no reply faults; only Muted, checked in handleFrame, can suppress those of
// framed commands.
void Emulator::queueText(const std::string &text) {
  m_out.insert(m_out.end(), text.begin(), text.end());
}

// These answers have their own layout: A5 5A, a four-byte length word, the type and the body,
// without a checksum. The first one is A5 5A 03 00 00 00 06 00 02 01.
void Emulator::queueSingleChannelAnswers() {
  auto answer = [this](uint8_t type, const std::vector<uint8_t> &body) {
    const uint32_t word = static_cast<uint32_t>(body.size());  // top two bits: mode 0
    std::vector<uint8_t> out = {0xA5, 0x5A};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    out.push_back(type);
    out.insert(out.end(), body.begin(), body.end());
    m_out.insert(m_out.end(), out.begin(), out.end());
  };
  answer(6, {0, 0x02, 0x01});  // status good, error code 0x0102
  // Model, firmware (minor, then major), hardware, 16 serial digits.
  std::vector<uint8_t> identity = {50, 7, 2, 3};
  for (int i = 0; i < 16; ++i) identity.push_back(static_cast<uint8_t>((i * 3 + 1) % 10));
  answer(4, identity);
}

void Emulator::handleFrame(uint8_t address, uint8_t command, const uint8_t *data,
                           uint16_t length) {
  ++m_commandCounts[command];
  // In this mode only the first 0x63 has an effect: it gets both answers and starts the stream.
  // Everything else is counted and dropped, 0x64 included, so the stream is not stopped by
  // command.
  if (m_options.singleChannel) {
    if (command == 0x63 && !m_streaming) {
      queueSingleChannelAnswers();
      startStreaming();
    }
    return;
  }
  // Muting goes by the address in the request, so commands to address 0 are still answered, and
  // the module's packets keep flowing.
  if (m_mutedAddresses.count(address)) return;
  // Any other command breaks the row of debug requests.
  if (command != 0xF0) m_debugRequests = 0;
  if (replyFaultLocked(command) == ReplyFault::Muted) return;

  auto moduleAt = [this](uint8_t a) -> ModuleState * {
    for (ModuleState &m : m_modules)
      if (m.address == a) return &m;
    return nullptr;
  };
  auto value32 = [](uint32_t v) {
    return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  };

  switch (command) {
    case 0x92:  // health, answered as command 6
      queueReply(0, 0x06, {0, 0, 0});
      break;
    case 0x62: {  // identity: hardware, firmware major, minor, 16 serial digits
      std::vector<uint8_t> info = {3, 2, 7};
      for (int i = 0; i < 16; ++i) info.push_back(static_cast<uint8_t>((i * 7 + 3) % 10));
      queueReply(0, 0x62, info);
      break;
    }
    case 0x60:  // module count: the device encodes 3 as address 1 (count = address * 2 + 1)
      queueReply(1, 0x60, {});
      break;
    case 0x61:  // calibration, one reply per module
      for (const ModuleState &m : m_modules) {
        std::vector<uint8_t> cal;
        put16(cal, m.rawK0);
        put16(cal, m.rawB0);
        put16(cal, m.rawK1);
        put16(cal, m.rawB1);
        cal.push_back(static_cast<uint8_t>(m.biasTenths));
        queueReply(m.address, 0x61, cal);
      }
      break;
    case 0x63:
      // Queued before the stream starts, so the answer precedes the first packet. A repeated start
      // is answered again but leaves the packet schedule as it is.
      queueReply(0, 0x63, {});
      if (!m_streaming) startStreaming();
      break;
    case 0x64:
      // Packets already in m_out still go out, ahead of the answer.
      m_streaming = false;
      queueReply(0, 0x64, {});
      break;
    case 0x69: {
      ModuleState *m = moduleAt(address);
      if (!m || length < 1) break;
      // 0xFF only asks for the mode. An unknown address or a request without data gets no answer.
      if (data[0] != 0xFF) m->mode = data[0];
      queueReply(m->address, 0x69, {m->mode});
      break;
    }
    case 0xD9:
      if (length >= 1)
        for (ModuleState &m : m_modules) m.biasTenths = static_cast<int8_t>(data[0]);
      queueReply(0, 0xD9, {});
      break;
    case 0xF0:
      // The device switches its debug output on after the fourth request in a row, and
      // answers once.
      if (++m_debugRequests == 4) {
        m_debugRequests = 0;
        queueReply(0, 0xF0, {'O', 'N'});
      }
      break;
    case 0x0B: m_frequencyCentiHz += 100; queueReply(0, 0x04, value32(m_frequencyCentiHz)); break;
    // The subtraction is limited to the current value, as the unsigned frequency would wrap below
    // zero: from 50 it goes to 0.
    case 0x0C: m_frequencyCentiHz -= std::min<uint32_t>(100, m_frequencyCentiHz);
               queueReply(0, 0x04, value32(m_frequencyCentiHz)); break;
    case 0x09: m_frequencyCentiHz += 10; queueReply(0, 0x04, value32(m_frequencyCentiHz)); break;
    case 0x0A: m_frequencyCentiHz -= std::min<uint32_t>(10, m_frequencyCentiHz);
               queueReply(0, 0x04, value32(m_frequencyCentiHz)); break;
    case 0xD1:
      queueReply(0, 0x04, {m_sampleRateCode});
      break;
    case 0xD0:
      m_sampleRateCode = static_cast<uint8_t>((m_sampleRateCode + 1) % 4);
      queueReply(0, 0x04, {m_sampleRateCode});
      break;
    case 0x93:
      queueReply(0, 0x04, value32(static_cast<uint32_t>(m_zeroOffset)));
      break;
    case 0xC8: queueText("RV7 C8 hardware 3\r\n"); break;
    case 0xC9: queueText("RV7 C9 firmware 2.7\r\n"); break;
    case 0xCA: queueText("RV7 CA modules 1 2 4\r\n"); break;
    case 0xCB: queueText("RV7 CB laser ok\r\n"); break;
    case 0xFA: queueText("Enter text mode OK\r\n"); break;
    case 0xD6: queueText("Save Conf to flash OK\r\n"); break;
    case 0xDA: queueText("DA command done OK\r\n"); break;
    case 0x40: queueText("exit\r\n"); break;
    default:
      break;  // unknown commands are ignored, as the device does
  }
}

void Emulator::handleText(const std::string &line) {
  m_texts.push_back(line);
  int value = 0;
  // Text after the number is ignored. The value is kept for command 0x93 and does not alter the
  // samples.
  if (std::sscanf(line.c_str(), "E %d", &value) == 1) {
    m_zeroOffset = value;
    queueText("E " + std::to_string(value) + " zero angle set OK\r\n");
  } else if (line.rfind("G", 0) == 0) {
    queueText("Exit text mode: OK\r\n");
  } else {
    queueText("ERR unknown text command\r\n");
  }
}

// Casts the line of one sample into the scene and keeps the nearest surface it hits; the order of
// the surfaces matters only between equal distances. Samples 0 to 79 use the first coefficient
// pair, 80 to 159 the second, and in both halves the multiplier falls from 80 to 1.
void Emulator::sampleOf(const ModuleState &module, int i, uint16_t &raw, uint8_t &intensity) {
  // Direction of sample i's line in degrees, as the module's calibration defines it.
  const bool firstHalf = i <= 79;
  const double k = (firstHalf ? module.rawK0 : module.rawK1) / 10000.0;
  const double b = (firstHalf ? module.rawB0 : module.rawB1) / 10000.0;
  double u = (firstHalf ? 80 - i : 160 - i) * k - b;
  // With b up to 1.0 the linear term is a tangent and needs atan; above that it already is an
  // angle in degrees.
  if (b <= 1.0) u = std::atan(u) * 180.0 / kPi;
  const double theta = kTiltDeg + module.biasTenths * 0.1;
  const double phi = (firstHalf ? u - theta : theta + u) * kPi / 180.0;
  const double offset = firstHalf ? -kD1 : kD1;

  double best = 1e9;
  int bestIntensity = 0;
  for (const Surface &s : module.scene) {
    // Where the line meets the surface's plane. With phi = 0 in the first half, y is -5.315,
    // inside -40 to 40, so module 0 sees its surface at 250 mm rather than the wall at 400.
    const double y = (s.distanceMm - kD0) * std::tan(phi) + offset;
    if (y < s.minYMm || y > s.maxYMm) continue;
    if (s.distanceMm < best) {
      best = s.distanceMm;
      // The ramp runs from 30 at sample 0 to 90 at sample 159.
      bestIntensity = s.intensity >= 0 ? s.intensity : 30 + (i * 60) / 159;
    }
  }
  // Distances have nine bits, so anything beyond 511 mm, as well as a line that hits nothing, is
  // sent as zero.
  if (best > 511) {
    raw = 0;
    intensity = 0;
    return;
  }
  raw = static_cast<uint16_t>(std::lround(best));
  intensity = static_cast<uint8_t>(bestIntensity & 0x7F);
}

// index has to be 0 to 2, as in the other methods that take one.
void Emulator::sceneSample(int index, int sample, uint16_t &rawDistance, uint8_t &intensity) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  sampleOf(m_modules[index], sample, rawDistance, intensity);
}

std::vector<uint8_t> Emulator::buildPacket(int index) const {
  const ModuleState &m = m_modules[index];
  std::vector<uint8_t> payload = {0, 0};
  for (int i = 0; i < kSamples; ++i) {
    uint16_t raw = 0;
    uint8_t intensity = 0;
    sampleOf(m, i, raw, intensity);
    // Distance in the low nine bits, intensity in the upper seven: 250 mm at 120 gives 250 + 120 *
    // 512 = 61690, sent as FA F0. With the two leading bytes the payload comes to 2 + 160 * 2 =
    // 322.
    put16(payload, static_cast<uint16_t>((raw & 0x1FF) | (intensity << 9)));
  }
  return frame(m.address, 0x63, payload, kFullLength);
}

std::vector<uint8_t> Emulator::scenePacket(int index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return buildPacket(index);
}

void Emulator::queueNextPacket() {
  const int index = m_nextModule;
  // The turn passes on before the backlog check, so a skipped packet costs its module one turn and
  // the order stays. Skipped packets use up no injected fault and are not counted.
  m_nextModule = (m_nextModule + 1) % 3;
  if (m_out.size() > kMaxBacklog) return;

  std::vector<uint8_t> packet = buildPacket(index);
  if (m_stray > 0) {
    // Values run from 0x11 to 0x50, so none can be taken for a sync byte. All of them go out at
    // once before this packet.
    for (int i = 0; i < m_stray; ++i) m_out.push_back(static_cast<uint8_t>(0x11 + i % 64));
    m_stray = 0;
  }
  if (m_lengthCount > 0) {
    --m_lengthCount;
    if (m_length < kFullLength) {
      // A short packet: its length field and checksum agree with what is sent.
      std::vector<uint8_t> payload(packet.begin() + 8, packet.begin() + 8 + m_length);
      packet = frame(m_modules[index].address, 0x63, payload, m_length);
    } else {
      // From 322 up only the length field changes: the packet keeps its 331 bytes and the checksum
      // computed for 322.
      packet[6] = static_cast<uint8_t>(m_length & 0xFF);
      packet[7] = static_cast<uint8_t>(m_length >> 8);
    }
  }
  if (m_badHeader > 0) {
    --m_badHeader;
    // The checksum is left as it was for 0x63.
    packet[5] = 0x62;
  }
  // Comes last, because the short-packet step above builds a new frame with a fresh checksum.
  if (m_badChecksum > 0) {
    --m_badChecksum;
    packet.back() = static_cast<uint8_t>(packet.back() + 1);
  }
  m_out.insert(m_out.end(), packet.begin(), packet.end());
  // Has to follow the insert, so that m_out.size() includes this packet.
  if (m_options.packetWritten) m_pendingPackets.push_back({m_bytesWritten + m_out.size(), m_modules[index].address});
  ++m_packets;
  ++m_packetsBy[m_modules[index].address];
}

// The count replaces what was left of an earlier one, and each queued packet uses up one.
void Emulator::injectBadChecksum(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_badChecksum = count;
}

void Emulator::injectBadHeader(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_badHeader = count;
}

void Emulator::injectStrayBytes(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stray = count;
}

void Emulator::injectLength(uint16_t length, int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_length = length;
  m_lengthCount = count;
}

void Emulator::muteModule(int index, bool muted) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint8_t address = m_modules[index].address;
  if (muted)
    m_mutedAddresses.insert(address);
  else
    m_mutedAddresses.erase(address);
}

bool Emulator::streaming() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_streaming;
}

uint8_t Emulator::moduleMode(int index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_modules[index].mode;
}

int8_t Emulator::moduleBiasTenths(int index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_modules[index].biasTenths;
}

// k and b are in units of 1/10000. The next packet built and the next 0x61 reply both use them.
void Emulator::setCalibration(int index, uint16_t k0, uint16_t b0, uint16_t k1, uint16_t b1,
                              int8_t biasTenths) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ModuleState &m = m_modules[index];
  m.rawK0 = k0;
  m.rawB0 = b0;
  m.rawK1 = k1;
  m.rawB1 = b1;
  m.biasTenths = biasTenths;
}

uint64_t Emulator::packetsSent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_packets;
}

uint64_t Emulator::packetsSentBy(uint8_t address) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_packetsBy.find(address);
  return it == m_packetsBy.end() ? 0 : it->second;
}

int Emulator::commandCount(uint8_t command) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_commandCounts.find(command);
  return it == m_commandCounts.end() ? 0 : it->second;
}

std::vector<std::vector<uint8_t>> Emulator::receivedFrames() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames;
}

// Entry i belongs to frame i of receivedFrames. The two calls lock separately, so a frame arriving
// in between makes the later list longer.
std::vector<int64_t> Emulator::receivedFrameTimesMs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frameTimesMs;
}

std::vector<std::string> Emulator::receivedTexts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_texts;
}

// The command counts go too, while the packet counters keep running.
void Emulator::clearReceived() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_frames.clear();
  m_frameTimesMs.clear();
  m_texts.clear();
  m_commandCounts.clear();
}

}  // namespace rv7emu
