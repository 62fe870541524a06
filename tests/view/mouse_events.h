#pragma once
// Synthetic mouse events with a chosen button state. QTest's own moves carry no buttons, and
// drags need them.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void sendMouse(QWidget *target, QEvent::Type type, const QPoint &localPos,
                      Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons buttons = Qt::LeftButton) {
  QMouseEvent event(type, localPos, target->mapToGlobal(localPos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

inline void pressAt(QWidget *target, const QPoint &localPos) {
  sendMouse(target, QEvent::MouseButtonPress, localPos, Qt::LeftButton, Qt::LeftButton);
}
inline void dragTo(QWidget *target, const QPoint &localPos) {
  sendMouse(target, QEvent::MouseMove, localPos, Qt::NoButton, Qt::LeftButton);
}
// A move to a global position: once a drag has moved the window, a position in the window no
// longer says where the cursor is on the screen.
inline void dragToGlobal(QWidget *target, const QPoint &globalPos) {
  QMouseEvent event(QEvent::MouseMove, target->mapFromGlobal(globalPos), globalPos, Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}
inline void releaseAt(QWidget *target, const QPoint &localPos) {
  sendMouse(target, QEvent::MouseButtonRelease, localPos, Qt::LeftButton, Qt::NoButton);
}
