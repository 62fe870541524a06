#include "intensity_symbol.h"

#include <qwt_painter.h>

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

void qwtIntensityColor(float x, float &red, float &green, float &blue) {
  if (x > 1.0f) {
    red = 1.0f, green = 0.0f, blue = 0.0f;
    return;
  }
  if (x < 0.0f) {
    red = 1.0f, green = 0.0f, blue = 1.0f;
    return;
  }
  const float a = 5.0f * x + 1.0f;
  const int d = static_cast<int>(a);  // a >= 1 here: truncation is the floor, without a libm call
  const float f = a - static_cast<float>(d);
  const float k = (d % 2 != 0) ? 1.0f - f : f;
  if (d <= 1) {
    red = k, green = 0.0f, blue = 1.0f;
  } else if (d == 2) {
    red = 0.0f, green = k, blue = 1.0f;
  } else if (d == 3) {
    red = 0.0f, green = 1.0f, blue = k;
  } else if (d == 4) {
    red = k, green = 1.0f, blue = 0.0f;
  } else {
    red = 1.0f, green = k, blue = 0.0f;
  }
}

QColor intensityColor(double intensity, float minIntensity, float maxIntensity) {
  float span = maxIntensity - minIntensity;
  if (span == 0.0f) span = 1e20f;  // one intensity for the whole scan: everything at the low end
  const float t = (static_cast<float>(intensity) - minIntensity) / span;
  float c = 1.0f;  // t <= 0 and NaN
  if (t > 0.0f && t < 1.0f)
    c = 1.0f - t;
  else if (t >= 1.0f)
    c = 0.0f;
  float r, g, b;
  qwtIntensityColor(c, r, g, b);
  return QColor(static_cast<int>(r * 255.0f), static_cast<int>(g * 255.0f),
                static_cast<int>(b * 255.0f));
}

namespace {

// The colour of block i: the symbol's own for plain points, else that of the point's intensity,
// from the curve's known colours where it has them.
struct BlockColours {
  const IntensityPair *values;
  const QRgb *known;
  QRgb plain;
  float minIntensity, maxIntensity;
  QRgb operator()(int i) const {
    if (!values) return plain;
    return known ? known[i] : intensityColor(values[i].y(), minIntensity, maxIntensity).rgba();
  }
};

// Writes opaque blocks of colour into the image a raster painter paints on, exactly where the
// painter's fillRect would put them: through its device transform (a whole-pixel translation),
// within its clip and the engine's system clip. Anything else (scaling, a clip that is not one
// rectangle, opacity, other devices or formats) is left to the painter.
class BlockWriter {
 public:
  bool begin(QPainter *painter) {
    QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()) return false;
    if (engine->paintDevice()->devType() != QInternal::Image) return false;
    auto *image = static_cast<QImage *>(engine->paintDevice());
    switch (image->format()) {
      case QImage::Format_RGB32:
      case QImage::Format_ARGB32:
      case QImage::Format_ARGB32_Premultiplied:
        break;
      default:
        return false;
    }
    if (painter->opacity() != 1.0) return false;
    const QTransform t = painter->deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
      return false;
    m_dx = static_cast<int>(t.dx());
    m_dy = static_cast<int>(t.dy());
    QRect clip = image->rect();
    if (painter->hasClipping()) {
      const QRegion region = painter->clipRegion();
      // A rectangle only, and one on whole pixels, which the raster engine clips to exactly.
      if (region.rectCount() != 1 || QRectF(region.boundingRect()) != painter->clipBoundingRect()) return false;
      clip &= region.boundingRect().translated(m_dx, m_dy);
    }
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) {
      if (system.rectCount() != 1) return false;
      clip &= system.boundingRect();
    }
    m_left = clip.left();
    m_top = clip.top();
    m_right = clip.left() + clip.width();
    m_bottom = clip.top() + clip.height();
    // The engine paints into this very buffer, shared or not; a detaching bits() could hand out
    // a copy the painter never sees.
    m_bits = const_cast<uchar *>(image->constBits());
    m_stride = image->bytesPerLine();
    return true;
  }

  void fill(int x, int y, int w, int h, QRgb colour) const {
    // Thousands of calls a scan: the clip by hand, with no calls into Qt.
    const int left = std::max(x + m_dx, m_left);
    const int right = std::min(x + m_dx + w, m_right);
    const int top = std::max(y + m_dy, m_top);
    const int bottom = std::min(y + m_dy + h, m_bottom);
    if (left >= right) return;
    uchar *line = m_bits + static_cast<qsizetype>(top) * m_stride + static_cast<qsizetype>(left) * sizeof(QRgb);
    const int rows = bottom - top;
    // A scan's squares are three or four pixels wide: a row of a width known to the compiler is
    // one or two stores, where the loop over a row's pixels cost more than its stores.
    switch (right - left) {
      case 3:
        fillRows<3>(line, rows, colour);
        return;
      case 4:
        fillRows<4>(line, rows, colour);
        return;
      default:
        for (int row = 0; row < rows; ++row, line += m_stride) {
          auto *pixel = reinterpret_cast<QRgb *>(line);
          for (int col = 0; col < right - left; ++col) pixel[col] = colour;
        }
    }
  }

 private:
  template <int Width>
  void fillRows(uchar *line, int rows, QRgb colour) const {
    for (int row = 0; row < rows; ++row, line += m_stride) {
      auto *pixel = reinterpret_cast<QRgb *>(line);
      for (int col = 0; col < Width; ++col) pixel[col] = colour;
    }
  }

  uchar *m_bits = nullptr;
  qsizetype m_stride = 0;
  int m_dx = 0, m_dy = 0;
  // The clip, end exclusive.
  int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

}  // namespace

bool IntensitySymbol::usesPixmapCache(QPainter *painter) const {
  if (!QwtPainter::roundingAlignment(painter) || painter->transform().isScaling()) return false;
  switch (cachePolicy()) {
    case QwtSymbol::Cache:
      return true;
    case QwtSymbol::NoCache:
      return false;
    case QwtSymbol::AutoCache:
      break;
  }
  if (painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster) return true;
  switch (style()) {
    case QwtSymbol::XCross:
    case QwtSymbol::HLine:
    case QwtSymbol::VLine:
    case QwtSymbol::Cross:
      return false;
    case QwtSymbol::Pixmap:
      return !size().isEmpty() && size() != pixmap().size();
    default:
      return true;
  }
}

void IntensitySymbol::drawSymbols(QPainter *painter, const QPointF *points, int count,
                                  const IntensityPair *values, float minIntensity,
                                  float maxIntensity) const {
  if (count <= 0) return;
  if (count <= kMaxCachedPoints && usesPixmapCache(painter)) {
    // Qwt's own path: one cached pixmap stamped at every position, never coloured.
    QwtSymbol::drawSymbols(painter, points, count);
    return;
  }
  renderSymbols(painter, points, count, values, minIntensity, maxIntensity);
}

void IntensitySymbol::renderSymbols(QPainter *painter, const QPointF *points, int count) const {
  renderSymbols(painter, points, count, nullptr, kDefaultMinIntensity, kDefaultMaxIntensity);
}

void IntensitySymbol::renderSymbols(QPainter *painter, const QPointF *points, int count,
                                    const IntensityPair *values, float minIntensity,
                                    float maxIntensity) const {
  // A scan comes in chunks of a few hundred points, each written straight into the image
  // without touching the painter; saving and restoring its state around every chunk took about
  // a sixth of the scan's drawing.
  if (style() == QwtSymbol::Rect && writeBlocks(painter, points, count, values, minIntensity, maxIntensity)) return;
  painter->save();
  paintSymbols(painter, points, count, values, minIntensity, maxIntensity);
  painter->restore();
}

bool IntensitySymbol::writeBlocks(QPainter *painter, const QPointF *points, int count,
                                  const IntensityPair *values, float minIntensity, float maxIntensity) const {
  // A scan's thousands of squares, each one opaque block of colour with no pen or brush of its
  // own: written straight into the image's scan lines where the painter allows it.
  if (!QwtPainter::roundingAlignment(painter) || !outlineFillsAsBlock(painter, values != nullptr)) return false;
  BlockWriter writer;
  if (!writer.begin(painter)) return false;
  const BlockColours colourOf{values, m_knownColours, brush().color().rgba(), minIntensity, maxIntensity};
  const int w = size().width();
  const int h = size().height();
  for (int i = 0; i < count; ++i) {
    const QPointF &pos = points[i];
    writer.fill(qRound(pos.x()) - w / 2, qRound(pos.y()) - h / 2, w + 1, h + 1, colourOf(i));
  }
  return true;
}

void IntensitySymbol::paintSymbols(QPainter *painter, const QPointF *points, int count,
                                   const IntensityPair *values, float minIntensity, float maxIntensity) const {
  if (style() != QwtSymbol::Rect) {
    QwtSymbol::renderSymbols(painter, points, count);
    return;
  }
  QPen pen = this->pen();
  pen.setJoinStyle(Qt::MiterJoin);
  painter->setPen(pen);
  painter->setBrush(brush());
  painter->setRenderHint(QPainter::Antialiasing, false);

  const int w = size().width();
  const int h = size().height();
  const bool aligned = QwtPainter::roundingAlignment(painter);
  if (aligned && outlineFillsAsBlock(painter, values != nullptr)) {
    // Blocks the image's scan lines could not take (a clip of many rectangles, another device).
    const BlockColours colourOf{values, m_knownColours, brush().color().rgba(), minIntensity, maxIntensity};
    for (int i = 0; i < count; ++i) {
      const QPointF &pos = points[i];
      painter->fillRect(QRect(qRound(pos.x()) - w / 2, qRound(pos.y()) - h / 2, w + 1, h + 1),
                        QColor::fromRgba(colourOf(i)));
    }
    return;
  }
  QBrush brush = painter->brush();
  QRgb lastRgb = 0;
  bool coloured = false;
  for (int i = 0; i < count; ++i) {
    if (values) {
      const QColor colour = intensityColor(values[i].y(), minIntensity, maxIntensity);
      // Neighbouring points mostly share a colour; skipping the identical pen and brush changes
      // nothing on screen and saves most of the state changes of a scan.
      if (!coloured || colour.rgb() != lastRgb) {
        brush.setColor(colour);
        painter->setBrush(brush);
        pen.setColor(colour);
        painter->setPen(pen);
        lastRgb = colour.rgb();
        coloured = true;
      }
    }
    const QPointF &pos = points[i];
    if (aligned) {
      painter->drawRect(QRect(qRound(pos.x()) - w / 2, qRound(pos.y()) - h / 2, w, h));
    } else {
      painter->drawRect(QRectF(pos.x() - w / 2.0, pos.y() - h / 2.0, w, h));
    }
  }
}

bool IntensitySymbol::outlineFillsAsBlock(const QPainter *painter, bool coloured) const {
  // Qt's raster engine outlines an integer w x h rectangle with a thin solid pen on the pixels
  // from x to x + w and y to y + h; when the outline and the fill share one opaque colour, the
  // symbol is exactly the (w + 1) x (h + 1) block. The rectangles are drawn without
  // antialiasing whatever the painter's hint; anything else that could tell the two apart (other
  // engines, scaling or half-pixel shifts, blending modes, translucent, patterned or thick pens)
  // keeps the outlined rectangle.
  const QPen &pen = this->pen();
  const QBrush &brush = this->brush();
  if (size().width() < 1 || size().height() < 1) return false;
  if (!painter->paintEngine() || painter->paintEngine()->type() != QPaintEngine::Raster) return false;
  const QTransform &t = painter->transform();
  if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
    return false;
  const QPainter::CompositionMode mode = painter->compositionMode();
  if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) return false;
  if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern) return false;
  if (pen.widthF() != 0.0 && pen.widthF() != 1.0) return false;
  if (brush.style() != Qt::SolidPattern) return false;
  // Coloured points take one opaque colour for both; plain ones show the symbol's own.
  return coloured || (pen.color() == brush.color() && pen.color().alpha() == 255);
}
