#include "orvix_login_dlg.h"

#include "add_user_dlg.h"
#include "kv_lidar.h"
#include "language_menu.h"
#include "orvix_application.h"
#include "orvix_settings.h"
#include "ui_orvix_login_dlg.h"
#include "utility.h"

#include <QAction>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSerialPortInfo>
#include <QStyle>
#include <QStyleFactory>

namespace {
constexpr uint16_t kCp210xVendor = 0x10C4;
constexpr uint16_t kCp210xProduct = 0xEA60;
constexpr int kPlxLidarType = 3;
constexpr int kPlxCommandPort = 8080;
// The network driver keeps the host in a 16-byte field with its terminating zero.
constexpr int kDriverHostChars = 15;

// The key text is the application object's; the literal serves where there is none (tests).
QString lidarModeKey() {
  const OrvixApplication *application = OrvixApplication::instance();
  return application ? application->lidarModeKey() : QStringLiteral("Universal/lidarmode");
}
}  // namespace

bool OrvixLoginDlg::s_dragging = false;
int OrvixLoginDlg::s_dragOffsetX = 0;
int OrvixLoginDlg::s_dragOffsetY = 0;

QStringList orderSerialPorts(const QList<SerialPortListing> &ports) {
  QStringList names;
  for (const SerialPortListing &port : ports) {
    const bool bridge = port.hasVendor && port.hasProduct && port.vendor == kCp210xVendor &&
                        port.product == kCp210xProduct;
    if (bridge)
      names.prepend(port.name);
    else
      names.append(port.name);
  }
  return names;
}

std::string driverHostAddress(const QString &hostname) {
  QString address = Utility::isIPAddress(hostname) ? Utility::getIPAddress(hostname)
                                                   : hostname.section(QLatin1Char(':'), 0, 0);
  return address.left(kDriverHostChars).toStdString();
}

bool configureLidar(CKvLidar &lidar, LidarModel model, const QString &portText) {
  const bool network = Utility::isIPAddress(portText);
  lidar.isNetwork = 0;
  if (network) {
    // The address's port, when it has one, stands in for the baud rate.
    const int networkPort = Utility::getNetworkPort(portText);
    if (networkPort != 0) model.baudrate = networkPort;
    lidar.isNetwork = 1;
  }
  lidar.lidarModel = model;
  lidar.sampleRate = model.samplerate;
  lidar.baudrate = model.baudrate;
  if (network) {
    lidar.port = Utility::getIPAddress(portText).toStdString();
    if (model.lidarType == kPlxLidarType) {
      // The PLX command connection always uses its fixed port; the typed one is not used.
      lidar.baudrate = kPlxCommandPort;
      lidar.host = driverHostAddress(model.hostname);
    }
  } else {
    lidar.port = portText.toStdString();
  }
  lidar.lidarType = model.lidarType;
  lidar.singleChannel = !model.channel;
  lidar.singlePoint = model.singlePoint;
  lidar.reversion = false;
  lidar.inverted = false;
  lidar.intensity = model.intensity;
  lidar.modelCode = model.code;
  lidar.applyZeroOffset = model.applyZeroOffset;
  return model.lidarType == kPlxLidarType;
}

OrvixLoginDlg::OrvixLoginDlg(QWidget *parent, const QString &modelsFile)
    : QDialog(parent),
      ui(new Ui::OrvixLoginDlg),
      failureBox(nullptr),
      userModels(modelsFile.isEmpty() ? OrvixGlobal::modelsFilePath() : modelsFile),
      m_portKey(QStringLiteral("Universal/port")) {
  ui->setupUi(this);
  failureBox = new QMessageBox(this);
  failureBox->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  failureBox->setModal(true);
  failureBox->setStandardButtons(QMessageBox::Yes);
  failureBox->setDefaultButton(QMessageBox::Yes);
  failureBox->setIcon(QMessageBox::Warning);
  failureBox->hide();
  initForm();
}

OrvixLoginDlg::~OrvixLoginDlg() { delete ui; }

QString OrvixLoginDlg::initializeFailureText(int result, const std::string &driverError) {
  const QString text = tr("初始化雷达失败: %1(%2)！！");
  // The channel's error says nothing of a device that answered with its fault; what to do does.
  if (result == CKvLidar::kInitializeDeviceFault) return text.arg(tr("雷达内部错误"), tr("请重启雷达"));
  const QString reason = result == CKvLidar::kInitializeNoConnection ? tr("打开串口失败") : tr("获取设备信息失败");
  return text.arg(reason, QString::fromUtf8(driverError.c_str()));
}

void OrvixLoginDlg::initForm() {
  installEventFilter(this);
  // Themes draw a border around "form" widgets; "canMove" lets the dialog be dragged.
  setProperty("form", true);
  setProperty("canMove", true);
  // The border is drawn under the children: leave it one pixel of its own.
  layout()->setContentsMargins(1, 1, 1, 1);
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint);
  ui->labTitle->clear();
  setWindowTitle(QStringLiteral("KVLIDAR"));
  if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
    fusion->setParent(this);  // a widget does not own the style it is given
    setStyle(fusion);
  }
  setStyleSheet(QStringLiteral("QWidget#widgetLeft>QAbstractButton{background:none;border-radius:0px;}"
                               "QWidget#widgetMenu>QAbstractButton{border:0px solid #FF0000;border-radius:0px;"
                               "padding:0px;margin:0px;}"));
  on_portcomboBox_clicked();
  ui->LanguageBtn->setFocusPolicy(Qt::NoFocus);
  ui->LanguageBtn->setPopupMode(QToolButton::InstantPopup);
  ui->modelcomboBox->clear();
  initUserModels();
  restoreLastPort();
  initLanguageMenu();
}

void OrvixLoginDlg::initUserModels() {
  const QString saved = OrvixSettings::instance()->value(lidarModeKey(), QString()).toString();
  userModels.load();
  // The first item added to the empty box becomes current at once; with no model that is the
  // custom entry, which opens the model editor while the dialog is still being set up.
  ui->modelcomboBox->addItems(userModels.names());
  if (userModels.contains(saved)) ui->modelcomboBox->setCurrentText(saved);
  ui->modelcomboBox->addItem(tr("自定义"));
}

void OrvixLoginDlg::restoreLastPort() {
  const QString saved = OrvixSettings::instance()->value(m_portKey, QString()).toString();
  const int listed = ui->portcomboBox->findText(saved, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (!saved.isEmpty() && listed >= 0)
    ui->portcomboBox->setCurrentIndex(listed);
  else if (Utility::isIPAddress(saved))
    ui->portcomboBox->setEditText(saved);
}

void OrvixLoginDlg::initLanguageMenu() {
  const QString savedCode = storedLanguageCode(chosenLanguage());
  for (const LanguageEntry &entry : readLanguageEntries()) {
    QAction *action = createLanguageAction(entry, this);
    ui->LanguageBtn->addAction(action);
    connect(action, &QAction::triggered, this, &OrvixLoginDlg::installLanguage);
    if (entry.language == savedCode) {
      action->setChecked(true);
      ui->LanguageBtn->setDefaultAction(action);
    }
  }
}

void OrvixLoginDlg::installLanguage() {
  auto *action = qobject_cast<QAction *>(sender());
  if (!action) return;
  storeLanguageChoice(action);
  QMessageBox::information(this, tr("重启生效"), tr("软件语言包已更改，重启软件生效！"), QMessageBox::Ok);
}

void OrvixLoginDlg::on_portcomboBox_clicked() {
  QList<SerialPortListing> listings;
  for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
    listings.append({info.portName(), info.hasVendorIdentifier(), info.vendorIdentifier(),
                     info.hasProductIdentifier(), info.productIdentifier()});
  }
  ui->portcomboBox->clear();
  ui->portcomboBox->addItems(orderSerialPorts(listings));
  ui->portcomboBox->setCurrentIndex(ui->portcomboBox->count() > 0 ? 0 : -1);
}

void OrvixLoginDlg::on_modelcomboBox_rightClicked() {}

void OrvixLoginDlg::on_modelcomboBox_timeoutClicked() {
  if (!userModels.contains(ui->modelcomboBox->currentText())) {
    QMessageBox::warning(this, tr("删除型号"), tr("默认雷达型号不能删除"));
    return;
  }
  // Named, since the shipped models can be deleted too and only editing the file brings one back.
  const auto answer = QMessageBox::information(this, tr("删除型号"),
                                               tr("是否删除雷达型号“%1”？").arg(ui->modelcomboBox->currentText()),
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  if (answer != QMessageBox::Yes) return;
  removeCurrentModel();
}

void OrvixLoginDlg::removeCurrentModel() {
  const int index = ui->modelcomboBox->currentIndex();
  const LidarModelList::Removal removal = userModels.removeAt(index);
  switch (removal.outcome) {
    case LidarModelList::Removal::Removed:
      ui->modelcomboBox->setCurrentIndex(index - 1);
      ui->modelcomboBox->removeItem(index);
      break;
    case LidarModelList::Removal::NotInFile:
      break;
    case LidarModelList::Removal::Failed:
      // The file was left as it was, and so are the box and the list.
      QMessageBox::critical(this, tr("严重错误"), tr("抱歉，雷达型号删除失败。\n错误原因：") + removal.error);
      break;
  }
}

void OrvixLoginDlg::on_modelcomboBox_currentTextChanged(const QString &text) {
  if (text != tr("自定义")) return;
  AddUserDlg editor(builtInModels, userModels.models());
  editor.setModelsFilePath(userModels.filePath());
  if (editor.exec() == QDialog::Accepted) {
    userModels.adopt(editor.model);
    const QString name = editor.model.lidarName;
    // The custom entry moves behind the new model.
    ui->modelcomboBox->removeItem(ui->modelcomboBox->currentIndex());
    ui->modelcomboBox->addItem(name);
    ui->modelcomboBox->setCurrentIndex(userModels.names().size() - 1);
    ui->modelcomboBox->addItem(tr("自定义"));
  } else {
    ui->modelcomboBox->setCurrentIndex(ui->modelcomboBox->currentIndex() - 1);
  }
}

bool OrvixLoginDlg::currentModel(LidarModel &model) {
  const QString name = ui->modelcomboBox->currentText();
  if (builtInModels.contains(name)) {
    model = builtInModels.value(name);
    return true;
  }
  if (userModels.contains(name)) {
    model = userModels.models().value(name);
    return true;
  }
  QMessageBox::warning(this, tr("雷达型号"), tr("无当前雷达型号!"));
  return false;
}

void OrvixLoginDlg::on_okBtn_clicked() {
  const QString portText = ui->portcomboBox->currentText();
  if (portText.isEmpty()) {
    QMessageBox::warning(this, tr("端口"), tr("无雷达端口！"));
    return;
  }
  ui->okBtn->setEnabled(false);
  OrvixApplication *application = OrvixApplication::instance();
  CKvLidar *lidar = application ? application->lidar() : nullptr;
  LidarModel model;
  if (!lidar || !currentModel(model)) {
    ui->okBtn->setEnabled(true);
    return;
  }
  // Stored before the device is tried, so a failed attempt still remembers the model.
  OrvixSettings::instance()->setValue(lidarModeKey(), ui->modelcomboBox->currentText());
  if (configureLidar(*lidar, model, portText)) emit application->ipSetting();

  // Connects and reads the device on this thread: the dialog does not respond meanwhile.
  const int result = lidar->initialize();
  if (result == 0) {
    ui->okBtn->setEnabled(true);
    OrvixSettings::instance()->setValue(m_portKey, portText);
    accept();
    return;
  }
  failureBox->setWindowTitle(tr("初始化雷达"));
  failureBox->setText(initializeFailureText(result, lidar->DescribeError()));
  failureBox->show();  // modal but not blocking: the handler returns at once
  ui->okBtn->setEnabled(true);
  lidar->disconnecting();
}

bool OrvixLoginDlg::eventFilter(QObject *watched, QEvent *event) {
  auto *widget = qobject_cast<QWidget *>(watched);
  if (!widget || !watched->property("canMove").toBool()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto *mouse = static_cast<QMouseEvent *>(event);
      if (mouse->button() != Qt::LeftButton) break;
      s_dragging = true;
      s_dragOffsetX = qRound(mouse->screenPos().x()) - widget->x();
      s_dragOffsetY = qRound(mouse->screenPos().y()) - widget->y();
      return true;
    }
    case QEvent::MouseMove: {
      auto *mouse = static_cast<QMouseEvent *>(event);
      if (!s_dragging || mouse->buttons() == Qt::NoButton) break;
      widget->move(qRound(mouse->screenPos().x()) - s_dragOffsetX, qRound(mouse->screenPos().y()) - s_dragOffsetY);
      return true;
    }
    case QEvent::MouseButtonRelease:
      s_dragging = false;
      return true;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
