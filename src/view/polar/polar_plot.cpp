#include "polar_plot.h"

#include "polar_item.h"
#include "vector_state.h"

#include <qwt_scale_engine.h>

#include <QPaintEngine>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// Canvas offset of a polar point from the pole, for azimuth angle phi (radians, counter-clockwise
// from 3 o'clock) and radius rPx; screen y grows downwards.
QPointF polarOffset(double rPx, double phi) { return QPointF(rPx * std::cos(phi), -rPx * std::sin(phi)); }

}  // namespace

PolarCanvas::PolarCanvas(PolarPlot *plot) : QFrame(plot), m_plot(plot) {
  setFrameStyle(QFrame::NoFrame);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QPointF PolarCanvas::transform(const QwtPointPolar &point) const {
  const QRectF pr = m_plot->plotRect(m_plot->canvasRect());
  const QwtScaleMap azimuthMap = m_plot->scaleMap(PolarPlot::ScaleAzimuth);
  const QwtScaleMap radialMap = m_plot->scaleMap(PolarPlot::ScaleRadius, pr.width() / 2.0);
  const QPointF pole = pr.center();
  if (point.radius() < radialMap.s1()) return pole;
  return pole + polarOffset(radialMap.transform(point.radius()), azimuthMap.transform(point.azimuth()));
}

QwtPointPolar PolarCanvas::invTransform(const QPointF &pos) const {
  const QRectF pr = m_plot->plotRect(m_plot->canvasRect());
  const QwtScaleMap azimuthMap = m_plot->scaleMap(PolarPlot::ScaleAzimuth);
  const QwtScaleMap radialMap = m_plot->scaleMap(PolarPlot::ScaleRadius, pr.width() / 2.0);
  const QPointF d = pos - pr.center();
  const double rPx = std::hypot(d.x(), d.y());
  double phi = std::atan2(-d.y(), d.x());
  // atan2 answers in (-pi, pi]; bring the angle into the turn the azimuth map covers.
  const double lo = std::min(azimuthMap.p1(), azimuthMap.p2());
  const double hi = std::max(azimuthMap.p1(), azimuthMap.p2());
  while (phi < lo) phi += kTwoPi;
  while (phi > hi) phi -= kTwoPi;
  return QwtPointPolar(azimuthMap.invTransform(phi), radialMap.invTransform(rPx));
}

void PolarCanvas::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  m_plot->drawCanvas(&painter, QRectF(contentsRect()));
}

PolarPlot::PolarPlot(QWidget *parent) : QFrame(parent), m_background(Qt::white) {
  for (ScaleData &scale : m_scales) {
    scale.engine = std::make_unique<QwtLinearScaleEngine>();
    updateScale(&scale - m_scales);
  }
  m_canvas = new PolarCanvas(this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_canvas);
}

PolarPlot::~PolarPlot() {
  // Items outlive nothing of ours; they only forget the plot.
  const QList<PolarItem *> items = m_items;
  for (PolarItem *item : items) item->detach();
}

void PolarPlot::setPlotBackground(const QBrush &brush) {
  if (brush == m_background) return;
  m_background = brush;
  plotChanged();
}

void PolarPlot::setAzimuthOrigin(double originRad) {
  if (originRad == m_originRad) return;
  m_originRad = originRad;
  azimuthChanged();
}

void PolarPlot::setScale(int scaleId, double min, double max, double step) {
  if (scaleId < 0 || scaleId >= ScaleCount) return;
  ScaleData &scale = m_scales[scaleId];
  scale.min = min;
  scale.max = max;
  scale.step = step;
  updateScale(scaleId);
  scaleId == ScaleAzimuth ? azimuthChanged() : plotChanged();
}

void PolarPlot::setScaleMaxMajor(int scaleId, int maxMajor) {
  if (scaleId < 0 || scaleId >= ScaleCount) return;
  m_scales[scaleId].maxMajor = std::max(1, maxMajor);
  updateScale(scaleId);
  scaleId == ScaleAzimuth ? azimuthChanged() : plotChanged();
}

void PolarPlot::setScaleMaxMinor(int scaleId, int maxMinor) {
  if (scaleId < 0 || scaleId >= ScaleCount) return;
  m_scales[scaleId].maxMinor = std::max(0, maxMinor);
  updateScale(scaleId);
  scaleId == ScaleAzimuth ? azimuthChanged() : plotChanged();
}

int PolarPlot::scaleMaxMinor(int scaleId) const {
  return (scaleId >= 0 && scaleId < ScaleCount) ? m_scales[scaleId].maxMinor : 0;
}

const QwtScaleDiv &PolarPlot::scaleDiv(int scaleId) const {
  return m_scales[std::clamp(scaleId, 0, ScaleCount - 1)].div;
}

QwtScaleEngine *PolarPlot::scaleEngine(int scaleId) const {
  return (scaleId >= 0 && scaleId < ScaleCount) ? m_scales[scaleId].engine.get() : nullptr;
}

void PolarPlot::updateScale(int scaleId) {
  ScaleData &scale = m_scales[scaleId];
  scale.div = scale.engine->divideScale(scale.min, scale.max, scale.maxMajor, scale.maxMinor, scale.step);
}

QwtScaleMap PolarPlot::scaleMap(int scaleId) const {
  return scaleMap(scaleId, plotRect().width() / 2.0);
}

QwtScaleMap PolarPlot::scaleMap(int scaleId, double radiusPx) const {
  QwtScaleMap map;
  const QwtScaleDiv &div = scaleDiv(scaleId);
  map.setScaleInterval(div.lowerBound(), div.upperBound());
  if (scaleId == ScaleAzimuth)
    map.setPaintInterval(m_originRad, m_originRad + kTwoPi);
  else
    map.setPaintInterval(0.0, radiusPx);
  return map;
}

void PolarPlot::zoom(const QwtPointPolar &pos, double factor) {
  if (!(factor > 0.0)) return;
  if (factor == m_zoomFactor && pos == m_zoomPos) return;
  m_zoomPos = pos;
  m_zoomFactor = factor;
  plotChanged();
}

void PolarPlot::unzoom() { zoom(QwtPointPolar(), 1.0); }

int PolarPlot::plotMargin() const {
  // Every transform asks for it (each mouse move, each replot), and a grid measures all its
  // azimuth labels to answer; the answer changes only with the items and the scales.
  if (m_marginPx >= 0) return m_marginPx;
  int margin = 0;
  for (const PolarItem *item : m_items)
    if (item->isVisible()) margin = std::max(margin, item->marginHint());
  m_marginPx = margin;
  return margin;
}

QRectF PolarPlot::canvasRect() const {
  // The canvas fills the plot's contents by construction. Reading the size from the plot keeps
  // the geometry right before the layout has run (a plot that was never shown, rendered into an
  // image).
  return QRectF(QPointF(0.0, 0.0), QSizeF(contentsRect().size()));
}

QRectF PolarPlot::plotRect() const { return plotRect(canvasRect()); }

QRectF PolarPlot::plotRect(const QRectF &canvasRect) const {
  const double side = std::max(0.0, std::min(canvasRect.width(), canvasRect.height()) - 2.0 * plotMargin());
  const double radiusPx = side / 2.0 / m_zoomFactor;
  QPointF pole = canvasRect.center();
  if (m_zoomPos.radius() != 0.0) {
    // The zoom position sits at the canvas centre, so the pole moves away from it.
    const double rPx = scaleMap(ScaleRadius, radiusPx).transform(m_zoomPos.radius());
    pole -= polarOffset(rPx, scaleMap(ScaleAzimuth, radiusPx).transform(m_zoomPos.azimuth()));
  }
  return QRectF(pole.x() - radiusPx, pole.y() - radiusPx, 2.0 * radiusPx, 2.0 * radiusPx);
}

void PolarPlot::replot() { m_canvas->update(); }

void PolarPlot::plotChanged() {
  m_underlayValid = false;
  m_radialChanged = true;
  azimuthChanged();
}

void PolarPlot::azimuthChanged() {
  // The azimuth labels set the margin, and with it the plot radius, which the underlay's key
  // holds.
  m_backgroundValid = false;
  m_backgroundDeferred = false;
  m_marginPx = -1;
  autoRefresh();
}

void PolarPlot::autoRefresh() {
  if (m_autoReplot) replot();
}

void PolarPlot::attachItem(PolarItem *item) {
  auto it = std::upper_bound(m_items.begin(), m_items.end(), item,
                             [](const PolarItem *a, const PolarItem *b) { return a->z() < b->z(); });
  m_items.insert(it, item);
  plotChanged();
}

void PolarPlot::detachItem(PolarItem *item) {
  m_items.removeOne(item);
  plotChanged();
}

void PolarPlot::KeptImage::fit(const QSize &sizePx, qreal ratio) {
  if (image.size() == sizePx && image.devicePixelRatioF() == ratio) return;
  const size_t pixels = static_cast<size_t>(std::max(0, sizePx.width())) * static_cast<size_t>(std::max(0, sizePx.height()));
  if (storage.size() < pixels) storage = std::vector<quint32>(pixels);
  image = QImage(reinterpret_cast<uchar *>(storage.data()), sizePx.width(), sizePx.height(),
                 sizePx.width() * static_cast<int>(sizeof(quint32)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
}

void PolarPlot::fillBackground(KeptImage &kept, const QSize &sizePx, qreal ratio, const QRectF &canvasRect) const {
  kept.fit(sizePx, ratio);
  fillBackground(kept.image, canvasRect);
}

void PolarPlot::fillBackground(QImage &image, const QRectF &canvasRect) const {
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(canvasRect, m_background);
  clearUpperVectorState();
}

QImage PolarPlot::canvasPixels(const QPainter *painter, const QSize &sizePx, qreal ratio) const {
  // Nothing the cache's copy passes through may stand between the canvas and its pixels: a clip,
  // an opacity, a mode, a transform of the caller's.
  if (!painter->transform().isIdentity() || painter->hasClipping() || painter->opacity() != 1.0 ||
      painter->compositionMode() != QPainter::CompositionMode_SourceOver)
    return QImage();
  // What the painter paints into: the image itself, or for a widget its window's backing store.
  QPaintEngine *engine = painter->paintEngine();
  const QPaintDevice *device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return QImage();
  const QImage &target = *static_cast<const QImage *>(device);
  // The cache's pixels copied into the target keep their values there: in the cache's own format,
  // and in the opaque one when no pixel of the cache is translucent.
  const QImage::Format format = target.format();
  if (format != QImage::Format_ARGB32_Premultiplied && !(format == QImage::Format_RGB32 && m_background.isOpaque()))
    return QImage();
  // The canvas at whole pixels of the target, at the cache's scale.
  const QTransform toDevice = painter->deviceTransform();
  const QPointF originPx(toDevice.dx(), toDevice.dy());
  if (toDevice.type() > QTransform::TxScale || toDevice.m11() != ratio || toDevice.m22() != ratio ||
      originPx.x() != std::floor(originPx.x()) || originPx.y() != std::floor(originPx.y()))
    return QImage();
  const QRect canvasPx(originPx.toPoint(), sizePx);
  if (!target.rect().contains(canvasPx)) return QImage();
  // A widget's paint may change only the pixels of its update region, and this image over them
  // has no clip. Where the region leaves out part of the canvas, the cache is filled and copied
  // through it instead, which costs no more: the next paint then copies the grid, not draws it.
  const QRegion updatePx = engine->systemClip();
  if (!updatePx.isEmpty() && !(QRegion(canvasPx) - updatePx).isEmpty()) return QImage();
  // The very memory the painter paints, without the copy a shared image's bits() would make.
  uchar *bits = const_cast<uchar *>(target.constBits()) + canvasPx.y() * target.bytesPerLine() +
                canvasPx.x() * static_cast<int>(sizeof(quint32));
  QImage pixels(bits, sizePx.width(), sizePx.height(), target.bytesPerLine(), format);
  pixels.setDevicePixelRatio(ratio);
  return pixels;
}

void PolarPlot::drawCanvas(QPainter *painter, const QRectF &canvasRect) const {
  // Whatever painted before (the window's background, another view) may have left the vector
  // registers in the state that slows the samples' transform; the same after each fill below.
  clearUpperVectorState();
  const QRectF pr = plotRect(canvasRect);
  const QPointF pole = pr.center();
  const double radiusPx = pr.width() / 2.0;
  const QwtScaleMap azimuthMap = scaleMap(ScaleAzimuth, radiusPx);
  const QwtScaleMap radialMap = scaleMap(ScaleRadius, radiusPx);

  // Items in z order; the leading static ones (the grid) are drawn with the background.
  int firstDynamic = 0;
  while (firstDynamic < m_items.size() && m_items[firstDynamic]->isStatic()) ++firstDynamic;
  // underlaid: the item whose radial underlay is already on the painter, drawn above it only.
  auto drawItems = [&](QPainter *p, int from, int to, const PolarItem *underlaid) {
    p->save();
    p->setClipRect(canvasRect);
    for (int i = from; i < to; ++i) {
      const PolarItem *item = m_items[i];
      if (!item->isVisible()) continue;
      p->save();
      if (item == underlaid)
        item->drawAboveUnderlay(p, azimuthMap, radialMap, pole, radiusPx, canvasRect);
      else
        item->draw(p, azimuthMap, radialMap, pole, radiusPx, canvasRect);
      p->restore();
    }
    p->restore();
  };

  // The grid with its hundreds of ticks and labels costs as much as a whole scan, yet changes
  // only with the geometry; a scan replot blits it from a cached image instead. Only plain raster
  // painting with no scaling qualifies, so printing and scaled rendering stay exact.
  const bool cacheable = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster &&
                         !painter->transform().isScaling() && canvasRect.topLeft() == QPointF(0.0, 0.0);
  if (!cacheable) {
    painter->fillRect(canvasRect, m_background);
    drawItems(painter, 0, m_items.size(), nullptr);
    return;
  }
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const QSize sizePx = (canvasRect.size() * ratio).toSize();
  if (!m_backgroundValid || m_backgroundCache.image.size() != sizePx ||
      m_backgroundCache.image.devicePixelRatioF() != ratio) {
    const PolarItem *bottom = nullptr;
    for (int i = 0; i < firstDynamic && !bottom; ++i)
      if (m_items[i]->isVisible()) bottom = m_items[i];
    if (bottom && !bottom->hasRadialUnderlay()) bottom = nullptr;
    const UnderlayKey key{bottom, sizePx, ratio, pole, radiusPx};
    // The background of the last paint, drawn then straight into its target, goes into the cache
    // now that a paint at the same state needs it, as it was drawn then.
    const bool deferred = m_backgroundDeferred && key == m_cacheKey && canvasRect == m_deferredCanvas;
    m_backgroundDeferred = false;
    if (!deferred) {
      // Only a change of the azimuths (a rotation, a mirror) is served from the underlay: after
      // a zoom or a resize the grid is drawn in one pass, with no image copied.
      m_cacheAboveUnderlay = bottom && !m_radialChanged && key == m_cacheKey;
      m_radialChanged = false;
      m_cacheKey = key;
      if (m_cacheAboveUnderlay) {
        // The circles of a grid are most of its cost; a rotation leaves them where they are.
        if (!m_underlayValid) {
          fillBackground(m_underlay, sizePx, ratio, canvasRect);
          QPainter underlayPainter(&m_underlay.image);
          underlayPainter.setClipRect(canvasRect);
          bottom->drawRadialUnderlay(&underlayPainter, radialMap, pole, canvasRect);
          m_underlayValid = true;
        }
      } else {
        m_underlayValid = false;
      }
      // A geometry change is mostly followed by another (a resize, a wheel turned on), and the
      // cache would only be filled to be copied out again: the picture is drawn straight into
      // the canvas' pixels, and the cache waits for the next paint. They are painted as an image
      // of their own, placed and painted as the cache is, because the caller's painter would not
      // draw the same pixels: on a widget it may draw the labels' glyphs in the screen's subpixel
      // format (never on an image), resolve fonts at the screen's resolution, and at the widget's
      // offset in its window Qt's raster engine moves the dots of a dotted circle that the
      // canvas' edge cuts by a pixel.
      QImage pixels = canvasPixels(painter, sizePx, ratio);
      if (!pixels.isNull()) {
        if (m_cacheAboveUnderlay) {
          QPainter underlayCopy(&pixels);
          underlayCopy.setCompositionMode(QPainter::CompositionMode_Source);
          underlayCopy.drawImage(QPointF(0.0, 0.0), m_underlay.image);
          clearUpperVectorState();
        } else {
          fillBackground(pixels, canvasRect);
        }
        QPainter direct(&pixels);
        direct.setFont(painter->font());
        drawItems(&direct, 0, firstDynamic, m_cacheAboveUnderlay ? bottom : nullptr);
        direct.end();
        m_backgroundValid = false;
        m_backgroundDeferred = true;
        m_deferredCanvas = canvasRect;
        m_deferredFont = painter->font();
        drawItems(painter, firstDynamic, m_items.size(), nullptr);
        return;
      }
    }
    if (m_cacheAboveUnderlay) {
      m_backgroundCache.fit(sizePx, ratio);
      std::memcpy(m_backgroundCache.image.bits(), m_underlay.image.constBits(),
                  static_cast<size_t>(m_underlay.image.sizeInBytes()));
    } else {
      fillBackground(m_backgroundCache, sizePx, ratio, canvasRect);
    }
    QPainter cachePainter(&m_backgroundCache.image);
    cachePainter.setFont(deferred ? m_deferredFont : painter->font());
    drawItems(&cachePainter, 0, firstDynamic, m_cacheAboveUnderlay ? bottom : nullptr);
    m_backgroundValid = true;
  }
  painter->save();
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  painter->drawImage(canvasRect.topLeft(), m_backgroundCache.image);
  painter->restore();
  drawItems(painter, firstDynamic, m_items.size(), nullptr);
}
