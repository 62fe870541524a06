// Draws the program's icons into PNG files. Every icon shares one look: a flat, rounded speech
// bubble in the icon's colour with a thin darker rim and a white glyph built from simple shapes
// (no font, so the output does not depend on the machine's fonts). Drawings are in a 30 x 30
// unit grid and scaled to the requested pixel size.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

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

struct Icon {
  const char *name;
  int sizePx;  // drawn at the size it is shown at, so that no scaling blurs it
  std::function<void(QPainter &)> draw;
};

bool render(const Icon &icon, const QDir &dir) {
  QImage image(icon.sizePx, icon.sizePx, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(icon.sizePx / kGrid, icon.sizePx / kGrid);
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
  // Toast icons are shown 30 px high.
  const Icon icons[] = {
      {"message", 30, drawMessage},
      {"message_info", 30, drawMessageInfo},
  };
  bool ok = true;
  for (const Icon &icon : icons) ok = render(icon, dir) && ok;
  return ok ? 0 : 1;
}
