#pragma once
// The seventeen themes compiled in under ":/qss/" and the one checkable menu action per theme.
// Applying a theme sets the application palette from the colour the sheet names in its first
// line and the sheet as the application's style sheet. GUI thread only.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QAction;
class QActionGroup;

// Translated theme name -> resource path, in name order (UTF-16 code units), translated with the
// translators installed at the moment of the call. A later name equal to an earlier one would
// replace its path.
QMap<QString, QString> themeCatalogue();

// The resource path of the theme that 'name' names in any of the program's languages, or an
// empty text. The settings keep a theme by its name in the language of the moment it was chosen,
// and the language may have changed since.
QString themePathForName(const QString &name);

// The palette colour of a theme sheet: characters 20 to 26 of its first line, after
// "QPalette{background:".
QString themePaletteColour(const QString &sheet);

class QtStyleSheetApi : public QObject {
  Q_OBJECT
 public:
  // The single object, created on first use; it lives until the process ends.
  static QtStyleSheetApi *instance();

  QList<QAction *> actions() const { return themeActions; }
  const QMap<QString, QString> &themeMap() const { return themes; }

  // Checks and triggers the action of the theme with this translated name. An empty name, or
  // one that matches no theme, changes nothing.
  void setStyleSheet(const QString &name);

 signals:
  void styleSheetChanged(QString styleSheetName);

 public slots:
  // Connected to every theme action's triggered(); the action's object name is the theme's path.
  void applyStyleSheet();

 private:
  QtStyleSheetApi();

  QMap<QString, QString> themes;
  QList<QAction *> themeActions;
  QActionGroup *group = nullptr;
  static QtStyleSheetApi *self;
};
