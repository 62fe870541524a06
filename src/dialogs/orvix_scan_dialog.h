#pragma once
// The busy box: a small frameless dialog with a centred status line and a progress bar, shown
// while the program connects to (or reconnects) the lidar and while the zero angle is saved.
// Only its owner hides it; it has no title bar and no close button.

#include <QDialog>

class QEvent;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QVBoxLayout;

class OrvixScanDialog : public QDialog {
  Q_OBJECT
 public:
  explicit OrvixScanDialog(QWidget *parent = nullptr);

  void setText(const QString &text);
  // The bar's maximum, then its value; (0, -1) is the busy indicator.
  void setProgress(int maximum, int value);

  // Shows the box with 'text' and the busy indicator, modal or not. Qt applies a window's
  // modality only when the window is shown, so a box that is visible with the other modality is
  // hidden first and shown again; a box already showing the asked-for modality only takes the text.
  void showBusy(const QString &text, bool modal);

 protected:
  void changeEvent(QEvent *event) override;
  // Escape would reject the dialog and hide it behind its owner's back.
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void setupUi();
  void retranslateUi();

  QGridLayout *m_gridLayout = nullptr;
  QVBoxLayout *m_verticalLayout = nullptr;
  QLabel *m_label = nullptr;
  QProgressBar *m_progressBar = nullptr;
};
