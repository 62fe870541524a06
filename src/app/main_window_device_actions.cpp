// The actions that read or change settings inside the connected device: the RV7's module modes,
// its bias and angle-parameter entries, and the network parameters of a PLX lidar.
#include "orvix_main_window.h"

#include "mrv_rv7_mode_dlg.h"
#include "plot_window.h"
#include "plx_para_setting.h"
#include "plx_parameter_check.h"
#include "plx_parameter_text.h"
#include "selog.h"

#include <QAction>
#include <QDebug>
#include <QKeyEvent>
#include <QMessageBox>

namespace {
// "0b" texts of the failure boxes: the mode byte in base 2, eight digits.
QString modeBitsText(uint8_t mode) { return QStringLiteral("%1").arg(uint(mode), 8, 2, QLatin1Char('0')); }
}  // namespace

void OrvixMainWindow::showDeviceFailure(const QString &text, QWidget *over) {
  QMessageBox::critical(over ? over : this, tr("提示"), text, QMessageBox::Ok);
}

// --- RV7 ---

void OrvixMainWindow::on_actionRV7Mode_triggered() {
  // Owned by the main window, so that it opens over it and stays with it.
  MrvRV7ModeDlg dialog(this);
  uint8_t mode = 0;
  // Reading and writing stop the device's scanning: a running acquisition ends at its next
  // fetch and the window turns to the disconnected look; the user connects again afterwards.
  if (!deviceCommandsAllowed() || !lidar.getRV7ModeEx(mode)) {
    showDeviceFailure(tr("获取雷达模式[0b%1]失败").arg(modeBitsText(mode)));
    return;
  }
  SeLog::info("获取雷达模式[0x%02X]", unsigned(mode));
  dialog.setMode(mode);
  if (dialog.exec() != QDialog::Accepted) return;

  mode = uint8_t(dialog.mode());
  SeLog::info("设置雷达模式[0x%02X]", unsigned(mode));
  if (!deviceCommandsAllowed() || !lidar.setRV7ModeEx(mode))
    showDeviceFailure(tr("设置雷达模式[0b%1]失败").arg(modeBitsText(mode)));
}

void OrvixMainWindow::onBtnModeChanged(int mode) {
  auto *view = qobject_cast<PlotWindow *>(sender());
  if (!view) return;
  // Views 0, 1 and 2 hold the modules at addresses 1, 2 and 4.
  const int index = view->property("index").toInt();
  const int address = index != 0 ? 2 * index : 1;
  SeLog::info("设置雷达[%d]模式[%d]", address, mode);
  if (!deviceCommandsAllowed() || !lidar.setRV7Mode(uint8_t(address), uint8_t(mode)))
    showDeviceFailure(
        tr("设置雷达[0x%1]模式[%2]失败").arg(address, 2, 16, QLatin1Char('0')).arg(mode));
}

void OrvixMainWindow::saveBias() {
  QMessageBox::information(this, tr("保存bias"), tr("该功能未实现"), QMessageBox::Ok);
}

void OrvixMainWindow::onBiasValueChanged(double bias) {
  // Only the geometry's bias of the first module: the device is not told.
  if (deviceCommandsAllowed()) lidar.setRV7Bias(bias);
}

void OrvixMainWindow::on_actionRV7AngleParms_triggered() {
  QMessageBox::information(this, tr("RV7参数"), tr("该功能未实现"), QMessageBox::Ok);
}

void OrvixMainWindow::keyPressEvent(QKeyEvent *event) {
  QMainWindow::keyPressEvent(event);
  // Key_Return is the main keyboard's key; the keypad's is Key_Enter.
  if (event->key() == Qt::Key_Return) {
    qDebug() << "用户按下回车键";
    saveBias();
  } else if (event->key() == Qt::Key_D && (event->modifiers() & Qt::ControlModifier)) {
    qDebug() << "用户按下Ctrl+D，重置bias" << biasList.size();
    biasList.clear();
  }
}

// --- network parameters of a PLX lidar ---

void OrvixMainWindow::onIpSetting() { networkSettingAction->setVisible(true); }

void OrvixMainWindow::onActionSettingTriggered() {
  PLX_Para_Setting dialog;
  // Direct connections: each device command completes before the dialog goes on. The
  // connections end with the dialog.
  connect(&dialog, &PLX_Para_Setting::getlidarInfo, this, [this, &dialog] { onGetLidarInfo(dialog); });
  connect(&dialog, &PLX_Para_Setting::resetLidarConfig, this, &OrvixMainWindow::onResetLidarConfig);
  connect(&dialog, &PLX_Para_Setting::setlidarInfo, this, &OrvixMainWindow::setPLXLidarInfo);
  dialog.exec();
}

void OrvixMainWindow::onGetLidarInfo(PLX_Para_Setting &dialog) {
  plx_info info;
  // Zeros the device never sent are no values: after a failure the fields keep what they showed.
  if (readPlxInfo(info, tr("读取雷达网络参数失败[%1]"), &dialog)) showPlxInfo(dialog, info);
}

bool OrvixMainWindow::readPlxInfo(plx_info &info, const QString &failure, QWidget *over) {
  const int result = deviceCommandsAllowed() ? lidar.getPLXInfo(info) : -2;
  if (result == 0) return true;
  showDeviceFailure(failure.arg(result), over);
  return false;
}

void OrvixMainWindow::showPlxInfo(PLX_Para_Setting &dialog, const plx_info &info) {
  const QString localIp = plxtext::ipv4Text(info.localIp);
  const QString remoteIp = plxtext::ipv4Text(info.remoteIp);
  qDebug() << "strLocalIP" << localIp;
  qDebug() << "strRemoteIP" << remoteIp;
  emit dialog.paintLidarInfo(plxtext::serialNumberText(info.serialNumber), localIp, remoteIp, int(info.port),
                             info.firmwareVersion, info.hardwareVersion, info.model);
}

void OrvixMainWindow::setPLXLidarInfo(QString SN, QString localIP, QString remoteIP, int remotePort) {
  qDebug() << "[setPLXLidarInfo]";
  QWidget *dialog = qobject_cast<QWidget *>(sender());
  // The dialog checks the same rules; a text that breaks them is refused here as well rather
  // than cut down to bytes the user never typed.
  plx_info info;
  if (!plxtext::packSerialNumber(SN, info.serialNumber)) {
    showDeviceFailure(tr("序列号格式错误: %1").arg(SN), dialog);
    return;
  }
  if (!plxtext::parseIpv4(localIP, info.localIp) || !plxtext::parseIpv4(remoteIP, info.remoteIp)) {
    showDeviceFailure(tr("IP地址格式错误: %1, %2").arg(localIP, remoteIP), dialog);
    return;
  }
  if (!plxtext::isLidarPort(remotePort)) {
    showDeviceFailure(tr("端口%1不在1到65535之间").arg(remotePort), dialog);
    return;
  }
  info.port = uint16_t(remotePort);
  const int result = deviceCommandsAllowed() ? lidar.setPLXInfo(info) : -2;
  if (result != 0) {
    showDeviceFailure(tr("写入雷达网络参数失败[%1]").arg(result), dialog);
    return;
  }
  // A lidar may take a write without a word, or answer it and keep its old values: only what it
  // holds now says whether the write took.
  plx_info held;
  if (!readPlxInfo(held, tr("写入后读回雷达网络参数失败[%1]"), dialog)) return;
  const QVector<plxcheck::FieldNotTaken> notTaken = plxcheck::fieldsNotTaken(info, held);
  if (!notTaken.isEmpty()) showDeviceFailure(plxcheck::notTakenMessage(notTaken), dialog);
}

void OrvixMainWindow::onResetLidarConfig() {
  auto *dialog = qobject_cast<PLX_Para_Setting *>(sender());
  const int result = deviceCommandsAllowed() ? lidar.resetLidarConfig() : -2;
  if (result != 0) {
    showDeviceFailure(tr("复位雷达配置失败[%1]").arg(result), dialog);
    return;
  }
  // The reset is not acknowledged by every lidar: the dialog shows what the lidar holds now.
  plx_info held;
  if (readPlxInfo(held, tr("复位后读回雷达网络参数失败[%1]"), dialog) && dialog) showPlxInfo(*dialog, held);
}
