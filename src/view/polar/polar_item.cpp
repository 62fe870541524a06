/*
 * Ties an item to at most one plot and reports its changes there; while detached, itemChanged does
 * nothing.
 */
#include "polar_item.h"

#include "polar_plot.h"

PolarItem::PolarItem(const QString &title) : m_title(title) {}

PolarItem::~PolarItem() { attach(nullptr); }

// Leaves the old plot before joining the new one; null only detaches, as the destructor does.
void PolarItem::attach(PolarPlot *plot) {
  if (plot == m_plot) return;
  if (m_plot) m_plot->detachItem(this);
  m_plot = plot;
  if (m_plot) m_plot->attachItem(this);
}

void PolarItem::setZ(double z) {
  if (z == m_z) return;
  // Re-insert so that the plot's list stays sorted by z.
  PolarPlot *plot = m_plot;
  if (plot) plot->detachItem(this);
  m_z = z;
  if (plot) plot->attachItem(this);
  itemChanged();
}

void PolarItem::setVisible(bool visible) {
  if (visible == m_visible) return;
  m_visible = visible;
  itemChanged();
}

void PolarItem::itemChanged() {
  if (m_plot) m_plot->plotChanged();
}
