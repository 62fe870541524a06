#include "accuracy_test.h"

#include <algorithm>
#include <cmath>

namespace {
// A value further off the first estimate than this (relative, percent) or this (absolute, mm)
// is a stray return, not the target.
constexpr double kOutlierPercent = 0.5;
constexpr double kOutlierMm = 20.0;
// Scan values at 1 mm or less say the scan saw no target.
constexpr double kMinScanValueMm = 1.0;
// The value list keeps the last seven scans.
constexpr int kMaxValues = 7;
// A verdict needs more than five values.
constexpr int kMinValuesForVerdict = 6;
// Further off than this, the lidar is not in the fixture yet.
constexpr double kOutOfFixtureMm = 1000.0;
// A verdict against the majority wins after this many in a row.
constexpr int kSwitchOverRun = 10;

}  // namespace

double AccuracyTest::robustMean(const std::vector<double> &values) {
  const size_t n = values.size();
  if (n == 0) return 0.0;
  double sum = 0.0;
  double low = values.front();
  double high = values.front();
  for (double v : values) {
    sum += v;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  const double estimate = n > 3 ? (sum - low - high) / double(n - 2) : sum / double(n);
  double keptSum = 0.0;
  int kept = 0;
  for (double v : values) {
    const double off = v - estimate;
    if (std::fabs(off * 100.0 / estimate) <= kOutlierPercent && std::fabs(off) <= kOutlierMm) {
      keptSum += v;
      ++kept;
    }
  }
  return kept > 1 ? keptSum / kept : estimate;
}

double AccuracyTest::robustMean(const QList<double> &values) {
  return robustMean(std::vector<double>(values.begin(), values.end()));
}

AccuracyTest::AccuracyTest(double deviationMm) : m_deviation(deviationMm) {}

void AccuracyTest::setDeviation(double deviationMm) {
  m_deviation = deviationMm;
  if (m_on) m_thresholdPercent = std::fabs(m_deviation / m_realDistance) * 100.0;
}

void AccuracyTest::start(double realDistanceMm) {
  m_realDistance = realDistanceMm;
  // Deviation and distance are both millimetres; as a percentage the threshold compares with
  // the error, which is a percentage too.
  m_thresholdPercent = std::fabs(m_deviation / m_realDistance) * 100.0;
  m_on = true;
  m_shown = Display::Unchanged;
}

void AccuracyTest::stop() { m_on = false; }

void AccuracyTest::addScan(const std::vector<double> &samplesMm) {
  if (m_values.size() >= kMaxValues) m_values.removeFirst();
  const double value = robustMean(samplesMm);
  if (value > kMinScanValueMm) m_values.append(value);
}

AccuracyTest::Outcome AccuracyTest::evaluate() {
  const int n = m_values.size();
  if (n == 0) return show(std::fabs(m_realDistance) > kOutOfFixtureMm ? Display::Waiting : Display::Checking);
  const double mean = robustMean(m_values);
  const double error = std::fabs(mean - m_realDistance);
  if (error > kOutOfFixtureMm) return show(Display::Waiting);
  if (mean > kMinScanValueMm) m_errorPercent = error * 100.0 / m_realDistance;
  if (n < kMinValuesForVerdict) return show(Display::Checking);

  const bool pass = m_thresholdPercent >= m_errorPercent;
  if (pass) {
    ++m_passCount;
    m_failCount = std::max(0, m_failCount - 1);
  } else {
    ++m_failCount;
    m_passCount = std::max(0, m_passCount - 1);
  }
  ++m_runLength;
  if (pass != m_lastVerdict) m_runLength = 0;
  m_lastVerdict = pass;

  // The majority decides; a run of more than ten against it overturns the majority.
  if (m_passCount > m_failCount) {
    if (pass) return show(Display::Pass);
    if (m_runLength > kSwitchOverRun) {
      m_passCount = 0;
      return show(Display::Fail);
    }
  } else if (m_failCount > m_passCount) {
    if (!pass) return show(Display::Fail);
    if (m_runLength > kSwitchOverRun) {
      m_failCount = 0;
      return show(Display::Pass);
    }
  }
  return {};
}

AccuracyTest::Outcome AccuracyTest::goOffline() {
  clearVerdicts();
  m_lastVerdict = false;
  m_values.clear();
  return show(Display::Offline);
}

AccuracyTest::Outcome AccuracyTest::show(Display display) {
  if (display == Display::Waiting) {
    clearVerdicts();
  } else if (display == Display::Checking) {
    clearVerdicts();
    m_lastVerdict = false;
  }
  const bool changed = display != m_shown;
  m_shown = display;
  return {display, changed};
}

void AccuracyTest::clearVerdicts() {
  m_passCount = 0;
  m_failCount = 0;
  m_runLength = 0;
}

QString AccuracyTest::resultText() const {
  const QString format = m_thresholdPercent >= m_errorPercent ? QStringLiteral("%1 < %2") : QStringLiteral("%1 > %2");
  return format.arg(m_errorPercent, 0, 'f', 2).arg(m_thresholdPercent, 0, 'f', 2);
}
