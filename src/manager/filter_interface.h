#pragma once
// The contract of the scan filters. A filter turns one scan into another with the same points in
// the same order: the removing filters only set ranges to 0 (every consumer reads range 0 as an
// invalid point), the jitter filter re-grids angles and straightens ranges. Filters run on the GUI
// thread, one call at a time, and keep nothing between calls that could change a result: their
// fixed parameters, and the directions of the beams, which follow from the angles alone.

#include "scan_records.h"

#include <QObject>
#include <QString>

#include <memory>

class BeamTable;

class FilterInterface : public QObject {
  Q_OBJECT
 public:
  ~FilterInterface() override;

  // Fills out from in: first a copy of every field of in, then the filter's changes. in and out
  // may be one scan, which is then filtered in place.
  virtual void filter(const LaserScan &in, int lidarType, int version, LaserScan &out) = 0;
  // The translated display name; it is also the settings key of the filter's enabled flag.
  virtual QString name() const;
  virtual QString version() const = 0;
  virtual void setName(const QString &name);
  virtual void setMode(int mode);

  // The beams' directions come from this table from now on; a chain gives all its filters one.
  // Without, a filter keeps a table of its own.
  void shareBeamTable(std::shared_ptr<BeamTable> table);

 protected:
  FilterInterface();

  BeamTable &beamTable();

  int m_mode = 0;
  QString m_name;

 private:
  std::shared_ptr<BeamTable> m_beams;
};
