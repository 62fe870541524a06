// The information dialog: its four tabs, the manual in the saved language, the empty
// acknowledgements, the release history, and its English texts from the shipped catalogue.
#include "orvix_application.h"
#include "orvix_more_information.h"
#include "orvix_settings.h"
#include "test_environment.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTranslator>

namespace {
// The name must match the child's object name exactly. findChild() returns null otherwise, and the
// callers use the result without a check.
QTextBrowser *browser(OrvixMoreInformation &dialog, const char *name) {
  return dialog.findChild<QTextBrowser *>(QLatin1String(name));
}
// Joins object name and visible text, as in "history:History", so one comparison covers the order,
// identity and translation of the tabs.
QStringList tabTexts(OrvixMoreInformation &dialog) {
  auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
  QStringList texts;
  for (int i = 0; i < tabs->count(); ++i) texts << tabs->widget(i)->objectName() + ":" + tabs->tabText(i);
  return texts;
}
}  // namespace

// Each data row prepares the translator or the saved language first, then builds a new dialog and
// reads its child widgets by object name. That order matters because the dialog takes its texts
// and its manual while it is being constructed.
class TestMoreInformation : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  // When this fails, Qt Test skips the remaining test functions, so none runs without a valid
  // environment.
  void initTestCase() { QVERIFY(m_env.isValid()); }

  void pages_data() {
    QTest::addColumn<QString>("catalogue");  // empty: the Chinese source texts
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("history");
    QTest::newRow("Chinese") << QString() << QStringList{"tab:使用手册", "tanks:第三方开源", "history:发布历史", "author:开发人员"}
                             << "关于软件"
                             << QStringList{"v0.1.2 2020年04月04日", "    增加距离测距图和数据库", "v0.0.3 2020年01月03日",
                                            "    增加滤波和标准差", "v0.0.2 2019年12月31日", "    增加播放与录制",
                                            "v0.0.1 2019年12月30日", "    全新发布"};
    QTest::newRow("English") << "en" << QStringList{"tab:User Manual", "tanks:3rd", "history:History", "author:Developer"}
                             << "About Software"
                             << QStringList{"v0.1.2 2020.04.04", "    Add Data Graph and Database", "v0.0.3 2020.01.03",
                                            "    Add Filter", "v0.0.2 2019.12.31", "    Add Play and Record",
                                            "v0.0.1 2019.12.30", "    New Release"};
  }
  void pages() {
    QFETCH(QString, catalogue);
    QFETCH(QStringList, tabs);
    QFETCH(QString, title);
    QFETCH(QStringList, history);
    QTranslator translator;
    if (!catalogue.isEmpty()) {
      QVERIFY(translator.load(QStringLiteral(":/translations/orvix/Orvix_%1.qm").arg(catalogue)));
      // Must happen before the dialog is constructed, or the English row would see the Chinese
      // source texts.
      QCoreApplication::installTranslator(&translator);
    }
    OrvixMoreInformation dialog;
    // Keeps the translation from reaching the next row. The dialog has to retain the texts it was
    // built with, since all checks follow this call. In the Chinese row nothing was installed and
    // the call has no effect.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(dialog.size(), QSize(630, 474));
    QCOMPARE(dialog.windowTitle(), title);
    QVERIFY(dialog.isModal());
    QCOMPARE(tabTexts(dialog), tabs);
    QCOMPARE(dialog.findChild<QTabWidget *>()->currentIndex(), 0);
    QVERIFY(browser(dialog, "textBrowserThanks")->toPlainText().isEmpty());
    // toPlainText() separates paragraphs with newlines, so the history must have exactly eight,
    // including the four leading spaces of each description.
    QCOMPARE(browser(dialog, "textBrowserHistory")->toPlainText().split(QLatin1Char('\n')), history);
    const QString developers = browser(dialog, "textBrowserAuthor")->toPlainText();
    // No newline means a single line. Only the presence of an @ is checked, not the text itself.
    QCOMPARE(developers.count(QLatin1Char('\n')), 0);
    QVERIFY(developers.contains(QLatin1Char('@')));
  }

  // The manual follows the language saved when the dialog is built.
  void manualInTheSavedLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("resource");
    // Nothing saved: the manual of the language the locale selects.
    QTest::newRow("nothing saved") << QString()
                                   << (OrvixApplication::languageCode(QString(), QLocale()) == QLatin1String("en")
                                           ? ":/resources/file/Manual.html"
                                           : ":/resources/file/Manual_cn.html");
    QTest::newRow("Chinese") << "zh_CN-简体中文" << ":/resources/file/Manual_cn.html";
    QTest::newRow("English") << "en-English" << ":/resources/file/Manual.html";
  }
  void manualInTheSavedLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, resource);
    // Settings persist between rows, so "nothing saved" has to remove the key rather than rely on
    // it being absent.
    if (language.isEmpty())
      OrvixSettings::instance()->remove(QStringLiteral("Universal/language"));
    else
      OrvixSettings::instance()->setValue(QStringLiteral("Universal/language"), language);
    OrvixMoreInformation dialog;
    QTextBrowser expected;
    QFile file(resource);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Sending the HTML through another QTextBrowser gives both sides the same conversion to plain
    // text.
    expected.setHtml(QString::fromUtf8(file.readAll()));
    // Two empty texts would compare equal, so an empty manual must fail here.
    QVERIFY(!expected.toPlainText().isEmpty());
    QCOMPARE(browser(dialog, "textBrowerUserManual")->toPlainText(), expected.toPlainText());
  }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestMoreInformation)
#include "test_more_information.moc"
