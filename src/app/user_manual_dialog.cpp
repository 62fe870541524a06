/*
 * Shows one of two built-in HTML manuals in a frameless modal dialog with a language button and a
 * tick box. The tick box is the state the methods share: the constructor fills it from the
 * settings, and both shouldShow and loadManual read the widget, not the setting. Picking a
 * language stores it and reloads the text in place, while the tick is stored when OK is clicked.
 */
#include "user_manual_dialog.h"

#include "frameless_window.h"
#include "language_menu.h"
#include "orvix_settings.h"
#include "ui_user_manual_dialog.h"

#include <QAction>
#include <QFile>
#include <QMessageBox>

namespace {
constexpr int kBorderWidthPx = 4;
}  // namespace

UserManualDialog::UserManualDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::UserManualDialog), m_showUserKey(QStringLiteral("Universal/showUser")) {
  ui->setupUi(this);
  setWindowFlags(Qt::FramelessWindowHint);
  setMouseTracking(true);
  // Must come before loadManual, which skips reading the file when the box is ticked.
  loadShowSetting();
  setModal(true);
  // There is no non-client area to hit-test here: the drag helper answers the border band itself.
  m_drag = new FramelessWindowDrag(this, kBorderWidthPx);
  loadManual();
  ui->LanguageBtn->setFocusPolicy(Qt::NoFocus);
  ui->LanguageBtn->setPopupMode(QToolButton::InstantPopup);
  initLanguageMenu();
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares it.
UserManualDialog::~UserManualDialog() = default;

bool UserManualDialog::shouldShow() const { return !ui->rememberCheckBox->isChecked(); }

void UserManualDialog::loadShowSetting() {
  ui->rememberCheckBox->setChecked(OrvixSettings::instance()->value(m_showUserKey, false).toBool());
}

void UserManualDialog::saveShowSetting() {
  OrvixSettings::instance()->setValue(m_showUserKey, ui->rememberCheckBox->isChecked());
}

QString UserManualDialog::manualPath(const QString &storedLanguage) {
  return storedLanguage.contains(QLatin1String("en")) ? QStringLiteral(":/resources/file/Manual.html")
                                                      : QStringLiteral(":/resources/file/Manual_cn.html");
}

void UserManualDialog::loadManual() {
  if (ui->rememberCheckBox->isChecked()) return;
  // Cleared before the open, so a failed open leaves an empty page and not the previous language's
  // text.
  ui->textBrowser->clear();
  QFile file(manualPath(chosenLanguage()));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  ui->textBrowser->setHtml(QString::fromUtf8(file.readAll()));
}

void UserManualDialog::initLanguageMenu() {
  const QString savedCode = storedLanguageCode(chosenLanguage());
  for (const LanguageEntry &entry : readLanguageEntries()) {
    QAction *action = createLanguageAction(entry, this);
    ui->LanguageBtn->addAction(action);
    connect(action, &QAction::triggered, this, &UserManualDialog::installLanguage);
    if (entry.language == savedCode) {
      ui->LanguageBtn->setDefaultAction(action);
      action->setChecked(true);
    }
  }
}

void UserManualDialog::installLanguage() {
  auto *action = qobject_cast<QAction *>(sender());
  if (!action) return;
  // Stored before the reload, since loadManual asks for the chosen language afresh.
  storeLanguageChoice(action);
  loadManual();
  QMessageBox::information(this, tr("重启生效"), tr("软件语言包已更改，重启软件生效！"), QMessageBox::Ok);
}

void UserManualDialog::on_okBtn_clicked() {
  saveShowSetting();
  close();
}
