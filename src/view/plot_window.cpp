#include "plot_window.h"

#include "plot.h"

#include <QGridLayout>

PlotWindow::PlotWindow(QWidget *parent) : QWidget(parent) {
  plot = new Plot(this, kScanCapacity);
  connect(plot, &Plot::modeChanged, this, &PlotWindow::modeChanged);
  m_layout = new QGridLayout(this);
  // The view fills its window; the main window's grid spaces the three windows.
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->addWidget(plot);
}

PlotWindow::~PlotWindow() {
  delete plot;
  plot = nullptr;
  delete m_layout;
}

void PlotWindow::resizeEvent(QResizeEvent *event) {
  // The layout has already given the view its new size.
  if (plot) plot->layoutOverlays(m_statisticsVisible);
  QWidget::resizeEvent(event);
}
