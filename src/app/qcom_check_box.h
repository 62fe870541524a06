#pragma once
// The start dialog's combo box: besides the usual list it reports a left press (the port box
// rebuilds its list then), a right press and a right press held for more than two seconds (the
// model box asks whether to delete the model then).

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
