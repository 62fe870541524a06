#pragma once
// The accuracy test: a lidar in a fixture looks at a target at a known distance straight behind
// it (180° in the displayed frame). Every live scan gives one robust range from its points near
// 180°; from the last few of them the test computes the range error in percent of the known
// distance and decides PASS or FAIL, or that it is still waiting for the lidar to be put into
// the fixture, or still measuring. The window feeds it and shows what evaluate() decides; the
// test itself stores nothing. Ranges in millimetres. GUI thread only.

#include "angle_wrap.h"

#include <QList>
#include <QString>

#include <cmath>
#include <vector>

class AccuracyTest {
 public:
  // What the status label is to show after an evaluation.
  enum class Display { Unchanged, Waiting, Checking, Pass, Fail, Offline };

  struct Outcome {
    Display display = Display::Unchanged;
    // The label changes to another state than it showed before; the waiting and checking
    // states post their toast only then, not at every scan that keeps them.
    bool changed = false;
  };

  // The allowed deviation when the settings hold none: millimetres off the known distance.
  static constexpr double kDefaultDeviationMm = 4.0;
  // The direction of the target in the displayed frame.
  static constexpr double kTargetAngleDeg = 180.0;

  // Mean of the values after dropping outliers: values more than 0.5 % or 20 mm off a first
  // estimate (the mean without one minimum and one maximum when there are more than three) do
  // not count. The estimate itself when fewer than two values remain; 0 for no values.
  static double robustMean(const std::vector<double> &values);
  static double robustMean(const QList<double> &values);

  // Points at 10 mm or less are no return.
  static constexpr float kMinSampleRangeMm = 10.0f;

  // Whether a point feeds the test: its displayed angle (zero offset applied) lies within three
  // angle increments of 180° (the increment of the scan as received, before any filter) and
  // its range is above 10 mm. Asked of every point the scan handler shows, so written here.
  static bool isSample(float displayedAngleRad, float rangeMm, float receivedIncrementRad) {
    if (!(rangeMm > kMinSampleRangeMm)) return false;
    double delta = wrapTwoPi(double(displayedAngleRad) - kTargetAngleDeg * M_PI / 180.0);
    if (delta > M_PI) delta -= 2.0 * M_PI;
    return std::fabs(delta) < 3.0 * double(receivedIncrementRad);
  }

  explicit AccuracyTest(double deviationMm = kDefaultDeviationMm);

  void setDeviation(double deviationMm);
  double deviation() const { return m_deviation; }

  // Switches the test on against a target at realDistanceMm (above 0); off keeps the distance.
  void start(double realDistanceMm);
  void stop();
  bool isOn() const { return m_on; }
  double realDistance() const { return m_realDistance; }

  // The allowed error in percent of the known distance.
  double thresholdPercent() const { return m_thresholdPercent; }
  // The error of the last evaluation that had a measured mean, in percent.
  double errorPercent() const { return m_errorPercent; }

  // One live scan: its robust mean joins the last values (at most seven) when it is above 1 mm.
  void addScan(const std::vector<double> &samplesMm);
  Outcome evaluate();
  // The acquisition stopped: counters and values are cleared.
  Outcome goOffline();

  // "e < t" or "e > t": the error against the threshold, both in percent with two decimals.
  QString resultText() const;

  const QList<double> &values() const { return m_values; }
  int passCount() const { return m_passCount; }
  int failCount() const { return m_failCount; }
  int runLength() const { return m_runLength; }

 private:
  Outcome show(Display display);
  void clearVerdicts();

  double m_realDistance = 30.0;  // mm
  double m_deviation;            // mm
  double m_thresholdPercent = 0.0;
  bool m_on = false;
  QList<double> m_values;  // mm, oldest first
  double m_errorPercent = 0.0;
  int m_passCount = 0;
  int m_failCount = 0;
  // Evaluations in a row with the same verdict, minus one.
  int m_runLength = 0;
  bool m_lastVerdict = false;  // true: pass
  Display m_shown = Display::Unchanged;
};
