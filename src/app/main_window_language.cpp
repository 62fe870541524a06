// The main window's language menu. A choice is stored and the translators reloaded at once, but
// the menus and windows already built keep their language until the next start.
#include "language_menu.h"
#include "orvix_main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

void OrvixMainWindow::createLanguageMenu() {
  if (languageMenu) return;  // built once, by whichever of the menu builder and the application comes first
  languageMenu = menuBar()->addMenu(tr("语言"));
  const QString savedCode = storedLanguageCode(chosenLanguage());
  auto *group = new QActionGroup(this);
  group->setExclusive(true);
  for (const LanguageEntry &entry : readLanguageEntries()) {
    QAction *action = createLanguageAction(entry, languageMenu);
    languageMenu->addAction(action);
    group->addAction(action);
    connect(action, &QAction::triggered, this, &OrvixMainWindow::installLanguage);
    if (entry.language == savedCode) action->setChecked(true);
  }
}

void OrvixMainWindow::installLanguage() {
  auto *action = qobject_cast<QAction *>(sender());
  if (!action) return;
  storeLanguageChoice(action);
  QMessageBox::information(this, tr("重启生效"), tr("软件语言包已更改，重启软件生效！"), QMessageBox::Ok);
}
