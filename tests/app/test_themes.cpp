// Themes and widget styles offscreen: the seventeen generated sheets and their images, the menu
// order in both languages, applying and storing a choice, the restore at start (which stores
// nothing), going back to no theme, and the choices that are ignored.
#include "modal_answerer.h"
#include "orvix_settings.h"
#include "qt_app_style_api.h"
#include "qt_style_sheet_api.h"
#include "test_environment.h"
#include "theme_menus.h"
#include "theme_table.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTranslator>

namespace {

// Kept in the order a directory listing sorted by name gives, because one check compares it with
// QDir::entryList() element by element. The dot sorts before the underscore, so
// "checkbox_checked.png" precedes "checkbox_checked_disable.png"; a new image has to go in at its
// sorted place.
const QStringList kImages = {
    "add_bottom.png",         "add_left.png",           "add_right.png",
    "add_top.png",            "branch_close.png",       "branch_open.png",
    "calendar_nextmonth.png", "calendar_prevmonth.png", "checkbox_checked.png",
    "checkbox_checked_disable.png", "checkbox_parcial.png", "checkbox_parcial_disable.png",
    "checkbox_unchecked.png", "checkbox_unchecked_disable.png", "radiobutton_checked.png",
    "radiobutton_checked_disable.png", "radiobutton_unchecked.png", "radiobutton_unchecked_disable.png",
};

// Gives a null string when the path cannot be opened, so a comparison with a sheet in force fails
// instead of crashing. Latin-1 decoding loses nothing here, as the sheets are checked to be ASCII.
QString readResource(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(file.readAll());
}

// Searches by the displayed text, so the name must be in the language the actions were created in.
// Callers use the result without testing it, which is why a miss ends the whole run through
// qFatal().
QAction *themeAction(const QString &name) {
  for (QAction *action : QtStyleSheetApi::instance()->actions())
    if (action->text() == name) return action;
  qFatal("no theme action %s", qPrintable(name));
}

// Searches by object name, which holds the style factory's key. A missing style gives nullptr
// rather than an abort, because the available styles differ between platforms and callers skip on
// it.
QAction *styleAction(const QString &key) {
  for (QAction *action : QtAppStyleApi::instance()->actions())
    if (action->objectName() == key) return action;
  return nullptr;
}

// Keeps the order of the actions. Comparing the result with a list of one text proves two things
// at once: that entry is checked, and no other is.
QStringList checkedTexts(const QList<QAction *> &actions) {
  QStringList texts;
  for (QAction *action : actions)
    if (action->isChecked()) texts << action->text();
  return texts;
}

// The style in force, as the factory names it ("Fusion", "Windows"). While a sheet is set, the
// application's style is the sheet's wrapper around it, so the sheet is taken off for a moment.
QString appStyleKey() {
  // Remembered so that the call leaves the application's sheet as it found it; tests compare the
  // sheet after asking for the style.
  const QString sheet = qApp->styleSheet();
  qApp->setStyleSheet(QString());
  const QString name = QApplication::style()->objectName();
  qApp->setStyleSheet(sheet);
  // The style's object name may differ from the factory's key in case, such as "fusion" for
  // "Fusion". The key's spelling is returned so that it can be compared with the action texts.
  for (const QString &key : QStyleFactory::keys())
    if (key.compare(name, Qt::CaseInsensitive) == 0) return key;
  return name;
}

// A main window stand-in: the Options menu the window adds to its menu bar, filled once.
struct OptionsMenu {
  // Declared before the menus member, whose initializer takes this widget's address; members are
  // initialized in the order of declaration.
  QWidget window;
  QMenu options{QStringLiteral("选项")};
  ThemeMenus *menus = new ThemeMenus(&window);
  // The index must be that of an existing entry: value() gives a null action outside the list, and
  // menu() is then called on it. Entry 0 is the skins menu and entry 1 the styles menu.
  QMenu *submenu(int index) const { return options.actions().value(index)->menu(); }
};

}  // namespace

// The tests share process-wide state: the application's sheet, palette and style, the settings,
// and the actions of the two singletons. A choice made in one test would still be there in the
// next, so init() puts all of it back before each test function and each data row.
class TestThemes : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  // The application's palette from before the first theme, which init() puts back.
  QPalette m_palette;
  OrvixSettings *settings() { return OrvixSettings::instance(); }

 private slots:
  void initTestCase() {
    // Taken here because this slot runs once, ahead of all tests, when no theme has yet changed
    // the palette.
    m_palette = QApplication::palette();
    QApplication::setStyle(QStringLiteral("Fusion"));
  }

  // Every test starts as a first start: no theme in force, none stored, the Fusion style.
  void init() {
    // Cleared before the style is set, so that no sheet wrapper surrounds the style being
    // replaced. The palette needs its own reset, since applying a theme also sets the
    // application's palette.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(m_palette);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The actions belong to a singleton and keep their check marks between tests. setChecked()
    // does not emit triggered(), so clearing a mark does not count as choosing a theme.
    for (QAction *action : QtStyleSheetApi::instance()->actions()) action->setChecked(false);
    // The keys are removed rather than emptied: going back to the default style stores an empty
    // string, and the first-start test tells the two apart with contains().
    settings()->remove(QStringLiteral("Universal/appStylesheet"));
    settings()->remove(QStringLiteral("Universal/appStyle"));
  }

  // One row for each entry of the theme table, labelled with the theme's name so that a failure
  // points to its sheet.
  void sheetsCarryTheirPaletteBorderAndImages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("border");
    for (const ThemeRow &row : kThemes) QTest::newRow(row.name) << row.name << row.panel << row.border;
  }
  // Reads the raw sheet from the resources without applying it, then checks its text against the
  // table and its image references against the folder, in both directions.
  void sheetsCarryTheirPaletteBorderAndImages() {
    QFETCH(QString, name);
    QFETCH(QString, palette);
    QFETCH(QString, border);
    QFile file(QStringLiteral(":/qss/%1.css").arg(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The cast matters where char is signed: a byte 0xE9 would be -23 there, which is below 0x80,
    // and would slip through.
    for (char c : bytes) QVERIFY2(uchar(c) < 0x80, "theme sheets are ASCII");
    const QString sheet = QString::fromLatin1(bytes);
    // The palette rule has to be the very first text of the sheet, spelled exactly so, and
    // themePaletteColour() has to read the same colour from it.
    QVERIFY(sheet.startsWith(QStringLiteral("QPalette{background:%1;}").arg(palette)));
    QCOMPARE(themePaletteColour(sheet), palette);
    QVERIFY(sheet.contains(QStringLiteral("QWidget[form=\"true\"]{\nborder:1px solid %1;").arg(border)));

    // Every image the sheet names is in the theme's own folder, and the folder holds the 18.
    const QString folder = QStringLiteral(":/qss/%1/").arg(name);
    QSet<QString> named;
    // Captures what stands between the parentheses. For the blue theme,
    // "url(:/qss/blue/add_top.png)" gives ":/qss/blue/add_top.png"; without the 11 characters of
    // the folder, "add_top.png" is left.
    QRegularExpressionMatchIterator urls = QRegularExpression(QStringLiteral("url\\(([^)]*)\\)")).globalMatch(sheet);
    while (urls.hasNext()) {
      const QString path = urls.next().captured(1);
      // Checked before the prefix is cut off, because mid() drops that many characters whatever
      // they are. It also rules out quoted paths, which would begin with the quote.
      QVERIFY2(path.startsWith(folder), qPrintable(path));
      named.insert(path.mid(folder.size()));
    }
    // Compared as sets, since a sheet may name an image several times and in any order.
    QCOMPARE(QSet<QString>(kImages.begin(), kImages.end()), named);
    QCOMPARE(QDir(folder).entryList(QDir::Files), kImages);
    // Loading goes further than the listing: a file that is present but cannot be decoded gives a
    // null image.
    for (const QString &image : kImages) QVERIFY2(!QImage(folder + image).isNull(), qPrintable(image));
  }

  // The expected order is by UTF-16 code, not by pinyin or stroke count: "PS黑色" comes first
  // because Latin letters precede Chinese characters, and 扁 (U+6241) comes before 黑 (U+9ED1). The
  // same themes therefore take other positions in English.
  void menuOrderFollowsTheLanguage() {
    const QStringList chinese = {"PS黑色", "扁平白色", "扁平蓝色", "扁平黑色", "浅灰色", "浅蓝色",
                                 "浅黑色", "深灰色",  "深蓝色",  "深黑色",  "灰色",   "紫色",
                                 "蓝色",   "蓝黑色",  "视频黑色", "银色",    "黑色"};
    QStringList texts, paths;
    for (QAction *action : QtStyleSheetApi::instance()->actions()) {
      texts << action->text();
      paths << action->objectName();
      QVERIFY(action->isCheckable());
    }
    QCOMPARE(texts, chinese);
    QCOMPARE(paths.first(), QStringLiteral(":/qss/psblack.css"));
    QCOMPARE(paths.last(), QStringLiteral(":/qss/black.css"));
    // Looks up each table row by its source text, so that text and file are tied together for the
    // entries in between as well, not just for the first and last.
    for (const ThemeRow &row : kThemes)
      QCOMPARE(themeCatalogue().value(QString::fromUtf8(row.source)), QStringLiteral(":/qss/%1.css").arg(row.name));

    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/translations/orvix/Orvix_en.qm")));
    QCoreApplication::installTranslator(&english);
    // Built while the translator is installed. The map holds its own strings, so they stay English
    // after the translator is removed on the next line.
    const QMap<QString, QString> catalogue = themeCatalogue();
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(catalogue.keys(), QStringList({"Black", "Blue", "BlueBlack", "DeepBlack", "DeepBlue", "DeepGray",
                                            "FlatBlack", "FlatBlue", "FlatWhite", "Gray", "LightBlack",
                                            "LightBlue", "LightGray", "PSBlack", "Purple", "Silver",
                                            "VideoBlack"}));
    // The displayed name and the file name need not agree: "Silver" leads to silvery.css.
    QCOMPARE(catalogue.value("Silver"), QStringLiteral(":/qss/silvery.css"));
  }

  // Nothing stored: "Qt默认样式" and Fusion are checked, no sheet is set, and nothing is written.
  void firstStartOffersTheDefaultsAndStoresNothing() {
    OptionsMenu menu;
    menu.menus->fillOptionsMenu(&menu.options);

    // Checked first because submenu() relies on both entries being there.
    QCOMPARE(menu.options.actions().size(), 2);
    QMenu *skins = menu.submenu(0);
    QMenu *styles = menu.submenu(1);
    QCOMPARE(skins->title(), QStringLiteral("皮肤"));
    QCOMPARE(styles->title(), QStringLiteral("软件风格"));
    const QList<QAction *> skinEntries = skins->actions();
    QCOMPARE(skinEntries.value(0), menu.menus->defaultStyleAction());
    QCOMPARE(skinEntries.value(0)->text(), QStringLiteral("Qt默认样式"));
    QVERIFY(skinEntries.value(1)->isSeparator());
    // Past the default entry and the separator, the menu must hold the singleton's own action
    // objects in their order; the comparison is by pointer, not by text.
    QCOMPARE(skinEntries.mid(2), QtStyleSheetApi::instance()->actions());
    QStringList styleKeys;
    for (QAction *action : styles->actions()) styleKeys << action->text();
    QCOMPARE(styleKeys, QStyleFactory::keys());

    QVERIFY(menu.menus->defaultStyleAction()->isChecked());
    QVERIFY(checkedTexts(QtStyleSheetApi::instance()->actions()).isEmpty());
    QCOMPARE(checkedTexts(QtAppStyleApi::instance()->actions()), QStringList{"Fusion"});
    QCOMPARE(appStyleKey(), QStringLiteral("Fusion"));
    QVERIFY(qApp->styleSheet().isEmpty());
    // contains() is needed here, since value() would read as empty both for a missing key and for
    // a stored empty string.
    QVERIFY(!settings()->contains(QStringLiteral("Universal/appStylesheet")));
    QVERIFY(!settings()->contains(QStringLiteral("Universal/appStyle")));
  }

  // What was stored is applied and stays stored as it was, also when it was stored in the other
  // language (the theme is then checked under its name in this one); a name no language gives a
  // theme, or another platform's style, is ignored.
  void restoreAppliesWhatWasStored_data() {
    QTest::addColumn<QString>("storedTheme");
    QTest::addColumn<QString>("storedStyle");
    QTest::addColumn<QString>("sheet");  // resource in force, empty for none
    QTest::addColumn<QString>("style");  // the style checked and in force
    QTest::addColumn<QString>("checked");  // the theme entry checked
    QTest::newRow("blue and Windows") << "蓝色" << "Windows" << ":/qss/blue.css" << "Windows" << "蓝色";
    QTest::newRow("silver and Fusion") << "银色" << "Fusion" << ":/qss/silvery.css" << "Fusion" << "银色";
    QTest::newRow("a theme stored in English") << "FlatWhite" << "Fusion" << ":/qss/flatwhite.css" << "Fusion"
                                               << "扁平白色";
    QTest::newRow("another English name") << "Blue" << "Fusion" << ":/qss/blue.css" << "Fusion" << "蓝色";
    QTest::newRow("a name of no theme") << "Turquoise" << "Fusion" << "" << "Fusion" << "";
    QTest::newRow("another platform's style") << "" << "windowsvista" << "" << "Fusion" << "";
  }
  // Each row stores a pair of choices, fills a new menu as a start would, and compares the sheet,
  // palette, check marks and style with what the row expects.
  void restoreAppliesWhatWasStored() {
    QFETCH(QString, storedTheme);
    QFETCH(QString, storedStyle);
    QFETCH(QString, sheet);
    QFETCH(QString, style);
    QFETCH(QString, checked);
    // Ends just this data row, so the others still run where a style is not available.
    if (!styleAction(style)) QSKIP("this style factory lacks the style");
    // Both keys must be written before the menu is filled, or there would be nothing to restore.
    settings()->setValue(QStringLiteral("Universal/appStylesheet"), storedTheme);
    settings()->setValue(QStringLiteral("Universal/appStyle"), storedStyle);

    OptionsMenu menu;
    menu.menus->fillOptionsMenu(&menu.options);

    if (sheet.isEmpty()) {
      QVERIFY(qApp->styleSheet().isEmpty());
      QVERIFY(checkedTexts(QtStyleSheetApi::instance()->actions()).isEmpty());
      QVERIFY(menu.menus->defaultStyleAction()->isChecked());
    } else {
      QCOMPARE(qApp->styleSheet(), readResource(sheet));
      QCOMPARE(checkedTexts(QtStyleSheetApi::instance()->actions()), QStringList{checked});
      // The button colour of the palette is derived from the sheet's first rule, so this shows
      // that the palette was set along with the sheet.
      QCOMPARE(QApplication::palette().color(QPalette::Button), QColor(themePaletteColour(qApp->styleSheet())));
      QVERIFY(!menu.menus->defaultStyleAction()->isChecked());
    }
    QCOMPARE(checkedTexts(QtAppStyleApi::instance()->actions()), QStringList{style});
    QCOMPARE(appStyleKey(), style);
    // Compared with the stored text, not with the checked entry: after "FlatWhite" the entry 扁平白色
    // is checked, yet the setting still reads "FlatWhite".
    QCOMPARE(settings()->value(QStringLiteral("Universal/appStylesheet")).toString(), storedTheme);
    QCOMPARE(settings()->value(QStringLiteral("Universal/appStyle")).toString(), storedStyle);
  }

  void laterChoicesTakeEffectAndAreStored() {
    OptionsMenu menu;
    menu.menus->fillOptionsMenu(&menu.options);
    // Created after the menu is filled, so that it counts just the choices made below.
    QSignalSpy themeChanges(QtStyleSheetApi::instance(), &QtStyleSheetApi::styleSheetChanged);

    // trigger() acts like a click: it toggles the checkable action and emits triggered(), which
    // setChecked() would not do.
    themeAction(QStringLiteral("蓝色"))->trigger();
    QCOMPARE(themeChanges.count(), 1);
    QCOMPARE(themeChanges.first().first().toString(), QStringLiteral("蓝色"));
    QCOMPARE(QApplication::palette().color(QPalette::Button), QColor(0xcf, 0xdd, 0xee));
    QCOMPARE(qApp->styleSheet(), readResource(QStringLiteral(":/qss/blue.css")));
    QCOMPARE(settings()->value(QStringLiteral("Universal/appStylesheet")).toString(), QStringLiteral("蓝色"));
    QVERIFY(!menu.menus->defaultStyleAction()->isChecked());

    themeAction(QStringLiteral("紫色"))->trigger();
    // A single text in the list shows that choosing the second theme took the mark off the first.
    QCOMPARE(checkedTexts(QtStyleSheetApi::instance()->actions()), QStringList{"紫色"});
    QCOMPARE(settings()->value(QStringLiteral("Universal/appStylesheet")).toString(), QStringLiteral("紫色"));

    QAction *windows = styleAction(QStringLiteral("Windows"));
    if (!windows) QSKIP("this style factory lacks Windows");
    // The purple sheet is still in force at this point, so this also covers changing the style
    // underneath a theme.
    windows->trigger();
    QCOMPARE(appStyleKey(), QStringLiteral("Windows"));
    QCOMPARE(checkedTexts(QtAppStyleApi::instance()->actions()), QStringList{"Windows"});
    QCOMPARE(settings()->value(QStringLiteral("Universal/appStyle")).toString(), QStringLiteral("Windows"));
  }

  // The sheet stays in force until the restart the notice asks for.
  void defaultStyleUnchecksEveryThemeAndAsksForARestart() {
    OptionsMenu menu;
    menu.menus->fillOptionsMenu(&menu.options);
    themeAction(QStringLiteral("蓝色"))->trigger();
    const QString sheet = qApp->styleSheet();

    ModalAnswerer answerer;
    // Armed beforehand because the notice is raised and answered while trigger() is still running.
    answerer.arm();
    menu.menus->defaultStyleAction()->trigger();
    answerer.disarm();

    QCOMPARE(answerer.answeredTexts(),
             QStringList{QStringLiteral("重启软件生效\n软件样式已更改，重启软件后即可使用默认样式")});
    QVERIFY(checkedTexts(QtStyleSheetApi::instance()->actions()).isEmpty());
    QVERIFY(menu.menus->defaultStyleAction()->isChecked());
    // Both checks are needed: the key must exist and be empty. A missing key would satisfy the
    // second one alone.
    QVERIFY(settings()->contains(QStringLiteral("Universal/appStylesheet")));
    QCOMPARE(settings()->value(QStringLiteral("Universal/appStylesheet")).toString(), QString());
    QCOMPARE(qApp->styleSheet(), sheet);
  }

  void unusableChoicesChangeNothing() {
    QtStyleSheetApi *themes = QtStyleSheetApi::instance();
    QtAppStyleApi *styles = QtAppStyleApi::instance();
    QSignalSpy themeChanges(themes, &QtStyleSheetApi::styleSheetChanged);
    QSignalSpy styleChanges(styles, &QtAppStyleApi::appStyleChanged);

    // The stray action carries its path in the object name, as the real theme actions do. One path
    // leads to no resource and the other is empty.
    for (const QString &path : {QStringLiteral(":/qss/missing.css"), QString()}) {
      QAction stray(QStringLiteral("stray"));
      stray.setObjectName(path);
      connect(&stray, &QAction::triggered, themes, &QtStyleSheetApi::applyStyleSheet);
      stray.trigger();
    }
    themes->setStyleSheet(QStringLiteral("没有这个皮肤"));
    themes->setStyleSheet(QString());
    styles->setAppStyle(QStringLiteral("NoSuchStyle"));

    // Four theme attempts, two by action and two by name, and one style attempt have been made by
    // now, and none may have been announced.
    QCOMPARE(themeChanges.count(), 0);
    QCOMPARE(styleChanges.count(), 0);
    QVERIFY(qApp->styleSheet().isEmpty());
    QVERIFY(checkedTexts(themes->actions()).isEmpty());
    QCOMPARE(appStyleKey(), QStringLiteral("Fusion"));
  }
};

QTEST_MAIN(TestThemes)
#include "test_themes.moc"
