#pragma once
// The model editor: the user defines a lidar model of their own. OK checks the name and the baud
// rate, appends the model to the model file and only then accepts; the caller reads 'model'.
//
// The hand-over record: every field equals what was written to the file, and applyZeroOffset
// holds the value written as "hasZeroCalibration" (the negation of the zero-calibration choice).
// The start dialog negates it when it adopts the model, exactly as reading the file does.

#include "scan_records.h"

#include <QDialog>
#include <QMap>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class AddUserDlg;
}
class ShowInforLabel;

class AddUserDlg : public QDialog {
  Q_OBJECT

 public:
  // The two maps only serve to refuse a name that is already taken.
  AddUserDlg(QMap<QString, LidarModel> builtInModels, QMap<QString, LidarModel> userModels,
             QWidget *parent = nullptr);
  ~AddUserDlg() override;

  // The file OK appends to; the model file beside the program unless set otherwise.
  void setModelsFilePath(const QString &path) { m_modelsFilePath = path; }
  const QString &modelsFilePath() const { return m_modelsFilePath; }

  // Shows a hint next to an editor (a position within the dialog). While a hint is shown, a new
  // one is dropped.
  void showInfoLabel(const QString &text, const QPoint &point);

  LidarModel model;

 public slots:
  void setLabelOpacity();

 private slots:
  void on_okBtn_clicked();
  void on_closeBtn_clicked();
  void on_cancelBtn_clicked();
  void on_baudrateBox_currentIndexChanged(int index);
  void on_channelComboBox_currentIndexChanged(int index);
  void on_DefaultCodecomboBox_currentIndexChanged(int index);
  void on_intensitycomboBox_currentIndexChanged(int index);
  void on_lidarTypecomboBox_currentIndexChanged(int index);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  // Where a hint for 'editor' goes: its position in the editor area, 12 px left and 10 px down.
  static QPoint hintPoint(const QWidget *editor);
  void fillModel();
  void setHostRowShown(bool shown);

  std::unique_ptr<Ui::AddUserDlg> ui;
  QMap<QString, LidarModel> m_builtInModels;
  QMap<QString, LidarModel> m_userModels;
  QString m_modelsFilePath;
  ShowInforLabel *m_balloon = nullptr;
  bool m_dragging = false;
  QPoint m_dragOffset;  // press point on the screen minus the frame's top-left corner
};
