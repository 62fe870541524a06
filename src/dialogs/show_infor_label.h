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

  // The font the text is painted in (the application's font at 12 points), and the size that
  // shows 'text' whole: the box is the text's width in that font plus 30, the outline and the
  // pointer need a few pixels more.
  static QFont textFont();
  static QSize sizeForText(const QString &text);

 public slots:
  // Hides the balloon and makes it opaque again for the next hint, without repainting.
  void setWindowVisable();

 protected:
  void paintEvent(QPaintEvent *event) override;
  // A balloon is never narrower than its text in the painting font, whatever geometry its
  // owner gave it: the owner may have measured the text in another font.
  void showEvent(QShowEvent *event) override;

 private:
  double m_opacity = 1.0;
};
