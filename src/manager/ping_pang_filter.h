#pragma once
// Removes points whose range is one of the device's reserved status values (millimetres). Some
// values stand for a failed measurement of the point alone; others, and the whole band 15000 to
// 15999, for a disturbance that also spoils the three points before and the one after.

#include "filter_interface.h"

class PingPangFilter : public FilterInterface {
  Q_OBJECT
 public:
  PingPangFilter();

  void filter(const LaserScan &in, int lidarType, int version, LaserScan &out) override;
  QString version() const override;

  enum class StatusKind { None, Single, Spread };
  // The kind of a range (m) as the device codes it: range * 1000 in single precision, + 0.5,
  // integer part.
  static StatusKind statusKind(float rangeM);
};
