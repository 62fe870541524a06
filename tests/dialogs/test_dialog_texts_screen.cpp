// The model editor, the model view and the results browser in both languages, as real windows
// on the X server: every label, every item of every combo box and every search prompt is shown
// whole (English texts are the longer ones), and the windows still fit the screen.
#include "add_user_dlg.h"
#include "data_base_form.h"
#include "lidar_setups.h"
#include "../results/results_fixture.h"
#include "screenshot.h"
#include "show_user_dlg.h"
#include "test_environment.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// The width a combo box leaves its text, as its style lays it out (the label is drawn one pixel
// in from each side of the edit field and clipped there).
int comboTextWidth(QComboBox *box) {
  QStyleOptionComboBox option;
  option.initFrom(box);
  option.editable = box->isEditable();
  option.frame = box->hasFrame();
  option.subControls = QStyle::SC_All;
  return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width() - 2;
}

// The width a line edit leaves its prompt: its contents less the margins it keeps inside them.
int promptWidth(QLineEdit *field) {
  QStyleOptionFrame option;
  option.initFrom(field);
  option.rect = field->rect();
  option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
  const QMargins margins = field->textMargins();
  constexpr int kLineEditSideMarginPx = 2;  // QLineEdit's own, on each side
  const int bearing = qMax(0, -field->fontMetrics().minLeftBearing());
  return contents.width() - margins.left() - margins.right() - 2 * kLineEditSideMarginPx - bearing;
}

// What is cut short below 'root': "object: text" for every shown label narrower than its text,
// every item of a shown combo box that its text field cannot hold, and every prompt of a shown
// line edit that its field would elide.
QStringList clippedTexts(QWidget *root) {
  QStringList clipped;
  for (QLabel *label : root->findChildren<QLabel *>()) {
    if (!label->isVisibleTo(root) || label->text().isEmpty()) continue;
    if (label->width() < label->sizeHint().width())
      clipped << QStringLiteral("%1: %2 (%3 < %4)")
                     .arg(label->objectName(), label->text())
                     .arg(label->width())
                     .arg(label->sizeHint().width());
  }
  for (QComboBox *box : root->findChildren<QComboBox *>()) {
    if (!box->isVisibleTo(root)) continue;
    const int room = comboTextWidth(box);
    for (int i = 0; i < box->count(); ++i) {
      const int needed = box->fontMetrics().horizontalAdvance(box->itemText(i));
      if (needed > room)
        clipped << QStringLiteral("%1: %2 (%3 < %4)").arg(box->objectName(), box->itemText(i)).arg(room).arg(needed);
    }
  }
  for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
    const QString prompt = field->placeholderText();
    if (!field->isVisibleTo(root) || prompt.isEmpty()) continue;
    const int room = promptWidth(field);
    if (field->fontMetrics().elidedText(prompt, Qt::ElideRight, room) != prompt)
      clipped << QStringLiteral("%1: %2 (%3 < %4)")
                     .arg(field->objectName(), prompt)
                     .arg(room)
                     .arg(field->fontMetrics().horizontalAdvance(prompt));
  }
  return clipped;
}

// The generic series' time-of-flight model as the view shows it: scanning, the code list at
// "unkown".
LidarModel scanningModel() {
  LidarModel model = tofLidarModel(5);
  model.code = 0;
  return model;
}

}  // namespace

class TestDialogTextsScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<QTranslator> m_translator;

  // Shows the window, checks its texts and keeps its picture as <name>_<language>.
  void showAndCheck(QWidget *window, const QString &name) {
    QFETCH(QString, language);
    const QImage image = screenshot::grabScreen(window);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, name + QLatin1Char('_') + language).isEmpty());
    const QStringList clipped = clippedTexts(window);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    const QRect screen = window->screen()->availableGeometry();
    QVERIFY2(window->width() <= screen.width(), qPrintable(QString::number(window->width())));
  }

  void languageColumns() {
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << "zh_CN";
    QTest::newRow("English") << "en";
  }

 private slots:
  void initTestCase() {
    screenshot::useProgramFont();
    QVERIFY(openDefaultResultsDatabase().isOpen());
  }

  // The program's own catalogue of the row's language, installed as the program does at start.
  void init() {
    QFETCH(QString, language);
    m_translator = std::make_unique<QTranslator>();
    QVERIFY(m_translator->load(QStringLiteral(":/translations/orvix/Orvix_%1.qm").arg(language)));
    QVERIFY(QCoreApplication::installTranslator(m_translator.get()));
  }
  void cleanup() {
    QCoreApplication::removeTranslator(m_translator.get());
    m_translator.reset();
  }

  void modelEditor_data() { languageColumns(); }
  void modelEditor() {
    AddUserDlg dialog({}, {});
    dialog.move(100, 100);
    // The editor's widest rows: a dual-channel device, its code list open to choose from.
    child<QComboBox>(&dialog, "channelComboBox")->setCurrentIndex(1);
    showAndCheck(&dialog, QStringLiteral("model_editor_texts"));
    // The Chinese form keeps its designed size.
    QFETCH(QString, language);
    if (language == QLatin1String("zh_CN")) QCOMPARE(dialog.size(), QSize(320, 538));
  }

  void configurationView_data() { languageColumns(); }
  void configurationView() {
    ShowUserDlg view(scanningModel());
    view.move(500, 100);
    QCOMPARE(child<QComboBox>(&view, "lidarRunWayCombo")->currentIndex(), 0);
    QCOMPARE(child<QComboBox>(&view, "DefaultCodecomboBox")->currentText(), QStringLiteral("unkown"));
    showAndCheck(&view, QStringLiteral("configuration_view_texts"));
    QFETCH(QString, language);
    if (language == QLatin1String("zh_CN")) QCOMPARE(view.size(), QSize(320, 491));
  }

  // At its own size, and as narrow as a 1280-pixel screen leaves it under a window manager that
  // draws a 1-pixel border on each side.
  void resultsBrowser_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("width");  // 0: its own
    QTest::newRow("Chinese") << "zh_CN" << 0;
    QTest::newRow("English") << "en" << 0;
    QTest::newRow("Chinese, 1278 px") << "zh_CN" << 1278;
    QTest::newRow("English, 1278 px") << "en" << 1278;
  }
  void resultsBrowser() {
    QFETCH(int, width);
    DataBaseForm form;
    form.showHistoryDataSlot();
    form.move(1, 100);
    if (width > 0) form.resize(width, form.height());
    form.show();
    showAndCheck(&form, QStringLiteral("results_browser_texts_%1").arg(width));
    if (width > 0) QCOMPARE(form.width(), width);
  }
};

QTEST_MAIN(TestDialogTextsScreen)
#include "test_dialog_texts_screen.moc"
