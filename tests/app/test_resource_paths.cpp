// Every resource path that the program's code and forms name, found in the sources themselves,
// against the resources compiled into the program: an icon named but never compiled in shows as
// a blank button. Paths built from an argument are expanded with the arguments the program
// passes; a new such path fails until its arguments are listed here.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

// The names the action icons are set with (":/resources/images/<name>.png" and its "_off"
// look); the menu tests check the icons of the actions themselves.
const QStringList kActionIcons = {"exit",  "excel", "time",    "view",     "database",  "adjust-angle",
                                  "debug", "Distance", "setting", "graph", "odometer", "intensity",
                                  "mouse", "single_screen", "frequency", "record", "filter"};

// Looked up by the program but shipped by none of its builds: the change log, whose absence
// leaves the about box without one.
const QStringList kNotShipped = {"://res/CHANGELOG"};

// Every entry of the language list with the given key.
QStringList languageValues(const char *key) {
  QFile file(QStringLiteral(":/translations/orvix/Translations.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList values;
  for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
    values << entry.toObject().value(QLatin1String(key)).toString();
  return values;
}

QHash<QString, QStringList> templateArguments() {
  const QStringList locales = languageValues("locale");
  const QStringList languages = languageValues("language");
  return {
      {":/resources/images/%1.png", kActionIcons},
      {":/resources/images/%1_off.png", kActionIcons},
      {":/translations/orvix/%1.png", locales},
      {":/translations/orvix/Orvix_%1.qm", languages},
      {":/translations/qt/qtbase_%1.qm", languages},
      {":/translations/qt/qt_%1.qm", languages},
  };
}

}  // namespace

class TestResourcePaths : public QObject {
  Q_OBJECT

 private slots:
  void namedResourceIsCompiledIn_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("namedAt");
    // A resource path in a string, a style sheet's url() or a form's XML; not the tail of a URL.
    const QRegularExpression named(QStringLiteral("(?<![\\w/.:])(:/[\\w./%-]+)"));
    const QHash<QString, QStringList> arguments = templateArguments();
    QMap<QString, QString> paths;  // sorted, each once, with where it was first seen
    const QDir source(QStringLiteral(SCANVALE_SOURCE_DIR "/src"));
    QDirIterator files(source.path(), {"*.cpp", "*.h", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      int lineNumber = 0;
      while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        ++lineNumber;
        for (auto match = named.globalMatch(line); match.hasNext();) {
          const QString path = match.next().captured(1);
          if (kNotShipped.contains(path)) continue;
          const QString at = QStringLiteral("%1:%2").arg(source.relativeFilePath(file.fileName())).arg(lineNumber);
          if (!path.contains(QLatin1String("%1"))) {
            if (!paths.contains(path)) paths.insert(path, at);
            continue;
          }
          QVERIFY2(arguments.contains(path), qPrintable(path + " at " + at + ": list the arguments it is built with"));
          for (const QString &argument : arguments.value(path))
            if (!paths.contains(path.arg(argument))) paths.insert(path.arg(argument), at);
        }
      }
    }
    QVERIFY2(source.exists() && !paths.isEmpty(), qPrintable(source.path()));
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
  }
  void namedResourceIsCompiledIn() {
    QFETCH(QString, path);
    QFETCH(QString, namedAt);
    // A folder of resources is named by its prefix ending in a slash.
    const bool exists = path.endsWith(QLatin1Char('/')) ? QDir(path).exists() : QFile::exists(path);
    QVERIFY2(exists, qPrintable(path + " named at " + namedAt + " is not among the compiled resources"));
    if (path.endsWith(QLatin1String(".png")))
      QVERIFY2(!QImage(path).isNull(), qPrintable(path + " is not a readable image"));
  }
};

QTEST_GUILESS_MAIN(TestResourcePaths)
#include "test_resource_paths.moc"
