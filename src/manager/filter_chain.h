#pragma once
// The five scan filters in their fixed order (noise, tail, glare, status code, jitter) and one
// enabled flag each. The main window owns one chain, builds its filter menu from filters(),
// switches flags through setEnabled and passes every scan through run. Each flag is kept in the
// settings under the filter's translated name, so every interface language has its own set.
// GUI thread only.

#include "filter_interface.h"

#include <QSettings>

#include <memory>
#include <vector>

class FilterChain {
 public:
  // Creates the filters and reads their flags (default off) from settings, which must outlive
  // the chain.
  explicit FilterChain(QSettings &settings);
  ~FilterChain();
  FilterChain(const FilterChain &) = delete;
  FilterChain &operator=(const FilterChain &) = delete;

  // In chain order; the objects live as long as the chain.
  const std::vector<FilterInterface *> &filters() const { return m_filters; }
  FilterInterface *tailFilter() const { return m_filters[1]; }

  bool isEnabled(const FilterInterface *filter) const;
  // Sets the flag and stores it under the filter's name(). An object of no chain is ignored.
  void setEnabled(const FilterInterface *filter, bool enabled);

  // The scan after every enabled filter, in chain order; the scan itself when none is enabled.
  // lidarType and version are those of the configured model, also during playback.
  LaserScan run(const LaserScan &scan, int lidarType, int version) const;

 private:
  int indexOf(const FilterInterface *filter) const;

  QSettings &m_settings;
  std::vector<std::unique_ptr<FilterInterface>> m_owned;
  std::vector<FilterInterface *> m_filters;
  std::vector<bool> m_enabled;
};
