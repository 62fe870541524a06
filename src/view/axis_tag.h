#pragma once
// A value tag beside a value axis: an arrow pointing at a value on the axis rectangle's right
// edge and a framed label with the value's text to the arrow's right. It is a child of the axis
// and its three items live on the axis's plot.

#include <QBrush>
#include <QObject>
#include <QPen>
#include <QPointer>
#include <qcustomplot.h>

class AxisTag : public QObject {
  Q_OBJECT
 public:
  explicit AxisTag(QCPAxis *parentAxis);
  ~AxisTag() override;

  void setPen(const QPen &pen);
  void setBrush(const QBrush &brush);
  void setText(const QString &text);
  void updatePosition(double value);
  // Pixels the tag reaches beyond the axis rectangle's right edge with this text: the arrow and
  // the framed label.
  int reachFor(const QString &text) const;

  QCPItemTracer *tracer() const { return m_tracer; }
  QCPItemLine *arrow() const { return m_arrow; }
  QCPItemText *label() const { return m_label; }

 private:
  QCPAxis *m_axis;
  // Guarded: the plot deletes its items when it goes first.
  QPointer<QCPItemTracer> m_tracer;
  QPointer<QCPItemLine> m_arrow;
  QPointer<QCPItemText> m_label;
};
