// A first start (no settings at all) under a system language: the application object picks the
// language from the locale, and the start-up manual it shows, the manual's flag, the start
// dialog's flag and the ticked entries of the language menus follow that language, so that no
// Chinese manual stands over English buttons. Pictures of both windows go to the screenshot
// folder.
//
// Run with the system's LANG as the argument ("C.UTF-8" or "zh_CN.UTF-8"), in an X server of its
// own of 1600x1000 (tests/support/own_display.sh --screen 1600x1000).
#include "modal_answerer.h"
#include "orvix_application.h"
#include "orvix_login_dlg.h"
#include "orvix_main_window.h"
#include "orvix_settings.h"
#include "screenshot.h"
#include "test_environment.h"
#include "user_manual_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <cstdio>
#include <unistd.h>

namespace {

struct ManualSeen {
  bool seen = false;
  QString title;
  QString text;
  QString checkBox;
  QString flag;  // the language of the button's default action, whose flag it shows
  QStringList ticked;
  QImage image;
  QRect flagArea;  // in the image
};
ManualSeen g_manual;

// Shares of the area's pixels that are clearly blue and clearly red: the American flag has a
// blue canton and red stripes, the Chinese flag is red with yellow stars and has no blue.
struct FlagColours {
  double blue = 0;
  double red = 0;
};
FlagColours flagColours(const QImage &image, const QRect &area) {
  int blue = 0;
  int red = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      blue += c.blue() > c.red() + 30 && c.blue() > c.green() + 30;
      red += c.red() > c.green() + 80 && c.red() > c.blue() + 60;
    }
  const double pixels = area.width() * area.height();
  return {blue / pixels, red / pixels};
}

QStringList tickedLanguages(const QList<QAction *> &actions) {
  QStringList ticked;
  for (const QAction *action : actions)
    if (action->isChecked()) ticked << action->objectName();
  return ticked;
}

QRect areaIn(const QWidget *window, const QWidget *part) {
  return QRect(part->mapTo(window, QPoint(0, 0)) + (window->geometry().topLeft() - window->frameGeometry().topLeft()),
               part->size());
}

// Runs inside the application object's construction, before its start-up manual shows: the
// manual is looked at while it is shown, then closed with Escape's answer (nothing stored).
void watchForTheStartUpManual() {
  auto *answerer = new ModalAnswerer(QCoreApplication::instance());
  answerer->arm([](QWidget *modal) {
    auto *manual = qobject_cast<UserManualDialog *>(modal);
    if (manual && !g_manual.seen) {
      g_manual.seen = true;
      g_manual.title = manual->windowTitle();
      g_manual.text = manual->findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText();
      g_manual.checkBox = manual->findChild<QCheckBox *>(QStringLiteral("rememberCheckBox"))->text();
      auto *button = manual->findChild<QToolButton *>(QStringLiteral("LanguageBtn"));
      g_manual.flag = button->defaultAction() ? button->defaultAction()->objectName() : QString();
      g_manual.ticked = tickedLanguages(button->actions());
      g_manual.image = screenshot::grabScreen(manual);
      g_manual.flagArea = areaIn(manual, button);
    }
    ModalAnswerer::reject(modal);
  });
}

}  // namespace

class TestFirstStartLanguageScreen : public QObject {
  Q_OBJECT
  const QString m_lang;
  // What the locale selects: English anywhere but in China.
  const QString m_code;

  bool english() const { return m_code == QLatin1String("en"); }

  // The language button shows the flag of the program's language.
  bool showsItsFlag(const QImage &image, const QRect &button) const {
    const FlagColours flag = flagColours(image, button);
    const bool shown = english() ? flag.blue > 0.005 && flag.red > 0.01 : flag.blue == 0 && flag.red > 0.01;
    if (!shown) qWarning("flag colours: blue %.4f, red %.4f", flag.blue, flag.red);
    return shown;
  }

 public:
  explicit TestFirstStartLanguageScreen(const QString &lang)
      : m_lang(lang), m_code(lang.startsWith(QLatin1String("zh_CN")) ? QStringLiteral("zh_CN") : QStringLiteral("en")) {}

 private slots:
  void initTestCase() {
    QVERIFY(OrvixApplication::instance()->mainWindow());
    QVERIFY(!OrvixSettings::instance()->contains(QStringLiteral("Universal/language")));
    QCOMPARE(OrvixApplication::languageCode(QString(), QLocale()), m_code);
  }

  // The manual, its do-not-show box and its flag speak the language of the program's texts.
  void startUpManualFollowsTheSystemLanguage() {
    QVERIFY2(g_manual.seen, "the manual was shown at start");
    QVERIFY(!screenshot::save(g_manual.image, QStringLiteral("first_start_manual_") + m_code).isEmpty());
    QCOMPARE(g_manual.title, english() ? QStringLiteral("User Manual") : QStringLiteral("使用手册"));
    QCOMPARE(g_manual.checkBox, english() ? QStringLiteral("Not Popping up, Later") : QStringLiteral("以后不在弹出"));
    QVERIFY2(g_manual.text.contains(english() ? QStringLiteral("Choosing the port and the model (the start dialog)")
                                              : QStringLiteral("选择端口和型号")),
             qPrintable(g_manual.text.left(200)));
    QVERIFY(!g_manual.text.contains(english() ? QStringLiteral("使用手册") : QStringLiteral("User Manual")));
    QCOMPARE(g_manual.flag, m_code);
    QCOMPARE(g_manual.ticked, QStringList{m_code});
    QVERIFY(showsItsFlag(g_manual.image, g_manual.flagArea));
    // Nothing was chosen: the next start asks the locale again.
    QVERIFY(!OrvixSettings::instance()->contains(QStringLiteral("Universal/language")));
  }

  void startDialogFollowsTheSystemLanguage() {
    OrvixLoginDlg dialog;
    dialog.move(200, 150);
    const QImage image = screenshot::grabScreen(&dialog);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, QStringLiteral("first_start_dialog_") + m_code).isEmpty());
    auto *button = dialog.findChild<QToolButton *>(QStringLiteral("LanguageBtn"));
    QVERIFY(button->defaultAction());
    QCOMPARE(button->defaultAction()->objectName(), m_code);
    QCOMPARE(tickedLanguages(button->actions()), QStringList{m_code});
    QVERIFY(showsItsFlag(image, areaIn(&dialog, button)));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->text(),
             english() ? QStringLiteral("OK") : QStringLiteral("确定"));
  }

  void mainWindowLanguageMenuFollowsTheSystemLanguage() {
    QMenu *languages = nullptr;
    for (QAction *item : OrvixApplication::instance()->mainWindow()->menuBar()->actions())
      if (item->text() == QCoreApplication::translate("OrvixMainWindow", "语言")) languages = item->menu();
    QVERIFY(languages);
    QCOMPARE(tickedLanguages(languages->actions()), QStringList{m_code});
  }
};

int main(int argc, char *argv[]) {
  const QByteArray lang = argc > 1 ? QByteArray(argv[1]) : QByteArray("C.UTF-8");
  // The system's language as a desktop session sets it, nothing more specific overriding it. The
  // program's static objects read the locale before main runs, so a process started with another
  // one starts again with this one.
  bool overridden = false;
  for (const char *name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANGUAGE"}) overridden |= !qgetenv(name).isEmpty();
  if (qgetenv("LANG") != lang || overridden) {
    qputenv("LANG", lang);
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANGUAGE"}) qunsetenv(name);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    return 1;
  }
  if (argc > 1) {
    for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  }
  TestEnvironment env;  // no settings file: a first start
  qAddPreRoutine(watchForTheStartUpManual);
  OrvixApplication app(argc, argv);
  TestFirstStartLanguageScreen test(QString::fromLatin1(lang));
  return QTest::qExec(&test, argc, argv);
}

#include "test_first_start_language_screen.moc"
