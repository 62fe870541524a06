/*
 * Turns the JSON language list into checkable actions and carries a pick into the settings. An
 * action holds both halves of a stored choice, the code as object name and the name as data, which
 * are joined as "en-English" when it is picked. storedLanguageCode() cuts that text at its first
 * dash, so the code itself must contain none.
 */
#include "language_menu.h"

#include "orvix_application.h"
#include "orvix_settings.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

QList<LanguageEntry> readLanguageEntries(const QString &path) {
  QList<LanguageEntry> entries;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return entries;
  QByteArray text = file.readAll();
  // The list is saved with a byte-order mark, which the JSON parser does not take.
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  const QJsonDocument document = QJsonDocument::fromJson(text);
  if (!document.isArray()) return entries;
  // An element that is no object, or lacks a key, still gives an entry, with empty strings for
  // what is missing.
  for (const QJsonValue &value : document.array()) {
    const QJsonObject object = value.toObject();
    entries.append({object.value(QLatin1String("locale")).toString(),
                    object.value(QLatin1String("language")).toString(),
                    object.value(QLatin1String("name")).toString()});
  }
  return entries;
}

QString storedLanguageCode(const QString &stored) { return stored.section(QLatin1Char('-'), 0, 0); }

QString chosenLanguage() {
  const QString stored = OrvixSettings::instance()->value(QStringLiteral("Universal/language")).toString();
  // The fallback is not written to the settings, so it is worked out again on each call until a
  // choice is stored.
  return stored.isEmpty() ? OrvixApplication::languageCode(stored, QLocale()) : stored;
}

QAction *createLanguageAction(const LanguageEntry &entry, QObject *parent) {
  auto *action = new QAction(entry.name, parent);
  action->setCheckable(true);
  action->setObjectName(entry.language);
  action->setData(entry.name);
  const QString flag = QStringLiteral(":/translations/orvix/%1.png").arg(entry.locale);
  if (QFile::exists(flag)) action->setIcon(QIcon(flag));
  return action;
}

void storeLanguageChoice(QAction *action) {
  action->setChecked(true);
  OrvixSettings::instance()->setValue(
      QStringLiteral("Universal/language"),
      QStringLiteral("%1-%2").arg(action->objectName(), action->data().toString()));
  if (OrvixApplication *application = OrvixApplication::instance()) application->loadLanguage();
}
