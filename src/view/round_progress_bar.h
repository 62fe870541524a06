#pragma once
// Round gauge drawn as a ring: the range minimum..maximum is one full turn, the value a coloured
// segment that starts at the start angle and runs clockwise, and the value's text stands in the
// middle. The user may drag the value round the ring, but only inside the limit range and by
// small steps. Every stored value is announced through valueChanged.

#include <QGradientStops>
#include <QWidget>

// Degrees of ring the value covers, measured from the range's minimum; 0 for an empty range.
double roundGaugeArcDegrees(double value, double minimum, double maximum);

// The value under a cursor at offset (dx, dy) pixels from the ring's centre, y growing downwards,
// for a ring whose minimum lies at startAngle degrees (counter-clockwise from 3 o'clock).
double roundGaugeDragCandidate(int dx, int dy, double startAngle, double minimum, double maximum);

// Whether a drag may store candidate: inside the limits, a step below 15 % of the range (so a
// fast sweep cannot jump across the ring), and a real change.
bool roundGaugeAcceptsDrag(double candidate, double value, double limitMinimum, double limitMaximum,
                           double minimum, double maximum);

class QRoundProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit QRoundProgressBar(QWidget *parent = nullptr);
  ~QRoundProgressBar() override;

  double minimum() const { return m_min; }
  double maximum() const { return m_max; }
  double value() const { return m_value; }
  double limitMinimum() const { return m_limitMin; }
  double limitMaximum() const { return m_limitMax; }
  double startAngle() const { return m_startAngle; }
  QString format() const { return m_format; }
  QGradientStops gradientStops() const { return m_gradientData; }
  bool isPressed() const { return m_pressed; }

  void setStartAngle(double angle);
  void setGradientStops(const QGradientStops &stops);
  void setFormat(const QString &format);

  QSize minimumSizeHint() const override { return QSize(32, 32); }
  int heightForWidth(int w) const override { return w; }
  bool hasHeightForWidth() const override { return true; }

  virtual QString valueText(double value) const;

 signals:
  void valueChanged(double value);

 public slots:
  void setRange(double min, double max);
  void setMinimum(double min);
  void setMaximum(double max);
  void setValue(double val);
  void setValue(int val);
  void setLimitMaximum(double max);
  void setLimitRange(double min, double max);

 protected:
  virtual void paintBackground(QPainter &painter, const QRectF &baseRect);
  virtual void paintBase(QPainter &painter, const QRectF &baseRect, const QRectF &innerRect);
  virtual void paintValue(QPainter &painter, const QRectF &baseRect, double value, double arcLength,
                          const QRectF &innerRect);
  virtual void computeInnerRect(const QRectF &baseRect, double outerRadius, QRectF &innerRect, double &innerRadius);
  virtual void paintInnerBackground(QPainter &painter, const QRectF &innerRect);
  virtual void paintText(QPainter &painter, const QRectF &innerRect, double innerRadius, double value);
  virtual void formatChanged();

  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void applyValue(double v);
  void rebuildValueBrush();

  // Last cursor position relative to the ring's centre while dragging.
  int m_cursorX = 0;
  int m_cursorY = 0;
  bool m_pressed = false;
  double m_limitMin = 3;
  double m_limitMax = 18;
  double m_min = 0;
  double m_max = 20;
  double m_value = 10;
  float m_innerOuterRate = 0.75f;
  double m_startAngle = 90;  // degrees counter-clockwise from 3 o'clock
  double m_outlinePenWidth = 1;
  QGradientStops m_gradientData;
  bool m_rebuildBrush = false;
  QString m_format = QStringLiteral("%p%");
  int m_decimals = 1;
  enum FormatFlag { HasValue = 1, HasPercent = 2, HasSteps = 4 };
  int m_formatFlags = HasPercent;
};
