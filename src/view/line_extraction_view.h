#pragma once
// The line extraction between the main window and the scan view: the point lists the window
// keeps of the last scan it drew, and the drawing of extracted segments into a view.

#include "line_extractor.h"
#include "scan_records.h"

#include <QPointF>
#include <QVector>

#include <cstdint>
#include <vector>

class Plot;

// One entry per point of a drawn scan beyond 10 mm, in scan order: the angle the view shows
// (rad, [0, 2π), zero offset included), the count of points taken before it, the range (m) and
// the point in the lidar's plane (m).
struct LinePointLists {
  std::vector<double> angles;
  std::vector<int32_t> indices;
  std::vector<double> ranges;
  std::vector<double> x;
  std::vector<double> y;
};

// scan: the filtered scan; shown: its points as handed to the view (angle rad, range mm), one
// per point of scan.
LinePointLists linePointsOf(const LaserScan &scan, const QVector<QPointF> &shown);

// Segments longer than 0.5 m go, in order, into the view's line-segment series 0, 1, ... (the
// view keeps at most 30), each as its two end points (angle rad, range mm); each also writes a
// line to the debug stream. Nothing is replotted. Returns the number of segments longer than 0.5 m.
int drawExtractedLines(Plot &view, const std::vector<ExtractedLine> &lines);
