#pragma once
// Removes false points by setting their range to 0. Mode 0 (noise): range jumps whose connecting
// segment points almost straight at the sensor, the trace of a beam that hits two surfaces at
// once, together with the points around them. Any other mode (tail): points where the surface
// between neighbouring beams runs almost along the beam.

#include "beam_table.h"
#include "filter_interface.h"

#include <vector>

class NoiseFilter : public FilterInterface {
  Q_OBJECT
 public:
  NoiseFilter();

  void filter(const LaserScan &in, int lidarType, int version, LaserScan &out) override;
  QString version() const override;

  // Angle (rad) between the beam of a point at range r and the segment from the previous point
  // (range rPrev, deltaAngleRad earlier) to it: near 0 or pi when the segment runs along the beam.
  static double incidenceAngle(double r, double rPrev, double deltaAngleRad);
  static double incidenceAngle(double r, double rPrev, double sinDelta, double cosDelta);
  // Direction (rad) of the segment from a to b.
  static double segmentDirection(const ScanPoint &a, const ScanPoint &b);
  // Signed distance (m) of the line through a and b from the sensor: positive when the sensor lies
  // on the right of the line directed from a to b, so the two points are not interchangeable.
  static double lineDistance(const ScanPoint &a, const ScanPoint &b);

  // lineDistance from the two points' positions: r_b * sin(angle_b - direction) is the cross
  // product of the positions over the segment's length.
  static double lineDistance(const BeamTable::Position &a, const BeamTable::Position &b);

 private:
  void markNoise(const LaserScan &scan, std::vector<char> &marked);
  void markTails(const LaserScan &scan, std::vector<char> &marked);

  const double m_minIncidence = 0.11;  // rad
  const double m_maxIncidence = 3.0;   // rad
  const int m_noiseWindow = 4;         // points re-examined before a noise run and after its end
  const int m_tailWindow = 2;          // an offending point i re-examines i-2 .. i+1
  const bool m_tailMarking = true;

  // Working storage of one call, kept so that a full scan does not fault in fresh pages each time.
  std::vector<char> m_marked;
  std::vector<BeamTable::Position> m_positions;
};
