/*
 * Streams 40-reading distance packets and answers two-byte commands over a pseudo-terminal. One
 * worker thread does the work in run: it queues a packet when one is due, writes out what waits in
 * m_out, polls briefly and passes input through handleInput to handleCommand, whose answers join
 * the same queue. The public calls change or read the state under m_mutex, which the worker gives
 * up only while it polls or sleeps. The private methods therefore expect the lock to be held
 * already. Readings and packet faults set from outside take effect when the next packet is built.
 */
#include "single_point_emulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <numeric>

namespace spemu {

using emucommon::nowUs;

namespace {
constexpr int kReadings = 40;
// A real UART drops what the host does not read; past this backlog packets are not queued.
constexpr size_t kMaxBacklog = 16384;
}  // namespace

// The worker uses the members, so it must be joined before they go; destroying a std::thread that
// is still joinable would also end the process.
Emulator::~Emulator() { stop(); }

bool Emulator::start(const Options &options) {
  // Stopping comes before the lock because stop takes the same mutex, which is not recursive, and
  // joins a worker that needs it.
  stop();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_options = options;
  clearOutagesLocked();
  m_streaming = options.streamFromStart;
  m_nextPacketUs = nowUs();
  if (!m_pty.open(options.linkPath, options.baudRate)) return false;
  // Set before the thread exists, since run leaves its loop as soon as it sees false. When the
  // open above fails, it stays false and a later stop has no thread to join.
  m_running = true;
  m_worker = std::thread([this] { run(); });
  return true;
}

void Emulator::stop() {
  // The join is done without the lock: the worker has to take m_mutex again after its poll before
  // it can see the flag, so holding it here would deadlock. The exchange lets only one caller
  // join.
  if (m_running.exchange(false) && m_worker.joinable()) m_worker.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pty.close();
  m_pty.unlink();
}

std::string Emulator::slavePath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pty.slavePath();
}

void Emulator::goAwayLocked() {
  m_pty.unplug();
  m_streaming = false;
}

bool Emulator::comeBackLocked() {
  m_streaming = false;  // it comes back waiting for a start
  // Half a command or unsent bytes from the old terminal must not carry over to the new one.
  m_in.clear();
  m_out.clear();
  return m_pty.open(m_options.linkPath, m_options.baudRate);
}

void Emulator::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (m_running) {
    if (awayLocked()) {
      // The lock is released for the sleep so that other threads can still read the state or end
      // the outage.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lock.lock();
      continue;
    }
    const int64_t now = nowUs();
    // At 4000 readings a second this is 40 * 1000000 / 4000 = 10000 us. A rate of 0 counts as 1,
    // which avoids a division by zero.
    const int64_t intervalUs = int64_t(kReadings) * 1000000 / std::max<uint32_t>(m_options.readingsPerSecond, 1);
    if (m_streaming && now >= m_nextPacketUs) {
      // During silence no packet is built, so the packet count stands still and pending faults
      // wait, while the schedule moves on.
      if (!silentLocked()) queuePacket();
      // Adding to the planned time rather than to now keeps small delays of the loop from slowing
      // the average rate.
      m_nextPacketUs += intervalUs;
      if (m_nextPacketUs < now) m_nextPacketUs = now + intervalUs;  // no burst after a stall
    }
    flushOutput();

    const int fd = m_pty.masterFd();
    // POLLOUT is asked for only while output waits; otherwise a writable terminal would end each
    // poll at once and the loop would spin. The descriptor is a copy because a hang-up may replace
    // it while the lock is free.
    pollfd pfd{fd, short(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0};
    lock.unlock();
    const int ready = ::poll(&pfd, 1, 2);
    lock.lock();
    if (fd != m_pty.masterFd() || !m_pty.isOpen()) continue;  // hung up meanwhile
    if (ready > 0 && (pfd.revents & POLLIN)) {
      uint8_t buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        m_in.insert(m_in.end(), buffer, buffer + n);
        handleInput();
      }
    }
  }
}

void Emulator::flushOutput() {
  const int fd = m_pty.masterFd();
  while (!m_out.empty() && fd >= 0) {
    const ssize_t n = ::write(fd, m_out.data(), m_out.size());
    // What the terminal does not take stays in m_out, in order, for the next round.
    if (n <= 0) break;
    m_out.erase(m_out.begin(), m_out.begin() + n);
  }
}

// Bytes outside an A5 pair are skipped. From 07 A5 60 A5, the 07 is dropped, 60 is handled and the
// last A5 is kept; if the next read brings 00, that completes a stop.
void Emulator::handleInput() {
  for (size_t i = 0; i + 1 < m_in.size(); ++i) {
    if (m_in[i] != 0xA5) continue;
    const uint8_t code = m_in[i + 1];
    ++i;
    m_commands.push_back(code);
    handleCommand(code);
  }
  // Keep a lone trailing A5: its code may still come.
  if (!m_in.empty() && m_in.back() == 0xA5)
    m_in.erase(m_in.begin(), m_in.end() - 1);
  else
    m_in.clear();
}

void Emulator::handleCommand(uint8_t code) {
  // A muted command has no effect at all, though handleInput has already recorded it. Lost is
  // checked in answer instead, so it cannot hold up a start or stop, which have no answer.
  if (replyFaultLocked(code) == ReplyFault::Muted) return;
  if (code == 0x60 || code == 0x61) {
    // Only a start from rest makes a packet due at once; repeating it while streaming leaves the
    // schedule alone.
    if (!m_streaming) m_nextPacketUs = nowUs();
    m_streaming = true;
  } else if (code == 0x00 || code == 0x65) {
    m_streaming = false;
  } else if (code == 0x92) {
    answer(code, 0x06, {0x00, 0x00, 0x00});
  } else if (code == 0x90) {
    std::vector<uint8_t> info = {m_options.model, 0x03, 0x01, 0x02};
    for (int k = 0; k < 16; ++k) info.push_back(uint8_t(k % 10));
    answer(code, 0x04, info);
  }
}

void Emulator::answer(uint8_t command, uint8_t type, const std::vector<uint8_t> &data) {
  if (replyFaultLocked(command) == ReplyFault::Lost) return;
  std::vector<uint8_t> out = {0xA5, 0x5A};
  // The length goes out low byte first: 20 data bytes give 14 00 00 00.
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(data.size() >> (8 * k)));
  out.push_back(type);
  out.insert(out.end(), data.begin(), data.end());
  m_out.insert(m_out.end(), out.begin(), out.end());
}

void Emulator::queuePacket() {
  std::vector<uint16_t> readings(kReadings);
  if (m_climbing) {
    // With base 1000 set at packet count 7, the next two packets carry 1000 and 1001. The cast
    // wraps past 65535 to 0.
    std::fill(readings.begin(), readings.end(), uint16_t(m_climbBase + (m_packets - m_climbStart)));
  } else if (!m_readings.empty()) {
    for (int i = 0; i < kReadings; ++i) readings[size_t(i)] = m_readings[size_t(i) % m_readings.size()];
  } else {
    // 1230..1239 mm, four of each (the median is 1234), in an order that changes from packet
    // to packet.
    for (int i = 0; i < kReadings; ++i) readings[size_t(i)] = uint16_t(1230 + i % 10);
    m_shuffle = m_shuffle * 1103515245u + 12345u;
    // The high half of the generator is used because its low bits repeat quickly. From the seed 1
    // the first shift is 16838 % 40 = 38, so that packet begins with 1238; the sequence is the
    // same for each new emulator.
    std::rotate(readings.begin(), readings.begin() + (m_shuffle >> 16) % kReadings, readings.end());
  }
  std::vector<uint8_t> packet = m_stray;
  m_stray.clear();
  if (m_brokenHeaders > 0) {
    --m_brokenHeaders;
    packet.push_back(0xAA);  // AA AA 55: the second AA is no header start for this sensor
  }
  packet.push_back(0xAA);
  packet.push_back(0x55);
  for (uint16_t r : readings) {
    packet.push_back(uint8_t(r & 0xFF));
    packet.push_back(uint8_t(r >> 8));
  }
  if (m_shortBytes >= 0) {
    // The cut is measured from the end, so stray bytes and a broken header in front stay whole.
    // For 10 reading bytes a plain packet of 82 becomes 82 - 80 + 10 = 12 bytes; 0 leaves the
    // header alone, and more than 80 cuts nothing.
    packet.resize(packet.size() - 2 * kReadings + size_t(std::min(m_shortBytes, 2 * kReadings)));
    m_shortBytes = -1;
  }
  // Packets dropped for a full backlog count too, so climbing readings show a gap where they are
  // missing.
  ++m_packets;
  if (m_out.size() < kMaxBacklog) m_out.insert(m_out.end(), packet.begin(), packet.end());
}

void Emulator::setReadings(const std::vector<uint16_t> &readings) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_readings = readings;
  m_climbing = false;
}

void Emulator::setClimbingReadings(uint16_t base) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_climbing = true;
  m_climbBase = base;
  m_climbStart = m_packets;
}

void Emulator::injectBrokenHeader(int packets) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Calls add up here, whereas a second injectShortPacket replaces a pending first one.
  m_brokenHeaders += packets;
}

void Emulator::injectStrayBytes(const std::vector<uint8_t> &bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stray.insert(m_stray.end(), bytes.begin(), bytes.end());
}

void Emulator::injectShortPacket(int readingBytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_shortBytes = readingBytes;
}

bool Emulator::streaming() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_streaming;
}

uint64_t Emulator::packetsSent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_packets;
}

std::vector<uint8_t> Emulator::receivedCommands() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_commands;
}

void Emulator::clearReceived() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_commands.clear();
}

}  // namespace spemu
