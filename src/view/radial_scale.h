#pragma once
// How far the scan views' radial scale reaches.
//
// The RV7's modules see a few hundred millimetres, and its views keep the fixed scale of 0 to
// 400 mm with a circle every 1.5 mm. Every other source (the other models live, ROS bags, CLF and
// debug text files, recordings of other devices) may see many metres; its views would show an
// empty disc with the whole room outside the canvas. For those the scale ends at the smallest
// 400·2^k mm that holds 99 % of the points of the first scans after a start or a load: the one
// far echo in a hundred does not shrink the room into the middle of the view. The grid step
// grows in proportion, so the grid looks as it does at 400 mm and only its numbers change; the
// magnifier's zoom factor stays relative to the whole scale.
//
// The choice is made once per start or load, never per scan: after it, feed() costs one test.

#include "scan_records.h"

#include <QVector>

#include <optional>
#include <vector>

namespace radial_scale {

constexpr double kFixedEndMm = 400.0;
constexpr double kFixedStepMm = 1.5;
// The far end never grows beyond 400·2^12 mm (1.6 km): no lidar of ours sees further, and a
// bogus range from a file must not make the scale meaningless.
constexpr double kMaxEndMm = kFixedEndMm * 4096.0;
constexpr double kHeldShare = 0.99;

// The device behind the fixed scale: the RV7's lidar type in the model list, and its model code
// in the identity that a recording's header keeps.
constexpr int kRv7LidarType = 4;
constexpr uint8_t kRv7ModelCode = 50;

// The scale end for these ranges (mm): the smallest 400·2^k, k >= 0, at or beyond the range that
// 99 % of the points do not exceed. Ranges of 0 or less (no return) and non-finite ones are not
// points; with none left the answer is the fixed end.
double fittedEndMm(std::vector<float> rangesMm);

// The circle step that goes with a scale end: 1.5 mm at 400 mm, in proportion elsewhere.
double stepForEndMm(double endMm);

}  // namespace radial_scale

// Chooses the scale end for the views from the first scans of a source. The window tells it
// when a live start or a play-list load begins, hands it the live scans, and applies what it
// answers to all three views. GUI thread only.
class RadialScaleChooser {
 public:
  // Scans with at least one point that decide; scans without any are passed over, but after
  // kMaxScansWaited scans the choice is given up and the views keep their scale.
  static constexpr int kScansToSee = 5;
  static constexpr int kMaxScansWaited = 50;

  // A live start of a lidar of this type. The RV7 gets the fixed end at once; any other type
  // starts the collection, and the answer comes from feed().
  std::optional<double> startLive(int lidarType);
  // A live scan. Answers the end once, when the first scans have been seen; nothing otherwise.
  std::optional<double> feed(const LaserScan &scan);
  // A loaded play list, decided at once from its first scans. recordingDevice is the identity
  // the header of a recording names, null for the files that carry none. Nothing for a list
  // whose first scans hold no point. 'playList' is any sequence of LaserScans in playing order
  // (the records library's play list, which this library does not depend on).
  template <class Scans>
  std::optional<double> startPlayList(const Scans &playList, const device_info *recordingDevice) {
    if (!startFile(recordingDevice)) return radial_scale::kFixedEndMm;
    for (const LaserScan &scan : playList)
      if (collect(scan)) break;
    return decide();
  }

  bool isCollecting() const { return m_collecting; }

 private:
  void restart();
  // Starts a file's collection: false for an RV7 recording, whose end is fixed.
  bool startFile(const device_info *recordingDevice);
  // Adds the scan's points; true when enough scans have been seen to decide.
  bool collect(const LaserScan &scan);
  std::optional<double> decide();

  bool m_collecting = false;
  int m_scansSeen = 0;
  int m_scansWithPoints = 0;
  std::vector<float> m_rangesMm;
};
