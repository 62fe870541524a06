#include "zero_angle_adjuster.h"

#include <cmath>

namespace {
// The tenth press in a row opens the dialog.
constexpr int kPressesBeforeDialog = 9;
}  // namespace

double ZeroAngleAdjuster::scaleFor(int modelCode, unsigned firmwareMajor, unsigned firmwareMinor) {
  // Model 9 counts its zero in hundredths of a degree from firmware 2.x or x.8 on.
  if (modelCode == 9 && (firmwareMajor >= 2 || firmwareMinor >= 8)) return 100.0;
  return kDefaultScale;
}

void ZeroAngleAdjuster::press(Direction direction) {
  if (direction == Direction::Left) {
    ++m_leftPresses;
    m_rightPresses = 0;
    m_offsetDeg -= kStepDeg;
  } else {
    ++m_rightPresses;
    m_leftPresses = 0;
    m_offsetDeg += kStepDeg;
  }
}

bool ZeroAngleAdjuster::typedAngleDue() const {
  return m_leftPresses > kPressesBeforeDialog || m_rightPresses > kPressesBeforeDialog;
}

void ZeroAngleAdjuster::finishTypedAngle(std::optional<double> angleDeg) {
  if (angleDeg) m_offsetDeg = *angleDeg;
  m_leftPresses = 0;
  m_rightPresses = 0;
}

bool ZeroAngleAdjuster::isBelowOneUnit() const { return std::fabs(m_offsetDeg * m_scale) < 1.0; }

void ZeroAngleAdjuster::resetForDevice(double scale) {
  m_scale = scale;
  m_offsetDeg = 0.0;
  m_leftPresses = 0;
  m_rightPresses = 0;
}
