#pragma once
// The widest picture the user manual can show without a horizontal scroll bar: the text area of
// the manual dialog at its designed size, less the document's margins on both sides, on this
// screen. The
// screenshots for the manuals are scaled to it, and the manuals' pictures are checked against it.

#include "user_manual_dialog.h"

#include <QLayout>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>

inline int manualPictureWidthLimit() {
  UserManualDialog dialog;  // the form's size
  dialog.layout()->activate();
  auto *browser = dialog.findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
  // The vertical scroll bar stands beside a manual longer than the dialog.
  const int scrollBar = browser->verticalScrollBar()->sizeHint().width();
  const int width = browser->contentsRect().width() - scrollBar - 2 * int(browser->document()->documentMargin());
  // The text browser draws an image larger by the screen's logical dots per inch over 96.
  const int dpi = browser->logicalDpiX();
  return dpi > 96 ? width * 96 / dpi : width;
}
