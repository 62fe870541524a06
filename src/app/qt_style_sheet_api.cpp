/*
 * Maps theme names to style sheets in the program's resources and applies the chosen one. The
 * singleton builds its catalogue and actions once, and setStyleSheet() finds a name there and
 * triggers the matching action. The action's signal leads to applyStyleSheet(), which reads the
 * sheet, sets palette and style sheet, and announces the theme's name. themePathForName() works
 * apart from the singleton and also recognises names in other languages.
 */
#include "qt_style_sheet_api.h"

#include "choice_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QTranslator>

namespace {

// The name is the untranslated source text, only marked for lupdate; each lookup translates it
// when it runs.
struct ThemeEntry {
  const char *path;
  const char *name;
};

// In this order: where two translations were equal, the later path would win.
const ThemeEntry kThemes[] = {
    {":/qss/black.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "黑色")},
    {":/qss/blackblue.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "蓝黑色")},
    {":/qss/blackvideo.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "视频黑色")},
    {":/qss/blue.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "蓝色")},
    {":/qss/darkblack.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "深黑色")},
    {":/qss/darkblue.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "深蓝色")},
    {":/qss/darkgray.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "深灰色")},
    {":/qss/flatblack.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "扁平黑色")},
    {":/qss/flatblue.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "扁平蓝色")},
    {":/qss/flatwhite.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "扁平白色")},
    {":/qss/gray.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "灰色")},
    {":/qss/lightblack.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "浅黑色")},
    {":/qss/lightblue.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "浅蓝色")},
    {":/qss/lightgray.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "浅灰色")},
    {":/qss/psblack.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "PS黑色")},
    {":/qss/purple.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "紫色")},
    {":/qss/silvery.css", QT_TRANSLATE_NOOP("QtStyleSheetApi", "银色")},
};

// "QPalette{background:" is 20 characters; the colour follows as # and six hex digits.
constexpr int kPaletteColourAt = 20;
// For a sheet starting "QPalette{background:#102030", the seven characters from position 20 are
// "#102030".
constexpr int kPaletteColourLength = 7;

}  // namespace

QMap<QString, QString> themeCatalogue() {
  QMap<QString, QString> themes;
  for (const ThemeEntry &entry : kThemes)
    themes.insert(QCoreApplication::translate("QtStyleSheetApi", entry.name), QString::fromLatin1(entry.path));
  return themes;
}

QString themePathForName(const QString &name) {
  if (name.isEmpty()) return QString();
  // The source text and the current language are tried first, which spares loading catalogues in
  // the usual case.
  for (const ThemeEntry &entry : kThemes)
    if (name == QString::fromUtf8(entry.name) || name == QCoreApplication::translate("QtStyleSheetApi", entry.name))
      return QString::fromLatin1(entry.path);
  // The program's own catalogues, also those not installed now.
  const QDir catalogues(QStringLiteral(":/translations/orvix"), QStringLiteral("Orvix_*.qm"));
  for (const QString &file : catalogues.entryList(QDir::Files)) {
    // Loaded but never installed, so the search leaves the language of the interface alone.
    QTranslator catalogue;
    if (!catalogue.load(catalogues.filePath(file))) continue;
    // A catalogue lacking the entry returns an empty text, which cannot match because empty names
    // were turned away at the top.
    for (const ThemeEntry &entry : kThemes)
      if (name == catalogue.translate("QtStyleSheetApi", entry.name)) return QString::fromLatin1(entry.path);
  }
  return QString();
}

// A sheet of 20 characters or fewer gives an empty text, since mid() does not fail past the end.
QString themePaletteColour(const QString &sheet) { return sheet.mid(kPaletteColourAt, kPaletteColourLength); }

QtStyleSheetApi *QtStyleSheetApi::self = nullptr;

QtStyleSheetApi *QtStyleSheetApi::instance() {
  if (!self) new QtStyleSheetApi;
  return self;
}

QtStyleSheetApi::QtStyleSheetApi() {
  self = this;
  // Must precede the loop, which makes one action per entry. The names stay in the language
  // installed now, and setStyleSheet() matches only these.
  themes = themeCatalogue();
  group = new QActionGroup(this);
  group->setExclusive(true);
  for (auto it = themes.cbegin(); it != themes.cend(); ++it) {
    QAction *action = newChoiceAction(it.key(), it.value(), group, this);
    themeActions.append(action);
    connect(action, &QAction::triggered, this, &QtStyleSheetApi::applyStyleSheet);
  }
}

void QtStyleSheetApi::setStyleSheet(const QString &name) {
  if (name.isEmpty()) return;
  const auto theme = themes.constFind(name);
  // Triggers by path, since the actions carry the path as their key and not the translated name.
  if (theme != themes.cend()) triggerChoice(themeActions, theme.value());
}

void QtStyleSheetApi::applyStyleSheet() {
  const QString path = sendingChoice(sender());
  if (path.isEmpty()) return;
  QFile file(path);
  // An unreadable sheet leaves the current theme in place and emits nothing.
  if (!file.open(QIODevice::ReadOnly)) return;
  // Sheets are ASCII; a stray zero byte ends the text, as it would a C string.
  const QString sheet = QString::fromLatin1(file.readAll().constData());
  file.close();
  // Qt derives the remaining palette colours from this single one.
  QApplication::setPalette(QPalette(QColor(themePaletteColour(sheet))));
  qApp->setStyleSheet(sheet);
  // Looks the name up backwards from the path; each path occurs once in the table, so at most one
  // name fits.
  emit styleSheetChanged(themes.key(path));
}
