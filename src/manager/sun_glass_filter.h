#pragma once
// Removes points whose intensity carries the device's interference code (glass and sunlight):
// the two highest codes of the intensity range, or the codes 2 and 3 when the scan has no
// intensity bit count; with intensity format version 1, bit 9 of the intensity.

#include "filter_interface.h"

#include <cstdint>

class SunGlassFilter : public FilterInterface {
  Q_OBJECT
 public:
  SunGlassFilter();

  void filter(const LaserScan &in, int lidarType, int version, LaserScan &out) override;
  QString version() const override;

  struct CodePair {
    uint32_t lo;
    uint32_t hi;
  };
  // The interference codes for an intensity bit count (read as signed 8-bit) and format version.
  static CodePair glareCodes(int intensityBits, int version);
};
