// Draws the program's icons into PNG files. Every icon shares one look: a flat, rounded speech
// bubble in the icon's colour with a thin darker rim and a white glyph built from simple shapes
// (no font, so the output does not depend on the machine's fonts). Drawings are in a 30 x 30
// unit grid and scaled to the requested pixel size.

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
void drawLidar(QPainter &p, double x, double y, double unit) {
  p.save();
  p.translate(x, y);
  p.scale(unit / 30.0, unit / 30.0);
  QPen ray(QColor(0x2A, 0x7F, 0xD4), 1.6, Qt::SolidLine, Qt::RoundCap);
  p.setPen(ray);
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    const double r = 8.0 + i * 4.5;
    p.drawArc(QRectF(15.0 - r, 14.0 - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x20, 0x2C, 0x3A));
  p.drawRoundedRect(QRectF(6.0, 20.0, 18.0, 7.0), 2.0, 2.0);
  p.setBrush(QColor(0x06, 0x7D, 0xB8));
  p.drawEllipse(QRectF(9.5, 10.0, 11.0, 11.0));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(15.0, 15.5), 2.0, 2.0);
  p.restore();
}

void drawWindowIcon(QPainter &p) { drawLidar(p, 0.0, 0.0, 30.0); }

// The start dialog's logo, 90 x 30 px: the glyph and three bars standing for its scan lines.
void drawLogo(QPainter &p) {
  drawLidar(p, 0.0, 0.0, 30.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x06, 0x7D, 0xB8));
  p.drawRoundedRect(QRectF(34.0, 8.0, 48.0, 4.0), 2.0, 2.0);
  p.setBrush(QColor(0x2A, 0x7F, 0xD4));
  p.drawRoundedRect(QRectF(34.0, 14.5, 38.0, 3.0), 1.5, 1.5);
  p.setBrush(QColor(0x9C, 0xC7, 0xEA));
  p.drawRoundedRect(QRectF(34.0, 20.0, 28.0, 3.0), 1.5, 1.5);
}

struct Icon {
  const char *name;
  int widthPx;  // drawn at the size it is shown at, so that no scaling blurs it
  int heightPx;
  double unitsWide;  // the drawing's width in its own units
  std::function<void(QPainter &)> draw;
};

bool render(const Icon &icon, const QDir &dir) {
  QImage image(icon.widthPx, icon.heightPx, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(icon.widthPx / icon.unitsWide, icon.widthPx / icon.unitsWide);
  icon.draw(p);
  p.end();
  const QString path = dir.filePath(QString::fromLatin1(icon.name) + QStringLiteral(".png"));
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
  // Toast icons are shown 30 px high, flags as menu icons, the logo in the start dialog's title.
  const Icon icons[] = {
      {"message", 30, 30, kGrid, drawMessage},
      {"message_info", 30, 30, kGrid, drawMessageInfo},
      {"China", 30, 20, kGrid, drawChina},
      {"America", 30, 20, kGrid, drawAmerica},
      {"KVLIDAR", 64, 64, kGrid, drawWindowIcon},
      {"uilogo", 90, 30, 90.0, drawLogo},
  };
  bool ok = true;
  for (const Icon &icon : icons) ok = render(icon, dir) && ok;
  return ok ? 0 : 1;
}
