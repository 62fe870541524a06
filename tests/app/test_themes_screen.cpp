// Themes on the real X server: each theme applied to a window of the usual widgets, saved under
// build/screenshots as theme_<name>.png to look at, and a dialog marked form="true" (as the
// start dialog is) framed by one pixel of the theme's border colour.
#include "orvix_login_dlg.h"
#include "qt_style_sheet_api.h"
#include "screenshot.h"
#include "test_environment.h"
#include "theme_table.h"
#include "test_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// The widgets the program's windows and dialogs are made of, in every state a theme draws.
QWidget *controlsPage() {
  // The page has no parent, so the caller takes charge of it; the layouts give the widgets added
  // below their parents. Columns 0 and 1 hold the form controls, column 2 the tree above the
  // table.
  auto *page = new QWidget;
  auto *grid = new QGridLayout(page);

  auto *boxes = new QGroupBox(QStringLiteral("复选框与单选按钮"));
  auto *boxLayout = new QGridLayout(boxes);
  auto *checked = new QCheckBox(QStringLiteral("选中"));
  checked->setChecked(true);
  auto *partial = new QCheckBox(QStringLiteral("部分"));
  partial->setTristate(true);
  partial->setCheckState(Qt::PartiallyChecked);
  auto *disabledChecked = new QCheckBox(QStringLiteral("禁用"));
  disabledChecked->setChecked(true);
  disabledChecked->setEnabled(false);
  // Radio buttons with the same parent exclude each other, so this one stays the only one checked
  // in the group box.
  auto *radioOn = new QRadioButton(QStringLiteral("单选"));
  radioOn->setChecked(true);
  auto *radioDisabled = new QRadioButton(QStringLiteral("禁用"));
  radioDisabled->setEnabled(false);
  boxLayout->addWidget(checked, 0, 0);
  boxLayout->addWidget(new QCheckBox(QStringLiteral("未选")), 0, 1);
  boxLayout->addWidget(partial, 0, 2);
  boxLayout->addWidget(disabledChecked, 0, 3);
  boxLayout->addWidget(radioOn, 1, 0);
  boxLayout->addWidget(new QRadioButton(QStringLiteral("未选")), 1, 1);
  boxLayout->addWidget(radioDisabled, 1, 2);
  grid->addWidget(boxes, 0, 0, 1, 2);

  auto *edit = new QLineEdit(QStringLiteral("192.168.1.233"));
  auto *combo = new QComboBox;
  combo->addItems({QStringLiteral("RV7"), QStringLiteral("KV系列")});
  auto *spin = new QSpinBox;
  // The values here and below lie within the widgets' default ranges, 0 to 99 for a spin box and 0
  // to 100 for the progress bar; setValue() would clamp anything beyond.
  spin->setValue(42);
  auto *doubleSpin = new QDoubleSpinBox;
  doubleSpin->setValue(10.5);
  grid->addWidget(new QLabel(QStringLiteral("地址")), 1, 0);
  grid->addWidget(edit, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("雷达型号")), 2, 0);
  grid->addWidget(combo, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("采样频率")), 3, 0);
  grid->addWidget(spin, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("扫描频率")), 4, 0);
  grid->addWidget(doubleSpin, 4, 1);

  auto *buttons = new QWidget;
  auto *buttonRow = new QHBoxLayout(buttons);
  // Without its own margins the row of buttons lines up with the fields above it.
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->addWidget(new QPushButton(QStringLiteral("确定")));
  auto *disabledButton = new QPushButton(QStringLiteral("取消"));
  disabledButton->setEnabled(false);
  buttonRow->addWidget(disabledButton);
  grid->addWidget(buttons, 5, 0, 1, 2);

  auto *progress = new QProgressBar;
  progress->setValue(65);
  auto *slider = new QSlider(Qt::Horizontal);
  slider->setValue(40);
  grid->addWidget(progress, 6, 0, 1, 2);
  grid->addWidget(slider, 7, 0, 1, 2);

  auto *tree = new QTreeWidget;
  tree->setHeaderLabels({QStringLiteral("设备"), QStringLiteral("状态")});
  auto *open = new QTreeWidgetItem(tree, {QStringLiteral("RV7"), QStringLiteral("工作")});
  for (const char *module : {"1号模组", "2号模组", "3号模组"})
    new QTreeWidgetItem(open, {QString::fromUtf8(module), QStringLiteral("正常")});
  auto *closed = new QTreeWidgetItem(tree, {QStringLiteral("KV系列"), QStringLiteral("离线")});
  new QTreeWidgetItem(closed, {QStringLiteral("模组"), QString()});
  // One parent is expanded and the other stays collapsed, so both branch states are drawn. The
  // current item is the second child, 2号模组.
  tree->expandItem(open);
  tree->setCurrentItem(open->child(1));
  // The tree takes rows 0 to 3 of the grid and the table rows 4 to 7, beside the eight rows of
  // controls.
  grid->addWidget(tree, 0, 2, 4, 1);

  auto *table = new QTableWidget(4, 3);
  table->setHorizontalHeaderLabels({QStringLiteral("角度"), QStringLiteral("距离"), QStringLiteral("强度")});
  table->setAlternatingRowColors(true);
  // Fills the cells with varied numbers, from 12.5 in the first to 4 * 3 * 12.5 = 150 in the last.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      table->setItem(row, column, new QTableWidgetItem(QString::number((row + 1) * (column + 1) * 12.5)));
  auto *checkItem = new QTableWidgetItem(QStringLiteral("保存"));
  checkItem->setCheckState(Qt::Checked);
  // Replaces the 12.5 put there by the loop; the table deletes the item it held before. Row 2 is
  // selected afterwards, so this cell keeps its unselected look.
  table->setItem(0, 0, checkItem);
  table->selectRow(2);
  grid->addWidget(table, 4, 2, 4, 1);
  grid->setColumnStretch(2, 1);
  return page;
}

// The caller owns the window. One tool button is checked and one disabled, so that the toolbar too
// shows more than its normal state.
QMainWindow *demoWindow() {
  auto *window = new QMainWindow;
  window->setWindowFlags(Qt::FramelessWindowHint);
  for (const char *title : {"文件", "工具", "数据", "选项", "帮助"}) window->menuBar()->addMenu(QString::fromUtf8(title));
  QToolBar *tools = window->addToolBar(QStringLiteral("tools"));
  tools->addAction(QStringLiteral("连接"));
  QAction *play = tools->addAction(QStringLiteral("回放"));
  play->setCheckable(true);
  play->setChecked(true);
  tools->addSeparator();
  tools->addAction(QStringLiteral("断开"))->setEnabled(false);
  auto *tabs = new QTabWidget;
  tabs->addTab(controlsPage(), QStringLiteral("控件"));
  tabs->addTab(new QWidget, QStringLiteral("列表"));
  window->setCentralWidget(tabs);
  window->statusBar()->showMessage(QStringLiteral("已连接"));
  // Covers x from 20 to 979, which leaves room for the framed dialog placed at x = 1100 while this
  // window still exists.
  window->setGeometry(20, 20, 960, 600);
  return window;
}

}  // namespace

// The theme is application-wide and is not reset between rows. Each test therefore sets its own
// theme first and creates its windows afterwards.
class TestThemesScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void themeOnARealWindow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QColor>("panel");
    QTest::addColumn<QColor>("border");
    // The source text is what setStyleSheet() looks up, while the plain name labels the row and
    // the saved picture.
    for (const ThemeRow &row : kThemes)
      QTest::newRow(row.name) << row.name << QString::fromUtf8(row.source) << QColor(row.panel) << QColor(row.border);
  }
  void themeOnARealWindow() {
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(QColor, panel);
    QFETCH(QColor, border);
    QtStyleSheetApi::instance()->setStyleSheet(source);
    // Confirms the change before anything is drawn, because an unknown name would leave the
    // previous row's sheet in force. QColor::name() writes lower-case #rrggbb, so the sheet must
    // spell its colour that way too.
    QVERIFY(qApp->styleSheet().startsWith(QStringLiteral("QPalette{background:%1;}").arg(panel.name())));

    // The scoped pointer deletes the window on each way out, including the early return of a
    // failed check.
    QScopedPointer<QMainWindow> window(demoWindow());
    const QImage shot = screenshot::grabScreen(window.data());
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("theme_%1").arg(name)).isEmpty());

    // No window manager under Xvfb: the frame is the dialog's own edge.
    QDialog dialog;
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Set before the dialog is first shown: a sheet's property selectors are evaluated when the
    // widget is polished, and a later change would not restyle it by itself. The boolean true
    // matches the selector's "true".
    dialog.setProperty("form", true);
    dialog.setGeometry(1100, 100, 240, 120);
    const QImage framed = screenshot::grabScreen(&dialog);
    // The size is settled first, since the points below depend on it: in 240 by 120 pixels the
    // last column is 239 and the last row 119.
    QCOMPARE(framed.size(), QSize(240, 120));
    // The middle of each side is sampled, away from the corners.
    for (const QPoint &edge : {QPoint(0, 60), QPoint(239, 60), QPoint(120, 0), QPoint(120, 119)})
      QCOMPARE(framed.pixelColor(edge), border);
    // One pixel further in, the panel colour must already show, which proves that the border is
    // exactly one pixel wide.
    QCOMPARE(framed.pixelColor(1, 60), panel);
    QCOMPARE(framed.pixelColor(120, 60), panel);
  }

  // The start dialog is themed before it is first shown, as the main window restores the theme
  // before the dialog runs.
  void startDialogUnderATheme_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("border");
    // The border colours are written out here, one dark and one light theme, instead of being
    // taken from the table.
    QTest::newRow("darkblue") << "深蓝色" << "darkblue" << QColor("#132743");
    QTest::newRow("lightgray") << "浅灰色" << "lightgray" << QColor("#d4d0c8");
  }
  void startDialogUnderATheme() {
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(QColor, border);
    QtStyleSheetApi::instance()->setStyleSheet(source);
    const QString models = m_env.workDir() + QStringLiteral("/models.json");
    // The dialog gets its model list from this file, so it must be written before the dialog is
    // created.
    QVERIFY(testfiles::write(models, R"([{"lidarName": "RV7", "lidarType": 4, "baudrate": 230400}])"));
    OrvixLoginDlg dialog(nullptr, models);
    dialog.move(300, 200);
    const QImage image = screenshot::grabScreen(&dialog);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, QStringLiteral("theme_start_dialog_%1").arg(name)).isEmpty());
    // The position comes from the image itself, so the check holds for whatever size the dialog
    // takes. Half the height keeps clear of the corners.
    QCOMPARE(image.pixelColor(0, image.height() / 2), border);
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() / 2), border);
  }
};

// A main of its own, so that font and style are settled before the test object exists. The
// substitution precedes setFont() so that the family can be resolved to the installed font, and
// Fusion keeps the pictures independent of the platform's default style.
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));
  QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
  QApplication::setStyle(QStringLiteral("Fusion"));
  TestThemesScreen test;
  // qExec() returns the number of failed tests, which becomes the exit code: 0 when all pass.
  return QTest::qExec(&test, argc, argv);
}
#include "test_themes_screen.moc"
