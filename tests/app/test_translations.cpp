// The shipped catalogues as the program loads them from its resources: the English texts of the
// lidar's states and of the busy box, the health line with two faults, and the filter names,
// which are also their settings keys.
#include "filter_chain.h"
#include "orvix_scan_dialog.h"
#include "test_environment.h"
#include "utility.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTranslator>

namespace {

// Installs one compiled catalogue of the program for the scope.
class Catalogue {
 public:
  explicit Catalogue(const QString &code) {
    m_loaded = m_translator.load(QStringLiteral(":/translations/orvix/Orvix_%1.qm").arg(code));
    if (m_loaded) QCoreApplication::installTranslator(&m_translator);
  }
  ~Catalogue() { QCoreApplication::removeTranslator(&m_translator); }
  bool loaded() const { return m_loaded; }

 private:
  QTranslator m_translator;
  bool m_loaded = false;
};

// A protocol-1 debug block of a filled, valid device block with the given health byte.
LaserDebug healthBlock(uint8_t health) {
  LaserDebug info;
  info[13] = 3;
  info[17] = 0x21;
  info[16] = health;
  return info;
}

}  // namespace

class TestTranslations : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void initTestCase() { QVERIFY(m_env.isValid()); }

  void englishStateTexts_data() {
    QTest::addColumn<bool>("autoConnect");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("english");
    const struct {
      int state;
      const char *text;
    } autoConnect[] = {
        {-1, "Automatic reconnection of lidar failed (please check the lidar connection), trying again..."},
        {0, " Auto connect succeeded "},
        {1, " Reconnecting lidar......"},
        {2, " No radar port, please connect to the lidar......"},
        {3, "Get zero offset angle failed and try again ......"},
        {4, "Get zero offset angle error and try again ......"},
        {5, "Get lidar device info  error  please connect to the lidar. and try again ......"},
        // Given no English text of its own: one in the program's words, so that no Chinese
        // shows in the English program.
        {6, "The lidar is stuck, trying to recover"},
        {7, "Sending or Receiving Unit Exception..."},
    };
    for (const auto &row : autoConnect)
      QTest::addRow("auto-connect %d", row.state) << true << row.state << QString::fromUtf8(row.text);
    const char *parsing[] = {"Normal...",
                             "Data Lost",
                             "Package Header Error",
                             "Package Type Error",
                             "First Sample Angle Error",
                             "Last Sample Angle Error",
                             "CheckSum Error",
                             "Lidar Block",
                             "Sending or Receiving Unit Exception...",
                             "Serial Offline...",
                             "Lidar Offline...",
                             "Data Packet Loss...",
                             "Zero Packet Loss..."};
    for (int state = 0; state < 13; ++state)
      QTest::addRow("parsing %d", state) << false << state << QString::fromLatin1(parsing[state]);
  }
  void englishStateTexts() {
    QFETCH(bool, autoConnect);
    QFETCH(int, state);
    QFETCH(QString, english);
    Catalogue catalogue(QStringLiteral("en"));
    QVERIFY(catalogue.loaded());
    QCOMPARE(autoConnect ? Utility::AutoConnectToString(state) : Utility::ParsingDataToString(state), english);
  }

  void englishBusyBox() {
    Catalogue catalogue(QStringLiteral("en"));
    QVERIFY(catalogue.loaded());
    OrvixScanDialog box;
    QCOMPARE(box.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Connecting to lidar ......"));
  }

  // Each fault line ends in a line break, so joined into one line the faults stay apart.
  void englishHealthLineKeepsTheFaultsApart_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("health");
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("English") << "en" << "[41]Sensor fault Communication fault"
                             << QStringList{"Sensor fault", "Communication fault"};
    QTest::newRow("Chinese") << "zh_CN" << "[41]Sensor异常 通讯异常" << QStringList{"Sensor异常", "通讯异常"};
  }
  void englishHealthLineKeepsTheFaultsApart() {
    QFETCH(QString, code);
    QFETCH(QString, health);
    QFETCH(QStringList, faults);
    Catalogue catalogue(code);
    QVERIFY(catalogue.loaded());
    QCOMPARE(Utility::LaserDebugHealthInfoToQString(healthBlock(0x41), 1), health);
    QCOMPARE(Utility::LaserDebugInfoToExceptionQString(healthBlock(0x41), 1), faults);
  }

  // The names are the filters' settings keys: the status-code filter keeps its English name
  // in Chinese, so its flag means the same whatever the language.
  void filterNamesInEachCatalogue_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("Chinese") << "zh_CN" << QStringList{"噪声", "拖尾滤波", "玻璃阳光", "PingPangFilter", "抖动"};
    QTest::newRow("English") << "en"
                             << QStringList{"NoiseFilter", "TailFilter", "SunGlassFilter", "PingPangFilter",
                                            "JitterFilter"};
  }
  void filterNamesInEachCatalogue() {
    QFETCH(QString, code);
    QFETCH(QStringList, names);
    Catalogue catalogue(code);
    QVERIFY(catalogue.loaded());
    QSettings settings(m_env.workDir() + QStringLiteral("/filters.ini"), QSettings::IniFormat);
    FilterChain chain(settings);
    QStringList shown;
    for (const FilterInterface *filter : chain.filters()) shown << filter->name();
    QCOMPARE(shown, names);
  }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
