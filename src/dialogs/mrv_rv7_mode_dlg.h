#pragma once
// The RV7's module modes: one check box per measuring module, ticked for the modules that run
// in edge mode. The owner presets the boxes from the device, runs the dialog modally and reads
// the boxes back when it was accepted.
//
// The mode byte: bit 0 module 1, bit 1 module 2, bit 2 module 3; the other bits are never set.

#include <QDialog>

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class MrvRV7ModeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit MrvRV7ModeDlg(QWidget *parent = nullptr);

  // Ticks the box of every module whose bit is set and unticks the others; higher bits are
  // ignored.
  void setMode(int mode);
  int mode() const;

 private slots:
  void on_btnOk_clicked();
  void on_btnCancel_clicked();

 private:
  void setupUi();
  void retranslateUi();

  QVBoxLayout *m_verticalLayout = nullptr;
  QCheckBox *m_modules[3] = {nullptr, nullptr, nullptr};
  QHBoxLayout *m_horizontalLayout = nullptr;
  QPushButton *m_btnOk = nullptr;
  QPushButton *m_btnCancel = nullptr;
};
