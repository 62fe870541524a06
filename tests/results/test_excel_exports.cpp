// The two workbooks, read back with openpyxl: cells, headers, widths, the file-name rule, an
// unwritable path, a full or read-only disk, links (also with ".." and in a loop), and a source
// longer than a worksheet.
#include "excel_exports.h"
#include "small_file_system.h"
#include "test_environment.h"
#include "workbook_reader.h"
#include "xlsx_sheet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>

#include <cmath>
#include <memory>

namespace {
// One title per value of a scan point, in the order the columns are written: angle, distance,
// signal strength. The exporter takes its header row from the caller, so the successful and the
// failing scan exports both pass this list.
const QStringList kScanHeaders = {QStringLiteral("角度"), QStringLiteral("距离"), QStringLiteral("信号强度")};

// Turns a fixed table into a pull-style source: each call hands out one row and returns false once
// the table is used up. The position sits behind a shared pointer, so copies of the callable
// continue from the same row instead of starting again. A source therefore serves one export, and
// each export below builds its own.
RowSource rowsOf(const QVector<QVector<QVariant>> &rows) {
  auto next = std::make_shared<int>(0);
  return [rows, next](RowCells &cells) {
    if (*next >= rows.size()) return false;
    const QVector<QVariant> &row = rows[(*next)++];
    // Only a pointer and a count are handed over. They stay valid because the callable holds its
    // own copy of the table, which also lets callers pass a temporary such as rowsOf({{1.0}}).
    cells = {row.constData(), row.size()};
    return true;
  };
}
}  // namespace

// Each test runs an export and judges it twice: by the returned result (success, error text, row
// counts) and by what is really on disk, read back as a workbook or compared as raw bytes and
// folder listings. Slots ending in _data supply the rows for the slot of the same name, which Qt
// Test then runs once per row. Table exports pull their rows from a source, mostly one made by
// rowsOf. Most file names are relative, so the tests share the current folder, and each uses names
// or folders of its own there.
class TestExcelExports : public QObject {
  Q_OBJECT
  std::unique_ptr<TestEnvironment> env;

 private slots:
  void initTestCase() { env = std::make_unique<TestEnvironment>(); }

  void scanWorkbookHoldsTheRawPoints() {
    LaserScan scan;
    // The stored single-precision -π/2 is a hair below the exact value: 270 up to rounding.
    scan.points = {{float(-M_PI / 2), 1.25f, 7.0f}, {0.0f, 0.1f, 300.7f}, {7.0f, 0.0f, 0.0f}, {float(2 * M_PI), 2.0f, 1.0f}};
    // The result counts data rows only, 4 here, while the sheet read back has 5 because the header
    // is one of its rows.
    scan.pointCount = 4;
    const ExportResult result = exportScanWorkbook(QStringLiteral("scan.xlsx"), scan, kScanHeaders);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.rowsWritten, 4);

    const WorkbookContent book = readWorkbook(QStringLiteral("scan.xlsx"));
    QVERIFY2(book.ok, qPrintable(book.error));
    QCOMPARE(book.sheets, QStringList{QStringLiteral("Sheet1")});
    QCOMPARE(book.rows.size(), 5);
    QCOMPARE(book.rows[0].toArray(), QJsonArray({"角度", "距离", "信号强度"}));
    const double down = book.rows[1].toArray()[0].toDouble();
    QVERIFY2(std::abs(down - 269.9999975) < 1e-6, qPrintable(QString::number(down, 'g', 12)));
    // QCOMPARE on doubles allows a small relative error, but against 0.0 that leaves no tolerance:
    // an angle of zero must come back as exactly zero.
    QCOMPARE(book.rows[2].toArray()[0].toDouble(), 0.0);
    // 7 radians is about 401.07 degrees, more than a full turn, so one turn is taken off and about
    // 41.07 is expected.
    QCOMPARE(book.rows[3].toArray()[0].toDouble(), double(7.0f) * 180.0 / M_PI - 360.0);
    // Starts at 1 to skip the header. The range is half open, which matters for the last point:
    // single-precision 2π is slightly above the exact value, so it must wrap to just over 0 and
    // not appear as 360.
    for (int row = 1; row < book.rows.size(); ++row) {
      const double angle = book.rows[row].toArray()[0].toDouble();
      QVERIFY2(angle >= 0.0 && angle < 360.0, qPrintable(QString::number(angle)));
    }
    // Ranges and intensities widened from single precision without rounding.
    QCOMPARE(book.rows[2].toArray()[1].toDouble(), double(0.1f));
    // As a double, 300.7f is about 300.7000122. A value rounded back to 300.7 would differ by far
    // more than QCOMPARE allows.
    QCOMPARE(book.rows[2].toArray()[2].toDouble(), double(300.7f));
    for (const char *letter : {"A", "B", "C"}) {
      const double width = book.widths.value(QLatin1String(letter)).toDouble();
      QVERIFY2(width >= 15.0 && width < 16.0, letter);
    }
    QVERIFY(!book.widths.contains(QStringLiteral("D")));
  }

  void tableWorkbookKeepsTextAndNumbers() {
    const QStringList headers = {"时间", "序列号", "雷达名", "角度", "距离"};
    const QVector<QVector<QVariant>> rows = {
        {QStringLiteral("2024-05-01 12:00:00.000"), QStringLiteral("0000000000000000"), QStringLiteral("RV7"), 1.5, 1234.5},
        {QStringLiteral("2024-05-01 12:00:00.001"), QVariant(), QStringLiteral("名字"), 0, qlonglong(7)},
    };
    const ExportResult result = exportTableWorkbook(QStringLiteral("table.xlsx"), headers, rowsOf(rows));
    QVERIFY2(result.ok, qPrintable(result.error));
    const WorkbookContent book = readWorkbook(QStringLiteral("table.xlsx"));
    QVERIFY2(book.ok, qPrintable(book.error));
    QCOMPARE(book.rows.size(), 3);
    QCOMPARE(book.rows[0].toArray(), QJsonArray::fromStringList(headers));
    // The serial number stays text: its leading zeros are part of it.
    QCOMPARE(book.rows[1].toArray(),
             QJsonArray({"2024-05-01 12:00:00.000", "0000000000000000", "RV7", 1.5, 1234.5}));
    // The null QVariant reads back as an empty cell in its own column, so the values after it
    // don't shift left. The int and the qlonglong both become plain numbers.
    QCOMPARE(book.rows[2].toArray(), QJsonArray({"2024-05-01 12:00:00.001", QJsonValue(), "名字", 0, 7}));
    QVERIFY(std::abs(book.widths.value("A").toDouble() - 22.7) < 0.7);
    QVERIFY(std::abs(book.widths.value("B").toDouble() - 20.7) < 0.7);
    QVERIFY(std::abs(book.widths.value("C").toDouble() - 18.7) < 0.7);
    // Column D holds angles here and still has no width of its own: only the first three columns
    // get one, however many the table has.
    QVERIFY(!book.widths.contains(QStringLiteral("D")));

    // A source that ends at once is no error; the workbook then holds the header row alone.
    QVERIFY(exportTableWorkbook(QStringLiteral("empty.xlsx"), headers, rowsOf({})).ok);
    QCOMPARE(readWorkbook(QStringLiteral("empty.xlsx")).rows.size(), 1);
  }

  void xlsxSuffix_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("none") << "data" << "data.xlsx";
    QTest::newRow("lower") << "data.xlsx" << "data.xlsx";
    QTest::newRow("upper") << "data.XLSX" << "data.XLSX";
    QTest::newRow("mixed") << "data.Xlsx" << "data.Xlsx";
    // Only the end of the name counts, so a suffix further in, or in a folder's name as in the
    // next row, does not stop one from being added.
    QTest::newRow("in the middle") << "data.xlsx.bak" << "data.xlsx.bak.xlsx";
    QTest::newRow("in a folder name") << "/tmp/a.xlsx/data" << "/tmp/a.xlsx/data.xlsx";
    // A different extension is kept and added to, not replaced.
    QTest::newRow("other extension") << "data.xls" << "data.xls.xlsx";
  }
  void xlsxSuffix() {
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QCOMPARE(withXlsxSuffix(typed), saved);
  }

  void unwritablePathFailsAndLeavesNoFile_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "no/such/folder/scan.xlsx" << "No such file or directory";
    QTest::newRow("a folder") << "folder.xlsx" << "Is a directory";
  }
  void unwritablePathFailsAndLeavesNoFile() {
    QFETCH(QString, fileName);
    QFETCH(QString, reason);
    // Made before the listing is taken, so that the folder is part of the expected state. For the
    // second data row it already exists, which mkpath accepts.
    QDir().mkpath(QStringLiteral("folder.xlsx"));
    // Hidden entries are listed too, so a leftover temporary file with a dot name would show up in
    // the comparison.
    const QStringList before = QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    LaserScan scan;
    scan.points = {{0.0f, 1.0f, 1.0f}};
    const ExportResult result = exportScanWorkbook(fileName, scan, kScanHeaders);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, reason);
    // Asks for a regular file rather than mere existence, because in the second case a folder of
    // that name is there and must stay.
    QVERIFY(!QFileInfo(fileName).isFile());
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
  }

  // The disk is full or read-only when a workbook is exported: the system's reason, and the
  // folder as it was: an earlier workbook of that name whole, no file under a new name, nothing
  // of the new workbook left anywhere.
  void failedExportLeavesTheFolderAsItWas_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk, over a workbook") << false << true << "No space left on device";
    QTest::newRow("full disk, a new name") << false << false << "No space left on device";
    QTest::newRow("read-only, over a workbook") << true << true << "Read-only file system";
    QTest::newRow("read-only, a new name") << true << false << "Read-only file system";
  }
  void failedExportLeavesTheFolderAsItWas() {
    QFETCH(bool, readOnly);
    QFETCH(bool, replacing);
    QFETCH(QString, reason);
    SmallFileSystem small;
    if (!small.mount()) QSKIP("a small tmpfs needs root");
    const QString target = small.path(QStringLiteral("old.xlsx"));
    const QStringList headers = {QStringLiteral("n"), QStringLiteral("text")};
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < 20000; ++i) rows.append({double(i), QStringLiteral("row %1").arg(i)});
    QByteArray before;
    if (replacing) {
      // The earlier workbook has to be written while the disk still takes writes. It gets 3 rows
      // against the 20000 of the failing export, so the two cannot be mistaken for each other.
      QVERIFY(exportTableWorkbook(target, headers, rowsOf(rows.mid(0, 3))).ok);
      QFile old(target);
      QVERIFY(old.open(QIODevice::ReadOnly));
      before = old.readAll();
    }
    QVERIFY(readOnly ? small.setReadOnly(true) : small.fill());

    const ExportResult result = exportTableWorkbook(target, headers, rowsOf(rows));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, reason);
    QStringList expected;
    // The file that takes up the space is expected in the listing on the full disk only; the names
    // are added in the sorted order that entryList returns.
    if (!readOnly) expected << QStringLiteral("filler");
    if (replacing) expected << QStringLiteral("old.xlsx");
    QCOMPARE(QDir(small.path(QString())).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             expected);
    if (!replacing) return;
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), before);
    // Header plus the 3 earlier rows.
    QCOMPARE(readWorkbook(target).rows.size(), 4);
  }

  // A workbook exported over a symbolic link replaces what the link leads to, as writing into
  // it would; the link stays.
  void exportOverALinkReplacesItsTarget() {
    QDir().mkpath(QStringLiteral("linked"));
    // QFile::link fails when the name is already taken, so a link left from before is removed;
    // this removes the link, not its target.
    QFile::remove(QStringLiteral("link.xlsx"));
    QVERIFY(exportTableWorkbook(QStringLiteral("linked/book.xlsx"), {QStringLiteral("n")}, rowsOf({{1.0}})).ok);
    QVERIFY(QFile::link(QStringLiteral("linked/book.xlsx"), QStringLiteral("link.xlsx")));
    // Two rows this time instead of one, so the 3 rows read from the target, header included,
    // prove that it was replaced.
    QVERIFY(exportTableWorkbook(QStringLiteral("link.xlsx"), {QStringLiteral("n")}, rowsOf({{1.0}, {2.0}})).ok);
    QVERIFY(QFileInfo(QStringLiteral("link.xlsx")).isSymLink());
    QCOMPARE(readWorkbook(QStringLiteral("linked/book.xlsx")).rows.size(), 3);
    QCOMPARE(QDir(QStringLiteral("linked")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("book.xlsx")});
  }

  // Links that climb with "..": the workbook replaces the file the kernel opens through them,
  // and the file that cleaning the path by its letters would name stays byte for byte. Links in
  // a loop lead nowhere: the export is refused with the kernel's reason and the link stays.
  void exportThroughLinksWithDotsReplacesWhatTheKernelOpens() {
    QDir root(QStringLiteral("dots"));
    QVERIFY(root.mkpath(QStringLiteral("a")));
    QVERIFY(root.mkpath(QStringLiteral("x/y")));
    QVERIFY(QFile::link(QStringLiteral("../x/y"), root.filePath(QStringLiteral("a/ly"))));
    // The kernel follows a/ly to x/y first, so ".." leads to x and the link opens x/r.xlsx.
    // Shortening the text "a/ly/.." to "a" would give a/r.xlsx instead. Both files are created
    // below, so a wrong choice would find a file to overwrite.
    QVERIFY(QFile::link(QStringLiteral("a/ly/../r.xlsx"), root.filePath(QStringLiteral("dd.xlsx"))));
    QVERIFY(exportTableWorkbook(root.filePath(QStringLiteral("x/r.xlsx")), {QStringLiteral("n")}, rowsOf({{1.0}})).ok);
    QVERIFY(exportTableWorkbook(root.filePath(QStringLiteral("a/r.xlsx")), {QStringLiteral("other")}, rowsOf({})).ok);
    QFile unrelated(root.filePath(QStringLiteral("a/r.xlsx")));
    QVERIFY(unrelated.open(QIODevice::ReadOnly));
    const QByteArray before = unrelated.readAll();
    unrelated.close();

    const ExportResult result =
        exportTableWorkbook(root.filePath(QStringLiteral("dd.xlsx")), {QStringLiteral("n")}, rowsOf({{1.0}, {2.0}}));
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(QFileInfo(root.filePath(QStringLiteral("dd.xlsx"))).isSymLink());
    QCOMPARE(readWorkbook(root.filePath(QStringLiteral("x/r.xlsx"))).rows.size(), 3);
    // Opened again by name, because a handle kept open would go on reading the old file even if
    // another had been moved over its path.
    QVERIFY(unrelated.open(QIODevice::ReadOnly));
    QCOMPARE(unrelated.readAll(), before);
  }
  void exportThroughALinkLoopIsRefused() {
    QDir root(QStringLiteral("loop"));
    // Creates the folder "loop" itself, as the path is relative to root.
    QVERIFY(root.mkpath(QStringLiteral(".")));
    QVERIFY(QFile::link(QStringLiteral("two.xlsx"), root.filePath(QStringLiteral("one.xlsx"))));
    QVERIFY(QFile::link(QStringLiteral("one.xlsx"), root.filePath(QStringLiteral("two.xlsx"))));
    const ExportResult result =
        exportTableWorkbook(root.filePath(QStringLiteral("one.xlsx")), {QStringLiteral("n")}, rowsOf({{1.0}}));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("Too many levels of symbolic links"));
    QVERIFY(QFileInfo(root.filePath(QStringLiteral("one.xlsx"))).isSymLink());
    // QDir::System is needed here: Qt leaves out links that lead to no existing file unless it is
    // given.
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("one.xlsx"), QStringLiteral("two.xlsx")}));
  }

  // More rows than a worksheet holds: the sheet is filled and the rest is counted, not dropped
  // without a word.
  void rowsBeyondOneSheetAreCounted() {
    qint64 produced = 0;
    // Of the kMaxRows + 4 rows, kMaxRows - 1 fit under the header and 5 are left over. To report
    // that 5, the export has to keep pulling rows after the sheet is full.
    const qint64 total = XlsxSheet::kMaxRows + 4;  // the header takes one row of the sheet
    // Declared outside the source because the cells handed over point to it after the lambda
    // returns. One cell is reused for every row, so the long table never has to be held in memory.
    QVariant cell;
    const ExportResult result =
        exportTableWorkbook(QStringLiteral("full.xlsx"), {QStringLiteral("n")}, [&](RowCells &cells) {
          if (produced >= total) return false;
          cell = double(++produced);
          cells = {&cell, 1};
          return true;
        });
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.rowsWritten, XlsxSheet::kMaxRows - 1);
    QCOMPARE(result.rowsLeftOut, 5);
  }
};

QTEST_GUILESS_MAIN(TestExcelExports)
#include "test_excel_exports.moc"
