#include "filter_chain.h"

#include "beam_table.h"
#include "laser_fuse.h"
#include "noise_filter.h"
#include "ping_pang_filter.h"
#include "sun_glass_filter.h"

#include <QCoreApplication>

FilterChain::FilterChain(QSettings &settings) : m_settings(settings) {
  m_owned.push_back(std::make_unique<NoiseFilter>());
  m_owned.push_back(std::make_unique<NoiseFilter>());
  // The tail filter is a second noise filter; its name belongs to the main window's catalogue.
  m_owned.back()->setName(QCoreApplication::translate("OrvixMainWindow", "TailFilter"));
  m_owned.push_back(std::make_unique<SunGlassFilter>());
  m_owned.push_back(std::make_unique<PingPangFilter>());
  m_owned.push_back(std::make_unique<LaserFuse>());
  // The removing filters change no angle, so one table of directions serves the whole chain.
  const auto beams = std::make_shared<BeamTable>();
  for (const auto &filter : m_owned) {
    filter->shareBeamTable(beams);
    m_filters.push_back(filter.get());
    m_enabled.push_back(m_settings.value(filter->name(), false).toBool());
  }
}

FilterChain::~FilterChain() = default;

int FilterChain::indexOf(const FilterInterface *filter) const {
  for (size_t i = 0; i < m_filters.size(); ++i)
    if (m_filters[i] == filter) return int(i);
  return -1;
}

bool FilterChain::isEnabled(const FilterInterface *filter) const {
  const int i = indexOf(filter);
  return i >= 0 && m_enabled[size_t(i)];
}

void FilterChain::setEnabled(const FilterInterface *filter, bool enabled) {
  const int i = indexOf(filter);
  if (i < 0) return;
  m_enabled[size_t(i)] = enabled;
  m_settings.setValue(filter->name(), enabled);
}

LaserScan FilterChain::run(const LaserScan &scan, int lidarType, int version) const {
  LaserScan current = scan;
  for (size_t i = 0; i < m_filters.size(); ++i) {
    if (!m_enabled[i]) continue;
    // The tail object is told its mode before every run, so nothing else can leave it in noise mode.
    if (m_filters[i] == tailFilter()) m_filters[i]->setMode(1);
    // In place: a copy of the scan per filter would cost about as much as a removing filter.
    m_filters[i]->filter(current, lidarType, version, current);
  }
  return current;
}
