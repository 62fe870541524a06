/*
 * Stores a filter's name, mode and beam table, creating the table on first use if none was shared.
 */
#include "filter_interface.h"

#include "beam_table.h"

#include <utility>

FilterInterface::FilterInterface() = default;

FilterInterface::~FilterInterface() = default;

void FilterInterface::shareBeamTable(std::shared_ptr<BeamTable> table) { m_beams = std::move(table); }

BeamTable &FilterInterface::beamTable() {
  // After shareBeamTable(nullptr) this makes a fresh, unshared table, so the dereference below
  // never meets null.
  if (!m_beams) m_beams = std::make_shared<BeamTable>();
  return *m_beams;
}

QString FilterInterface::name() const { return m_name; }

void FilterInterface::setName(const QString &name) { m_name = name; }

void FilterInterface::setMode(int mode) { m_mode = mode; }
