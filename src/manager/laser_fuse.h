#pragma once
// The jitter filter. It puts the scan's points on a uniform angle grid (one slot per input point),
// cuts the scan into segments at range gaps, splits them until each is straight within a
// range-dependent tolerance, fits a line to every straight segment farther than 0.9 m, and moves
// the inner points of such a segment onto its line along their beams. Everything else stays as
// the grid step left it; the point count never changes.

#include "beam_table.h"
#include "filter_interface.h"

#include <cmath>
#include <set>
#include <vector>

// A point in the sensor's plane, metres.
struct FusePoint {
  double x = 0.0;
  double y = 0.0;

  double distance(const FusePoint &other) const;
};

// A straight line in normal form x*cos(alpha) + y*sin(alpha) = rho (alpha rad, rho m).
struct FuseLine {
  double alpha = 0.0;
  double cosAlpha = 1.0;
  double sinAlpha = 0.0;
  double rho = 0.0;

  static FuseLine fromPoints(const FusePoint &p1, const FusePoint &p2);
  static FuseLine fromAngleRho(double alphaRad, double rhoM);
  double distance(const FusePoint &p) const { return std::fabs(cosAlpha * p.x + sinAlpha * p.y - rho); }
  // Where the beam leaving the sensor at beamAngleRad meets the line.
  FusePoint beamIntersection(double beamAngleRad) const;
  // The same with the beam's cosine and sine already known.
  FusePoint beamIntersection(double beamAngleRad, double cosBeam, double sinBeam) const;
  // The same with isNearVertical(beam angle) already known.
  FusePoint beamIntersection(bool nearVertical, double cosBeam, double sinBeam) const;
  // Beams this close to the vertical meet a line at x = 0: the general form divides by cos(beam).
  static bool isNearVertical(double beamAngleRad);
};

class LaserFuse : public FilterInterface {
  Q_OBJECT
 public:
  LaserFuse();

  void filter(const LaserScan &in, int lidarType, int version, LaserScan &out) override;
  QString version() const override;

  // Least-squares line p*x + q*y = 1 through the points, in normal form; rho is the line's
  // distance from the sensor.
  static FuseLine fitLine(const std::vector<FusePoint> &points);

 private:
  // One entry of the point map, which is kept ordered by angle with unique angles. The breakpoint
  // and segment sets hold indices into it, so the entries between two map angles, both
  // inclusive, are the indices between theirs.
  //
  // The map's angle is atan2 of the point. The point came from an angle and a range, so that
  // angle, brought into (-pi, pi], is within kAngleBound of what atan2 would answer; the map
  // takes it (angleExact false) wherever that bound settles every use: the map's order, the gap
  // test, the beams near the vertical, the slot and the angle written back. Only where it does
  // not is atan2 asked (exactAngle), so every result is what atan2's angles give.
  struct MapEntry {
    double angleRad;
    double rangeM;
    FusePoint point;
    int inputOrder;  // of equal angles the first point stays
    bool angleExact;
  };
  static double exactAngle(const MapEntry &entry);
  // FuseLine::isNearVertical for the entry's beam.
  static bool isNearVertical(const MapEntry &entry);
  // A fitted segment: the map entries first..last and their line.
  struct KeptLine {
    int first;
    int last;
    FuseLine line;
  };
  struct Segment {
    int first;
    int last;
  };
  // The working data of one call. Nothing in it outlives the call's meaning; the buffers are kept
  // only so that a full scan does not fault in fresh pages on every call.
  struct Workspace {
    std::vector<char> claimed;  // per grid slot: holds a point not below the minimum range
    std::vector<FusePoint> cartesian;
    std::vector<double> sourceAngles;  // the input angle of each Cartesian point, or NaN
    std::vector<double> angles;        // the map angle of each Cartesian point
    std::vector<char> exact;           // whether that is atan2's own
    std::vector<MapEntry> map;
    std::set<int> breakpoints;
    std::vector<Segment> segments;
    std::vector<KeptLine> kept;
    std::vector<char> erased;  // per map entry
    std::vector<FusePoint> fitPoints;
    std::vector<double> lineRanges;  // of one kept line's inner points
  };

  // Everything after the copy of in's fields: out holds them, its points are written anew.
  void fuse(const LaserScan &in, float inc, LaserScan &out);
  static void toCartesian(const LaserScan &scan, const BeamTable::Direction *beams, std::vector<FusePoint> &points,
                          std::vector<double> &sourceAngles);
  static void buildPointMap(const std::vector<FusePoint> &points, const std::vector<double> &sourceAngles,
                            Workspace &w);
  static void findBreakpoints(const std::vector<MapEntry> &map, std::set<int> &breakpoints);
  void splitSegments(const std::vector<MapEntry> &map, std::set<int> &breakpoints, std::vector<Segment> &segments) const;
  static void fitSegments(const std::vector<MapEntry> &map, const std::vector<Segment> &segments,
                          std::vector<FusePoint> &fitPoints, std::vector<KeptLine> &kept);
  static void eraseUsedRanges(const std::vector<Segment> &segments, std::vector<char> &erased);
  void writeBack(const std::vector<MapEntry> &map, const std::vector<char> &erased, const std::vector<KeptLine> &kept,
                 LaserScan &out);
  static double rangeOnLine(const FuseLine &line, const MapEntry &entry);
  // The ranges at which the beams of map entries first..last meet the line, in their order.
  static void rangesOnLine(const std::vector<MapEntry> &map, int first, int last, const FuseLine &line,
                           std::vector<double> &ranges);

  // The straightness tolerance (m) of a segment that starts at rangeM.
  double tolerance(double rangeM) const;

  int m_lidarType = 0;  // of the last call; triangulation lidars (type 1) get a third of the tolerance
  Workspace m_work;
};
