/*
 * Builds the parameter window in code and carries values between its fields and its signals. The
 * constructor creates the widgets first and connects the buttons afterwards, because the
 * connections need the button pointers. Outgoing values run from the fields through applySettings,
 * which checks them before it emits setlidarInfo; the get and reset buttons emit their signals
 * directly. Incoming values arrive when paintLidarInfo is emitted on the dialog, whose own slot
 * writes them into the same fields.
 */
#include "plx_para_setting.h"

#include "plx_parameter_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Whole numbers 0 to 65535, so that no larger number can be typed; 0 is refused on set.
const char kPortPattern[] =
    "[0-9]{1}|[1-9][0-9]{1,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5]";

// The title bar's buttons show white glyphs, so the bar is dark; pressed, checked or hovered,
// they turn red.
const char kTitleBarStyle[] =
    "QWidget#titleBar{background:#0d2261;}"
    "QToolButton#minButton{image:url(:/resources/images/small.png);border:1px solid #ff2121;}"
    "QToolButton#minButton:pressed,QToolButton#minButton:checked,QToolButton#minButton:hover{"
    "image:url(:/resources/images/small_press.png);background:#ff2121;}"
    "QToolButton#closeButton{image:url(:/resources/images/close.png);border:1px solid #ff2121;}"
    "QToolButton#closeButton:pressed,QToolButton#closeButton:checked,QToolButton#closeButton:hover{"
    "image:url(:/resources/images/close_press.png);background:#ff2121;}";

constexpr int kButtonSize = 23;
}  // namespace

PLX_Para_Setting::PLX_Para_Setting(QWidget *parent) : QDialog(parent) {
  initForm();
  // The dialog listens to its own signal, so an emit by the owner in the GUI thread fills the
  // fields before it returns.
  connect(this, &PLX_Para_Setting::paintLidarInfo, this, &PLX_Para_Setting::slot_paintLidarInfo);
  connect(m_minButton, &QToolButton::clicked, this, &QWidget::showMinimized);
  connect(m_closeButton, &QToolButton::clicked, this, &QDialog::accept);
  connect(m_setButton, &QPushButton::clicked, this, &PLX_Para_Setting::applySettings);
  connect(m_getButton, &QPushButton::clicked, this, &PLX_Para_Setting::getlidarInfo);
  connect(m_resetButton, &QPushButton::clicked, this, &PLX_Para_Setting::resetLidarConfig);
}

void PLX_Para_Setting::initForm() {
  // Adds to the dialog's flags rather than replacing them. Without the system's frame, minimizing
  // and closing by mouse rest on the buttons from createTitleBar.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setFixedSize(479, 413);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(createTitleBar());
  layout->addWidget(createContent());
}

QWidget *PLX_Para_Setting::createTitleBar() {
  auto *bar = new QWidget(this);
  // The style sheet selects by object name, so this name and those of the two buttons must match
  // kTitleBarStyle.
  bar->setObjectName(QStringLiteral("titleBar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setFixedHeight(30);
  bar->setStyleSheet(QLatin1String(kTitleBarStyle));
  auto *layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch();
  m_minButton = new QToolButton(bar);
  m_minButton->setObjectName(QStringLiteral("minButton"));
  m_minButton->setFixedSize(kButtonSize, kButtonSize);
  layout->addWidget(m_minButton);
  m_closeButton = new QToolButton(bar);
  m_closeButton->setObjectName(QStringLiteral("closeButton"));
  m_closeButton->setFixedSize(kButtonSize, kButtonSize);
  layout->addWidget(m_closeButton);
  auto *gap = new QLabel(bar);
  gap->setFixedWidth(6);
  layout->addWidget(gap);
  return bar;
}

// Sets the pointers to the value widgets and the three buttons, which the constructor,
// applySettings and slot_paintLidarInfo use without a null check, so it has to run before them.
QWidget *PLX_Para_Setting::createContent() {
  auto *content = new QWidget(this);
  auto *layout = new QVBoxLayout(content);
  layout->setContentsMargins(50, 40, 50, 20);
  layout->setSpacing(30);

  auto *grid = new QGridLayout();
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(15);
  grid->setVerticalSpacing(15);
  auto valueLabel = [content](const char *name) {
    auto *label = new QLabel(content);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
  };
  auto lineEdit = [content](const char *name) {
    auto *edit = new QLineEdit(content);
    edit->setObjectName(QLatin1String(name));
    return edit;
  };
  m_firmwareLabel = valueLabel("lblFirmwareVer");
  m_hardwareLabel = valueLabel("lblHardwareVer");
  m_modelLabel = valueLabel("lblModel");
  m_localIpEdit = lineEdit("editLocalIP");
  m_remoteIpEdit = lineEdit("editRemoteIP");
  m_portEdit = lineEdit("editRemotePort");
  // The validator blocks a keystroke that can lead to no valid port: after 6553 a 6 is rejected
  // and a 5 accepted. An empty field still counts as unfinished input, so applySettings checks the
  // port again.
  m_portEdit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QLatin1String(kPortPattern)), m_portEdit));
  m_serialEdit = lineEdit("editSN");

  // The order here is the order of the grid's rows. The table copies the widget pointers, so the
  // widgets must exist by now. The captions are only marked for translation and looked up by tr()
  // in the loop; fieldsNotTaken uses four of them in the same context, so a changed text has to
  // change there too.
  const struct {
    const char *caption;
    QWidget *value;
  } rows[] = {
      {QT_TR_NOOP("软件版本"), m_firmwareLabel}, {QT_TR_NOOP("硬件版本"), m_hardwareLabel},
      {QT_TR_NOOP("型号"), m_modelLabel},       {QT_TR_NOOP("主机IP"), m_localIpEdit},
      {QT_TR_NOOP("雷达IP"), m_remoteIpEdit},   {QT_TR_NOOP("雷达端口"), m_portEdit},
      {QT_TR_NOOP("序列号"), m_serialEdit},
  };
  int row = 0;
  for (const auto &entry : rows) {
    auto *caption = new QLabel(tr(entry.caption), content);
    // 48 px wide at the least, wider where the font needs it: four characters of the program's
    // font do not fit into 48 px, and a cut caption is no caption.
    caption->setFixedHeight(20);
    caption->setMinimumWidth(48);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(caption, row, 0);
    grid->addWidget(entry.value, row, 1);
    ++row;
  }
  layout->addLayout(grid);

  auto *buttons = new QHBoxLayout();
  buttons->setSpacing(6);
  buttons->setContentsMargins(0, 0, 0, 0);
  auto button = [content, buttons](const char *name, const QString &text) {
    auto *push = new QPushButton(text, content);
    push->setObjectName(QLatin1String(name));
    push->setFixedHeight(23);
    push->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(push);
    return push;
  };
  m_setButton = button("btnSet", tr("设置"));
  m_getButton = button("btnGet", tr("获取"));
  m_resetButton = button("btnReset", tr("复位"));
  layout->addLayout(buttons);
  return content;
}

// Blocks in a modal box until the user dismisses it; the fields keep what was typed so that it can
// be corrected.
void PLX_Para_Setting::refuse(const QString &text) {
  QMessageBox::critical(this, tr("Error"), text, QMessageBox::Ok);
}

// Checks the addresses, then the serial number, then the port, and stops at the first fault, so
// one click brings up one message at most.
void PLX_Para_Setting::applySettings() {
  // Blanks around a pasted value are cut here because the parsers refuse them.
  const QString serial = m_serialEdit->text().trimmed();
  const QString localIp = m_localIpEdit->text().trimmed();
  const QString remoteIp = m_remoteIpEdit->text().trimmed();
  bool portIsNumber = false;
  const int port = m_portEdit->text().toInt(&portIsNumber);

  // Scratch space: the parsers are called for their verdict, the second call overwrites the bytes
  // of the first, and setlidarInfo carries the texts instead.
  uint8_t address[4];
  if (!plxtext::parseIpv4(localIp, address) || !plxtext::parseIpv4(remoteIp, address)) {
    refuse(tr("local ip address or remote ip address is not correct format"));
    return;
  }
  uint8_t serialBytes[16];
  if (!plxtext::packSerialNumber(serial, serialBytes)) {
    refuse(tr("serial number's format  is wrong"));
    return;
  }
  // An empty port would otherwise go out as port 0.
  if (!portIsNumber || !plxtext::isLidarPort(port)) {
    refuse(tr("remote port must be a number from 1 to 65535"));
    return;
  }
  emit setlidarInfo(serial, localIp, remoteIp, port);
}

// Replaces whatever the fields hold, including typed values not yet sent. The texts are not
// checked here; they meet the checks when the set button is pressed.
void PLX_Para_Setting::slot_paintLidarInfo(QString SN, QString localIP, QString remoteIP, int remotePort,
                                           int firmwareVer, int hardwareVer, int model) {
  m_modelLabel->setText(QString::number(model));
  m_firmwareLabel->setText(QString::number(firmwareVer));
  m_hardwareLabel->setText(QString::number(hardwareVer));
  m_serialEdit->setText(SN);
  m_localIpEdit->setText(localIP);
  m_remoteIpEdit->setText(remoteIP);
  m_portEdit->setText(QString::number(remotePort));
}
