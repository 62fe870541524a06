#pragma once
// A combo box that besides the usual list reports a left press (the start dialog's port box
// rebuilds its list then), a right press and a right press held for more than two seconds (the
// model box asks whether to delete the model, the results browser whether to drop the table).
// The hold is timed on a monotonic clock, so a change of the wall clock neither fires nor
// swallows it.

#include "press_timing.h"

#include <QComboBox>

class QComCheckBox : public QComboBox {
  Q_OBJECT
 public:
  explicit QComCheckBox(QWidget *parent = nullptr);

  // A right button held longer than this (ms) counts as a long press.
  static constexpr qint64 kLongPressMs = PressTiming::kLongPressMs;

 signals:
  void clicked();
  void rightClicked();
  void timeoutClicked();

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  PressTiming m_timing;
};
