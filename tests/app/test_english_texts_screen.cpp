// The English program speaks English: in the program's own application object with the English
// catalogue, every window, dialog, menu and box a user can open is opened the way a user opens
// it, and every text it shows (titles, labels, buttons, combo-box items, prompts, tips, tabs, the
// charts' texts, table headers, menu entries) is read for Chinese characters. The one Chinese
// text allowed is the language menus' own name of Chinese, which a Chinese reader looks for.
#include "application_test_setup.h"
#include "../manager/scan_fixtures.h"
#include "modal_answerer.h"
#include "mrv_rv7_mode_dlg.h"
#include "notify_manager.h"
#include "orvix_application.h"
#include "orvix_login_dlg.h"
#include "orvix_main_window.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "plx_para_setting.h"
#include "qcustomplot_form.h"
#include "screenshot.h"
#include "test_environment.h"
#include "widget_lookup.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <qcustomplot.h>
#include <qwt_text_label.h>

#include <functional>
#include <map>
#include <random>

namespace {

// True when anything is left after the allowed language name is cut out that falls in three
// ranges: CJK punctuation, ideographs, and full-width forms. A full-width colon or bracket left in
// an English sentence therefore counts as well.
bool holdsChinese(const QString &text) {
  static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
  // The language menus name Chinese in Chinese, in either language of the program.
  QString rest = text;
  // Only the name itself is removed, not the text holding it: "简体中文" alone leaves nothing to
  // match, while "语言: 简体中文" leaves "语言: " and is still reported.
  rest.remove(QStringLiteral("简体中文"));
  return chinese.match(rest).hasMatch();
}

// "where: text" for each text of the actions (and their submenus) that holds Chinese.
void chineseInActions(const QList<QAction *> &actions, const QString &where, QStringList &found) {
  for (QAction *action : actions) {
    // An entry the user cannot see is not a fault of the screen. Skipping it also skips its
    // submenu.
    if (action->isSeparator() || !action->isVisible()) continue;
    // Qt derives the tip and the icon text from the text when they are not set, so one
    // untranslated entry can be found three times here; chineseOnScreen() merges the equal lines.
    for (const QString &text : {action->text(), action->toolTip(), action->iconText()})
      if (holdsChinese(text)) found << where + QStringLiteral(" entry: ") + text;
    if (QMenu *menu = action->menu()) {
      if (holdsChinese(menu->title())) found << where + QStringLiteral(" submenu: ") + menu->title();
      // Submenus are read through their actions, without being opened. The path grows at each
      // level, so a finding reads like "menubar > View > Charts entry: ...".
      chineseInActions(menu->actions(), where + QStringLiteral(" > ") + action->text(), found);
    }
  }
}

// The texts of a QCustomPlot: axis labels, the legend's graph names and the text items.
void chineseInChart(QCustomPlot *chart, const QString &where, QStringList &found) {
  // A chart paints these texts itself, so they are not child widgets and the search in chineseIn()
  // cannot reach them. Only the first axis rectangle is read, with the axes on all its sides.
  for (QCPAxis *axis : chart->axisRect()->axes())
    if (holdsChinese(axis->label())) found << where + QStringLiteral(" axis: ") + axis->label();
  // Names are read whether or not the legend is shown.
  for (int i = 0; i < chart->graphCount(); ++i)
    if (holdsChinese(chart->graph(i)->name())) found << where + QStringLiteral(" graph: ") + chart->graph(i)->name();
  for (int i = 0; i < chart->itemCount(); ++i)
    if (auto *text = qobject_cast<QCPItemText *>(chart->item(i)))
      if (text->visible() && holdsChinese(text->text())) found << where + QStringLiteral(" text: ") + text->text();
}

// Every text holding Chinese that the window 'top' shows, or shows on hovering, as
// "window/object: text".
QStringList chineseIn(QWidget *top) {
  QStringList found;
  const QString name = top->metaObject()->className();
  if (holdsChinese(top->windowTitle())) found << name + QStringLiteral(" title: ") + top->windowTitle();
  QList<QWidget *> widgets = top->findChildren<QWidget *>();
  // findChildren() leaves out the window itself. A pop-up menu is a top-level widget whose entries
  // are actions, so without this line its entries would go unread.
  widgets.prepend(top);
  for (QWidget *widget : widgets) {
    // Visibility is asked relative to the window: a widget on a tab page that is not in front, or
    // under a hidden parent, is skipped with its texts.
    if (widget != top && !widget->isVisibleTo(top)) continue;
    const QString where = name + QLatin1Char('/') +
                          (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                          : widget->objectName());
    // The casts below are separate tests, not a chain, because one widget may match several of
    // them. Each adds to this list, which is checked once at the end.
    QStringList texts{widget->toolTip()};
    if (auto *label = qobject_cast<QLabel *>(widget)) texts << label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) texts << button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) texts << edit->text() << edit->placeholderText();
    // All items are read, not just the current one, so the list need not be dropped down.
    if (auto *box = qobject_cast<QComboBox *>(widget))
      for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    if (auto *group = qobject_cast<QGroupBox *>(widget)) texts << group->title();
    if (auto *tabs = qobject_cast<QTabBar *>(widget))
      for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    if (auto *text = qobject_cast<QTextEdit *>(widget)) texts << text->toPlainText();
    if (auto *box = qobject_cast<QMessageBox *>(widget)) texts << box->text() << box->informativeText();
    if (auto *label = qobject_cast<QwtTextLabel *>(widget)) texts << label->text().text();
    if (auto *chart = qobject_cast<QCustomPlot *>(widget)) chineseInChart(chart, where, found);
    // Tables and lists are read from the model, so rows scrolled out of sight count too. Top-level
    // rows beyond the first 50 are left out, which keeps the reading of a long result table short.
    if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
      if (QAbstractItemModel *model = view->model()) {
        for (int column = 0; column < model->columnCount(); ++column)
          texts << model->headerData(column, Qt::Horizontal).toString();
        for (int row = 0; row < qMin(model->rowCount(), 50); ++row)
          for (int column = 0; column < model->columnCount(); ++column)
            texts << model->index(row, column).data().toString();
      }
    }
    // The menu bar gives the whole tree of its menus here, though none is open.
    if (auto *bar = qobject_cast<QMenuBar *>(widget)) chineseInActions(bar->actions(), where, found);
    else if (qobject_cast<QToolBar *>(widget) || qobject_cast<QMenu *>(widget))
      chineseInActions(widget->actions(), where, found);
    for (const QString &text : texts)
      if (holdsChinese(text)) found << where + QStringLiteral(": ") + text;
  }
  return found;
}

// What every window on the screen shows, the pop-ups included.
QStringList chineseOnScreen() {
  QStringList found;
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible()) found << chineseIn(top);
  // A text reached by several ways gives equal lines; one is enough for the failure message.
  found.removeDuplicates();
  return found;
}

// A text of the main window in the loaded language.
QString windowText(const char *text) { return QCoreApplication::translate("OrvixMainWindow", text); }

}  // namespace

// One main window, taken from the application object, serves all rows, and the rows run in the
// order of the data function. A row that changes the window's state therefore puts it back, unless
// the next row builds on it.
class TestEnglishTextsScreen : public QObject {
  Q_OBJECT
  OrvixMainWindow *m_window = nullptr;

  QMenu *menu(int index) const { return m_window->menus().at(index); }
  // Entries are named by their Chinese source text and looked up by its translation, so the same
  // call finds the entry in the loaded language.
  QAction *entry(int menuIndex, const char *text) const { return menuEntry(menu(menuIndex), windowText(text)); }

  // Runs 'open' and reads the screen once what it opens shows: while a modal dialog's loop runs
  // (after 'prepare', then it is rejected, or answered by 'answer'), while a pop-up menu is open
  // (then it is closed), or once a new window shows (then it is hidden).
  QStringList openAndRead(const std::function<void()> &open, const std::function<void(QWidget *)> &answer = {},
                          const std::function<void(QWidget *)> &prepare = {}) {
    // The windows already on screen, so that a new one can be told from them. QPointer turns null
    // when a window is deleted, so a new window at the same address is not taken for an old one.
    QList<QPointer<QWidget>> before;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->isVisible()) before << top;
    QStringList found;
    // Set by the first reading. It keeps a second modal or pop-up from replacing the result, and
    // tells the code after open() whether a window still has to be waited for.
    bool read = false;
    const auto readNow = [&] {
      found = chineseOnScreen();
      read = true;
      // The picture is named after the data row, each run of other characters becoming one
      // underscore: "start dialog's language menu" gives
      // "english_texts_start_dialog_s_language_menu".
      screenshot::save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                       QStringLiteral("english_texts_%1")
                           .arg(QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "_")));
    };
    ModalAnswerer answerer;
    // Runs inside the modal's own event loop, while open() is still blocked. 'prepare' comes
    // before the reading so that what it brings up is read too; the answer comes last, because it
    // ends the dialog and lets open() return.
    answerer.arm([&](QWidget *modal) {
      if (read || before.contains(modal)) return;
      const bool exposed = QTest::qWaitForWindowExposed(modal, 5000);
      if (prepare) prepare(modal);
      readNow();
      // Added after readNow(), which replaces the list. A dialog that never appeared thus fails
      // the row even when no Chinese was found in it.
      if (!exposed) found << QStringLiteral("not shown: ") + modal->windowTitle();
      if (answer) answer(modal);
      else ModalAnswerer::reject(modal);
    });
    // A pop-up menu blocks its caller as a dialog does but is not modal, so it needs a poll of its
    // own. Closing it lets open() return.
    QTimer popups;
    QObject::connect(&popups, &QTimer::timeout, [&] {
      QWidget *popup = QApplication::activePopupWidget();
      if (!popup || read) return;
      readNow();
      popup->close();
    });
    popups.start(20);
    open();
    popups.stop();
    answerer.disarm();
    // A modal or a pop-up has been read and closed by now. What follows is for windows that open()
    // merely shows, and for them 'prepare' and 'answer' are not called.
    if (read) return found;
    QWidget *opened = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && !before.contains(top)) opened = top;
          return opened != nullptr;
        },
        10000);
    // Returned as if it were a finding, so that a window which fails to open fails the row instead
    // of passing with nothing read.
    if (!shown || !QTest::qWaitForWindowExposed(opened, 5000)) return {QStringLiteral("nothing opened")};
    readNow();
    // All new windows are hidden, not only the one waited for; otherwise the next call would count
    // them among the windows already there.
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->isVisible() && !before.contains(top)) top->hide();
    return found;
  }

  // Each module's scan, drawn in its view as a live scan would be.
  void drawAScanInEveryView() {
    // The fixed seed gives the same scans on each run, and the one generator carried through the
    // loop gives each module a different scan.
    std::mt19937 rng(7);
    for (int module = 0; module < 3; ++module) {
      LaserScan scan = fixtures::randomScan(rng, 160);
      // The scan goes straight to the window's handler, with no device connected; the index tells
      // which module it belongs to.
      scan.moduleIndex = uint8_t(module);
      m_window->handleLaserScanData(scan, true);
    }
  }

 private slots:
  void initTestCase() {
    // translate() returns the source text when no catalogue is loaded. Failing here stops the test
    // object before any row runs, rather than in every row.
    QVERIFY2(windowText("文件") != QStringLiteral("文件"), "the English catalogue is loaded");
    m_window = OrvixApplication::instance()->mainWindow();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
  }

  // Each name must also be a key of the readers in noChineseInEnglish(), where a missing one
  // throws. The order matters: the rows "before the first scan" must come ahead of the one that
  // draws scans.
  void noChineseInEnglish_data() {
    QTest::addColumn<QString>("window");
    for (const char *window :
         {"main window before the first scan", "split views before the first scan", "split views with scans",
          "menu bar", "context menu", "manual", "start dialog", "start dialog's language menu",
          "start dialog with no port", "deleting a model", "deleting the custom entry", "model editor",
          "model editor's hint", "model view", "results browser", "range chart", "heading chart",
          "intensity chart", "table name box", "bias box", "RV7 angle parameters box", "about box",
          "update dialog", "more information", "RV7 mode dialog", "network parameters",
          "network parameters refused", "busy box", "toast", "language notice", "theme notice"})
      QTest::newRow(window) << QString::fromLatin1(window);
  }

  void noChineseInEnglish() {
    QFETCH(QString, window);
    // Declared outside the readers, which capture them by reference: the dialog must outlive the
    // reader that opens it, and is destroyed at the end of the row, before the next one lists the
    // open windows.
    std::unique_ptr<OrvixLoginDlg> startDialog;
    std::unique_ptr<QDialog> direct;
    // Picks an entry of the context menu by its source text. The timer is local, so it can fire
    // only while showContextMenu() runs the menu's event loop.
    const auto chooseInContextMenu = [this](const char *text) {
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup) return;
        // Stopped first, so that events handled while the entry is triggered cannot choose it a
        // second time.
        poll.stop();
        QAction *action = menuEntry(popup, windowText(text));
        popup->close();
        action->trigger();
      });
      poll.start(10);
      m_window->showContextMenu(QPoint());
    };
    // The table is built anew for each row, but just the reader named by the row is run.
    const std::map<QString, std::function<QStringList()>> readers = {
        {"main window before the first scan", [] { return chineseOnScreen(); }},
        {"split views before the first scan",
         [&] {
           chooseInContextMenu("分屏显示");
           QCoreApplication::processEvents();
           return chineseOnScreen();
         }},
        {"split views with scans",
         [&] {
           // The row before leaves the split view on; run alone, this row has to switch to it
           // itself.
           if (!m_window->isSplitView()) chooseInContextMenu("分屏显示");
           drawAScanInEveryView();
           QCoreApplication::processEvents();
           QStringList found = chineseOnScreen();
           // Back to the single view for the later rows, after the texts have been collected.
           chooseInContextMenu("单屏显示");
           return found;
         }},
        {"menu bar",
         [this] {
           QStringList found;
           // Each menu is opened as a pop-up of its own, read and closed before the next, and the
           // findings are joined.
           for (int i = 0; i < m_window->menus().size(); ++i)
             found << openAndRead([this, i] { menu(i)->exec(m_window->mapToGlobal(QPoint(20, 20))); });
           return found;
         }},
        {"context menu", [this] { return openAndRead([this] { m_window->showContextMenu(QPoint()); }); }},
        {"manual",
         [this] {
           return openAndRead([] {
             // The setting is false just for this call and true again afterwards, because it would
             // otherwise last into the later rows.
             OrvixSettings::instance()->setValue(QStringLiteral("Universal/showUser"), false);
             OrvixApplication::instance()->showUserManual();
             OrvixSettings::instance()->setValue(QStringLiteral("Universal/showUser"), true);
           });
         }},
        {"start dialog", [this] { return openAndRead([] { OrvixLoginDlg().exec(); }); }},
        {"start dialog's language menu",
         [&] {
           startDialog = std::make_unique<OrvixLoginDlg>();
           // Shown before openAndRead() starts, so the dialog counts as already open and the
           // button's menu is the new window. The dialog is still read along with it, as are all
           // visible windows.
           startDialog->show();
           auto *button = child<QToolButton>(startDialog.get(), "LanguageBtn");
           return openAndRead([button] { button->showMenu(); });
         }},
        {"start dialog with no port",
         [&] {
           startDialog = std::make_unique<OrvixLoginDlg>();
           startDialog->show();
           // With the port text emptied, OK brings up a message box, which is accepted rather than
           // rejected.
           child<QComboBox>(startDialog.get(), "portcomboBox")->setEditText(QString());
           return openAndRead([&] { child<QPushButton>(startDialog.get(), "okBtn")->click(); },
                              ModalAnswerer::accept);
         }},
        {"deleting a model",
         [&] {
           startDialog = std::make_unique<OrvixLoginDlg>();
           startDialog->show();
           // The slot is called by name in this thread, so it blocks while its question is open.
           // The answer is No, the refusing one.
           return openAndRead([&] { QMetaObject::invokeMethod(startDialog.get(), "on_modelcomboBox_timeoutClicked"); },
                              [](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(QMessageBox::No)->click(); });
         }},
        {"deleting the custom entry",
         [&] {
           startDialog = std::make_unique<OrvixLoginDlg>();
           startDialog->show();
           auto *models = child<QComboBox>(startDialog.get(), "modelcomboBox");
           // Chosen without opening the editor, which the custom entry would.
           models->blockSignals(true);
           // The custom entry is the last one in the list.
           models->setCurrentIndex(models->count() - 1);
           models->blockSignals(false);
           return openAndRead([&] { QMetaObject::invokeMethod(startDialog.get(), "on_modelcomboBox_timeoutClicked"); },
                              ModalAnswerer::accept);
         }},
        {"model editor",
         [&] {
           startDialog = std::make_unique<OrvixLoginDlg>();
           startDialog->show();
           auto *models = child<QComboBox>(startDialog.get(), "modelcomboBox");
           // Changing the index is what opens the editor. The box signals only a real change, so
           // the dialog must start on another entry.
           return openAndRead([models] { models->setCurrentIndex(models->count() - 1); });
         }},
        {"model editor's hint",
         [&] {
           startDialog = std::make_unique<OrvixLoginDlg>();
           startDialog->show();
           auto *models = child<QComboBox>(startDialog.get(), "modelcomboBox");
           // OK with no name shows the hint balloon, which is read with the editor.
           return openAndRead([models] { models->setCurrentIndex(models->count() - 1); }, {},
                              [](QWidget *modal) {
                                // Clicked as the preparation, so that the hint is already up when
                                // the screen is read.
                                child<QPushButton>(modal, "okBtn")->click();
                                const bool hint = QTest::qWaitFor([modal] {
                                  // The hint is a label known here by its class name alone. The
                                  // wait ends as soon as a visible one is found.
                                  for (QLabel *label : modal->findChildren<QLabel *>())
                                    if (label->inherits("ShowInforLabel") && label->isVisible()) return true;
                                  return false;
                                });
                                // A warning only: the row then still judges the texts of the
                                // editor itself.
                                if (!hint) qWarning("the editor showed no hint");
                              });
         }},
        {"model view", [this] { return openAndRead([this] { entry(6, "关于配置")->trigger(); }); }},
        {"results browser", [this] { return openAndRead([this] { entry(2, "数据库显示")->trigger(); }); }},
        {"range chart", [this] { return openAndRead([this] { entry(2, "数据图")->trigger(); }); }},
        {"heading chart",
         [this] {
           QStringList found = openAndRead([this] { entry(2, "激光里程计")->trigger(); });
           // openAndRead() only hides the chart's window; the checkable entry is reset separately.
           entry(2, "激光里程计")->setChecked(false);
           return found;
         }},
        {"intensity chart",
         [this] {
           QStringList found = openAndRead([this] { entry(2, "光强直方图")->trigger(); });
           entry(2, "光强直方图")->setChecked(false);
           return found;
         }},
        {"table name box",
         [this] {
           // The submenu is found by its own title first, and the entry is then looked up inside
           // it.
           for (QAction *item : menu(1)->actions())
             if (item->menu() && item->text() == windowText("均值与标准差"))
               return openAndRead([item] { menuEntry(item->menu(), windowText("保存到数据库"))->trigger(); });
           return QStringList{QStringLiteral("no mean submenu")};
         }},
        {"bias box", [this] { return openAndRead([this] { entry(1, "保存bias")->trigger(); }); }},
        {"RV7 angle parameters box",
         [this] {
           // Ctrl+A: the form's action, whatever the tool bar shows of it.
           auto *action = m_window->findChild<QAction *>(QStringLiteral("actionRV7AngleParms"));
           return openAndRead([action] { action->trigger(); });
         }},
        {"about box", [this] { return openAndRead([this] { entry(6, "关于软件")->trigger(); }); }},
        {"update dialog", [this] { return openAndRead([this] { entry(6, "检查更新")->trigger(); }); }},
        {"more information", [this] { return openAndRead([this] { entry(6, "更多信息")->trigger(); }); }},
        {"RV7 mode dialog", [&] { return openAndRead([&] { direct = std::make_unique<MrvRV7ModeDlg>(m_window); direct->exec(); }); }},
        {"network parameters", [&] { return openAndRead([&] { direct = std::make_unique<PLX_Para_Setting>(); direct->exec(); }); }},
        {"network parameters refused",
         [&] {
           direct = std::make_unique<PLX_Para_Setting>();
           // The dialog must be on screen before openAndRead() lists the open windows; what the
           // button brings up is then the new one.
           direct->show();
           if (!QTest::qWaitForWindowExposed(direct.get())) return QStringList{QStringLiteral("the dialog did not show")};
           return openAndRead([&] { child<QPushButton>(direct.get(), "btnSet")->click(); });
         }},
        {"busy box", [this] { return openAndRead([this] { m_window->connectingDialog()->show(); }); }},
        {"toast",
         [this] {
           return openAndRead([this] {
             m_window->notifications()->notify(windowText("新消息"), QStringLiteral("Scanvale"),
                                               QStringLiteral(":/resources/images/message.png"), QString(), -1);
           });
         }},
        {"language notice",
         [this] {
           // Searched in all menus by the literal name, without translation. The first match is
           // used, and finding none fails the row through the text returned below.
           for (QMenu *language : m_window->menus())
             for (QAction *item : language->actions())
               if (item->text() == QLatin1String("English")) return openAndRead([item] { item->trigger(); });
           return QStringList{QStringLiteral("no language entry")};
         }},
        {"theme notice",
         [this] {
           QMenu *options = menu(3);
           // Reached by position: the first entry of this menu must carry the submenu whose first
           // entry is triggered.
           QMenu *skins = options->actions().value(0)->menu();
           return openAndRead([skins] { skins->actions().value(0)->trigger(); });
         }},
    };
    const QStringList found = readers.at(window)();
    // The message lists each finding on a line of its own, with window, widget and text, so one
    // run shows everything wrong in a row.
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
  }
};

// Written out because the application object must be the program's own. The environment is
// declared first and so outlives both the application and the test.
int main(int argc, char *argv[]) {
  // Settings before the application object: English, no manual and no update check at start.
  TestEnvironment env;
  writeApplicationSettings(env, argv[0], QStringLiteral("en"));
  OrvixApplication app(argc, argv);
  screenshot::useProgramFont();
  // Without the results database no test is run, and the nonzero code reports the run as failed.
  if (!openResultsDatabase(env)) return 1;
  TestEnglishTextsScreen test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_english_texts_screen.moc"
