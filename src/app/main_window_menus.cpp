// The main window's menus, its tool-bar groups and its context menu.
#include "orvix_main_window.h"

#include "orvix_settings.h"
#include "ui_OrvixMainWindow.h"

#include <QAction>

void OrvixMainWindow::restoreToolBarGroups() {
  QSettings *settings = OrvixSettings::instance();
  showPlayAndRecord(settings->value(appPlayRecordKey, false).toBool());
  showZeroOffsetAngle(settings->value(appZeroOffsetAngleKey, false).toBool());
}

void OrvixMainWindow::showPlayAndRecord(bool m_isVisible) {
  for (QAction *action : {ui->actionPreFrame, ui->actionPlay, ui->actionNextFrame, ui->actionRecord})
    action->setVisible(m_isVisible);
}

void OrvixMainWindow::createPlayAndRecord(bool checked) {
  showPlayAndRecord(checked);
  OrvixSettings::instance()->setValue(appPlayRecordKey, checked);
}

void OrvixMainWindow::showZeroOffsetAngle(bool m_isVisible) {
  for (QAction *action : {ui->actionrotate_left, ui->actionrotate_right, ui->actionSave})
    action->setVisible(m_isVisible);
}

void OrvixMainWindow::createAdjustZeroOffsetAnlge(bool checked) {
  showZeroOffsetAngle(checked);
  OrvixSettings::instance()->setValue(appZeroOffsetAngleKey, checked);
}
