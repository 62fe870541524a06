#pragma once
// The language list ":/translations/orvix/Translations.json" and what the three language menus
// (start dialog, manual, main window) share: reading the list, building one action per entry and
// storing a choice.

#include <QList>
#include <QString>

class QAction;
class QObject;

struct LanguageEntry {
  QString locale;    // name of the flag image without its extension
  QString language;  // catalogue suffix and language code, e.g. "en"
  QString name;      // the text shown in the menus
};

// The entries in file order; a list that is missing or no JSON array gives none.
QList<LanguageEntry> readLanguageEntries(const QString &path = QStringLiteral(":/translations/orvix/Translations.json"));

// The language code of a stored "code-name" choice: the text before its first '-'.
QString storedLanguageCode(const QString &stored);

// The language the program runs in: the stored "code-name" choice or, on a first start with
// nothing stored, the code the application chose from the system's locale. The manuals, the
// flags and the ticked menu entries follow it, so that they match the translated texts.
QString chosenLanguage();

// A checkable action for the entry: its name as text and data, its code as object name, its flag
// as icon (none when the image does not exist).
QAction *createLanguageAction(const LanguageEntry &entry, QObject *parent);

// Checks 'action', stores its language ("code-name") under "Universal/language" and reloads the
// translators. Texts already shown keep their language; the caller then shows its restart
// notice, translated after the reload.
void storeLanguageChoice(QAction *action);
