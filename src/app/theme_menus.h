#pragma once
// The main window's Options menu: the theme submenu "皮肤" with "Qt默认样式" and the seventeen
// themes, the widget-style submenu "软件风格", the restore of the stored choices at start and
// the storing of every later one. The main window adds "选项" to its menu bar and hands it to
// fillOptionsMenu once; this object and the default-style action are children of the window.
// GUI thread only.

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

class ThemeMenus : public QObject {
  Q_OBJECT
 public:
  // window: owner of this object and of the default-style action, parent of the restart notice.
  explicit ThemeMenus(QWidget *window);

  // Adds both submenus to 'options', applies the stored theme and style, and only then starts
  // storing choices, so that the restore does not write the settings.
  void fillOptionsMenu(QMenu *options);

  QAction *defaultStyleAction() const { return m_defaultStyleAction; }

 public slots:
  // "Qt默认样式": no theme from the next start on (a style sheet in force stays until then).
  void useDefaultStyle();
  void onStyleSheetChanged(QString name);
  void onAppStyleChanged(QString name);

 private:
  void restoreTheme();
  void restoreStyle();

  QWidget *m_window;
  QAction *m_defaultStyleAction;
  const QString m_appStylesheetKey = QStringLiteral("Universal/appStylesheet");
  const QString m_appStyleKey = QStringLiteral("Universal/appStyle");
};
