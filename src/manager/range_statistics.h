#pragma once
// Mean, sample standard deviation, minimum and maximum of the range tracked at one angle, over
// a sliding window of the last 50 values (51 once it is full: the oldest goes before the new
// one comes). Every sixth statistic is handed out for display, so the labels stay readable at
// scan rate. Millimetres. GUI thread only.

#include <deque>
#include <optional>

class RangeStatistics {
 public:
  struct Figures {
    double mean = 0.0;
    double latest = 0.0;  // the value that completed this statistic
    double stddev = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
  };

  static constexpr int kWindowSize = 50;
  // Values below this are no tracked point and are ignored.
  static constexpr double kMinRangeMm = 10.0;

  // One tracked range. gateOpen says whether anyone looks (the mean display or database saving
  // is on); while it is closed the window keeps its values and the display cadence restarts.
  // Returns the figures when they are due for display.
  std::optional<Figures> add(double rangeMm, bool gateOpen);
  // A new connection starts a new window.
  void clear();

  int size() const { return int(m_values.size()); }

 private:
  std::deque<double> m_values;  // oldest first
  int m_displayCounter = 0;
};
