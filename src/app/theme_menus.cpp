// The menus are the main window's, and so is their texts' translation context.
#include "theme_menus.h"

#include "orvix_settings.h"
#include "qt_app_style_api.h"
#include "qt_style_sheet_api.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

namespace {
const QString kDefaultAppStyle = QStringLiteral("Fusion");
}  // namespace

ThemeMenus::ThemeMenus(QWidget *window)
    : QObject(window),
      m_window(window),
      m_defaultStyleAction(new QAction(QCoreApplication::translate("OrvixMainWindow", "Qt默认样式"), window)) {
  m_defaultStyleAction->setCheckable(true);
}

void ThemeMenus::fillOptionsMenu(QMenu *options) {
  QtStyleSheetApi *themes = QtStyleSheetApi::instance();
  QtAppStyleApi *styles = QtAppStyleApi::instance();

  QMenu *skins = options->addMenu(QCoreApplication::translate("OrvixMainWindow", "皮肤"));
  skins->addAction(m_defaultStyleAction);
  connect(m_defaultStyleAction, &QAction::triggered, this, &ThemeMenus::useDefaultStyle);
  skins->addSeparator();
  skins->addActions(themes->actions());
  restoreTheme();

  QMenu *appStyles = options->addMenu(QCoreApplication::translate("OrvixMainWindow", "软件风格"));
  appStyles->addActions(styles->actions());
  restoreStyle();

  connect(themes, &QtStyleSheetApi::styleSheetChanged, this, &ThemeMenus::onStyleSheetChanged);
  connect(styles, &QtAppStyleApi::appStyleChanged, this, &ThemeMenus::onAppStyleChanged);
}

void ThemeMenus::restoreTheme() {
  const QString stored = OrvixSettings::instance()->value(m_appStylesheetKey).toString();
  QtStyleSheetApi *themes = QtStyleSheetApi::instance();
  // The name was stored in the language of its day, which may not be this start's. A name that
  // no language gives a theme (one of another build) leaves the program without a theme, and the
  // menu says so. Either way the stored name stays as it was.
  const QString path = themePathForName(stored);
  if (!path.isEmpty())
    themes->setStyleSheet(themes->themeMap().key(path));
  else
    m_defaultStyleAction->setChecked(true);
}

void ThemeMenus::restoreStyle() {
  const QString stored = OrvixSettings::instance()->value(m_appStyleKey, kDefaultAppStyle).toString();
  QtAppStyleApi *styles = QtAppStyleApi::instance();
  bool known = false;
  for (QAction *action : styles->actions()) known = known || action->objectName() == stored;
  // A key of another platform's style factory (such as "windowsvista") falls back to the default.
  styles->setAppStyle(known ? stored : kDefaultAppStyle);
}

void ThemeMenus::useDefaultStyle() {
  for (QAction *action : QtStyleSheetApi::instance()->actions()) action->setChecked(false);
  onStyleSheetChanged(QString());
  m_defaultStyleAction->setChecked(true);
  QMessageBox::information(m_window, QCoreApplication::translate("OrvixMainWindow", "重启软件生效"),
                           QCoreApplication::translate("OrvixMainWindow", "软件样式已更改，重启软件后即可使用默认样式"),
                           QMessageBox::Ok);
}

void ThemeMenus::onStyleSheetChanged(QString name) {
  OrvixSettings::instance()->setValue(m_appStylesheetKey, name);
  if (!name.isEmpty()) m_defaultStyleAction->setChecked(false);
}

void ThemeMenus::onAppStyleChanged(QString name) { OrvixSettings::instance()->setValue(m_appStyleKey, name); }
