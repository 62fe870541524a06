#pragma once
// A hint balloon: a rounded white box with a pointer at its top-left and red text. The label
// paints itself completely; the QLabel only keeps the text. 'opacity' drives the fade-out.

#include <QLabel>

class ShowInforLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(double opacity READ opacity WRITE setOpacity)

 public:
  explicit ShowInforLabel(QWidget *parent = nullptr);

  double opacity() const { return m_opacity; }
  void setOpacity(double opacity);

 public slots:
  // Hides the balloon and makes it opaque again for the next hint, without repainting.
  void setWindowVisable();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  double m_opacity = 1.0;
};
