/*
 * Collects a new lidar model in a frameless form, checks it and appends it to the models file.
 * Slots connected by name keep dependent fields in step while the user edits. OK runs the checks,
 * fillModel copies the widgets into model, appendLidarModel writes it, and only a successful write
 * closes the dialog as accepted. Refused input shows a fading balloon and a failed write a message
 * box; both leave the form open.
 */
#include "add_user_dlg.h"

#include "lidar_model_form.h"
#include "lidar_model_json.h"
#include "show_infor_label.h"
#include "ui_add_user_dlg.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
constexpr int kCustomBaudIndex = 5;
constexpr int kTypeTriangle = 1;
constexpr int kTypePlxTof = 3;
constexpr int kHintHoldMs = 500;
constexpr int kHintFadeMs = 1500;
constexpr int kDragBandPx = 49;   // presses in the header start a drag
constexpr int kMoveBandPx = 69;   // a drag follows the pointer while it stays this near the top
}  // namespace

AddUserDlg::AddUserDlg(QMap<QString, LidarModel> builtInModels, QMap<QString, LidarModel> userModels,
                       QWidget *parent)
    : QDialog(parent),
      ui(new Ui::AddUserDlg),
      m_builtInModels(std::move(builtInModels)),
      m_userModels(std::move(userModels)),
      m_modelsFilePath(lidarModelsFilePath()) {
  // The form connects the slots by name as its last step, so nothing it sets up runs a slot.
  ui->setupUi(this);
  setStyleSheet(lidarmodelform::styleSheet());
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  for (QWidget *editor : lidarmodelform::watchedEditors(*ui)) editor->installEventFilter(this);
  ui->lidarNameLineEdit->setFocus();

  // Selecting the first entry runs the catalogue rule: code -1, zero calibration "False".
  lidarmodelform::fillCatalogue(ui->DefaultCodecomboBox);

  m_balloon = new ShowInforLabel(this);
  m_balloon->hide();

  // The type slot has not run yet, so its fields get their start state by hand. The intensity
  // version stays locked until a type other than 3 is picked.
  ui->secondLevelBox->setEnabled(false);
  ui->secondLevelBox->setCurrentIndex(1);
  ui->intensityVercomboBox->setEnabled(false);
  setHostRowShown(false);
  lidarmodelform::fitEditorArea(this, ui->labelHead, ui->editorArea, {ui->closeBtn, ui->okBtn, ui->cancelBtn});
}

AddUserDlg::~AddUserDlg() = default;

void AddUserDlg::setHostRowShown(bool shown) {
  ui->hostnameLineEdit->setVisible(shown);
  ui->lblhostname->setVisible(shown);
  ui->baudrateBox->setVisible(!shown);
  ui->lblbaudrate->setVisible(!shown);
}

// The custom entry starts with an empty text, so a rate that was never typed is caught by the
// check in OK. An index of -1, no entry, changes nothing.
void AddUserDlg::on_baudrateBox_currentIndexChanged(int index) {
  if (index == kCustomBaudIndex) {
    ui->baudrateBox->setEditable(true);
    ui->baudrateBox->clearEditText();
    ui->baudrateBox->setFocus();
  } else if (index >= 0 && index < kCustomBaudIndex) {
    ui->baudrateBox->setEditable(false);
  }
}

// The code is set to -1 directly as well as through entry 0: if entry 0 is already selected,
// setCurrentIndex emits nothing, and a code typed by hand, say 7, would stay.
void AddUserDlg::on_channelComboBox_currentIndexChanged(int index) {
  if (index == 0) {
    // A single-channel device cannot be asked for its code: back to "unkown", nothing to choose.
    ui->CodeSpinBox->setValue(-1);
    ui->CodeSpinBox->setEnabled(false);
    ui->DefaultCodecomboBox->setCurrentIndex(0);
    ui->DefaultCodecomboBox->setEnabled(false);
    ui->zeroCalibration->setEnabled(false);
  } else if (index == 1) {
    ui->CodeSpinBox->setEnabled(true);
    ui->DefaultCodecomboBox->setEnabled(true);
    ui->zeroCalibration->setEnabled(true);
    ui->zeroCalibration->setCurrentIndex(1);
  }
}

void AddUserDlg::on_DefaultCodecomboBox_currentIndexChanged(int index) {
  const int code = lidarmodelform::codeForEntry(index);
  ui->zeroCalibration->setCurrentIndex(lidarmodelform::zeroCalibrationForCode(code) ? 0 : 1);
  ui->CodeSpinBox->setValue(code);
}

void AddUserDlg::on_intensitycomboBox_currentIndexChanged(int) {}

// Type 3 leaves the second-level and intensity-version boxes as they were: coming from type 1 both
// stay enabled, coming from type 0 the second-level box stays locked at entry 1.
void AddUserDlg::on_lidarTypecomboBox_currentIndexChanged(int index) {
  if (index == kTypeTriangle) {
    ui->secondLevelBox->setEnabled(true);
    ui->secondLevelBox->setCurrentIndex(0);
    ui->intensityVercomboBox->setEnabled(true);
  } else if (index != kTypePlxTof) {
    ui->secondLevelBox->setCurrentIndex(1);
    ui->secondLevelBox->setEnabled(false);
    ui->intensityVercomboBox->setEnabled(true);
    ui->intensityVercomboBox->setCurrentIndex(0);
  }
  setHostRowShown(index == kTypePlxTof);
}

QPoint AddUserDlg::hintPoint(const QWidget *editor) { return editor->pos() + QPoint(-12, 10); }

// The checks stop at the first failure, so one hint shows and the focus lands on that field.
// Neither model nor the file is touched until all have passed.
void AddUserDlg::on_okBtn_clicked() {
  const QString name = ui->lidarNameLineEdit->text();
  if (name.isEmpty()) {
    showInfoLabel(tr("请输入雷达名"), hintPoint(ui->lidarNameLineEdit));
    ui->lidarNameLineEdit->setFocus();
    return;
  }
  // Only a custom rate can be empty; it is checked for every type, also while the row is hidden.
  if (ui->baudrateBox->currentText().isEmpty()) {
    showInfoLabel(tr("请选择波特率"), hintPoint(ui->baudrateBox));
    ui->baudrateBox->setFocus();
    return;
  }
  // Built-in and user models share one set of names, compared exactly: "A1" and "a1" are different
  // names.
  if (m_builtInModels.contains(name) || m_userModels.contains(name)) {
    showInfoLabel(tr("雷达名已经存在，请重新输入"), hintPoint(ui->lidarNameLineEdit));
    ui->lidarNameLineEdit->setFocus();
    return;
  }

  fillModel();
  // On failure the flag below is not yet inverted, and another OK fills model afresh from the
  // widgets.
  const QString error = appendLidarModel(m_modelsFilePath, model);
  if (!error.isEmpty()) {
    QMessageBox::critical(this, tr("严重错误"), tr("抱歉，雷达型号添加失败。\n错误原因：") + error);
    return;
  }
  // The hand-over convention (see the header): the record leaves with the file's value of
  // "hasZeroCalibration".
  model.applyZeroOffset = !model.applyZeroOffset;
  QMessageBox::information(this, tr("提示"), tr("添加成功"), QMessageBox::Ok);
  accept();
}

void AddUserDlg::fillModel() {
  const int type = ui->lidarTypecomboBox->currentIndex();
  model.lidarName = ui->lidarNameLineEdit->text();
  // The hidden baud row still holds a text, for instance 115200, which would otherwise reach the
  // record of a type 3 device.
  model.baudrate = type == kTypePlxTof ? 0 : ui->baudrateBox->currentText().toInt();  // 0 when no number
  model.samplerate = ui->SampleRateBox->value();
  model.channel = ui->channelComboBox->currentIndex() == 1;
  model.intensity = ui->intensitycomboBox->currentText() == QLatin1String("True");
  model.byteSize = ui->IntensityBitcomboBox->currentText().toInt();
  model.version = ui->intensityVercomboBox->currentIndex();
  model.code = ui->CodeSpinBox->value();
  model.lidarType = type;
  model.singlePoint = ui->lidarRunWayCombo->currentIndex() == 1;
  model.azimuthOrigin = ui->AzimuthOrigincomboBox->currentIndex();
  model.lidarDtr = ui->lidarDTRBox->currentText() == QLatin1String("True");
  model.noSecondLevel = ui->secondLevelBox->currentText() == QLatin1String("True");
  model.applyZeroOffset = ui->zeroCalibration->currentText() == QLatin1String("True");
  if (type == kTypePlxTof) model.hostname = ui->hostnameLineEdit->text();
}

void AddUserDlg::on_closeBtn_clicked() { reject(); }

void AddUserDlg::on_cancelBtn_clicked() { reject(); }

// A hint asked for while another is visible is dropped, so the running wait and fade are not
// disturbed. The fade starts after 500 ms and takes 1500 ms, two seconds in all.
void AddUserDlg::showInfoLabel(const QString &text, const QPoint &point) {
  if (m_balloon->isVisible()) return;
  m_balloon->setText(text);
  m_balloon->setGeometry(QRect(point, ShowInforLabel::sizeForText(text)));
  m_balloon->raise();
  m_balloon->show();
  // Aimed at the dialog, so closing the dialog while the hint waits ends it.
  QTimer::singleShot(kHintHoldMs, this, &AddUserDlg::setLabelOpacity);
}

void AddUserDlg::setLabelOpacity() {
  auto *fade = new QPropertyAnimation(m_balloon, "opacity", this);
  fade->setDuration(kHintFadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, m_balloon, &ShowInforLabel::setWindowVisable);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool AddUserDlg::eventFilter(QObject *watched, QEvent *event) {
  // Return in these editors moves on to the next field instead of pressing OK.
  if (event->type() == QEvent::KeyPress &&
      (watched == ui->lidarNameLineEdit || watched == ui->baudrateBox || watched == ui->SampleRateBox ||
       watched == ui->channelComboBox || watched == ui->intensitycomboBox)) {
    // Qt reports the main Return and the keypad Enter as separate keys. Returning true consumes
    // the press, so the dialog's default button never gets it.
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void AddUserDlg::paintEvent(QPaintEvent *) { lidarmodelform::paintPanel(this); }

// The offset from the frame's corner to the pointer stays fixed during a drag. With the frame at
// (200, 100) and a press at (260, 120) it is (60, 20); a pointer at (300, 150) then puts the frame
// at (240, 130).
void AddUserDlg::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && qRound(event->localPos().y()) <= kDragBandPx) {
    m_dragging = true;
    m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    event->accept();
    return;
  }
  event->ignore();
}

// A press at height 49 still follows a jump of 20 pixels down between two events. Beyond that the
// window waits, but m_dragging stays set, so the drag resumes once the pointer is back in the
// band.
void AddUserDlg::mouseMoveEvent(QMouseEvent *event) {
  if ((event->buttons() & Qt::LeftButton) && m_dragging && qRound(event->localPos().y()) <= kMoveBandPx) {
    move(event->globalPos() - m_dragOffset);
    event->accept();
  }
}

void AddUserDlg::mouseReleaseEvent(QMouseEvent *) { m_dragging = false; }
