#pragma once
// The network parameters of a PLX lidar: the host address its scan data go to, the lidar's own
// address and port, its serial number, and (read only) its firmware and hardware versions and
// model code. The dialog talks to nobody: its buttons emit signals that the owner turns into
// device commands, and the owner emits paintLidarInfo on it with what the device answered.
//
// A frameless window of fixed size; the title bar's two buttons minimize it and close it (the
// close button accepts). The captions, button texts and messages are fixed texts.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class PLX_Para_Setting : public QDialog {
  Q_OBJECT
 public:
  explicit PLX_Para_Setting(QWidget *parent = nullptr);

 signals:
  // The get button.
  void getlidarInfo();
  // The set button, once the texts passed the checks: localIP is the host address, remoteIP the
  // lidar's.
  void setlidarInfo(QString SN, QString localIP, QString remoteIP, int remotePort);
  // The reset button.
  void resetLidarConfig();
  // Emitted by the owner: the values to show.
  void paintLidarInfo(QString SN, QString localIP, QString remoteIP, int remotePort, int firmwareVer,
                      int hardwareVer, int model);

 public slots:
  void slot_paintLidarInfo(QString SN, QString localIP, QString remoteIP, int remotePort, int firmwareVer,
                           int hardwareVer, int model);
  // The set button: checks the texts and emits setlidarInfo, or says what is wrong.
  void applySettings();

 private:
  void initForm();
  QWidget *createTitleBar();
  QWidget *createContent();
  void refuse(const QString &text);

  QToolButton *m_minButton = nullptr;
  QToolButton *m_closeButton = nullptr;
  QLabel *m_firmwareLabel = nullptr;
  QLabel *m_hardwareLabel = nullptr;
  QLabel *m_modelLabel = nullptr;
  QLineEdit *m_localIpEdit = nullptr;
  QLineEdit *m_remoteIpEdit = nullptr;
  QLineEdit *m_portEdit = nullptr;
  QLineEdit *m_serialEdit = nullptr;
  QPushButton *m_setButton = nullptr;
  QPushButton *m_getButton = nullptr;
  QPushButton *m_resetButton = nullptr;
};
