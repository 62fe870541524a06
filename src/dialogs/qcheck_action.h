#pragma once
// An action that tells a left press, a right press and a right press held for more than two
// seconds apart, as the start dialog's combo box does. An action receives no mouse events by
// itself: the handlers run only when a widget forwards its mouse events to them.

#include "press_timing.h"

#include <QAction>

class QMouseEvent;

class QCheckAction : public QAction {
  Q_OBJECT
 public:
  explicit QCheckAction(QObject *parent = nullptr, PressTiming::Clock clock = PressTiming::steadyClock());

  // A left press emits clicked; a right press emits rightClicked and begins the hold.
  virtual void mousePressEvent(QMouseEvent *event);
  // A right release more than two seconds into the hold emits timeoutClicked.
  virtual void mouseReleaseEvent(QMouseEvent *event);

 signals:
  void clicked();
  void rightClicked();
  void timeoutClicked();

 private:
  PressTiming m_timing;
};
