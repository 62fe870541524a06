// The shipped catalogues as the program loads them from its resources: the English texts of the
// lidar's states and of the busy box, the health line with two faults, the filter names, which
// are also their settings keys, the Excel boxes, and every text that the code looks up under a
// context it names by hand.
#include "excel_export_report.h"
#include "excel_exports.h"
#include "filter_chain.h"
#include "modal_answerer.h"
#include "orvix_scan_dialog.h"
#include "test_environment.h"
#include "url_catcher.h"
#include "utility.h"
#include "xlsx_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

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

// The text of a catalogue element, with lupdate's <byte value="xd"/> put back as the character.
QString elementText(QXmlStreamReader &xml, QLatin1String element) {
  QString text;
  while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::EndElement && xml.name() == element)) {
    if (xml.isCharacters()) text += xml.text();
    else if (xml.isStartElement() && xml.name() == QLatin1String("byte"))
      text += QChar(xml.attributes().value(QLatin1String("value")).mid(1).toUShort(nullptr, 16));
  }
  return text;
}

struct CatalogueEntry {
  QString context;
  QString source;
  QString translation;
  bool unfinished = false;
};

// Every entry of a catalogue file, in file order; empty when it does not read.
QVector<CatalogueEntry> readCatalogue(const QString &tsFile) {
  QVector<CatalogueEntry> entries;
  QFile file(tsFile);
  if (!file.open(QIODevice::ReadOnly)) return entries;
  QXmlStreamReader xml(&file);
  QString context;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("source")) {
      entries.append({context, elementText(xml, QLatin1String("source")), QString(), false});
    } else if (xml.name() == QLatin1String("translation") && !entries.isEmpty()) {
      // "unfinished", "obsolete" and "vanished" entries never reach the compiled catalogue.
      entries.last().unfinished = !xml.attributes().value(QLatin1String("type")).isEmpty();
      entries.last().translation = elementText(xml, QLatin1String("translation"));
    }
  }
  if (xml.hasError()) entries.clear();
  return entries;
}

// The (context, source text) pairs that a catalogue file lists.
QSet<QString> catalogueEntries(const QString &tsFile) {
  QSet<QString> entries;
  for (const CatalogueEntry &entry : readCatalogue(tsFile)) entries.insert(entry.context + QLatin1Char('\n') + entry.source);
  return entries;
}

bool holdsChinese(const QString &text) {
  static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
  return chinese.match(text).hasMatch();
}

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
        {-1, "Automatic reconnection of lidar failed (please check the lidar connection), giving up"},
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
  // Texts the code looks up under a context it names itself (QCoreApplication::translate, the
  // translate-only marks, a tr() of another class or a wrapper of one): lupdate files such a
  // text under the context it reads at the call, and when that is not the one the code asks for
  // at run time, the English program shows the Chinese text. Each pair must be listed under its
  // context in both catalogue files, and a Chinese text must come out of the compiled English
  // catalogue in English. (The compiled Chinese catalogue holds only the translated English
  // sources; a Chinese text reads as itself there, so its file is where it must be present.)
  void handNamedContextsAreInBothCatalogues_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    const struct {
      const char *context;
      const char *source;
    } rows[] = {
        // the Excel export's boxes, shared by the File menu and the results browser
        {"ExcelExport", "失败"},
        {"ExcelExport", "文件导出失败!!!"},
        {"ExcelExport", "导出"},
        {"ExcelExport", "一个工作表最多容纳 %1 行数据，其余 %2 行没有导出。"},
        {"ExcelExport", "完成"},
        {"ExcelExport", "文件已经导出，是否现在打开？"},
        // the view's frequency and sample-rate labels
        {"OrvixMainWindow", "%1(%2)Hz"},
        {"OrvixMainWindow", "%1Hz"},
        {"OrvixMainWindow", "%1(%2)K"},
        {"OrvixMainWindow", "%1K"},
        // the Options menu's themes and styles
        {"OrvixMainWindow", "Qt默认样式"},
        {"OrvixMainWindow", "皮肤"},
        {"OrvixMainWindow", "软件风格"},
        {"OrvixMainWindow", "重启软件生效"},
        {"OrvixMainWindow", "软件样式已更改，重启软件后即可使用默认样式"},
        {"QtStyleSheetApi", "黑色"},
        {"QtStyleSheetApi", "蓝黑色"},
        {"QtStyleSheetApi", "视频黑色"},
        {"QtStyleSheetApi", "蓝色"},
        {"QtStyleSheetApi", "深黑色"},
        {"QtStyleSheetApi", "深蓝色"},
        {"QtStyleSheetApi", "深灰色"},
        {"QtStyleSheetApi", "扁平黑色"},
        {"QtStyleSheetApi", "扁平蓝色"},
        {"QtStyleSheetApi", "扁平白色"},
        {"QtStyleSheetApi", "灰色"},
        {"QtStyleSheetApi", "浅黑色"},
        {"QtStyleSheetApi", "浅蓝色"},
        {"QtStyleSheetApi", "浅灰色"},
        {"QtStyleSheetApi", "PS黑色"},
        {"QtStyleSheetApi", "紫色"},
        {"QtStyleSheetApi", "银色"},
        // the Links and Data menus, built from tables
        {"OrvixMainWindow", "官方网站"},
        {"OrvixMainWindow", "官方SDK"},
        {"OrvixMainWindow", "ROS Driver"},
        {"OrvixMainWindow", "官方文档"},
        {"OrvixMainWindow", "下载官方USB驱动"},
        {"OrvixMainWindow", "数据库显示"},
        {"OrvixMainWindow", "数据图"},
        {"OrvixMainWindow", "激光里程计"},
        {"OrvixMainWindow", "光强直方图"},
        // the tail filter's name, given by the chain
        {"OrvixMainWindow", "TailFilter"},
        // the device's faults and the week days
        {"Utility", "Sensor异常"},
        {"Utility", "Sensor异常\r\n"},
        {"Utility", "Encode异常"},
        {"Utility", "Encode异常\r\n"},
        {"Utility", "Ref电压异常"},
        {"Utility", "Ref电压异常\r\n"},
        {"Utility", "PD电压异常"},
        {"Utility", "PD电压异常\r\n"},
        {"Utility", "LD电压异常"},
        {"Utility", "LD电压异常\r\n"},
        {"Utility", "数据异常"},
        {"Utility", "数据异常\r\n"},
        {"Utility", "通讯异常"},
        {"Utility", "通讯异常\r\n"},
        {"Utility", "星期一"},
        {"Utility", "星期二"},
        {"Utility", "星期三"},
        {"Utility", "星期四"},
        {"Utility", "星期五"},
        {"Utility", "星期六"},
        {"Utility", "星期天"},
        {"Utility", "%1%2%3%4"},
        // the chart windows' image save, the model file, the screenshot's file dialog
        {"ChartImage", "保存成图像"},
        {"ChartImage", "无法保存图像：%1"},
        {"LidarModelFile", "文件不是有效的 JSON（第 %1 字节：%2），未作改动"},
        {"LidarModelFile", "文件的顶层不是 JSON 数组，未作改动"},
        {"ScreenWidget", "保存图片"},
        // the front class's zero-angle save
        {"CKvLidar", "空指针!!!"},
        {"CKvLidar", "连接串口失败!!!"},
        {"CKvLidar", "雷达在扫描模式,不能保存零位!!!"},
        {"CKvLidar", "不支持零位修正!!!"},
        {"CKvLidar", "进入调试模式失败!!!"},
        {"CKvLidar", "写入零位角度失败!!!"},
        {"CKvLidar", "进入文本模式失败!!!"},
        {"CKvLidar", "实际值[%1]同写入值[%2]不匹配(%3)!!!"},
        // start-up's database failure and the table creation's progress box
        {"QObject", "严重错误"},
        {"QObject", "无法创建数据库\n原因：%1"},
        {"QObject", "Creating database..."},
        {"QObject", "Manager"},
    };
    for (const auto &row : rows)
      QTest::addRow("%s: %s", row.context, row.source)
          << QString::fromLatin1(row.context) << QString::fromUtf8(row.source);
  }
  void handNamedContextsAreInBothCatalogues() {
    QFETCH(QString, context);
    QFETCH(QString, source);
    static const QSet<QString> english =
        catalogueEntries(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/translations/Orvix_en.ts"));
    static const QSet<QString> chinese =
        catalogueEntries(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/translations/Orvix_zh_CN.ts"));
    QVERIFY(!english.isEmpty() && !chinese.isEmpty());
    const QString entry = context + QLatin1Char('\n') + source;
    QVERIFY2(english.contains(entry), "not in the English catalogue under this context");
    QVERIFY2(chinese.contains(entry), "not in the Chinese catalogue under this context");
    if (!holdsChinese(source)) return;  // reads the same in English
    QTranslator compiled;
    QVERIFY(compiled.load(QStringLiteral(":/translations/orvix/Orvix_en.qm")));
    const QString shown = compiled.translate(context.toLatin1().constData(), source.toUtf8().constData());
    QVERIFY2(!shown.isEmpty() && !holdsChinese(shown), qPrintable(shown));
  }

  // Every entry of both catalogues is finished: lrelease leaves an unfinished one out, and the
  // program then shows its source text, Chinese in the English program or English in the Chinese
  // one. English entries hold no Chinese.
  void noCatalogueEntryIsLeftUnfinished_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("English") << "en";
    QTest::newRow("Chinese") << "zh_CN";
  }
  void noCatalogueEntryIsLeftUnfinished() {
    QFETCH(QString, code);
    const QVector<CatalogueEntry> entries =
        readCatalogue(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/translations/Orvix_%1.ts").arg(code));
    QVERIFY(entries.size() > 300);  // the file was read, not just opened
    QStringList faults;
    for (const CatalogueEntry &entry : entries) {
      if (entry.unfinished || entry.translation.isEmpty())
        faults << QStringLiteral("unfinished: %1: %2").arg(entry.context, entry.source);
      else if (code == QLatin1String("en") && holdsChinese(entry.translation))
        faults << QStringLiteral("Chinese in English: %1: %2").arg(entry.context, entry.translation);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  // The catalogues hold every text the sources pass through the translator: lupdate run over the
  // sources finds no entry the committed files lack. A text added without a catalogue run would
  // reach the screen untranslated whatever the language.
  void cataloguesHoldEveryTextOfTheSources() {
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString copy = scratch.filePath(QStringLiteral("Orvix_en.ts"));
    QVERIFY(QFile::copy(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/translations/Orvix_en.ts"), copy));
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(SCANVALE_LUPDATE),
                  {QStringLiteral("-no-obsolete"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral(SCANVALE_SOURCE_DIR "/src"), QStringLiteral("-ts"), copy});
    QVERIFY2(lupdate.waitForFinished(120000), "lupdate ran");
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             lupdate.readAll().constData());
    const QVector<CatalogueEntry> committed =
        readCatalogue(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/translations/Orvix_en.ts"));
    const QSet<QString> known = catalogueEntries(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/translations/Orvix_en.ts"));
    QStringList added;
    for (const CatalogueEntry &entry : readCatalogue(copy))
      if (!known.contains(entry.context + QLatin1Char('\n') + entry.source))
        added << QStringLiteral("%1: %2").arg(entry.context, entry.source);
    QVERIFY(!committed.isEmpty());
    QVERIFY2(added.isEmpty(), qPrintable(QStringLiteral("not in the catalogues (run lupdate and "
                                                        "scripts/fill_translations.py):\n") +
                                         added.join(QLatin1Char('\n'))));
  }

  // The boxes after an export, in the English program, for the File menu's export and the
  // browser's alike: a file that cannot be written, a written one, and a table longer than one
  // worksheet. The open question is answered No, so nothing is opened.
  void excelBoxesInEnglish_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qint64>("rowsLeftOut");
    QTest::addColumn<QStringList>("boxes");
    const QString finished = QStringLiteral("Finished\nThe File has been exported, is it open now?");
    QTest::newRow("unwritable") << "no/such/folder/out.xlsx" << qint64(0)
                                << QStringList{QStringLiteral("Failure\nFile export Failed!!!")};
    QTest::newRow("written") << "out.xlsx" << qint64(0) << QStringList{finished};
    QTest::newRow("rows left out")
        << "long.xlsx" << qint64(5)
        << QStringList{QStringLiteral("Export\nA worksheet holds at most %1 data rows; the other 5 rows were not exported.")
                           .arg(XlsxSheet::kMaxRows - 1),
                       finished};
  }
  void excelBoxesInEnglish() {
    QFETCH(QString, fileName);
    QFETCH(qint64, rowsLeftOut);
    QFETCH(QStringList, boxes);
    Catalogue catalogue(QStringLiteral("en"));
    QVERIFY(catalogue.loaded());
    LaserScan scan;
    scan.points = {{0.5f, 1.0f, 10.0f}};
    scan.pointCount = 1;
    ExportResult result = exportScanWorkbook(QDir(m_env.workDir()).filePath(fileName), scan,
                                             {QStringLiteral("Angle"), QStringLiteral("Range"), QStringLiteral("Intensity")});
    result.rowsLeftOut = rowsLeftOut;
    UrlCatcher urls;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
    ModalAnswerer answerer;
    answerer.arm([](QWidget *modal) {
      auto *box = qobject_cast<QMessageBox *>(modal);
      QAbstractButton *no = box ? box->button(QMessageBox::No) : nullptr;
      if (no) no->click();
      else ModalAnswerer::accept(modal);
    });
    QVERIFY(!excel_export_report::report(result, fileName));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(answerer.answeredTexts(), boxes);
    QVERIFY(urls.opened.isEmpty());
  }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
