#pragma once
// The software zero offset that the user turns with the two rotate actions, a quarter degree a
// press, before saving it into the device. Ten presses in a row in one direction ask for the
// angle to be typed instead. Degrees; the scale turns degrees into the device's units (4 a
// degree, or 100 for devices that count in hundredths). GUI thread only.

#include <optional>

class ZeroAngleAdjuster {
 public:
  enum class Direction { Left, Right };

  static constexpr double kStepDeg = 0.25;
  static constexpr double kDefaultScale = 4.0;
  // The typed angle's range and decimals.
  static constexpr double kMinTypedDeg = -180.0;
  static constexpr double kMaxTypedDeg = 180.0;
  static constexpr int kTypedDecimals = 2;

  // Device units per degree for a device of this model code and firmware version.
  static double scaleFor(int modelCode, unsigned firmwareMajor, unsigned firmwareMinor);

  // One press: left lowers the offset by a step, right raises it.
  void press(Direction direction);
  // The tenth press in a row in one direction: the angle is to be typed, and finishTypedAngle
  // takes the answer.
  bool typedAngleDue() const;
  // The answer of the angle dialog (none when it was cancelled); either way the press counts
  // start again.
  void finishTypedAngle(std::optional<double> angleDeg);

  // Less than one device unit: there is nothing to write.
  bool isBelowOneUnit() const;

  // New device information: its scale, and nothing turned yet.
  void resetForDevice(double scale);
  void clearOffset() { m_offsetDeg = 0.0; }

  double offsetDeg() const { return m_offsetDeg; }
  double scale() const { return m_scale; }
  int leftPresses() const { return m_leftPresses; }
  int rightPresses() const { return m_rightPresses; }

 private:
  double m_offsetDeg = 0.0;
  double m_scale = kDefaultScale;
  int m_leftPresses = 0;
  int m_rightPresses = 0;
};
