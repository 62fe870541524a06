/*
 * Turns the text settings in m_keys into a scan layout and builds its frames from the shared
 * scene. The field of view gives the points of a revolution, these give the number of frames, and
 * buildFrameLocked cuts out the frame with the given index. Settings are looked up again at each
 * call, so a changed key acts from the next frame on. The methods ending in Locked read shared
 * state without taking m_mutex, so the caller must hold it.
 */
#include "wq_emulator.h"

#include <algorithm>
#include <cmath>

namespace wqemu {

namespace {

constexpr int kStepCenti = 25;  // 0.25 degree
constexpr size_t kHeaderBytes = 16;

// High byte first: 0x1234 is stored as 12 34. Bits above the 16th are dropped.
void put16(std::vector<uint8_t> &frame, size_t at, uint32_t value) {
  frame[at] = uint8_t((value >> 8) & 0xFF);
  frame[at + 1] = uint8_t(value & 0xFF);
}

}  // namespace

Emulator::Emulator() = default;

Emulator::~Emulator() { stop(); }

void Emulator::setPerPointAngles(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_perPoint = on;
}

// Both keys must be exactly "1"; a missing key counts as off.
bool Emulator::streamingLocked() const {
  auto on = [this](const char *name) {
    auto it = m_keys.find(name);
    return it != m_keys.end() && it->second == "1";
  };
  return on("motor_en") && on("laser_en");
}

int Emulator::pointsPerRevolutionLocked() const {
  const int start = std::clamp(intKeyLocked("fov_start", 0), 0, 360);
  // The end is never below the start, so a reversed view shrinks to one point. A view of 90 to 180
  // degrees has 90 * 100 / 25 + 1 = 361 points, both ends included; a full turn has 1440.
  const int end = std::clamp(intKeyLocked("fov_end", 360), start, 360);
  const int span = end - start;
  if (span <= 0) return 1;
  // A full turn has no point at 360: that is the next turn's first.
  return span == 360 ? 360 * 100 / kStepCenti : span * 100 / kStepCenti + 1;
}

int Emulator::framesPerRevolutionLocked() const {
  return (pointsPerRevolutionLocked() + kMaxPointsPerFrame - 1) / kMaxPointsPerFrame;
}

bool Emulator::destinationLocked(std::string &host, uint16_t &port) const {
  auto it = m_keys.find("dataRecvIp");
  if (it == m_keys.end()) return false;
  host = it->second;
  const int32_t p = intKeyLocked("dataRecvPort", 0);
  // The host may already have been overwritten when this refuses the port, so callers can use the
  // outputs only on true.
  if (p <= 0 || p > 0xFFFF) return false;
  port = uint16_t(p);
  return true;
}

std::vector<std::vector<uint8_t>> Emulator::buildFrameLocked(int index, const netemu::FrameFaults &faults) {
  const int total = pointsPerRevolutionLocked();
  const int first = index * kMaxPointsPerFrame;
  // The last frame takes the remainder; at least one point keeps the end angle from falling below
  // the start.
  const int count = std::max(1, std::min(kMaxPointsPerFrame, total - first));
  const bool last = first + count >= total;
  const int fovStartCenti = std::clamp(intKeyLocked("fov_start", 0), 0, 360) * 100;
  const int startCenti = fovStartCenti + first * kStepCenti;
  const int endCenti = startCenti + (count - 1) * kStepCenti;

  std::vector<uint8_t> frame(kHeaderBytes + size_t(count) * 4, 0);
  frame[0] = 0xFF;
  frame[1] = faults.badMagic ? 0xEF : 0xEE;
  frame[2] = 0x21;
  frame[3] = 0x30;
  // Microseconds cut to 32 bits, so the stamp wraps after about 71.6 minutes.
  const uint32_t time = uint32_t(nowUs() - startUs());
  for (int b = 0; b < 4; ++b) frame[4 + size_t(b)] = uint8_t(time >> (24 - 8 * b));
  frame[8] = uint8_t(((last ? 1 : 0) << 4) | (m_perPoint ? 1 : 0));
  put16(frame, 10, uint32_t(faults.reversedAngles ? endCenti : startCenti));
  // Only the announced count changes; the frame keeps the size of its real points.
  put16(frame, 12, uint32_t(faults.oversizedCount ? 600 : count));
  put16(frame, 14, uint32_t(faults.reversedAngles ? startCenti : endCenti));
  for (int i = 0; i < count; ++i) {
    const double angle = (startCenti + i * kStepCenti) / 100.0;
    const size_t at = kHeaderBytes + size_t(i) * 4;
    const int intensity = netemu::sceneIntensity(angle);
    if (m_perPoint) {
      frame[at] = uint8_t(intensity);
      // The step is counted from the previous point, so the first has 0 and takes its angle from
      // the header.
      frame[at + 1] = i == 0 ? 0 : kStepCenti;
    } else {
      put16(frame, at, uint32_t(intensity));
    }
    const uint32_t range = faults.spoofed ? 42 : uint32_t(std::lround(netemu::sceneRangeMm(angle)));
    put16(frame, at + 2, std::min<uint32_t>(range, 0xFFFF));
  }
  return {frame};
}

}  // namespace wqemu
