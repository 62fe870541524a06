#include "axis_tag.h"

#include <QFontMetrics>
#include <qcustomplot.h>

namespace {
constexpr int kArrowLengthPx = 15;
}  // namespace

AxisTag::AxisTag(QCPAxis *parentAxis) : QObject(parentAxis), m_axis(parentAxis) {
  QCustomPlot *plot = parentAxis->parentPlot();

  // The tracer is the invisible anchor: x as a share of the axis rectangle (1 is its right
  // edge), y in the axis's own value.
  m_tracer = new QCPItemTracer(plot);
  m_tracer->setVisible(false);
  m_tracer->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
  m_tracer->position->setTypeY(QCPItemPosition::ptPlotCoords);
  m_tracer->position->setAxisRect(parentAxis->axisRect());
  m_tracer->position->setAxes(nullptr, parentAxis);
  m_tracer->position->setCoords(1, 0);

  m_arrow = new QCPItemLine(plot);
  m_arrow->setLayer(QStringLiteral("overlay"));
  m_arrow->setClipToAxisRect(false);
  m_arrow->setHead(QCPLineEnding::esSpikeArrow);
  m_arrow->end->setParentAnchor(m_tracer->position);
  m_arrow->start->setParentAnchor(m_arrow->end);
  m_arrow->start->setCoords(kArrowLengthPx, 0);  // pixels right of the tip

  m_label = new QCPItemText(plot);
  m_label->setLayer(QStringLiteral("overlay"));
  m_label->setClipToAxisRect(false);
  m_label->setPadding(QMargins(3, 0, 3, 0));
  m_label->setBrush(QBrush(Qt::white));
  m_label->setPen(QPen(Qt::blue));
  m_label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_label->position->setParentAnchor(m_arrow->start);
}

AxisTag::~AxisTag() {
  if (m_tracer) m_tracer->parentPlot()->removeItem(m_tracer);
  if (m_arrow) m_arrow->parentPlot()->removeItem(m_arrow);
  if (m_label) m_label->parentPlot()->removeItem(m_label);
}

void AxisTag::setPen(const QPen &pen) {
  m_arrow->setPen(pen);
  m_label->setPen(pen);
}

void AxisTag::setBrush(const QBrush &brush) { m_label->setBrush(brush); }

void AxisTag::setText(const QString &text) { m_label->setText(text); }

void AxisTag::updatePosition(double value) {
  m_tracer->position->setCoords(1, value);
  // An axis moved outwards by its offset would otherwise have its tag drawn over its ticks.
  m_arrow->end->setCoords(m_axis->offset(), 0);
}

int AxisTag::reachFor(const QString &text) const {
  const QMargins padding = m_label->padding();
  const int penPx = 2 * qMax(1, int(m_label->pen().widthF() + 0.5));
  return kArrowLengthPx + padding.left() + padding.right() + penPx +
         QFontMetrics(m_label->font()).horizontalAdvance(text);
}
