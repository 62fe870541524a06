/*
 * Paints a value as a ring segment and lets the mouse drag it. Setters store state and request a
 * repaint, some also marking the gradient brush stale; paintEvent() rebuilds that brush if needed
 * and then layers ring, segment, inner disc and text. A drag turns the cursor offset into a
 * candidate value, and an accepted one goes through applyValue(), the same path setValue() takes,
 * which clamps, emits valueChanged and repaints.
 */
#include "round_progress_bar.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

double roundGaugeArcDegrees(double value, double minimum, double maximum) {
  const double span = maximum - minimum;
  if (span <= 0) return 0;
  return (value - minimum) * 360.0 / span;
}

// Example for a range of 0 to 20 and a start angle of 90: straight up gives -90 + 90 = 0, the
// minimum; 3 o'clock gives 90 degrees and 5; 9 o'clock gives 180 + 90 = 270 degrees and 15.
double roundGaugeDragCandidate(int dx, int dy, double startAngle, double minimum, double maximum) {
  // atan2 with y growing downwards runs clockwise from 3 o'clock; adding the start angle (which
  // is counter-clockwise) measures clockwise from where the value segment begins.
  double angle = std::atan2(double(dy), double(dx)) * 180.0 / M_PI + startAngle;
  // fmod keeps the sign of its first operand, so a negative angle still needs a full turn added.
  angle = std::fmod(angle, 360.0);
  if (angle < 0) angle += 360.0;
  return minimum + angle * (maximum - minimum) / 360.0;
}

bool roundGaugeAcceptsDrag(double candidate, double value, double limitMinimum, double limitMaximum,
                           double minimum, double maximum) {
  // With a range of 0 to 20 a step must stay below 3. This also stops a drag at the seam: from 17
  // to 1 counts as a step of 16, not 4.
  return candidate >= limitMinimum && candidate <= limitMaximum &&
         std::fabs(candidate - value) < 0.15 * (maximum - minimum) && candidate != value;
}

QRoundProgressBar::QRoundProgressBar(QWidget *parent) : QWidget(parent) {
  // A window of its own above the parent; only the ring and the text are painted.
  setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
  setAttribute(Qt::WA_TranslucentBackground);
}

QRoundProgressBar::~QRoundProgressBar() = default;

void QRoundProgressBar::setRange(double min, double max) {
  m_min = min;
  m_max = max;
  if (m_max < m_min) std::swap(m_min, m_max);
  // The value follows the new range silently: this clamp does not emit valueChanged.
  m_value = qBound(m_min, m_value, m_max);
  if (!m_gradientData.isEmpty()) m_rebuildBrush = true;
  update();
}

void QRoundProgressBar::setMinimum(double min) { setRange(min, m_max); }
void QRoundProgressBar::setMaximum(double max) { setRange(m_min, max); }

void QRoundProgressBar::setValue(double val) {
  // Compared before clamping, so 25 on a gauge already at its maximum of 20 announces 20 again.
  if (val != m_value) applyValue(val);
}

// The cast selects the double overload; without it this method would call itself.
void QRoundProgressBar::setValue(int val) { setValue(double(val)); }

void QRoundProgressBar::setLimitMaximum(double max) { setLimitRange(m_limitMin, max); }

void QRoundProgressBar::setLimitRange(double min, double max) {
  m_limitMin = min;
  m_limitMax = max;
  if (m_limitMax < m_limitMin) std::swap(m_limitMin, m_limitMax);
  // The limits bind drags and the value held at this moment. setValue() clamps to the range alone,
  // so it can store 19 under limits of 3 to 18.
  m_value = qBound(m_limitMin, m_value, m_limitMax);
  if (!m_gradientData.isEmpty()) m_rebuildBrush = true;
  update();
}

void QRoundProgressBar::setStartAngle(double angle) {
  if (angle == m_startAngle) return;
  m_startAngle = angle;
  if (!m_gradientData.isEmpty()) m_rebuildBrush = true;
  update();
}

void QRoundProgressBar::setGradientStops(const QGradientStops &stops) {
  if (stops == m_gradientData) return;
  m_gradientData = stops;
  m_rebuildBrush = true;
  update();
}

void QRoundProgressBar::setFormat(const QString &format) {
  if (format == m_format) return;
  m_format = format;
  formatChanged();
}

void QRoundProgressBar::formatChanged() {
  // Records which placeholders occur, so that valueText() replaces just those. The flags are
  // private: an override has to call this method to keep them in step with the format.
  m_formatFlags = 0;
  if (m_format.contains(QLatin1String("%v"))) m_formatFlags |= HasValue;
  if (m_format.contains(QLatin1String("%p"))) m_formatFlags |= HasPercent;
  if (m_format.contains(QLatin1String("%m"))) m_formatFlags |= HasSteps;
  update();
}

void QRoundProgressBar::applyValue(double v) {
  m_value = qBound(m_min, v, m_max);
  emit valueChanged(m_value);
  update();
}

QString QRoundProgressBar::valueText(double value) const {
  QString text = m_format;
  const double span = m_max - m_min;
  if (m_formatFlags & HasValue) text.replace(QLatin1String("%v"), QString::number(value, 'f', m_decimals));
  if (m_formatFlags & HasPercent) {
    const double percent = span > 0 ? (value - m_min) / span * 100.0 : 0.0;
    text.replace(QLatin1String("%p"), QString::number(percent, 'f', m_decimals));
  }
  if (m_formatFlags & HasSteps) text.replace(QLatin1String("%m"), QString::number(span + 1, 'f', m_decimals));
  return text;
}

void QRoundProgressBar::rebuildValueBrush() {
  m_rebuildBrush = false;
  QConicalGradient gradient(0.5, 0.5, m_startAngle);
  gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
  // A conical gradient runs counter-clockwise; mirrored stops run clockwise with the segment.
  for (const QGradientStop &stop : m_gradientData) gradient.setColorAt(1.0 - stop.first, stop.second);
  QPalette pal = palette();
  pal.setBrush(QPalette::Highlight, QBrush(gradient));
  setPalette(pal);
}

void QRoundProgressBar::paintEvent(QPaintEvent *) {
  const double outerSize = qMin(width(), height());
  const QRectF baseRect(1, 1, outerSize - 2, outerSize - 2);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Has to come before paintValue(), which takes its brush from the palette's Highlight role,
  // where the rebuild stores the gradient.
  if (m_rebuildBrush) rebuildValueBrush();
  paintBackground(painter, QRectF(0, 0, width(), height()));
  QRectF innerRect;
  double innerSize = 0;
  computeInnerRect(baseRect, outerSize, innerRect, innerSize);
  paintBase(painter, baseRect, innerRect);
  paintValue(painter, baseRect, m_value, roundGaugeArcDegrees(m_value, m_min, m_max), innerRect);
  paintInnerBackground(painter, innerRect);
  paintText(painter, innerRect, innerSize, m_value);
}

void QRoundProgressBar::paintBackground(QPainter &painter, const QRectF &baseRect) {
  painter.fillRect(baseRect, QBrush());  // the translucent window shows through
}

// Both radius parameters carry side lengths: an outer side of 200 at a rate of 0.75 gives an inner
// side of 150, set in by 25 on each edge.
void QRoundProgressBar::computeInnerRect(const QRectF &, double outerRadius, QRectF &innerRect, double &innerRadius) {
  innerRadius = double(m_innerOuterRate) * outerRadius;
  const double offset = (outerRadius - innerRadius) / 2;
  innerRect = QRectF(offset, offset, innerRadius, innerRadius);
}

void QRoundProgressBar::paintBase(QPainter &painter, const QRectF &baseRect, const QRectF &innerRect) {
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addEllipse(baseRect);
  ring.addEllipse(innerRect);
  painter.setPen(QPen(palette().shadow().color(), m_outlinePenWidth));
  painter.setBrush(palette().base());
  painter.drawPath(ring);
}

void QRoundProgressBar::paintValue(QPainter &painter, const QRectF &baseRect, double value, double arcLength,
                                   const QRectF &innerRect) {
  if (value == m_min) return;
  const QPointF centre = baseRect.center();
  QPainterPath segment;
  segment.setFillRule(Qt::WindingFill);
  // Outer pie clockwise and inner pie counter-clockwise: their windings cancel inside the inner
  // circle, leaving the ring segment.
  segment.moveTo(centre);
  // Qt sweeps counter-clockwise for positive lengths, hence the minus. The inner arc below starts
  // where this one ends and runs back to the start angle.
  segment.arcTo(baseRect, m_startAngle, -arcLength);
  segment.lineTo(centre);
  segment.moveTo(centre);
  segment.arcTo(innerRect, m_startAngle - arcLength, arcLength);
  segment.lineTo(centre);
  painter.setBrush(palette().highlight());
  painter.setPen(Qt::NoPen);
  painter.drawPath(segment);
}

void QRoundProgressBar::paintInnerBackground(QPainter &painter, const QRectF &innerRect) {
  painter.setBrush(palette().alternateBase());
  painter.drawEllipse(innerRect);
}

void QRoundProgressBar::paintText(QPainter &painter, const QRectF &innerRect, double innerRadius, double value) {
  if (m_format.isEmpty()) return;
  QFont f(font());
  // More decimals make a longer text, so the font shrinks: one decimal gives 0.27 of the inner
  // side, 40 pixels for 150. The factor stops at 0.05, and the size at 1 because Qt requires a
  // pixel size above zero.
  f.setPixelSize(qMax(1, int(qMax(0.35 - m_decimals * 0.08, 0.05) * innerRadius)));
  painter.setFont(f);
  painter.setPen(palette().text().color());
  painter.drawText(innerRect, Qt::AlignCenter, valueText(value));
}

void QRoundProgressBar::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    m_pressed = true;
    event->accept();
  }
  QWidget::mousePressEvent(event);
}

void QRoundProgressBar::mouseReleaseEvent(QMouseEvent *event) {
  m_pressed = false;
  QWidget::mouseReleaseEvent(event);
}

void QRoundProgressBar::mouseMoveEvent(QMouseEvent *event) {
  if (m_pressed && event->buttons() != Qt::NoButton) {
    const int side = qMin(width(), height()) - 2;
    const double centre = side / 2.0 + 1;  // the outer circle's centre
    const QPoint pos = mapFromGlobal(event->globalPos());
    m_cursorX = int(pos.x() - centre);
    m_cursorY = int(pos.y() - centre);
    const double candidate = roundGaugeDragCandidate(m_cursorX, m_cursorY, m_startAngle, m_min, m_max);
    // A refused candidate leaves the value where it was, and the drag takes hold again once the
    // cursor comes back within one permitted step of it.
    if (roundGaugeAcceptsDrag(candidate, m_value, m_limitMin, m_limitMax, m_min, m_max)) applyValue(candidate);
    event->accept();
  }
  QWidget::mouseMoveEvent(event);
}
