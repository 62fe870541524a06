#pragma once
// The start dialog: the user picks a serial port (or types a lidar address, or a device path
// such as an emulator's link) and a lidar model. OK copies both into the main window's lidar and
// initializes it; success accepts the dialog, failure keeps it open with the reason. The dialog
// also offers the language menu, the custom entry that opens the model editor, and deleting a
// model by holding the right button on the model box.

#include "lidar_model_list.h"
#include "scan_records.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace Ui {
class OrvixLoginDlg;
}
class CKvLidar;
class QMessageBox;

// One serial port as the system lists it; the identifiers count only when reported.
struct SerialPortListing {
  QString name;
  bool hasVendor = false;
  uint16_t vendor = 0;
  bool hasProduct = false;
  uint16_t product = 0;
};

// The port box's order: CP210x bridges (vendor 0x10C4, product 0xEA60) go in front, each one
// before those listed earlier; every other port follows in system order.
QStringList orderSerialPorts(const QList<SerialPortListing> &ports);

// The host address handed to a network driver: the address part of an "address:port" text,
// never longer than the driver's 15-character field.
std::string driverHostAddress(const QString &hostname);

// Copies the chosen model and port text into the lidar's configuration, as OK does before
// initialize(). Returns whether the model is a PLX network lidar (type 3), which makes the
// main window offer its network parameters.
bool configureLidar(CKvLidar &lidar, LidarModel model, const QString &portText);

class OrvixLoginDlg : public QDialog {
  Q_OBJECT
 public:
  // The model list is read from 'modelsFile' (the file beside the program unless told otherwise).
  explicit OrvixLoginDlg(QWidget *parent = nullptr, const QString &modelsFile = QString());
  ~OrvixLoginDlg() override;

  // "初始化雷达失败: %1(%2)！！" for an initialize() result other than 0: the step that failed,
  // and the driver's error (or, for a device that reports an internal error, what to do).
  static QString initializeFailureText(int result, const std::string &driverError);

  const LidarModelList &models() const { return userModels; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private slots:
  void initForm();
  void initUserModels();
  void initLanguageMenu();
  void installLanguage();
  void removeCurrentModel();
  void on_okBtn_clicked();
  void on_portcomboBox_clicked();
  void on_modelcomboBox_rightClicked();
  void on_modelcomboBox_timeoutClicked();
  void on_modelcomboBox_currentTextChanged(const QString &text);

 private:
  // The model behind the box's current text (built-in first), or false with a warning.
  bool currentModel(LidarModel &model);
  void restoreLastPort();

  Ui::OrvixLoginDlg *ui;
  QMessageBox *failureBox;
  LidarModelList userModels;
  // Nothing fills it: every selectable model comes from the model file. Consulted first all the
  // same, and handed to the model editor.
  QMap<QString, LidarModel> builtInModels;
  const QString m_portKey;

  // One drag at a time in the whole program, so the state is shared by all instances.
  static bool s_dragging;
  static int s_dragOffsetX;
  static int s_dragOffsetY;
};
