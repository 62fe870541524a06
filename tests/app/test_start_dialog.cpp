// The start dialog offscreen, without the application object: its pure rules (port order, what
// OK copies into the lidar, the failure texts), the combo box's long press, the model box with
// the model file, the custom entry, deleting, the last port and the language menu. What needs
// the main window's lidar is in test_startup.
#include "file_size_limit.h"
#include "kv_lidar.h"
#include "lidar_model_json.h"
#include "modal_answerer.h"
#include "orvix_application.h"
#include "orvix_application_information.h"
#include "orvix_login_dlg.h"
#include "orvix_settings.h"
#include "qcom_check_box.h"
#include "test_environment.h"
#include "test_files.h"
#include "manual_pictures.h"
#include "user_manual_dialog.h"
#include "widget_lookup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <QTextBrowser>
#include <QToolButton>
#include <QCheckBox>
#include <QRegularExpression>

#include <memory>

// The portOrder table keeps whole port lists in its cells, and QTest::addColumn and QFETCH need
// their type known to the meta-object system.
Q_DECLARE_METATYPE(QList<SerialPortListing>)

namespace {

// A click whose handler opens a message box of its own: made outside the answerer's poll, so
// that the answerer's next poll can answer that box.
void clickLater(QPushButton *button) {
  // The zero timer fires once control is back in an event loop, after the answerer's callback has
  // returned. The button is the context object, so the click is dropped if the button is destroyed
  // first.
  QTimer::singleShot(0, button, &QPushButton::click);
}

QStringList items(QComboBox *box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

// A negative number stands for an identifier the system did not report: its flag is false and its
// value 0. port("ttyUSB2", 0x10C4) so has a vendor but no product.
SerialPortListing port(const char *name, int vendor = -1, int product = -1) {
  SerialPortListing listing;
  listing.name = QLatin1String(name);
  listing.hasVendor = vendor >= 0;
  listing.vendor = uint16_t(vendor < 0 ? 0 : vendor);
  listing.hasProduct = product >= 0;
  listing.product = uint16_t(product < 0 ? 0 : product);
  return listing;
}

// The model list that init() writes before each test. The order matters, since the tests address
// the models by their place in the box: 0 is RV7, 1 KX52, 2 PLX, and the custom entry follows at
// 3. The factoryNote of KX52 is there to show that deleting another model leaves foreign keys
// alone.
const QByteArray kModels = R"([
  {"lidarName": "RV7", "lidarType": 4, "baudrate": 230400, "samplerate": 20, "channel": true},
  {"lidarName": "KX52", "lidarType": 0, "baudrate": 230400, "factoryNote": "keep me"},
  {"lidarName": "PLX", "lidarType": 3, "hostname": "192.168.1.100:8080"}
])";

}  // namespace

class TestStartDialog : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  // Set by init() to the model file in the test's work folder. Tests that need a missing or broken
  // file change it on disk, before or after openDialog() as the case demands.
  QString m_path;

  // The dialog takes in the model file and the stored settings as it is built, so a test prepares
  // both before this call. With no model in the file the editor opens during construction, and an
  // answerer has to be armed by then.
  std::unique_ptr<OrvixLoginDlg> openDialog() {
    auto dialog = std::make_unique<OrvixLoginDlg>(nullptr, m_path);
    dialog->show();
    return dialog;
  }

  // qWait keeps the event loop running while the button is held, so the box's timer can fire and
  // an answerer can close the message box it opens. A plain sleep would hold both back until after
  // the wait.
  static void longRightPress(QWidget *box, int holdMs) {
    QTest::mousePress(box, Qt::RightButton);
    QTest::qWait(holdMs);
    QTest::mouseRelease(box, Qt::RightButton);
  }

 private slots:
  // Runs before each test function and each data row. Rewriting the file and clearing the settings
  // undoes what an earlier row deleted, added or stored, so rows do not depend on their order.
  void init() {
    QDir(m_env.workDir()).mkpath(QStringLiteral("models"));
    m_path = m_env.workDir() + QStringLiteral("/models/models.json");
    QVERIFY(testfiles::write(m_path, kModels));
    OrvixSettings::instance()->clear();
  }

  void portOrder_data() {
    QTest::addColumn<QList<SerialPortListing>>("ports");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("no port") << QList<SerialPortListing>() << QStringList();
    // A USB adapter with other identifiers gets no preference: the list stays as the system gave
    // it.
    QTest::newRow("system order") << QList<SerialPortListing>{port("ttyS0"), port("ttyUSB0", 0x0403, 0x6001)}
                                  << QStringList{"ttyS0", "ttyUSB0"};
    // The match needs vendor 0x10C4 and product 0xEA60 together. The ports that do not match keep
    // their order behind the bridge, here ttyS0 before ttyACM0.
    QTest::newRow("a CP210x bridge listed third comes first")
        << QList<SerialPortListing>{port("ttyS0"), port("ttyACM0", 0x2341, 0x0043), port("ttyUSB3", 0x10C4, 0xEA60)}
        << QStringList{"ttyUSB3", "ttyS0", "ttyACM0"};
    QTest::newRow("the bridge's product from another vendor stays in place")
        << QList<SerialPortListing>{port("ttyS0"), port("ttyUSB1", 0x1A86, 0xEA60)} << QStringList{"ttyS0", "ttyUSB1"};
    QTest::newRow("identifiers not reported do not count")
        << QList<SerialPortListing>{port("ttyS0"), port("ttyUSB2", 0x10C4, -1)} << QStringList{"ttyS0", "ttyUSB2"};
    // The result is as if each bridge were put at the front in turn: first ttyUSB0, then ttyUSB1
    // before it, which leaves ttyUSB1, ttyUSB0, ttyS0.
    QTest::newRow("of two bridges the later one leads")
        << QList<SerialPortListing>{port("ttyUSB0", 0x10C4, 0xEA60), port("ttyS0"), port("ttyUSB1", 0x10C4, 0xEA60)}
        << QStringList{"ttyUSB1", "ttyUSB0", "ttyS0"};
  }

  void portOrder() {
    QFETCH(QList<SerialPortListing>, ports);
    QFETCH(QStringList, order);
    QCOMPARE(orderSerialPorts(ports), order);
  }

  // Each row is one text in the port box with one lidar type. An IPv4 address makes the lidar a
  // network one, and a number after the colon takes the place of the baud rate; other text is
  // passed on whole as a serial port name with the model's rate of 230400.
  void okMapping_data() {
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("lidarType");
    QTest::addColumn<QString>("expectedPort");
    QTest::addColumn<int>("expectedBaud");
    QTest::addColumn<int>("modelBaud");  // the baud rate of the model copy the lidar keeps
    QTest::addColumn<int>("expectedNetwork");
    QTest::addColumn<QString>("expectedHost");  // "unchanged": the lidar's earlier host stays
    QTest::addColumn<bool>("ipSetting");
    QTest::newRow("address and port, type 2") << "192.168.0.11:2368" << 2 << "192.168.0.11" << 2368 << 2368 << 1
                                              << "unchanged" << false;
    QTest::newRow("address and port, type 3") << "192.168.0.11:2368" << 3 << "192.168.0.11" << 8080 << 2368 << 1
                                              << "192.168.1.100" << true;
    QTest::newRow("address without port keeps the model's rate") << "192.168.0.11" << 2 << "192.168.0.11"
                                                                 << 230400 << 230400 << 1 << "unchanged" << false;
    // The returned flag follows the type and not the text: it is true for type 3 even with a
    // serial port, where the host is left alone.
    QTest::newRow("serial port, type 3") << "COM3" << 3 << "COM3" << 230400 << 230400 << 0 << "unchanged" << true;
    QTest::newRow("emulator link, RV7") << "/tmp/rv7-link" << 4 << "/tmp/rv7-link" << 230400 << 230400 << 0
                                        << "unchanged" << false;
    // 256 is beyond the largest octet, 255, so the text is no address. It goes through uncut, with
    // its ":80", as a serial port name.
    QTest::newRow("not an address: a bad octet") << "192.168.0.256:80" << 2 << "192.168.0.256:80" << 230400
                                                 << 230400 << 0 << "unchanged" << false;
  }

  void okMapping() {
    QFETCH(QString, portText);
    QFETCH(int, lidarType);
    QFETCH(QString, expectedPort);
    QFETCH(int, expectedBaud);
    QFETCH(int, modelBaud);
    QFETCH(int, expectedNetwork);
    QFETCH(QString, expectedHost);
    QFETCH(bool, ipSetting);

    // Apart from the type, the model is the same in each row. Its values differ from the usual
    // zero or false where the copy is checked below, with applyZeroOffset set to false on purpose.
    LidarModel model;
    model.lidarName = QStringLiteral("M");
    model.lidarType = lidarType;
    model.baudrate = 230400;
    model.samplerate = 20;
    model.channel = true;
    model.singlePoint = true;
    model.intensity = true;
    model.code = 101;
    model.applyZeroOffset = false;
    model.hostname = QStringLiteral("192.168.1.100:8080");

    CKvLidar lidar;
    // The lidar starts with values left from an earlier connection. isNetwork must fall back to 0
    // in the serial rows, and reversion and inverted must be reset to false, while the host
    // "earlier" shows whether the call touched that field at all.
    lidar.host = "earlier";
    lidar.isNetwork = 1;
    lidar.reversion = lidar.inverted = true;
    // The return value is the ipSetting column; the checks after it read what the call wrote into
    // the lidar.
    QCOMPARE(configureLidar(lidar, model, portText), ipSetting);
    QCOMPARE(QString::fromStdString(lidar.port), expectedPort);
    QCOMPARE(lidar.baudrate, expectedBaud);
    QCOMPARE(lidar.lidarModel.baudrate, modelBaud);
    QCOMPARE(lidar.isNetwork, expectedNetwork);
    QCOMPARE(QString::fromStdString(lidar.host), expectedHost == "unchanged" ? QString("earlier") : expectedHost);
    QCOMPARE(lidar.sampleRate.load(), 20);
    QCOMPARE(lidar.lidarType, lidarType);
    // The sense is turned round: the model's channel is true, so singleChannel must be false.
    QCOMPARE(lidar.singleChannel, false);
    QCOMPARE(lidar.singlePoint, true);
    QCOMPARE(lidar.reversion, false);
    QCOMPARE(lidar.inverted, false);
    QCOMPARE(lidar.intensity, true);
    QCOMPARE(lidar.modelCode, 101);
    QCOMPARE(lidar.applyZeroOffset, false);
  }

  // The network driver's host field holds 15 characters: an "address:port" text hands over its
  // address, and nothing longer ever reaches the driver.
  void driverHostIsTheAddressPart_data() {
    QTest::addColumn<QString>("hostname");
    QTest::addColumn<QString>("host");
    QTest::newRow("address and port") << "192.168.1.100:8080" << "192.168.1.100";
    // Exactly 15 characters, the longest dotted IPv4 address, so it must arrive uncut.
    QTest::newRow("longest address") << "255.255.255.255:65535" << "255.255.255.255";
    QTest::newRow("address alone") << "10.0.0.2" << "10.0.0.2";
    // The text before the colon has more than 15 characters, so the first 15 remain:
    // "a-very-long-hos".
    QTest::newRow("no address, cut to the field") << "a-very-long-host-name.example:80" << "a-very-long-hos";
    QTest::newRow("empty") << "" << "";
  }

  void driverHostIsTheAddressPart() {
    QFETCH(QString, hostname);
    QFETCH(QString, host);
    QCOMPARE(QString::fromStdString(driverHostAddress(hostname)), host);
  }

  // The result code picks the text: -2 is the port, -3 the device's internal fault, and other
  // values such as -1 or 5 fall to the device information text. The driver's own words are put in
  // brackets except for -3, where advice to restart the lidar stands instead.
  void failureTexts_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("port not opened") << -2 << QStringLiteral("初始化雷达失败: 打开串口失败(驱动说明)！！");
    QTest::newRow("no device information") << -1 << QStringLiteral("初始化雷达失败: 获取设备信息失败(驱动说明)！！");
    QTest::newRow("any other result") << 5 << QStringLiteral("初始化雷达失败: 获取设备信息失败(驱动说明)！！");
    // What the driver's error would say of a device that answered with its fault is no help.
    QTest::newRow("internal error") << -3 << QStringLiteral("初始化雷达失败: 雷达内部错误(请重启雷达)！！");
  }

  void failureTexts() {
    QFETCH(int, result);
    QFETCH(QString, text);
    QCOMPARE(OrvixLoginDlg::initializeFailureText(result, "驱动说明"), text);
  }

  void languageCode_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("code");
    QTest::newRow("nothing stored, China") << "" << QLocale(QLocale::Chinese, QLocale::China) << "zh_CN";
    // The language alone is not enough: Chinese with Taiwan as its territory still gives "en".
    QTest::newRow("nothing stored, elsewhere") << "" << QLocale(QLocale::Chinese, QLocale::Taiwan) << "en";
    QTest::newRow("stored choice wins") << "en-English" << QLocale(QLocale::Chinese, QLocale::China) << "en";
    // The stored form is "code-name". The cut is at the first hyphen, so a name with a hyphen of
    // its own cannot lengthen the code.
    QTest::newRow("up to the first hyphen") << "zh_CN-简体-中文" << QLocale(QLocale::C) << "zh_CN";
    QTest::newRow("no hyphen: the whole text") << "en" << QLocale(QLocale::Chinese, QLocale::China) << "en";
  }

  void languageCode() {
    QFETCH(QString, stored);
    QFETCH(QLocale, system);
    QFETCH(QString, code);
    QCOMPARE(OrvixApplication::languageCode(stored, system), code);
  }

  void identityTexts() {
    // The texts have the form of the compiler's __DATE__, which pads a day below ten with a space.
    // "Dec  3 2026" with its two spaces must parse as well as "May 27 2022".
    QCOMPARE(OrvixApplicationInformation::parseCompileDate("May 27 2022"), QDate(2022, 5, 27));
    QCOMPARE(OrvixApplicationInformation::parseCompileDate("Dec  3 2026"), QDate(2026, 12, 3));
    const OrvixApplicationInformation *info = OrvixApplicationInformation::instance();
    QCOMPARE(info, OrvixApplicationInformation::instance());
    QCOMPARE(info->version(), QStringLiteral("0.3.11"));
    QCOMPARE(info->organization(), QStringLiteral("MARIVO"));
    QCOMPARE(info->product(), QStringLiteral("KVLIDAR"));
    // buildTime() has the form yyyy/MM/dd hh:mm:ss, so its first four characters, used below, are
    // the year that the legal notice must name.
    QVERIFY2(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(info->buildTime()).hasMatch(),
             qPrintable(info->buildTime()));
    QVERIFY(info->legalNotice().contains(info->buildTime().left(4)));
  }

  // Every Chinese source text the catalogue lists has its English text, and none is left
  // unfinished: a text added without one shows Chinese in the English program.
  void englishCatalogueIsComplete() {
    QFile file(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/translations/Orvix_en.ts"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // The ranges are CJK punctuation, the ideographs and the fullwidth forms. The last one catches
    // an English text that still ends in a fullwidth mark such as "！".
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    // Kept between the elements: within a message the source comes before its translation, and the
    // context name before its messages, so both are known when a translation is judged.
    QString context, source;
    QStringList missing;
    int chineseTexts = 0;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      if (xml.name() == QLatin1String("name")) {
        context = xml.readElementText();
      } else if (xml.name() == QLatin1String("source")) {
        // SkipChildElements lets a text hold nested elements; by default the reader would report
        // them as an error and the loop would end there.
        source = xml.readElementText(QXmlStreamReader::SkipChildElements);
      } else if (xml.name() == QLatin1String("translation") && chinese.match(source).hasMatch()) {
        ++chineseTexts;
        // The attributes have to be read first, because readElementText moves the reader on to the
        // end element, where they are gone.
        const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
        const QString english = xml.readElementText(QXmlStreamReader::SkipChildElements);
        // Three ways to be missing: marked unfinished, empty, or filled with text that still holds
        // Chinese characters.
        if (unfinished || english.isEmpty() || chinese.match(english).hasMatch()) missing << context + ": " + source;
      }
    }
    // atEnd() is also true after a parse error, so a damaged file would end the loop quietly with
    // part of its texts unchecked.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString() + " line " + QString::number(xml.lineNumber())));
    QVERIFY(chineseTexts > 150);  // the file was read, not just opened
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
  }

  // A user types the port and presses Return: that is OK, never Cancel, which ended the
  // program without a word.
  void returnInThePortBoxPressesOkNotCancel() {
    auto dialog = openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *ports = child<QComboBox>(dialog.get(), "portcomboBox");
    // Both spies are connected before any key is sent, so that a click or a rejection caused by
    // the typing is counted too.
    QSignalSpy okPressed(child<QPushButton>(dialog.get(), "okBtn"), &QPushButton::clicked);
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    ports->lineEdit()->setFocus();
    // The box may already show a port of this machine, and the typed path would then be added to
    // that text.
    ports->lineEdit()->clear();
    QTest::keyClicks(ports->lineEdit(), QStringLiteral("/dev/ttyUSB7"));
    QTest::keyClick(ports->lineEdit(), Qt::Key_Return);
    QCOMPARE(okPressed.count(), 1);
    QCOMPARE(rejected.count(), 0);
    // The click on OK does not close the dialog here, and the typed path must still be in the box
    // for another try.
    QVERIFY(dialog->isVisible());
    QCOMPARE(ports->currentText(), QStringLiteral("/dev/ttyUSB7"));
  }

  // The two holds enclose the limit with 100 ms to either side of 2 s, which leaves some room for
  // a timer that is not exact.
  void longPressTiming_data() {
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<int>("timeouts");
    QTest::newRow("1.9 s does nothing") << 1900 << 0;
    QTest::newRow("2.1 s asks") << 2100 << 1;
  }

  void longPressTiming() {
    QFETCH(int, holdMs);
    QFETCH(int, timeouts);
    QComCheckBox box;
    box.addItems({"A", "B"});
    box.show();
    QSignalSpy clicked(&box, &QComCheckBox::clicked);
    QSignalSpy rightClicked(&box, &QComCheckBox::rightClicked);
    QSignalSpy timeoutClicked(&box, &QComCheckBox::timeoutClicked);
    longRightPress(&box, holdMs);
    // The right click is signalled for a short and for a long hold alike; the hold decides about
    // timeoutClicked alone. The left button's signal must stay silent.
    QCOMPARE(rightClicked.count(), 1);
    QCOMPARE(timeoutClicked.count(), timeouts);
    QCOMPARE(clicked.count(), 0);
    // A quick press right after starts the hold anew.
    longRightPress(&box, 10);
    // The total must not grow: it stays 0 after the 1.9 s hold and 1 after the 2.1 s hold.
    QCOMPARE(timeoutClicked.count(), timeouts);
  }

  void modelBoxFromTheFile_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("current");
    QTest::newRow("nothing saved: the first model") << "" << "RV7";
    QTest::newRow("saved model") << "PLX" << "PLX";
    // A name that is not in the list must not leave the box empty or on the custom entry; it falls
    // back to the first model.
    QTest::newRow("saved model no longer listed") << "gone" << "RV7";
  }

  void modelBoxFromTheFile() {
    QFETCH(QString, saved);
    QFETCH(QString, current);
    OrvixSettings::instance()->setValue("Universal/lidarmode", saved);
    auto dialog = openDialog();
    auto *box = child<QComboBox>(dialog.get(), "modelcomboBox");
    // The models stand in file order, and the custom entry is added last although the file does
    // not hold it.
    QCOMPARE(items(box), (QStringList{"RV7", "KX52", "PLX", QStringLiteral("自定义")}));
    QCOMPARE(box->currentText(), current);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("KVLIDAR"));
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dialog->property("canMove").toBool(), true);
  }

  // With no model the custom entry is the first item: it opens the editor while the dialog is
  // being built. Accepted, the new model is listed, selected and in the file.
  void missingFileOpensTheEditor_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("editor cancelled") << false;
    QTest::newRow("editor accepted") << true;
  }

  void missingFileOpensTheEditor() {
    QFETCH(bool, accept);
    QFile::remove(m_path);
    // Armed before the dialog is built: the editor is modal and opens inside the constructor, so
    // openDialog() does not return until something closes it.
    ModalAnswerer answerer;
    answerer.arm([&](QWidget *modal) {
      if (modal->inherits("AddUserDlg") && accept) {
        // The name is filled in first and OK pressed later through the event loop, because its
        // handler may open a message box that the answerer has to reach in a further poll.
        modal->findChild<QLineEdit *>("lidarNameLineEdit")->setText(QStringLiteral("我的雷达"));
        clickLater(modal->findChild<QPushButton *>("okBtn"));
      } else {
        ModalAnswerer::accept(modal);
        if (modal->inherits("AddUserDlg")) ModalAnswerer::reject(modal);
      }
    });
    auto dialog = openDialog();
    auto *box = child<QComboBox>(dialog.get(), "modelcomboBox");
    // value(0) gives an empty text when nothing was answered, so the check fails cleanly where
    // at(0) would stop the program.
    QVERIFY(answerer.answeredTexts().value(0).startsWith(QStringLiteral("添加雷达型号")));  // the editor came first
    if (!accept) {
      QCOMPARE(items(box), QStringList{QStringLiteral("自定义")});
      // After a cancelled editor the custom entry must not stay selected, since it names no model
      // that OK could use. The file is not created either.
      QCOMPARE(box->currentIndex(), -1);
      QVERIFY(!QFile::exists(m_path));
      return;
    }
    QCOMPARE(items(box), (QStringList{QStringLiteral("我的雷达"), QStringLiteral("自定义")}));
    QCOMPARE(box->currentText(), QStringLiteral("我的雷达"));
    const QJsonArray file = QJsonDocument::fromJson(testfiles::read(m_path)).array();
    QCOMPARE(file.size(), 1);
    QCOMPARE(file.at(0).toObject().value("lidarName").toString(), QStringLiteral("我的雷达"));
    // The adopted model is the one a restart reads.
    QCOMPARE(dialog->models().models().value(QStringLiteral("我的雷达")).applyZeroOffset,
             lidarModelFromJson(file.at(0).toObject()).applyZeroOffset);
  }

  void customEntryAppendsBeforeItself() {
    auto dialog = openDialog();
    auto *box = child<QComboBox>(dialog.get(), "modelcomboBox");
    ModalAnswerer answerer;
    // Armed before the index changes, because selecting the custom entry opens the editor within
    // setCurrentIndex().
    answerer.arm([](QWidget *modal) {
      if (modal->inherits("AddUserDlg")) {
        modal->findChild<QLineEdit *>("lidarNameLineEdit")->setText(QStringLiteral("KX99"));
        clickLater(modal->findChild<QPushButton *>("okBtn"));
      } else {
        ModalAnswerer::accept(modal);
      }
    });
    // Index 3 is the custom entry behind the three models. By the time the call returns, KX99 has
    // taken place 3 and is current, the custom entry has moved to 4, and the file holds 3 + 1 = 4
    // models.
    box->setCurrentIndex(3);
    QCOMPARE(items(box), (QStringList{"RV7", "KX52", "PLX", "KX99", QStringLiteral("自定义")}));
    QCOMPARE(box->currentText(), QStringLiteral("KX99"));
    QCOMPARE(QJsonDocument::fromJson(testfiles::read(m_path)).array().size(), 4);
  }

  void longPressDeletes_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("answer");  // QMessageBox::StandardButton
    QTest::addColumn<QStringList>("itemsAfter");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<int>("modelsInFile");
    QTest::addColumn<QString>("question");  // names the model, so that a shipped one is not lost unawares
    // The selection goes to the index before the deleted one: deleting 1 selects 0, and deleting 0
    // gives -1, no selection, instead of moving on to the model that takes its place.
    QTest::newRow("yes: gone, the item before selected")
        << 1 << int(QMessageBox::Yes) << QStringList{"RV7", "PLX", QStringLiteral("自定义")} << 0 << 2
        << QStringLiteral("删除型号\n是否删除雷达型号“KX52”？");
    QTest::newRow("first item: nothing selected after")
        << 0 << int(QMessageBox::Yes) << QStringList{"KX52", "PLX", QStringLiteral("自定义")} << -1 << 2
        << QStringLiteral("删除型号\n是否删除雷达型号“RV7”？");
    QTest::newRow("no: nothing changes")
        << 1 << int(QMessageBox::No) << QStringList{"RV7", "KX52", "PLX", QStringLiteral("自定义")} << 1 << 3
        << QStringLiteral("删除型号\n是否删除雷达型号“KX52”？");
  }

  void longPressDeletes() {
    QFETCH(int, index);
    QFETCH(int, answer);
    QFETCH(QStringList, itemsAfter);
    QFETCH(int, currentAfter);
    QFETCH(int, modelsInFile);
    QFETCH(QString, question);
    auto dialog = openDialog();
    auto *box = child<QComboBox>(dialog.get(), "modelcomboBox");
    box->setCurrentIndex(index);
    ModalAnswerer answerer;
    // The callback presses the button given by the row, so one test covers both answers. The cast
    // relies on the question being a QMessageBox.
    answerer.arm([answer](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(QMessageBox::StandardButton(answer))->click(); });
    // 2100 ms is past the limit, so the question opens while the button is still held, within the
    // wait of longRightPress.
    longRightPress(box, 2100);
    QTRY_COMPARE(answerer.answeredCount(), 1);
    QCOMPARE(answerer.answeredTexts().at(0), question);
    QCOMPARE(items(box), itemsAfter);
    QCOMPARE(box->currentIndex(), currentAfter);
    const QJsonArray file = QJsonDocument::fromJson(testfiles::read(m_path)).array();
    QCOMPARE(file.size(), modelsInFile);
    // The note is looked for where KX52 is still listed, which is after RV7 was deleted and after
    // the answer No. Where KX52 itself was deleted, the count above is the check.
    for (const QJsonValue &entry : file)  // untouched entries keep the keys this program does not know
      if (entry.toObject().value("lidarName") == "KX52") QCOMPARE(entry.toObject().value("factoryNote"), "keep me");
  }

  // With the editor cancelled on a list without models, nothing is current: the long press
  // refuses, as it does on the custom entry.
  void longPressWithoutAModelRefuses() {
    QFile::remove(m_path);
    // Two answerers, one after the other: the first cancels the editor during construction and is
    // disarmed, so that the warning is counted and answered by the second alone.
    ModalAnswerer answerer;
    answerer.arm(ModalAnswerer::reject);
    auto dialog = openDialog();
    answerer.disarm();
    ModalAnswerer warning;
    warning.arm();
    longRightPress(child<QComboBox>(dialog.get(), "modelcomboBox"), 2100);
    QTRY_COMPARE(warning.answeredCount(), 1);
    QCOMPARE(warning.answeredTexts().at(0), QStringLiteral("删除型号\n默认雷达型号不能删除"));
  }

  // A write that fails, or a file that no longer parses, changes neither the file nor the box.
  void failedDeletionKeepsFileAndBox_data() {
    QTest::addColumn<QByteArray>("fileAtDeletion");
    QTest::addColumn<bool>("writesFail");
    QTest::newRow("write fails") << kModels << true;
    QTest::newRow("file no longer parses") << QByteArray("[{\"lidarName\": \"RV7\"") << false;
  }

  void failedDeletionKeepsFileAndBox() {
    QFETCH(QByteArray, fileAtDeletion);
    QFETCH(bool, writesFail);
    auto dialog = openDialog();
    auto *box = child<QComboBox>(dialog.get(), "modelcomboBox");
    // Written after the dialog has read its models, so the box still lists three while the file on
    // disk may already be broken at the moment of deletion.
    QVERIFY(testfiles::write(m_path, fileAtDeletion));
    ModalAnswerer answerer;
    answerer.arm();
    {
      // With 16 bytes as the limit the shortened model list cannot be written; RLIM_INFINITY
      // leaves the other row free to write. The block ends the limit before the file is read back
      // and before later tests write theirs.
      FileSizeLimit limit(writesFail ? 16 : RLIM_INFINITY);
      QVERIFY(limit.isActive());
      // Calling the slot directly skips the 2 s hold. Nothing is saved in the settings, so the
      // model to delete is the first one, RV7.
      QMetaObject::invokeMethod(dialog.get(), "on_modelcomboBox_timeoutClicked");
      // Two boxes are expected, the question and then the error. The wait stands inside the block
      // because the write follows the answer to the question.
      QTRY_COMPARE(answerer.answeredCount(), 2);
    }
    QVERIFY2(answerer.answeredTexts().at(1).startsWith(QStringLiteral("严重错误\n抱歉，雷达型号删除失败。\n错误原因：")),
             qPrintable(answerer.answeredTexts().at(1)));
    // Longer than the fixed beginning, so a reason really follows the last colon.
    QVERIFY(answerer.answeredTexts().at(1).size() > QStringLiteral("严重错误\n抱歉，雷达型号删除失败。\n错误原因：").size());
    QCOMPARE(testfiles::read(m_path), fileAtDeletion);
    QCOMPARE(items(box), (QStringList{"RV7", "KX52", "PLX", QStringLiteral("自定义")}));
    QVERIFY(dialog->models().contains("RV7"));
  }

  // The frameless dialog follows a left-button drag that starts on its own area; a move without
  // a button held, or after the release, leaves it where it is.
  void dragMovesTheDialog() {
    auto dialog = openDialog();
    dialog->move(100, 100);
    // Read back and not taken as (100, 100), since the platform may place the window elsewhere.
    const QPoint start = dialog->pos();
    // Builds the event from a point in the dialog's own coordinates and derives the global one
    // from where the dialog stands now. sendEvent delivers it at once, so the position can be
    // compared right after.
    auto send = [&](QEvent::Type type, const QPoint &local, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent event(type, local, dialog->mapToGlobal(local), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(dialog.get(), &event);
    };
    const QPoint grip(5, 50);
    send(QEvent::MouseMove, grip + QPoint(30, 0), Qt::NoButton, Qt::NoButton);
    QCOMPARE(dialog->pos(), start);
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    // The pointer is 40 right and 25 below the place where it was pressed, so the dialog must move
    // by just that much from its start.
    send(QEvent::MouseMove, grip + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(dialog->pos(), start + QPoint(40, 25));
    send(QEvent::MouseButtonRelease, grip + QPoint(40, 25), Qt::LeftButton, Qt::NoButton);
    const QPoint dropped = dialog->pos();
    // The event still reports the left button as held. The dialog must stay, so the drag has to
    // end with the release and cannot rest on the button state of a move alone.
    send(QEvent::MouseMove, grip + QPoint(80, 80), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(dialog->pos(), dropped);
  }

  void lastPort_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("shown");
    QTest::newRow("network address shown as text") << "192.168.0.11:2368" << "192.168.0.11:2368";
    QTest::newRow("port no longer present") << "COM7" << "";
    QTest::newRow("typed device path is not kept") << "/tmp/rv7-link" << "";
  }

  void lastPort() {
    QFETCH(QString, saved);
    QFETCH(QString, shown);
    OrvixSettings::instance()->setValue("Universal/port", saved);
    auto dialog = openDialog();
    auto *box = child<QComboBox>(dialog.get(), "portcomboBox");
    QVERIFY(box->isEditable());
    // The outcome depends on the ports of the machine that runs the test. Without any, the box
    // shows the saved address or nothing. With some, a saved address is still shown as text, while
    // a port that is gone gives way to the first one listed.
    if (box->count() == 0) QCOMPARE(box->currentText(), shown);  // a machine without serial ports
    else if (!shown.isEmpty()) QCOMPARE(box->currentText(), shown);
    else QCOMPARE(box->currentIndex(), 0);
  }

  void languageMenu_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checked");  // object name of the checked action, empty for none
    // Nothing stored: the language the locale selects, as the translators load it.
    QTest::newRow("nothing stored") << "" << OrvixApplication::languageCode(QString(), QLocale());
    QTest::newRow("English") << "en-English" << "en";
    QTest::newRow("Chinese") << QStringLiteral("zh_CN-简体中文") << "zh_CN";
  }

  void languageMenu() {
    QFETCH(QString, stored);
    QFETCH(QString, checked);
    OrvixSettings::instance()->setValue("Universal/language", stored);
    auto dialog = openDialog();
    auto *button = child<QToolButton>(dialog.get(), "LanguageBtn");
    const QList<QAction *> actions = button->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("简体中文"));
    QCOMPARE(actions.at(0)->objectName(), QStringLiteral("zh_CN"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("English"));
    QCOMPARE(actions.at(1)->data().toString(), QStringLiteral("English"));
    QVERIFY(!actions.at(1)->icon().isNull());
    QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
    // Each action is compared, so a second ticked language fails as well as a missing tick.
    for (QAction *action : actions) QCOMPARE(action->isChecked(), action->objectName() == checked);
    QCOMPARE(button->defaultAction() ? button->defaultAction()->objectName() : QString(), checked);

    // Choosing stores "code-name" and says a restart is needed; the earlier choice stays ticked.
    ModalAnswerer answerer;
    answerer.arm();
    // The stored text is the action's object name, a hyphen and its data: "en" and "English" give
    // "en-English". At the next start languageCode() cuts it at the hyphen and gets "en" back.
    actions.at(1)->trigger();
    QCOMPARE(OrvixSettings::instance()->value("Universal/language").toString(), QStringLiteral("en-English"));
    QCOMPARE(answerer.answeredTexts(), QStringList{QStringLiteral("重启生效\n软件语言包已更改，重启软件生效！")});
    QVERIFY(actions.at(1)->isChecked());
    QCOMPARE(actions.at(0)->isChecked(), checked == "zh_CN");
  }

  void manualFollowsTheStoredLanguage_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("marker");  // a text only that manual holds
    // The expected manual is worked out from the locale of the machine, so the row with nothing
    // stored holds on an English and on a Chinese system.
    const bool english = OrvixApplication::languageCode(QString(), QLocale()) == QLatin1String("en");
    QTest::newRow("nothing stored: the locale's") << "" << (english ? QStringLiteral("start dialog") : QStringLiteral("启动对话框"));
    QTest::newRow("English") << "en-English" << QStringLiteral("start dialog");
    QTest::newRow("Chinese") << QStringLiteral("zh_CN-简体中文") << QStringLiteral("启动对话框");
  }

  void manualFollowsTheStoredLanguage() {
    QFETCH(QString, stored);
    QFETCH(QString, marker);
    OrvixSettings::instance()->setValue("Universal/language", stored);
    // The language is stored before the dialog is built, because the constructor is what loads the
    // text.
    UserManualDialog manual;
    QVERIFY(manual.shouldShow());
    QVERIFY(manual.findChild<QTextBrowser *>("textBrowser")->toPlainText().contains(marker));
    QVERIFY(manual.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(manual.isModal());
  }

  // Every picture a manual shows is among the compiled-in resources, taken in the manual's own
  // language (each language has a folder of its own), and fits the manual dialog's width.
  void manualPicturesExist_data() {
    QTest::addColumn<QString>("manual");
    QTest::addColumn<QString>("folder");
    QTest::newRow("English") << UserManualDialog::manualPath("en-English") << ":/resources/file/images/";
    QTest::newRow("Chinese") << UserManualDialog::manualPath(QString()) << ":/resources/file/images/cn/";
  }

  void manualPicturesExist() {
    QFETCH(QString, manual);
    QFETCH(QString, folder);
    QFile file(manual);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // Matches images whose src is the first attribute and in double quotes; the capture is the
    // path between the quotes.
    static const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
    const int widthLimit = manualPictureWidthLimit();
    int pictures = 0;
    // Counting in the loop header covers each match, and the total is checked at the end so that a
    // pattern that finds nothing does not pass.
    for (auto match = picture.globalMatch(html); match.hasNext(); ++pictures) {
      const QString source = match.next().captured(1);
      // A path that is missing from the resources or cannot be decoded gives a null image.
      const QImage image(source);
      QVERIFY2(!image.isNull(), qPrintable(source));
      // The English folder is the beginning of the Chinese one, so startsWith alone would accept a
      // Chinese picture in the English manual. There the rest of the path would be "cn/" and a
      // file name, and its slash gives it away.
      QVERIFY2(source.startsWith(folder) && !source.mid(folder.size()).contains(QLatin1Char('/')), qPrintable(source));
      QVERIFY2(image.width() <= widthLimit,
               qPrintable(QStringLiteral("%1 is %2 wide, the manual %3").arg(source).arg(image.width()).arg(widthLimit)));
    }
    QVERIFY(pictures >= 2);
  }

  // OK stores the box; Escape (reject) stores nothing; a ticked box means no manual next time.
  void doNotShowAgain() {
    {
      // The inner block destroys the dialog before the settings are read, so a value stored on
      // destruction would be noticed too.
      UserManualDialog manual;
      manual.findChild<QCheckBox *>("rememberCheckBox")->setChecked(true);
      manual.reject();
    }
    // contains() and not value(): a stored false would look the same as no entry.
    QVERIFY(!OrvixSettings::instance()->contains("Universal/showUser"));
    QVERIFY(UserManualDialog().shouldShow());
    {
      UserManualDialog manual;
      manual.show();
      manual.findChild<QCheckBox *>("rememberCheckBox")->setChecked(true);
      manual.findChild<QPushButton *>("okBtn")->click();
      QVERIFY(!manual.isVisible());
    }
    QCOMPARE(OrvixSettings::instance()->value("Universal/showUser").toBool(), true);
    // A new dialog is needed, as the one above was built before the setting was stored.
    UserManualDialog next;
    QVERIFY(!next.shouldShow());
    QVERIFY(next.findChild<QTextBrowser *>("textBrowser")->toPlainText().isEmpty());  // nothing loaded
  }

  void manualLanguageSwitchesAtOnce() {
    OrvixSettings::instance()->setValue("Universal/language", QStringLiteral("zh_CN-简体中文"));
    UserManualDialog manual;
    manual.show();
    QVERIFY(manual.findChild<QTextBrowser *>("textBrowser")->toPlainText().contains(QStringLiteral("启动对话框")));
    ModalAnswerer answerer;
    answerer.arm();
    // value(1) gives a null pointer if the menu has fewer actions, which the next line reports in
    // place of a crash.
    QAction *english = manual.findChild<QToolButton *>("LanguageBtn")->actions().value(1);
    QVERIFY(english);
    // The answerer is armed by now, since the trigger opens the restart message, which is modal
    // and would otherwise wait for a person.
    english->trigger();
    QCOMPARE(OrvixSettings::instance()->value("Universal/language").toString(), QStringLiteral("en-English"));
    // The text changes in the dialog already open, while the message still asks for a restart.
    QVERIFY(manual.findChild<QTextBrowser *>("textBrowser")->toPlainText().contains(QStringLiteral("start dialog")));
    QCOMPARE(answerer.answeredTexts(), QStringList{QStringLiteral("重启生效\n软件语言包已更改，重启软件生效！")});
  }
};

QTEST_MAIN(TestStartDialog)
#include "test_start_dialog.moc"
