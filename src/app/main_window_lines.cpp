// Line extraction over the last drawn scan, drawn into the first module's view.
#include "orvix_main_window.h"

#include "plot.h"
#include "plot_window.h"

void OrvixMainWindow::extractOdometryLines() {
  lineExtractor.setScanPoints(linePoints.angles, linePoints.indices, linePoints.ranges, linePoints.x, linePoints.y);
  std::vector<ExtractedLine> lines;
  lineExtractor.extract(lines);
  drawExtractedLines(*plotWindows[0]->plot, lines);
}
