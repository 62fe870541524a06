// Draws the program's icons into PNG files. Every icon shares one look: a flat, rounded shape in
// the icon's colour with a thin darker rim and a white glyph built from simple shapes (no font,
// so the output does not depend on the machine's fonts). Toasts use a speech bubble, tool-bar
// actions a rounded tile; a tool-bar action's disabled variant ("_off") is the same tile in grey
// with a dimmed glyph. Drawings are in a 30 x 30 unit grid and scaled to the requested pixel size.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr double kGrid = 30.0;

void drawBubble(QPainter &p, const QColor &fill) {
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(2.0, 3.0, 26.0, 19.0), 5.0, 5.0);
  QPainterPath tail;
  tail.moveTo(7.0, 20.0);
  tail.lineTo(7.5, 27.0);
  tail.lineTo(14.0, 20.0);
  tail.closeSubpath();
  bubble = bubble.united(tail);
  p.setPen(QPen(fill.darker(135), 1.0));
  p.setBrush(fill);
  p.drawPath(bubble);
}

void drawBar(QPainter &p, const QRectF &bar) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(bar, bar.width() / 2.0, bar.width() / 2.0);
}

void drawDot(QPainter &p, const QPointF &centre, double radius) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(centre, radius, radius);
}

// Warnings, faults and progress messages: amber bubble with an exclamation mark.
void drawMessage(QPainter &p) {
  drawBubble(p, QColor(0xE8, 0x8A, 0x1A));
  drawBar(p, QRectF(13.4, 6.5, 3.2, 9.5));
  drawDot(p, QPointF(15.0, 18.6), 1.75);
}

// Good news (connected again): blue bubble with an "i".
void drawMessageInfo(QPainter &p) {
  drawBubble(p, QColor(0x2A, 0x7F, 0xD4));
  drawDot(p, QPointF(15.0, 8.2), 1.75);
  drawBar(p, QRectF(13.4, 11.0, 3.2, 8.5));
}

// --- tool-bar tiles ---

// The glyph colour of the tile being drawn: white, or dimmed for the disabled variant.
QColor g_glyph = Qt::white;

void drawTile(QPainter &p, const QColor &fill) {
  p.setPen(QPen(fill.darker(135), 1.0));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(2.0, 2.0, 26.0, 26.0), 6.0, 6.0);
}

QPen glyphPen(double width = 2.4) {
  QPen pen(g_glyph, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void fillPolygon(QPainter &p, std::initializer_list<QPointF> points) {
  p.setPen(Qt::NoPen);
  p.setBrush(g_glyph);
  p.drawPolygon(QPolygonF(QVector<QPointF>(points)));
}

void strokeLine(QPainter &p, const QPointF &a, const QPointF &b, double width = 2.4) {
  p.setPen(glyphPen(width));
  p.drawLine(a, b);
}

// A plug: body, two prongs and the cable.
void drawPlug(QPainter &p, double prongGap) {
  p.setPen(Qt::NoPen);
  p.setBrush(g_glyph);
  p.drawRoundedRect(QRectF(9.0, 12.0, 12.0, 8.0), 2.0, 2.0);
  p.drawRect(QRectF(11.0, 12.0 - 4.5 - prongGap, 2.2, 4.5));
  p.drawRect(QRectF(16.8, 12.0 - 4.5 - prongGap, 2.2, 4.5));
  strokeLine(p, QPointF(15.0, 20.0), QPointF(15.0, 24.5));
}

void drawConnect(QPainter &p) {
  drawTile(p, QColor(0x2E, 0x9E, 0x4F));
  drawPlug(p, 0.0);
}

void drawDisconnect(QPainter &p) {
  drawTile(p, QColor(0xC8, 0x3A, 0x32));
  drawPlug(p, 0.0);
  strokeLine(p, QPointF(7.0, 7.0), QPointF(23.0, 23.0), 2.0);
}

// A power switch: broken ring with a bar, the link is cut.
void drawDisconnect2(QPainter &p) {
  drawTile(p, QColor(0xC8, 0x3A, 0x32));
  p.setPen(glyphPen());
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(8.0, 8.5, 14.0, 14.0), 120 * 16, 300 * 16);
  strokeLine(p, QPointF(15.0, 6.5), QPointF(15.0, 14.5));
}

void drawWave(QPainter &p) {
  QPainterPath wave;
  wave.moveTo(6.0, 15.0);
  wave.cubicTo(9.0, 5.0, 12.0, 5.0, 15.0, 15.0);
  wave.cubicTo(18.0, 25.0, 21.0, 25.0, 24.0, 15.0);
  p.setPen(glyphPen());
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
}

void drawFrequency(QPainter &p) {
  drawTile(p, QColor(0x1F, 0x8A, 0x9A));
  drawWave(p);
}

// The gauge is shown: the same wave on the colour of work in progress.
void drawFrequencyWork(QPainter &p) {
  drawTile(p, QColor(0xE0, 0x8A, 0x1E));
  drawWave(p);
}

const QColor kTransport(0x2F, 0x6F, 0xC4);

void drawPrevious(QPainter &p) {
  drawTile(p, kTransport);
  fillPolygon(p, {{21.0, 8.0}, {21.0, 22.0}, {11.5, 15.0}});
  strokeLine(p, QPointF(9.0, 8.5), QPointF(9.0, 21.5));
}

void drawPlay(QPainter &p) {
  drawTile(p, kTransport);
  fillPolygon(p, {{11.0, 7.5}, {11.0, 22.5}, {22.5, 15.0}});
}

void drawNext(QPainter &p) {
  drawTile(p, kTransport);
  fillPolygon(p, {{9.0, 8.0}, {9.0, 22.0}, {18.5, 15.0}});
  strokeLine(p, QPointF(21.0, 8.5), QPointF(21.0, 21.5));
}

void drawRecord(QPainter &p) {
  drawTile(p, QColor(0xC8, 0x3A, 0x32));
  p.setPen(glyphPen(2.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(15.0, 15.0), 8.0, 8.0);
  drawDot(p, QPointF(15.0, 15.0), 4.5);
}

// The play button while playing: two bars.
void drawPause(QPainter &p) {
  drawTile(p, kTransport);
  p.setPen(Qt::NoPen);
  p.setBrush(g_glyph);
  p.drawRoundedRect(QRectF(9.5, 8.0, 4.0, 14.0), 1.0, 1.0);
  p.drawRoundedRect(QRectF(16.5, 8.0, 4.0, 14.0), 1.0, 1.0);
}

// The record button while recording: the stop square in the record ring.
void drawStopRecording(QPainter &p) {
  drawTile(p, QColor(0xC8, 0x3A, 0x32));
  p.setPen(glyphPen(2.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(15.0, 15.0), 8.0, 8.0);
  p.setPen(Qt::NoPen);
  p.setBrush(g_glyph);
  p.drawRoundedRect(QRectF(11.5, 11.5, 7.0, 7.0), 1.0, 1.0);
}

// An open circle with an arrow head at its upper end; 'clockwise' mirrors it.
void drawRotate(QPainter &p, bool clockwise) {
  drawTile(p, QColor(0x7A, 0x4F, 0xB8));
  p.save();
  if (clockwise) {
    p.translate(30.0, 0.0);
    p.scale(-1.0, 1.0);
  }
  p.setPen(glyphPen());
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(8.0, 8.0, 14.0, 14.0), 100 * 16, 260 * 16);
  fillPolygon(p, {{9.0, 5.5}, {15.5, 8.5}, {10.5, 13.0}});
  p.restore();
}

void drawRotateLeft(QPainter &p) { drawRotate(p, false); }
void drawRotateRight(QPainter &p) { drawRotate(p, true); }

// An outline with its top right corner cut off by 'cut' units: a diskette, a sheet of paper.
QPainterPath cutCornerOutline(const QRectF &box, double cut) {
  QPainterPath outline;
  outline.moveTo(box.left(), box.top());
  outline.lineTo(box.right() - cut, box.top());
  outline.lineTo(box.right(), box.top() + cut);
  outline.lineTo(box.right(), box.bottom());
  outline.lineTo(box.left(), box.bottom());
  outline.closeSubpath();
  return outline;
}

// A diskette: outline, shutter and label.
void drawSave(QPainter &p) {
  drawTile(p, QColor(0x44, 0x5E, 0x8C));
  p.setPen(glyphPen(2.0));
  p.setBrush(Qt::NoBrush);
  p.drawPath(cutCornerOutline(QRectF(QPointF(8.0, 8.0), QPointF(22.0, 22.0)), 2.5));
  p.setPen(Qt::NoPen);
  p.setBrush(g_glyph);
  p.drawRect(QRectF(11.0, 8.0, 7.0, 4.0));
  p.drawRect(QRectF(11.0, 16.0, 8.0, 6.0));
}

// A measured span: two end bars and a double arrow between them.
void drawDistance(QPainter &p) {
  drawTile(p, QColor(0x1F, 0x8A, 0x9A));
  strokeLine(p, QPointF(7.0, 9.0), QPointF(7.0, 21.0));
  strokeLine(p, QPointF(23.0, 9.0), QPointF(23.0, 21.0));
  strokeLine(p, QPointF(10.5, 15.0), QPointF(19.5, 15.0), 2.0);
  fillPolygon(p, {{9.0, 15.0}, {13.0, 11.5}, {13.0, 18.5}});
  fillPolygon(p, {{21.0, 15.0}, {17.0, 11.5}, {17.0, 18.5}});
}

// Three module switches.
void drawMode(QPainter &p) {
  drawTile(p, QColor(0xD0, 0x8C, 0x1A));
  for (int i = 0; i < 3; ++i) {
    const double y = 9.0 + i * 6.0;
    strokeLine(p, QPointF(8.0, y), QPointF(22.0, y), 2.0);
    drawDot(p, QPointF(i == 1 ? 18.5 : 11.5, y), 2.6);
  }
}

// A dial with a needle: the frame counter.
void drawOdometer(QPainter &p) {
  drawTile(p, kTransport);
  p.setPen(glyphPen());
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(6.5, 8.0, 17.0, 17.0), 0, 180 * 16);
  strokeLine(p, QPointF(15.0, 16.5), QPointF(20.0, 11.0), 2.0);
  drawDot(p, QPointF(15.0, 16.5), 2.2);
  strokeLine(p, QPointF(7.5, 21.0), QPointF(22.5, 21.0), 2.0);
}

// --- menu and context-menu tiles ---

// A door frame with an arrow leaving it.
void drawExit(QPainter &p) {
  drawTile(p, QColor(0x8A, 0x4A, 0x3A));
  p.setPen(glyphPen(2.0));
  p.setBrush(Qt::NoBrush);
  QPainterPath frame;
  frame.moveTo(15.0, 8.0);
  frame.lineTo(8.0, 8.0);
  frame.lineTo(8.0, 22.0);
  frame.lineTo(15.0, 22.0);
  p.drawPath(frame);
  strokeLine(p, QPointF(12.5, 15.0), QPointF(20.5, 15.0), 2.2);
  fillPolygon(p, {{24.0, 15.0}, {19.0, 10.5}, {19.0, 19.5}});
}

// A sheet with a grid of cells.
void drawExcel(QPainter &p) {
  drawTile(p, QColor(0x1E, 0x7B, 0x45));
  p.setPen(glyphPen(1.6));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(7.5, 8.0, 15.0, 14.0));
  for (double y : {12.7, 17.3}) p.drawLine(QPointF(7.5, y), QPointF(22.5, y));
  p.drawLine(QPointF(12.5, 8.0), QPointF(12.5, 22.0));
  p.drawLine(QPointF(17.5, 8.0), QPointF(17.5, 22.0));
}

// A clock face: recordings over time.
void drawTime(QPainter &p) {
  drawTile(p, kTransport);
  p.setPen(glyphPen(2.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(15.0, 15.0), 8.0, 8.0);
  strokeLine(p, QPointF(15.0, 15.0), QPointF(15.0, 10.0), 2.0);
  strokeLine(p, QPointF(15.0, 15.0), QPointF(19.0, 17.0), 2.0);
}

// A funnel.
void drawFilter(QPainter &p) {
  drawTile(p, QColor(0x2A, 0x8C, 0x7A));
  fillPolygon(p, {{7.0, 8.0}, {23.0, 8.0}, {17.0, 15.5}, {17.0, 22.5}, {13.0, 20.5}, {13.0, 15.5}});
}

// A trace through its samples: live statistics.
void drawRealtimeAnalysis(QPainter &p) {
  drawTile(p, QColor(0x2F, 0x6F, 0xC4));
  const QPointF points[] = {{7.0, 19.0}, {11.5, 13.0}, {15.5, 17.0}, {19.5, 9.5}, {23.0, 12.5}};
  p.setPen(glyphPen(2.0));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(points, 5);
  for (const QPointF &point : points) drawDot(p, point, 1.7);
  strokeLine(p, QPointF(7.0, 23.0), QPointF(23.0, 23.0), 1.6);
}

// An eye.
void drawView(QPainter &p) {
  drawTile(p, QColor(0x3A, 0x6E, 0x9E));
  QPainterPath eye;
  eye.moveTo(6.0, 15.0);
  eye.quadTo(15.0, 5.0, 24.0, 15.0);
  eye.quadTo(15.0, 25.0, 6.0, 15.0);
  p.setPen(glyphPen(1.8));
  p.setBrush(Qt::NoBrush);
  p.drawPath(eye);
  drawDot(p, QPointF(15.0, 15.0), 3.4);
}

// A stack of disks.
void drawDatabase(QPainter &p) {
  drawTile(p, QColor(0x5A, 0x4F, 0xA8));
  p.setPen(glyphPen(1.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(8.0, 6.5, 14.0, 5.0));
  p.drawLine(QPointF(8.0, 9.0), QPointF(8.0, 21.0));
  p.drawLine(QPointF(22.0, 9.0), QPointF(22.0, 21.0));
  p.drawArc(QRectF(8.0, 12.5, 14.0, 5.0), 180 * 16, 180 * 16);
  p.drawArc(QRectF(8.0, 18.5, 14.0, 5.0), 180 * 16, 180 * 16);
}

// Two arms of an angle and the arc between them.
void drawAdjustAngle(QPainter &p) {
  drawTile(p, QColor(0x7A, 0x4F, 0xB8));
  strokeLine(p, QPointF(7.0, 22.0), QPointF(23.0, 22.0), 2.2);
  strokeLine(p, QPointF(7.0, 22.0), QPointF(19.0, 8.0), 2.2);
  p.setPen(glyphPen(1.6));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(-2.0, 13.0, 18.0, 18.0), 0, 50 * 16);
}

// A beetle: body, head and legs.
void drawDebug(QPainter &p) {
  drawTile(p, QColor(0xB0, 0x5A, 0x1E));
  for (double y : {13.0, 17.0, 21.0}) {
    strokeLine(p, QPointF(8.0, y - 1.5), QPointF(22.0, y - 1.5), 1.5);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(g_glyph);
  p.drawEllipse(QRectF(11.0, 10.5, 8.0, 12.5));
  p.drawEllipse(QPointF(15.0, 9.0), 2.8, 2.6);
  strokeLine(p, QPointF(13.0, 7.0), QPointF(11.0, 4.8), 1.4);
  strokeLine(p, QPointF(17.0, 7.0), QPointF(19.0, 4.8), 1.4);
}

// A gear: a ring with eight teeth.
void drawSetting(QPainter &p) {
  drawTile(p, QColor(0x55, 0x60, 0x6E));
  p.save();
  p.translate(15.0, 15.0);
  p.setPen(Qt::NoPen);
  p.setBrush(g_glyph);
  for (int i = 0; i < 8; ++i) {
    p.drawRoundedRect(QRectF(-1.8, -10.0, 3.6, 5.0), 0.8, 0.8);
    p.rotate(45.0);
  }
  p.restore();
  p.setPen(QPen(g_glyph, 3.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(15.0, 15.0), 5.5, 5.5);
}

// Axes with a rising line: the range chart.
void drawGraph(QPainter &p) {
  drawTile(p, QColor(0x1F, 0x8A, 0x9A));
  strokeLine(p, QPointF(8.0, 7.0), QPointF(8.0, 22.0), 1.8);
  strokeLine(p, QPointF(8.0, 22.0), QPointF(23.0, 22.0), 1.8);
  const QPointF line[] = {{10.0, 18.0}, {14.0, 14.0}, {17.0, 16.0}, {22.0, 9.0}};
  p.setPen(glyphPen(2.0));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(line, 4);
}

// Bars of a histogram.
void drawIntensity(QPainter &p) {
  drawTile(p, QColor(0x2E, 0x9E, 0x4F));
  p.setPen(Qt::NoPen);
  p.setBrush(g_glyph);
  const double heights[] = {6.0, 11.0, 14.0, 8.0};
  for (int i = 0; i < 4; ++i) p.drawRect(QRectF(7.5 + i * 4.0, 22.0 - heights[i], 3.0, heights[i]));
  strokeLine(p, QPointF(7.0, 22.5), QPointF(23.0, 22.5), 1.4);
}

// A computer mouse with its wheel.
void drawMouse(QPainter &p) {
  drawTile(p, QColor(0x44, 0x5E, 0x8C));
  p.setPen(glyphPen(1.8));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(10.0, 6.5, 10.0, 17.0), 5.0, 5.0);
  strokeLine(p, QPointF(15.0, 9.0), QPointF(15.0, 12.5), 2.0);
}

// A screen divided into the three module views.
void drawSingleScreen(QPainter &p) {
  drawTile(p, QColor(0x2F, 0x6F, 0xC4));
  p.setPen(glyphPen(1.6));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(6.5, 7.5, 17.0, 15.0));
  p.drawLine(QPointF(15.0, 7.5), QPointF(15.0, 15.0));
  p.drawLine(QPointF(6.5, 15.0), QPointF(23.5, 15.0));
}

// Angle brackets with a slash: the library's source code.
void drawGitHub(QPainter &p) {
  drawTile(p, QColor(0x24, 0x29, 0x2E));
  p.setPen(glyphPen(2.0));
  p.setBrush(Qt::NoBrush);
  const QPointF left[] = {{11.0, 9.5}, {6.5, 15.0}, {11.0, 20.5}};
  const QPointF right[] = {{19.0, 9.5}, {23.5, 15.0}, {19.0, 20.5}};
  p.drawPolyline(left, 3);
  p.drawPolyline(right, 3);
  strokeLine(p, QPointF(16.5, 8.5), QPointF(13.5, 21.5), 1.8);
}

// A palette with four colours.
void drawBackgroundColor(QPainter &p) {
  drawTile(p, QColor(0x0D, 0x22, 0x61));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(5.5, 6.5, 19.0, 17.0));
  const struct {
    QPointF at;
    QColor colour;
  } dots[] = {{{10.5, 12.0}, QColor(0xE0, 0x3A, 0x32)},
              {{15.0, 10.0}, QColor(0xF2, 0xB5, 0x1E)},
              {{19.5, 12.5}, QColor(0x2E, 0x9E, 0x4F)},
              {{11.5, 17.5}, QColor(0x2A, 0x7F, 0xD4)}};
  for (const auto &dot : dots) {
    p.setBrush(dot.colour);
    p.drawEllipse(dot.at, 2.2, 2.2);
  }
  p.setBrush(QColor(0x0D, 0x22, 0x61));
  p.drawEllipse(QPointF(18.0, 18.5), 2.0, 2.0);
}

// --- rows of the update dialog's download list ---

// A program window with its title bar: the installer.
void drawInstaller(QPainter &p) {
  drawTile(p, QColor(0x1F, 0x6F, 0xB8));
  p.setPen(glyphPen(1.8));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(6.5, 8.0, 17.0, 14.0), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(g_glyph);
  p.drawRect(QRectF(6.5, 8.0, 17.0, 3.5));
  fillPolygon(p, {{12.0, 14.0}, {18.0, 14.0}, {15.0, 19.5}});  // the download arrow's head
}

// A sheet with its corner folded, for the archives of the source code: a zipper down its middle
// for the zip file, two bands that tie it up for the tarball.
void drawArchive(QPainter &p, const QColor &fill, bool tied) {
  drawTile(p, fill);
  p.setPen(glyphPen(1.6));
  p.setBrush(Qt::NoBrush);
  p.drawPath(cutCornerOutline(QRectF(QPointF(8.5, 6.5), QPointF(21.5, 23.5)), 3.5));
  p.setPen(Qt::NoPen);
  p.setBrush(g_glyph);
  if (tied) {
    p.drawRect(QRectF(8.5, 12.0, 13.0, 2.2));
    p.drawRect(QRectF(8.5, 17.5, 13.0, 2.2));
    return;
  }
  for (int i = 0; i < 5; ++i) p.drawRect(QRectF(i % 2 ? 15.0 : 13.0, 8.0 + i * 2.2, 2.0, 1.4));
  p.drawRoundedRect(QRectF(13.0, 19.0, 4.0, 3.0), 0.8, 0.8);
}

void drawTarball(QPainter &p) { drawArchive(p, QColor(0x8A, 0x5A, 0x2E), true); }
void drawZip(QPainter &p) { drawArchive(p, QColor(0x5A, 0x4F, 0xA8), false); }

// Flags for the language menus, drawn in a 30 x 20 unit field.
void drawStar(QPainter &p, const QPointF &centre, double radius, double turnDeg) {
  QPainterPath star;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? radius * 0.4 : radius;
    const double a = qDegreesToRadians(turnDeg - 90.0 + i * 36.0);
    const QPointF point(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
    if (i == 0)
      star.moveTo(point);
    else
      star.lineTo(point);
  }
  star.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0xDE, 0x00));
  p.drawPath(star);
}

void drawChina(QPainter &p) {
  p.fillRect(QRectF(0, 0, 30, 20), QColor(0xDE, 0x29, 0x10));
  drawStar(p, QPointF(5.0, 5.0), 3.0, 0.0);
  drawStar(p, QPointF(10.0, 2.0), 1.0, 23.0);
  drawStar(p, QPointF(12.0, 4.0), 1.0, 45.0);
  drawStar(p, QPointF(12.0, 7.0), 1.0, 0.0);
  drawStar(p, QPointF(10.0, 9.0), 1.0, 21.0);
}

void drawAmerica(QPainter &p) {
  const double stripe = 20.0 / 13.0;
  for (int i = 0; i < 13; ++i)
    p.fillRect(QRectF(0, i * stripe, 30, stripe + 0.05), i % 2 ? Qt::white : QColor(0xB2, 0x22, 0x34));
  p.fillRect(QRectF(0, 0, 12, 7 * stripe), QColor(0x3C, 0x3B, 0x6E));
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 5; ++col) drawDot(p, QPointF(1.4 + col * 2.3, 1.5 + row * 2.6), 0.45);
}

// The lidar glyph of the window icon and the start dialog's logo: a sensor head on its base
// sending a fan of rays.
// Colours of the lidar glyph and the logo's bars: the normal look for light backgrounds and a
// pale one for the scan view's dark canvas.
struct LogoColours {
  QColor rays, body, lens, dot, bar1, bar2, bar3;
};
const LogoColours kLogoNormal{QColor(0x2A, 0x7F, 0xD4), QColor(0x20, 0x2C, 0x3A), QColor(0x06, 0x7D, 0xB8),
                              Qt::white, QColor(0x06, 0x7D, 0xB8), QColor(0x2A, 0x7F, 0xD4),
                              QColor(0x9C, 0xC7, 0xEA)};
const LogoColours kLogoWhite{Qt::white, QColor(0xDD, 0xE6, 0xF0), QColor(0x9C, 0xC7, 0xEA),
                             QColor(0x0B, 0x1F, 0x5C), Qt::white, QColor(0xDD, 0xE6, 0xF0),
                             QColor(0x9C, 0xC7, 0xEA)};

void drawLidar(QPainter &p, double x, double y, double unit, const LogoColours &c = kLogoNormal) {
  p.save();
  p.translate(x, y);
  p.scale(unit / 30.0, unit / 30.0);
  QPen ray(c.rays, 1.6, Qt::SolidLine, Qt::RoundCap);
  p.setPen(ray);
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    const double r = 8.0 + i * 4.5;
    p.drawArc(QRectF(15.0 - r, 14.0 - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c.body);
  p.drawRoundedRect(QRectF(6.0, 20.0, 18.0, 7.0), 2.0, 2.0);
  p.setBrush(c.lens);
  p.drawEllipse(QRectF(9.5, 10.0, 11.0, 11.0));
  p.setBrush(c.dot);
  p.drawEllipse(QPointF(15.0, 15.5), 2.0, 2.0);
  p.restore();
}

void drawWindowIcon(QPainter &p) { drawLidar(p, 0.0, 0.0, 30.0); }

// The logo, 90 x 30 units: the glyph and three bars standing for its scan lines.
void drawLogoIn(QPainter &p, const LogoColours &c) {
  drawLidar(p, 0.0, 0.0, 30.0, c);
  p.setPen(Qt::NoPen);
  p.setBrush(c.bar1);
  p.drawRoundedRect(QRectF(34.0, 8.0, 48.0, 4.0), 2.0, 2.0);
  p.setBrush(c.bar2);
  p.drawRoundedRect(QRectF(34.0, 14.5, 38.0, 3.0), 1.5, 1.5);
  p.setBrush(c.bar3);
  p.drawRoundedRect(QRectF(34.0, 20.0, 28.0, 3.0), 1.5, 1.5);
}

// The start dialog's logo and the scan view's pale one in its bottom-right corner.
void drawLogo(QPainter &p) { drawLogoIn(p, kLogoNormal); }
void drawLogoWhite(QPainter &p) { drawLogoIn(p, kLogoWhite); }

// --- title-bar buttons of the frameless dialogs ---

// White glyphs on nothing: the bar behind them is dark, and red while a button is pressed.
void drawMinimizeGlyph(QPainter &p) { strokeLine(p, QPointF(9.0, 20.0), QPointF(21.0, 20.0), 2.6); }

void drawCloseGlyph(QPainter &p) {
  strokeLine(p, QPointF(9.5, 9.5), QPointF(20.5, 20.5), 2.6);
  strokeLine(p, QPointF(20.5, 9.5), QPointF(9.5, 20.5), 2.6);
}

struct Icon {
  const char *name;
  int sizePx;  // drawn at the size it is shown at, so that no scaling blurs it
  std::function<void(QPainter &)> draw;
};

bool render(const Icon &icon, const QDir &dir, const QString &suffix = QString()) {
  QImage image(icon.sizePx, icon.sizePx, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(icon.sizePx / kGrid, icon.sizePx / kGrid);
  icon.draw(p);
  p.end();
  const QString path = dir.filePath(QString::fromLatin1(icon.name) + suffix + QStringLiteral(".png"));
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// Pictures that are not square (flags, the logo), drawn in a field unitsWide units across.
struct Picture {
  const char *name;
  int widthPx;
  int heightPx;
  double unitsWide;
  std::function<void(QPainter &)> draw;
};

bool render(const Picture &picture, const QDir &dir) {
  QImage image(picture.widthPx, picture.heightPx, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(picture.widthPx / picture.unitsWide, picture.widthPx / picture.unitsWide);
  picture.draw(p);
  p.end();
  const QString path = dir.filePath(QString::fromLatin1(picture.name) + QStringLiteral(".png"));
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char *argv[]) {
  const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  if (!dir.exists()) {
    std::fprintf(stderr, "usage: scanvale_icons <existing output folder>\n");
    return 2;
  }
  // Toast icons are shown 30 px high.
  const Icon icons[] = {
      {"message", 30, drawMessage},
      {"message_info", 30, drawMessageInfo},
  };
  bool ok = true;
  for (const Icon &icon : icons) ok = render(icon, dir) && ok;

  // Tool-bar actions, shown at 24 px and drawn at 48 px so that high-density screens stay sharp.
  const Icon tools[] = {
      {"Connect", 48, drawConnect},          {"Disconnect", 48, drawDisconnect},
      {"disconnect2", 48, drawDisconnect2},  {"frequency", 48, drawFrequency},
      {"frequency_work", 48, drawFrequencyWork}, {"previous", 48, drawPrevious},
      {"play", 48, drawPlay},                {"next", 48, drawNext},
      {"record", 48, drawRecord},            {"rotate-left", 48, drawRotateLeft},
      {"rotate-right", 48, drawRotateRight}, {"save", 48, drawSave},
      {"Distance", 48, drawDistance},        {"mode", 48, drawMode},
      {"odometer", 48, drawOdometer},
      // Menu entries, the filter buttons and the context menu.
      {"exit", 48, drawExit},                {"excel", 48, drawExcel},
      {"time", 48, drawTime},                {"filter", 48, drawFilter},
      {"realtime-analysis", 48, drawRealtimeAnalysis}, {"view", 48, drawView},
      {"database", 48, drawDatabase},        {"adjust-angle", 48, drawAdjustAngle},
      {"debug", 48, drawDebug},              {"setting", 48, drawSetting},
      {"graph", 48, drawGraph},              {"intensity", 48, drawIntensity},
      {"mouse", 48, drawMouse},              {"single_screen", 48, drawSingleScreen},
  };
  for (const Icon &icon : tools) {
    g_glyph = Qt::white;
    ok = render(icon, dir) && ok;
  }
  // Disabled variants: every tile grey, the glyph dimmed.
  for (const Icon &icon : tools) {
    const Icon grey{icon.name, icon.sizePx, [&icon](QPainter &p) {
                      QImage colour(30 * 4, 30 * 4, QImage::Format_ARGB32_Premultiplied);
                      colour.fill(Qt::transparent);
                      QPainter cp(&colour);
                      cp.setRenderHint(QPainter::Antialiasing);
                      cp.scale(4.0, 4.0);
                      g_glyph = QColor(0xD8, 0xD8, 0xD8);
                      icon.draw(cp);
                      cp.end();
                      // Grey out the tile's colour, keep its shape and the glyph's brightness.
                      for (int y = 0; y < colour.height(); ++y) {
                        auto *line = reinterpret_cast<QRgb *>(colour.scanLine(y));
                        for (int x = 0; x < colour.width(); ++x) {
                          const int grey = qGray(line[x]);
                          const int alpha = qAlpha(line[x]);
                          const int level = qMin(alpha, grey * 3 / 4 + alpha / 8);
                          line[x] = qRgba(level, level, level, alpha);
                        }
                      }
                      p.drawImage(QRectF(0.0, 0.0, 30.0, 30.0), colour);
                    }};
    ok = render(grey, dir, QStringLiteral("_off")) && ok;
  }
  // Tool-bar buttons while active (playing, recording): only the normal look, the button stays
  // enabled while it shows them.
  const Icon active[] = {
      {"Pause", 48, drawPause},
      {"kno_next", 48, drawStopRecording},
  };
  g_glyph = Qt::white;
  for (const Icon &icon : active) ok = render(icon, dir) && ok;
  // Title-bar buttons, 21 px: the inside of a 23 px button with its 1 px border.
  const Icon titleButtons[] = {
      {"small", 21, drawMinimizeGlyph},
      {"small_press", 21, drawMinimizeGlyph},
      {"close_press", 21, drawCloseGlyph},
  };
  for (const Icon &icon : titleButtons) ok = render(icon, dir) && ok;
  // Flags as language-menu icons, the window icon, and the logo in the start dialog's title.
  const Picture pictures[] = {
      {"China", 30, 20, kGrid, drawChina},
      {"America", 30, 20, kGrid, drawAmerica},
      {"KVLIDAR", 64, 64, kGrid, drawWindowIcon},
      {"uilogo", 90, 30, 90.0, drawLogo},
      {"logo_white", 87, 29, 90.0, drawLogoWhite},
      // Entries whose icon is one file, without a disabled look.
      {"GitHub", 48, 48, kGrid, drawGitHub},
      {"background_color", 48, 48, kGrid, drawBackgroundColor},
      // The update dialog's download rows: the installer and the two source archives.
      {"Windows", 48, 48, kGrid, drawInstaller},
      {"Gz", 48, 48, kGrid, drawTarball},
      {"Zip", 48, 48, kGrid, drawZip},
  };
  for (const Picture &picture : pictures) ok = render(picture, dir) && ok;
  return ok ? 0 : 1;
}
