#pragma once
// The widest picture the user manual can show without a horizontal scroll bar: the text area of
// the manual dialog as the program shows it at start, maximized, on the smallest screen the
// program is made for (1280x800), less the document's margins on both sides. The screenshots for
// the manuals are scaled to it, and the manuals' pictures are checked against it. (At the form's
// designed 601 px the pictures were scaled down until their texts no longer read.)

#include "user_manual_dialog.h"

#include <QLayout>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>

constexpr int kSmallestScreenWidth = 1280;
constexpr int kSmallestScreenHeight = 800;

inline int manualPictureWidthLimit() {
  UserManualDialog dialog;
  dialog.resize(kSmallestScreenWidth, kSmallestScreenHeight);
  dialog.layout()->activate();
  auto *browser = dialog.findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
  // The vertical scroll bar stands beside a manual longer than the dialog.
  const int scrollBar = browser->verticalScrollBar()->sizeHint().width();
  const int width = browser->contentsRect().width() - scrollBar - 2 * int(browser->document()->documentMargin());
  // The text browser draws an image larger by the screen's logical dots per inch over 96.
  const int dpi = browser->logicalDpiX();
  return dpi > 96 ? width * 96 / dpi : width;
}
