/*
 * Fills the model form from one record and then locks it. The constructor builds the widgets, lets
 * showModel copy the record into them and only then fits the editor area. Closing always goes
 * through reject(), so the caller gets no accepted result.
 */
#include "show_user_dlg.h"

#include "lidar_model_form.h"
#include "ui_show_user_dlg.h"

namespace {
constexpr int kTypePlxTof = 3;
}

ShowUserDlg::ShowUserDlg(const LidarModel &model, QWidget *parent) : QDialog(parent), ui(new Ui::ShowUserDlg) {
  ui->setupUi(this);
  setStyleSheet(lidarmodelform::styleSheet());
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  // With no frame and a translucent background, the visible panel is what paintEvent draws.
  setAttribute(Qt::WA_TranslucentBackground);
  for (QWidget *editor : lidarmodelform::watchedEditors(*ui)) editor->installEventFilter(this);
  showModel(model);
  lidarmodelform::fitEditorArea(this, ui->labelHead, ui->editorArea, {ui->closeBtn});
}

// Defined here because unique_ptr needs the complete Ui::ShowUserDlg to delete it, and the header
// only declares that class.
ShowUserDlg::~ShowUserDlg() = default;

void ShowUserDlg::showModel(const LidarModel &model) {
  ui->lidarNameLineEdit->setText(model.lidarName);

  // A rate the list lacks (say 256000) becomes an entry of its own.
  const QString baudText = QString::number(model.baudrate);
  int baudIndex = ui->baudrateBox->findText(baudText);
  if (baudIndex < 0) {
    ui->baudrateBox->addItem(baudText);
    baudIndex = ui->baudrateBox->count() - 1;
  }
  ui->baudrateBox->setCurrentIndex(baudIndex);

  // Type 3 shows the host name in place of the baud rate; any other type does the reverse. The
  // hidden editor is filled all the same.
  const bool network = model.lidarType == kTypePlxTof;
  ui->label_2->setVisible(!network);
  ui->baudrateBox->setVisible(!network);
  ui->lblhostname->setVisible(network);
  ui->hostnameLineEdit->setVisible(network);
  ui->hostnameLineEdit->setText(model.hostname);

  // Spin boxes clamp a value outside their range to the nearest bound.
  ui->SampleRateBox->setValue(model.samplerate);
  ui->CodeSpinBox->setValue(model.code);

  // An index the box lacks leaves it empty.
  ui->channelComboBox->setCurrentIndex(model.channel ? 1 : 0);
  ui->intensitycomboBox->setCurrentIndex(model.intensity ? 1 : 0);
  ui->intensityVercomboBox->setCurrentIndex(model.version);
  ui->lidarTypecomboBox->setCurrentIndex(model.lidarType);
  ui->AzimuthOrigincomboBox->setCurrentIndex(model.azimuthOrigin);
  ui->lidarDTRBox->setCurrentIndex(model.lidarDtr ? 1 : 0);
  ui->secondLevelBox->setCurrentIndex(model.noSecondLevel ? 1 : 0);
  ui->lidarRunWayCombo->setCurrentIndex(model.singlePoint ? 1 : 0);
  // Entry 0 stands for an applied offset, so the flag is inverted here, unlike the channel and
  // intensity flags above.
  ui->zeroCalibration->setCurrentIndex(model.applyZeroOffset ? 0 : 1);

  const int bitsIndex = ui->IntensityBitcomboBox->findText(QString::number(model.byteSize));
  // A size the list lacks adds no entry, unlike a baud rate: the box keeps its current selection.
  if (bitsIndex >= 0) ui->IntensityBitcomboBox->setCurrentIndex(bitsIndex);

  lidarmodelform::fillCatalogue(ui->DefaultCodecomboBox);
  // Set after the catalogue is filled, since an index selects nothing in a box without entries.
  ui->DefaultCodecomboBox->setCurrentIndex(lidarmodelform::entryForCode(model.code));

  for (QWidget *editor : lidarmodelform::watchedEditors(*ui)) editor->setEnabled(false);
  ui->CodeSpinBox->setEnabled(false);
  ui->hostnameLineEdit->setEnabled(false);
  ui->lidarRunWayCombo->setEnabled(false);
}

void ShowUserDlg::on_closeBtn_clicked() { reject(); }

bool ShowUserDlg::eventFilter(QObject *watched, QEvent *event) { return QDialog::eventFilter(watched, event); }

void ShowUserDlg::paintEvent(QPaintEvent *) { lidarmodelform::paintPanel(this); }
