// The model editor and the model view, offscreen.
#include "add_user_dlg.h"
#include "file_size_limit.h"
#include "lidar_model_form.h"
#include "lidar_model_json.h"
#include "lidar_model_list.h"
#include "modal_answerer.h"
#include "show_infor_label.h"
#include "show_user_dlg.h"
#include "test_environment.h"
#include "test_files.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

// Drives the real model editor (AddUserDlg) and the read-only view (ShowUserDlg) through their
// named child widgets and checks what lands on screen and in models.json. A typical test opens an
// editor on a path in a temporary work folder, applies settings by object name, clicks OK while
// message boxes are answered, then compares the hint, the dialog result and the file. The path is
// shared by the tests and the file is removed ahead of them, so the tests do not build on one
// another. Later tests carry a model from the editor through the file or the model list into the
// view, where the zero-calibration flag must keep its meaning.
Q_DECLARE_METATYPE(LidarModel)

namespace {

using ModelMap = QMap<QString, LidarModel>;

// Looks a widget up by object name and type together, so a widget of the right name but another
// class counts as missing too. qFatal ends the whole run, which is why callers use the result
// without a null check. The dialog keeps ownership, so the pointer is good only as long as the
// dialog lives.
template <class T = QWidget>
T *child(QWidget *dialog, const char *name) {
  T *widget = dialog->findChild<T *>(QLatin1String(name));
  if (!widget) qFatal("no widget %s", name);
  return widget;
}

// Applies "objectName=value" settings in order: a combo box takes an index, or with "text:" an
// edit text; a spin box a value; a line edit a text.
void applySettings(QWidget *dialog, const QStringList &settings) {
  // Order matters, since one setting can change what the next may do: "baudrateBox=5" makes the
  // box editable, and "baudrateBox=text:256000" works only after that, because setEditText does
  // nothing on a box without a line edit.
  for (const QString &setting : settings) {
    const QString name = setting.section(QLatin1Char('='), 0, 0);
    const QString value = setting.section(QLatin1Char('='), 1);
    QWidget *widget = child(dialog, name.toLatin1().constData());
    if (auto *box = qobject_cast<QComboBox *>(widget)) {
      if (value.startsWith(QLatin1String("text:"))) box->setEditText(value.mid(5));
      else box->setCurrentIndex(value.toInt());
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
      // Text that is no number becomes 0 here, as it does for a combo box index, so a mistyped
      // setting does not stop the test by itself. A widget of a fourth kind is passed over without
      // a word.
      spin->setValue(value.toInt());
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
      edit->setText(value);
    }
  }
}

// Model B has a key that the editor's own records lack; it shows whether an append carries
// existing objects over untouched. The text is also well over 20 bytes, which the failing-write
// row depends on.
const QByteArray kThreeModels = R"([{"lidarName": "A"}, {"lidarName": "B", "factoryNote": "keep me"}, {"lidarName": "C"}])";

}  // namespace

class TestModelDialogs : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  // Set by init() ahead of each test function and data row, and handed to the dialog by
  // openEditor(). A test that needs an existing file must write it here itself.
  QString m_path;

  // Returns the editor shown and active, because the tests read isVisible() and
  // QApplication::focusWidget(), and neither tells anything useful for a hidden or inactive
  // window. The caller owns the dialog; its child pointers die with it.
  std::unique_ptr<AddUserDlg> openEditor(const ModelMap &builtIn = {}, const ModelMap &user = {}) {
    auto dialog = std::make_unique<AddUserDlg>(builtIn, user);
    dialog->setModelsFilePath(m_path);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    // Only a warning, since many tests do not look at the focus and can go on without an active
    // window.
    if (!QTest::qWaitForWindowActive(dialog.get())) qWarning("editor not active");
    return dialog;
  }

  // Clicks OK with the message boxes it opens answered; returns their titles and texts.
  static QStringList clickOk(AddUserDlg *dialog) {
    ModalAnswerer answerer;
    // Must come before click(): the click runs the dialog's handler at once, and a modal box
    // opened there would keep click() from returning until something answers it. A returned entry
    // is title, line break, text, as in "提示\n添加成功"; the list is empty if no box came up.
    answerer.arm();
    child<QPushButton>(dialog, "okBtn")->click();
    return answerer.answeredTexts();
  }

 private slots:
  // Qt Test runs this before each data row as well. The folder is made anew because one row of
  // failedWriteKeepsFileAndDialog removes it, and the file is deleted so that finding one later
  // means that this very row wrote it.
  void init() {
    QDir(m_env.workDir()).mkpath(QStringLiteral("models"));
    m_path = m_env.workDir() + QStringLiteral("/models/models.json");
    QFile::remove(m_path);
  }

  // Rows with two faults at once fix the order of the checks: empty name, then empty baud rate,
  // then taken name. Index 5 of baudrateBox is the custom entry, which starts with an empty text.
  void okChecksInOrder_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("hint");         // empty: the model is written
    QTest::addColumn<QString>("focusedEditor");  // empty: not checked (a hidden editor takes no focus)

    const QString noName = QStringLiteral("请输入雷达名");
    const QString noBaud = QStringLiteral("请选择波特率");
    const QString taken = QStringLiteral("雷达名已经存在，请重新输入");
    QTest::newRow("empty name comes first") << QStringList{"baudrateBox=5"} << noName << "lidarNameLineEdit";
    QTest::newRow("empty custom baud rate") << QStringList{"lidarNameLineEdit=X", "baudrateBox=5"} << noBaud
                                            << "baudrateBox";
    // Type index 3 hides the baud-rate row, yet the check on it still runs and blocks OK.
    QTest::newRow("empty custom baud rate, row hidden for PLX_TOF")
        << QStringList{"lidarNameLineEdit=X", "baudrateBox=5", "lidarTypecomboBox=3"} << noBaud << QString();
    QTest::newRow("name of a built-in model") << QStringList{"lidarNameLineEdit=Builtin"} << taken
                                              << "lidarNameLineEdit";
    QTest::newRow("name of a user model") << QStringList{"lidarNameLineEdit=User"} << taken << "lidarNameLineEdit";
    QTest::newRow("taken name checked after the baud rate")
        << QStringList{"lidarNameLineEdit=User", "baudrateBox=5"} << noBaud << "baudrateBox";
    QTest::newRow("spaces are a name") << QStringList{"lidarNameLineEdit=   "} << QString() << QString();
    QTest::newRow("names are case-sensitive") << QStringList{"lidarNameLineEdit=user"} << QString() << QString();
  }

  void okChecksInOrder() {
    QFETCH(QStringList, settings);
    QFETCH(QString, hint);
    QFETCH(QString, focusedEditor);
    // The map keys give the taken names; the records behind them are plain defaults. "User" is
    // taken while "user" and three spaces are not, so names are compared exactly and without
    // trimming.
    const ModelMap builtIn{{QStringLiteral("Builtin"), LidarModel()}};
    const ModelMap user{{QStringLiteral("User"), LidarModel()}};
    auto dialog = openEditor(builtIn, user);
    applySettings(dialog.get(), settings);
    // Parks the focus away from the editors. The name field has it on opening, and choosing the
    // custom baud rate moves it to that box, so without this step the focus check below could pass
    // though OK moved nothing.
    child(dialog.get(), "cancelBtn")->setFocus();

    const QStringList boxes = clickOk(dialog.get());
    auto *balloon = dialog->findChild<ShowInforLabel *>();
    QVERIFY(balloon);
    if (hint.isEmpty()) {
      QCOMPARE(boxes, QStringList{QStringLiteral("提示\n添加成功")});
      QCOMPARE(dialog->result(), int(QDialog::Accepted));
      QVERIFY(!balloon->isVisible());
      // init() removed the file, so a single record means that one click wrote one model.
      QCOMPARE(QJsonDocument::fromJson(testfiles::read(m_path)).array().size(), 1);
      return;
    }
    QVERIFY(boxes.isEmpty());
    QVERIFY(balloon->isVisible());
    QCOMPARE(balloon->text(), hint);
    if (!focusedEditor.isEmpty())
      QCOMPARE(QApplication::focusWidget(), child(dialog.get(), focusedEditor.toLatin1().constData()));
    QVERIFY(dialog->isVisible());
    QVERIFY(!QFile::exists(m_path));
  }

  // Each expectation spells out the complete record, since the test compares whole objects: a key
  // added to or dropped from the written model fails every row. The order of keys in these texts
  // does not matter.
  void writtenModel_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QByteArray>("expectedJson");

    QTest::newRow("defaults")
        << QStringList{"lidarNameLineEdit=A"}
        << QByteArray(R"({"azimuthOrigin": 0, "baudrate": 115200, "byteSize": -1, "channel": false, "code": -1,
            "hasZeroCalibration": true, "hostname": "", "intensity": false, "lidarDtr": false, "lidarName": "A",
            "lidarType": 0, "noSecondLevel": true, "samplerate": 100, "singlePoint": false, "version": 0})");
    // Entry 23 brings code 101 and sets the zero-calibration box to "True", yet
    // "hasZeroCalibration" is written as false. The key holds the opposite of the choice: the
    // default "False" is written as true.
    QTest::newRow("dual channel WR43: code 101, zero offset applied")
        << QStringList{"lidarNameLineEdit=W", "channelComboBox=1", "DefaultCodecomboBox=23"}
        << QByteArray(R"({"azimuthOrigin": 0, "baudrate": 115200, "byteSize": -1, "channel": true, "code": 101,
            "hasZeroCalibration": false, "hostname": "", "intensity": false, "lidarDtr": false, "lidarName": "W",
            "lidarType": 0, "noSecondLevel": true, "samplerate": 100, "singlePoint": false, "version": 0})");
    // The rate picked at index 3 is given up once the type is PLX_TOF, and the host is written
    // although no setting typed one: it is the text the editor proposes.
    QTest::newRow("PLX_TOF with the proposed host: baud rate 0")
        << QStringList{"lidarNameLineEdit=P", "baudrateBox=3", "lidarTypecomboBox=3"}
        << QByteArray(R"({"azimuthOrigin": 0, "baudrate": 0, "byteSize": -1, "channel": false, "code": -1,
            "hasZeroCalibration": true, "hostname": "192.168.1.100:8080", "intensity": false, "lidarDtr": false,
            "lidarName": "P", "lidarType": 3, "noSecondLevel": true, "samplerate": 100, "singlePoint": false,
            "version": 0})");
    QTest::newRow("host of a type that is no PLX_TOF is not written")
        << QStringList{"lidarNameLineEdit=H", "hostnameLineEdit=10.0.0.1:1", "lidarTypecomboBox=2"}
        << QByteArray(R"({"azimuthOrigin": 0, "baudrate": 115200, "byteSize": -1, "channel": false, "code": -1,
            "hasZeroCalibration": true, "hostname": "", "intensity": false, "lidarDtr": false, "lidarName": "H",
            "lidarType": 2, "noSecondLevel": true, "samplerate": 100, "singlePoint": false, "version": 0})");
    QTest::newRow("Triangle V2, every other editor changed")
        << QStringList{"lidarNameLineEdit=雷达T", "baudrateBox=4", "SampleRateBox=101", "lidarTypecomboBox=1",
                       "intensityVercomboBox=1", "intensitycomboBox=1", "IntensityBitcomboBox=3",
                       "lidarRunWayCombo=1", "AzimuthOrigincomboBox=2", "lidarDTRBox=1"}
        << QByteArray(R"({"azimuthOrigin": 2, "baudrate": 512000, "byteSize": 10, "channel": false, "code": -1,
            "hasZeroCalibration": true, "hostname": "", "intensity": true, "lidarDtr": true, "lidarName": "雷达T",
            "lidarType": 1, "noSecondLevel": false, "samplerate": 101, "singlePoint": true, "version": 1})");
    QTest::newRow("custom baud rate")
        << QStringList{"lidarNameLineEdit=B", "baudrateBox=5", "baudrateBox=text:256000"}
        << QByteArray(R"({"azimuthOrigin": 0, "baudrate": 256000, "byteSize": -1, "channel": false, "code": -1,
            "hasZeroCalibration": true, "hostname": "", "intensity": false, "lidarDtr": false, "lidarName": "B",
            "lidarType": 0, "noSecondLevel": true, "samplerate": 100, "singlePoint": false, "version": 0})");
    // The text is not empty, so it passes the baud-rate check, and the model is written with rate
    // 0.
    QTest::newRow("custom baud rate that is no number")
        << QStringList{"lidarNameLineEdit=N", "baudrateBox=5", "baudrateBox=text:fast"}
        << QByteArray(R"({"azimuthOrigin": 0, "baudrate": 0, "byteSize": -1, "channel": false, "code": -1,
            "hasZeroCalibration": true, "hostname": "", "intensity": false, "lidarDtr": false, "lidarName": "N",
            "lidarType": 0, "noSecondLevel": true, "samplerate": 100, "singlePoint": false, "version": 0})");
  }

  void writtenModel() {
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, expectedJson);
    auto dialog = openEditor();
    applySettings(dialog.get(), settings);
    QCOMPARE(clickOk(dialog.get()), QStringList{QStringLiteral("提示\n添加成功")});
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    // A missing file (its folder present) becomes an indented array of one object.
    const QByteArray text = testfiles::read(m_path);
    // QJsonObject keeps its keys sorted, so "azimuthOrigin" comes first whatever order the dialog
    // fills them in. The line breaks and spaces tell the indented form from the compact one.
    QVERIFY2(text.startsWith("[\n    {\n        \"azimuthOrigin\": "), text);
    const QJsonArray written = QJsonDocument::fromJson(text).array();
    QCOMPARE(written.size(), 1);
    const QJsonObject expected = QJsonDocument::fromJson(expectedJson).object();
    // A slip in an expected text would parse to an empty object; this reports it as such before
    // the comparison.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(written.at(0).toObject(), expected);

    // The handed-over record is what was written, with applyZeroOffset as "hasZeroCalibration".
    QCOMPARE(dialog->model.applyZeroOffset, expected.value("hasZeroCalibration").toBool());
    // lidarModelToJson writes the negation of applyZeroOffset, while the handed-over record
    // already holds the negated value. For the WR43 row the record has false; flipped to true it
    // is written as false, which matches the file. Without the flip the two would differ in that
    // one key.
    LidarModel asChosen = dialog->model;
    asChosen.applyZeroOffset = !asChosen.applyZeroOffset;
    QCOMPARE(lidarModelToJson(asChosen), expected);
  }

  // The new model goes to the end and the old ones keep their order. The note on B must survive,
  // so the array cannot be rebuilt from just the keys the editor writes.
  void appendKeepsTheExistingModels() {
    QVERIFY(testfiles::write(m_path, kThreeModels));
    auto dialog = openEditor();
    applySettings(dialog.get(), {"lidarNameLineEdit=D"});
    clickOk(dialog.get());
    const QJsonArray models = QJsonDocument::fromJson(testfiles::read(m_path)).array();
    QStringList names;
    for (const QJsonValue &model : models) names << model.toObject().value("lidarName").toString();
    QCOMPARE(names, (QStringList{"A", "B", "C", "D"}));
    QCOMPARE(models.at(1).toObject().value("factoryNote").toString(), QStringLiteral("keep me"));
    // The same 15 keys as in the records of writtenModel_data.
    QCOMPARE(models.at(3).toObject().size(), 15);
  }

  // The column "existing" tells a null byte array (no file at all) from one with content, so a row
  // for an empty file would need a non-null empty array.
  void failedWriteKeepsFileAndDialog_data() {
    QTest::addColumn<QByteArray>("existing");  // null: no file
    QTest::addColumn<bool>("folderMissing");
    QTest::addColumn<bool>("writesFail");
    QTest::newRow("folder models missing") << QByteArray() << true << false;
    QTest::newRow("file is not JSON") << QByteArray("[{\"lidarName\": \"A\"},") << false << false;
    QTest::newRow("file is no array") << QByteArray(R"({"lidarName": "A"})") << false << false;
    QTest::newRow("write fails after the first bytes") << kThreeModels << false << true;
  }

  void failedWriteKeepsFileAndDialog() {
    QFETCH(QByteArray, existing);
    QFETCH(bool, folderMissing);
    QFETCH(bool, writesFail);
    // rmdir takes only an empty folder, which holds here because init() has just deleted the file.
    if (folderMissing) QVERIFY(QDir(m_env.workDir()).rmdir(QStringLiteral("models")));
    if (!existing.isNull()) QVERIFY(testfiles::write(m_path, existing));

    auto dialog = openEditor();
    applySettings(dialog.get(), {"lidarNameLineEdit=New"});
    QStringList boxes;
    {
      // The block keeps the limit to the one click: the existing file is written before it and the
      // retry below runs after it. With 20 bytes the write starts but cannot hold three models and
      // a fourth; other rows run with no limit.
      FileSizeLimit limit(writesFail ? 20 : RLIM_INFINITY);
      QVERIFY(limit.isActive());
      boxes = clickOk(dialog.get());
    }
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("严重错误\n抱歉，雷达型号添加失败。\n错误原因：")), qPrintable(boxes.first()));
    // The text must be longer than its fixed opening, so an empty reason fails.
    QVERIFY2(boxes.first().size() > QStringLiteral("严重错误\n抱歉，雷达型号添加失败。\n错误原因：").size(),
             "the reason is given");
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->result() != QDialog::Accepted);
    // A missing file is expected to read as empty, which compares equal to the null array. For the
    // rows with a file, the content must be the same byte for byte.
    QCOMPARE(testfiles::read(m_path), existing.isNull() ? QByteArray() : existing);
    QCOMPARE(QFileInfo::exists(m_env.workDir() + "/models"), !folderMissing);
    // The listing shows that a failed write leaves no partial or temporary file beside
    // models.json.
    if (!folderMissing)
      QCOMPARE(QDir(m_env.workDir() + "/models").entryList(QDir::Files), QStringList{"models.json"});

    if (writesFail) {
      // Once the disk takes writes again, the same OK succeeds.
      QCOMPARE(clickOk(dialog.get()), QStringList{QStringLiteral("提示\n添加成功")});
      // Three models from before plus the new one. The dialog stayed open with its settings, so
      // the retry needs no new input.
      QCOMPARE(QJsonDocument::fromJson(testfiles::read(m_path)).array().size(), 4);
    }
  }

  void channelAndCatalogueRules() {
    auto dialog = openEditor();
    auto *channel = child<QComboBox>(dialog.get(), "channelComboBox");
    auto *catalogue = child<QComboBox>(dialog.get(), "DefaultCodecomboBox");
    auto *zero = child<QComboBox>(dialog.get(), "zeroCalibration");
    auto *code = child<QSpinBox>(dialog.get(), "CodeSpinBox");
    // Indexes 0 to 25; entry 0 is "unkown" and stands for code -1 in the editor.
    QCOMPARE(catalogue->count(), 26);
    QCOMPARE(zero->currentText(), QStringLiteral("False"));
    QCOMPARE(code->value(), -1);
    QVERIFY(!catalogue->isEnabled() && !zero->isEnabled() && !code->isEnabled());

    channel->setCurrentIndex(1);
    QVERIFY(catalogue->isEnabled() && zero->isEnabled() && code->isEnabled());
    catalogue->setCurrentIndex(23);
    QCOMPARE(catalogue->currentText(), QStringLiteral("WR43"));
    QCOMPARE(code->value(), 101);
    QCOMPARE(zero->currentText(), QStringLiteral("True"));
    code->setValue(42);  // a typed code changes neither the list nor the choice
    QCOMPARE(catalogue->currentIndex(), 23);
    QCOMPARE(zero->currentText(), QStringLiteral("True"));

    // Going back to single-channel selects "unkown", and the code and the zero choice follow it:
    // 42 becomes -1 and "True" becomes "False".
    channel->setCurrentIndex(0);
    QCOMPARE(catalogue->currentText(), QStringLiteral("unkown"));
    QCOMPARE(code->value(), -1);
    QCOMPARE(zero->currentText(), QStringLiteral("False"));
    QVERIFY(!catalogue->isEnabled() && !zero->isEnabled() && !code->isEnabled());
    // Dual channel again does not bring back the "True" that WR43 had set.
    channel->setCurrentIndex(1);
    QCOMPARE(zero->currentText(), QStringLiteral("False"));

    // With "unkown" already shown, going single-channel keeps the choice and only disables it.
    zero->setCurrentIndex(0);
    channel->setCurrentIndex(0);
    QCOMPARE(zero->currentText(), QStringLiteral("True"));
    QVERIFY(!zero->isEnabled());
  }

  // Entry and code are the same number in the rows from 1 to 21, then part ways: 22 is code 100,
  // 24 is 102 and 25 is 200. Rows on both sides of the break catch code that takes one for the
  // other.
  void catalogue_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("zeroCalibration");
    QTest::newRow("unkown") << 0 << -1 << "unkown" << false;
    QTest::newRow("KX31") << 1 << 1 << "KX31" << false;
    QTest::newRow("KX97") << 9 << 9 << "KX97" << true;
    QTest::newRow("KX46") << 19 << 19 << "KX46" << true;
    QTest::newRow("KX48") << 21 << 21 << "KX48" << false;
    QTest::newRow("WR21") << 22 << 100 << "WR21" << true;
    QTest::newRow("WR65") << 24 << 102 << "WR65" << true;
    QTest::newRow("KX49") << 25 << 200 << "KX49" << false;
  }

  // Selecting an entry in the editor and showing its code in the view meet in the same entry.
  void catalogue() {
    QFETCH(int, entry);
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(bool, zeroCalibration);
    auto dialog = openEditor();
    child<QComboBox>(dialog.get(), "channelComboBox")->setCurrentIndex(1);
    auto *catalogue = child<QComboBox>(dialog.get(), "DefaultCodecomboBox");
    // A combo box signals only a real change of index. Entry 0 is therefore reached from 1, and
    // the others from 0.
    catalogue->setCurrentIndex(entry == 0 ? 1 : 0);  // make sure selecting 'entry' is a change
    catalogue->setCurrentIndex(entry);
    QCOMPARE(catalogue->currentText(), name);
    QCOMPARE(child<QSpinBox>(dialog.get(), "CodeSpinBox")->value(), code);
    QCOMPARE(child<QComboBox>(dialog.get(), "zeroCalibration")->currentText(),
             QLatin1String(zeroCalibration ? "True" : "False"));

    LidarModel model;
    // The two dialogs use different numbers for "unkown": the editor gives -1, for which the view
    // selects no entry at all, while the view shows the entry for 0. The other codes go across
    // unchanged.
    model.code = code == -1 ? 0 : code;  // the view shows "unkown" for code 0
    ShowUserDlg view(model);
    QCOMPARE(child<QComboBox>(&view, "DefaultCodecomboBox")->currentText(), name);
  }

  void lidarTypeRules() {
    auto dialog = openEditor();
    auto *type = child<QComboBox>(dialog.get(), "lidarTypecomboBox");
    auto *secondLevel = child<QComboBox>(dialog.get(), "secondLevelBox");
    auto *intensityVersion = child<QComboBox>(dialog.get(), "intensityVercomboBox");
    // Checks both rows at once, so a state with both or neither shown fails. isVisible() is also
    // false inside a hidden dialog, so this relies on openEditor() having shown it.
    auto hostRowShown = [&] {
      return child(dialog.get(), "hostnameLineEdit")->isVisible() && child(dialog.get(), "lblhostname")->isVisible() &&
             !child(dialog.get(), "baudrateBox")->isVisible() && !child(dialog.get(), "lblbaudrate")->isVisible();
    };
    auto baudRowShown = [&] {
      return !child(dialog.get(), "hostnameLineEdit")->isVisible() && !child(dialog.get(), "lblhostname")->isVisible() &&
             child(dialog.get(), "baudrateBox")->isVisible() && child(dialog.get(), "lblbaudrate")->isVisible();
    };
    QVERIFY(baudRowShown());

    type->setCurrentIndex(3);  // PLX_TOF right after opening changes nothing but the rows
    QVERIFY(hostRowShown());
    QVERIFY(!intensityVersion->isEnabled());
    QCOMPARE(intensityVersion->currentText(), QStringLiteral("V1"));
    QVERIFY(!secondLevel->isEnabled());
    QCOMPARE(secondLevel->currentText(), QStringLiteral("True"));

    type->setCurrentIndex(1);
    QVERIFY(baudRowShown());
    QVERIFY(secondLevel->isEnabled());
    QCOMPARE(secondLevel->currentText(), QStringLiteral("False"));
    QVERIFY(intensityVersion->isEnabled());
    // Moves the version off V1, so that finding V1 after the next type change proves a reset.
    intensityVersion->setCurrentIndex(1);

    type->setCurrentIndex(4);
    QVERIFY(!secondLevel->isEnabled());
    QCOMPARE(secondLevel->currentText(), QStringLiteral("True"));
    QVERIFY(intensityVersion->isEnabled());
    QCOMPARE(intensityVersion->currentText(), QStringLiteral("V1"));
  }

  void keyboard() {
    auto dialog = openEditor();
    QCOMPARE(QApplication::focusWidget(), child(dialog.get(), "lidarNameLineEdit"));
    // Keys go to whatever has the focus at that moment, so each press starts where the last one
    // led: name, channel, then the OK button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), child(dialog.get(), "channelComboBox"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), child(dialog.get(), "okBtn"));
    // Return never pressed OK on the way: no hint for the empty name.
    QVERIFY(!dialog->findChild<ShowInforLabel *>()->isVisible());

    // The custom baud rate: an empty editable text with the focus; a listed rate locks it again.
    auto *baud = child<QComboBox>(dialog.get(), "baudrateBox");
    baud->setCurrentIndex(5);
    QVERIFY(baud->isEditable());
    QCOMPARE(baud->currentText(), QString());
    QCOMPARE(QApplication::focusWidget(), baud);
    QTest::keyClicks(baud, QStringLiteral("1000000"));
    QTest::keyClick(baud, Qt::Key_Return);
    QCOMPARE(baud->currentText(), QStringLiteral("1000000"));
    // An editable combo box by default adds the typed text as an item on Return, which would make
    // 7 entries here.
    QCOMPARE(baud->count(), 6);  // Return moved on instead of adding an item
    baud->setCurrentIndex(1);
    QVERIFY(!baud->isEditable());
  }

  void hintTakesNoOtherHintUntilFaded() {
    auto dialog = openEditor({}, {{QStringLiteral("User"), LidarModel()}});
    auto *balloon = dialog->findChild<ShowInforLabel *>();
    QCOMPARE(balloon->opacity(), 1.0);
    clickOk(dialog.get());
    QCOMPARE(balloon->text(), QStringLiteral("请输入雷达名"));
    const QWidget *name = child(dialog.get(), "lidarNameLineEdit");
    QCOMPARE(balloon->pos(), name->pos() + QPoint(-12, 10));

    // Both the baud rate and the name are wrong now. The baud rate is checked first, so the hint
    // that gets dropped is the one for the rate, not the one for the taken name.
    applySettings(dialog.get(), {"lidarNameLineEdit=User", "baudrateBox=5"});
    child(dialog.get(), "cancelBtn")->setFocus();
    clickOk(dialog.get());
    QCOMPARE(balloon->text(), QStringLiteral("请输入雷达名"));  // the second hint was dropped
    // Dropping the hint text does not stop the check from moving the focus to the faulty editor.
    QCOMPARE(QApplication::focusWidget(), child(dialog.get(), "baudrateBox"));

    // Two waits follow the balloon through its life: up to 1.5 s for the fade to start, then up to
    // 3 s for it to disappear. Its opacity must be back at 1.0 afterwards, or the next hint would
    // come up faint.
    QTRY_VERIFY_WITH_TIMEOUT(balloon->opacity() < 1.0, 1500);
    QTRY_VERIFY_WITH_TIMEOUT(!balloon->isVisible(), 3000);
    QCOMPARE(balloon->opacity(), 1.0);
    clickOk(dialog.get());
    QVERIFY(balloon->isVisible());
    QCOMPARE(balloon->text(), QStringLiteral("请选择波特率"));
  }

  void dragByTheHeaderOnly() {
    auto dialog = openEditor();
    dialog->move(100, 100);
    const QPoint start = dialog->pos();
    // Sends events straight to the dialog, past its child widgets. As Qt reports them, a move
    // names no button of its own and a release leaves its button out of the held ones. The global
    // point is worked out from where the dialog stands at that moment.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
      QMouseEvent event(type, local, dialog->mapToGlobal(local),
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(dialog.get(), &event);
    };
    send(QEvent::MouseButtonPress, {150, 60}, Qt::LeftButton);  // below the header: no drag
    send(QEvent::MouseMove, {160, 65}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {160, 65}, Qt::NoButton);
    QCOMPARE(dialog->pos(), start);

    // Pressed at (150, 20) and moved to (180, 60), the pointer has gone 30 right and 40 down, and
    // the window must follow by just that.
    send(QEvent::MouseButtonPress, {150, 20}, Qt::LeftButton);
    send(QEvent::MouseMove, {180, 60}, Qt::LeftButton);
    QCOMPARE(dialog->pos(), start + QPoint(30, 40));
    send(QEvent::MouseButtonRelease, {180, 60}, Qt::NoButton);
    // The left button is still given as held, so the drag has to end with the release event and
    // not by a look at the buttons.
    send(QEvent::MouseMove, {200, 30}, Qt::LeftButton);  // released: no longer follows
    QCOMPARE(dialog->pos(), start + QPoint(30, 40));
  }

  void closeAndCancelReject() {
    for (const char *button : {"closeBtn", "cancelBtn"}) {
      auto dialog = openEditor();
      // With a name filled in, OK would accept this model, so the missing file is due to the
      // button clicked.
      applySettings(dialog.get(), {"lidarNameLineEdit=A"});
      qobject_cast<QAbstractButton *>(child(dialog.get(), button))->click();
      QCOMPARE(dialog->result(), int(QDialog::Rejected));
      QVERIFY(!QFile::exists(m_path));
    }
  }

  void viewShowsTheModel_data() {
    // A column of this type, and fetching it, need the metatype declaration at the top.
    QTest::addColumn<LidarModel>("model");
    QTest::addColumn<QString>("baudText");   // empty: the baud-rate row is hidden
    QTest::addColumn<int>("baudEntries");  // a rate the list lacks, 0 too, is added
    QTest::addColumn<QString>("hostText");   // empty: the host row is hidden
    QTest::addColumn<QString>("catalogueText");
    QTest::addColumn<QString>("zeroText");
    QTest::addColumn<QString>("bitsText");
    QTest::addColumn<int>("sampleRate");

    // The rate is left at its default, which the list lacks, so the box has 7 entries instead of 6
    // even though its row is hidden.
    LidarModel plx;
    plx.lidarType = 3;
    plx.hostname = QStringLiteral("192.168.1.100:8080");
    plx.code = 101;
    plx.samplerate = 101;
    plx.byteSize = 16;
    plx.applyZeroOffset = true;
    QTest::newRow("PLX_TOF: host row, no baud-rate row")
        << plx << QString() << 7 << QStringLiteral("192.168.1.100:8080") << "WR43" << "True" << "16" << 101;

    LidarModel odd;
    odd.baudrate = 256000;
    odd.code = 200;
    odd.byteSize = 12;
    odd.samplerate = 100;
    QTest::newRow("unlisted rate added, unlisted bit count shows -1")
        << odd << "256000" << 7 << QString() << "KX49" << "False" << "-1" << 100;

    // The view shows the model's own values: KX97 would set the zero choice to "True" in the
    // editor, but here the flag in the record decides, hence "False". The rate of 500 is cut to
    // the box's upper limit, 101.
    LidarModel rv7;
    rv7.baudrate = 230400;
    rv7.lidarType = 4;
    rv7.code = 9;
    rv7.samplerate = 500;
    QTest::newRow("listed rate, code 9, sample rate clamped") << rv7 << "230400" << 6 << QString() << "KX97"
                                                               << "False" << "-1" << 101;
    LidarModel none;
    none.code = -1;
    none.baudrate = 115200;
    QTest::newRow("code -1 selects no entry") << none << "115200" << 6 << QString() << "" << "False" << "-1" << 1;
    // The row above holds its own copy of the model, so changing this one does not alter it.
    none.code = 50;
    QTest::newRow("code 50 selects no entry") << none << "115200" << 6 << QString() << "" << "False" << "-1" << 1;
  }

  void viewShowsTheModel() {
    QFETCH(LidarModel, model);
    QFETCH(QString, baudText);
    QFETCH(int, baudEntries);
    QFETCH(QString, hostText);
    QFETCH(QString, catalogueText);
    QFETCH(QString, zeroText);
    QFETCH(QString, bitsText);
    QFETCH(int, sampleRate);
    model.lidarName = QStringLiteral("视图");
    ShowUserDlg view(model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QCOMPARE(child<QLineEdit>(&view, "lidarNameLineEdit")->text(), QStringLiteral("视图"));
    auto *baud = child<QComboBox>(&view, "baudrateBox");
    QCOMPARE(baud->isVisible(), !baudText.isEmpty());
    QCOMPARE(child(&view, "label_2")->isVisible(), !baudText.isEmpty());
    if (!baudText.isEmpty()) QCOMPARE(baud->currentText(), baudText);
    // Checked for a hidden row too, since the list is filled whether or not it is shown.
    QCOMPARE(baud->count(), baudEntries);
    QCOMPARE(child(&view, "hostnameLineEdit")->isVisible(), !hostText.isEmpty());
    QCOMPARE(child(&view, "lblhostname")->isVisible(), !hostText.isEmpty());
    if (!hostText.isEmpty()) QCOMPARE(child<QLineEdit>(&view, "hostnameLineEdit")->text(), hostText);
    QCOMPARE(child<QComboBox>(&view, "DefaultCodecomboBox")->currentText(), catalogueText);
    QCOMPARE(child<QComboBox>(&view, "zeroCalibration")->currentText(), zeroText);
    QCOMPARE(child<QComboBox>(&view, "IntensityBitcomboBox")->currentText(), bitsText);
    QCOMPARE(child<QSpinBox>(&view, "SampleRateBox")->value(), sampleRate);
    QCOMPARE(child<QComboBox>(&view, "lidarTypecomboBox")->currentIndex(), model.lidarType);

    // Read-only: no editor of the form takes input; the close button rejects.
    const QList<QWidget *> editors = child(&view, "editorArea")->findChildren<QWidget *>();
    for (QWidget *editor : editors) {
      // The search goes down all levels and also finds the line edit inside an editable combo box.
      // That one is skipped, as the box it belongs to is checked itself.
      if (qobject_cast<QComboBox *>(editor) || qobject_cast<QSpinBox *>(editor) ||
          (qobject_cast<QLineEdit *>(editor) && !qobject_cast<QComboBox *>(editor->parentWidget())))
        QVERIFY2(!editor->isEnabled(), qPrintable(editor->objectName()));
    }
    // Rejected is 0, which is also the result of a fresh dialog. Starting from -1 makes sure that
    // the close button set it.
    view.setResult(-1);
    child<QToolButton>(&view, "closeBtn")->click();
    QCOMPARE(view.result(), int(QDialog::Rejected));
  }

  // A combo box given an index beyond its items ends up at -1 with nothing selected, so a file
  // with unknown numbers shows empty boxes and not a wrong choice.
  void viewIndexesOutOfRangeLeaveBoxesEmpty() {
    LidarModel model;
    model.lidarType = 9;
    model.azimuthOrigin = 7;
    model.version = 2;
    ShowUserDlg view(model);
    QCOMPARE(child<QComboBox>(&view, "lidarTypecomboBox")->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(&view, "AzimuthOrigincomboBox")->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(&view, "intensityVercomboBox")->currentIndex(), -1);
  }

  // The editor, the start dialog's list and the view agree on the zero-calibration choice,
  // right after adding and after a restart.
  void zeroCalibrationSurvivesAddingAndRestart() {
    auto dialog = openEditor();
    applySettings(dialog.get(), {"lidarNameLineEdit=Z", "channelComboBox=1", "DefaultCodecomboBox=23"});
    QCOMPARE(child<QComboBox>(dialog.get(), "zeroCalibration")->currentText(), QStringLiteral("True"));
    clickOk(dialog.get());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    // The restart: "True" was written as false, and loading turns it back into applyZeroOffset
    // true.
    LidarModelList list(m_path);
    list.load();
    QVERIFY(list.models().value("Z").applyZeroOffset);
    // The running program: this list is not loaded but adopts the record from the dialog, whose
    // flag is still in the negated form. adopt() has to turn it, so turning it in the dialog as
    // well would break this check.
    LidarModelList running(m_path);
    running.adopt(dialog->model);
    QVERIFY(running.models().value("Z").applyZeroOffset);
    ShowUserDlg view(running.models().value("Z"));
    QCOMPARE(child<QComboBox>(&view, "zeroCalibration")->currentText(), QStringLiteral("True"));
  }
};

QTEST_MAIN(TestModelDialogs)
#include "test_model_dialogs.moc"
