#pragma once
// The read-only view of one lidar model, in the model editor's form: every editor disabled,
// a close button only. It keeps no copy of the record and writes nothing.

#include "scan_records.h"

#include <QDialog>

#include <memory>

namespace Ui {
class ShowUserDlg;
}

class ShowUserDlg : public QDialog {
  Q_OBJECT

 public:
  explicit ShowUserDlg(const LidarModel &model, QWidget *parent = nullptr);
  ~ShowUserDlg() override;

 private slots:
  void on_closeBtn_clicked();

 protected:
  // Watches the same editors as the model editor, and lets every event through.
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void showModel(const LidarModel &model);

  std::unique_ptr<Ui::ShowUserDlg> ui;
};
