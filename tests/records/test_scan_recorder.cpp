// The recorder's file handling: the offered name, a new or truncated file holding exactly this
// recording, a stop before any scan, an unopenable path, and a medium that refuses writes part
// way through (the recording stops and keeps every whole frame before the refused one), also a
// full disk, told in the system's words; a recording that cannot start leaves no file.
#include "scan_recorder.h"

#include "file_size_limit.h"
#include "play_list_readers.h"
#include "record_fixtures.h"
#include "small_file_system.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestScanRecorder : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

  QString path(const char *name) const { return m_env.workDir() + QLatin1Char('/') + name; }

 private slots:
  void offeredNameIsTheStartTime_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("name");
    QTest::newRow("morning") << QDateTime(QDate(2022, 5, 27), QTime(9, 3, 7, 123)) << "2022-05-27T09-03-07-123.kvbag";
    QTest::newRow("24-hour clock") << QDateTime(QDate(2023, 12, 1), QTime(21, 45, 0, 5)) << "2023-12-01T21-45-00-005.kvbag";
  }
  void offeredNameIsTheStartTime() {
    QFETCH(QDateTime, start);
    QFETCH(QString, name);
    QCOMPARE(ScanRecorder::proposedFileName(start), name);
  }

  void recordingReplacesAnExistingFile() {
    const QString file = path("existing.kvbag");
    QVERIFY(recfix::writeFile(file, QByteArray(5000, 'x')));
    QFile handle;
    ScanRecorder recorder(handle);
    DataHeader header;
    header.frequency = 100;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1650000000123);
    QCOMPARE(recorder.start(file, header, 1, start), ScanRecorder::Start::Started);
    QVERIFY(recorder.isRecording());
    QCOMPARE(int(header.kind), 1);
    QCOMPARE(quint64(header.startTimeNs), quint64(1650000000123) * 1000000);
    const LaserScan a = recfix::distinctScan(160), b = recfix::distinctScan(7);
    QVERIFY(recorder.append(a));
    QVERIFY(recorder.append(b));
    QVERIFY(recorder.stop());
    QVERIFY(!recorder.isRecording());
    QVERIFY(!handle.isOpen());

    const QByteArray frames = recfix::frameBytes(recfix::recordBytes(a, 160)) + recfix::frameBytes(recfix::recordBytes(b, 7));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QCOMPARE(bytes.size(), 30 + frames.size());
    QCOMPARE(bytes.mid(30), frames);
  }

  void stopBeforeAnyScanLeavesTheHeader() {
    const QString file = path("empty.kvbag");
    QFile handle;
    ScanRecorder recorder(handle);
    DataHeader header;
    QCOMPARE(recorder.start(file, header, 0, QDateTime::currentDateTime()), ScanRecorder::Start::Started);
    QVERIFY(recorder.stop());
    QCOMPARE(QFile(file).size(), qint64(30));
    PlayList list{LaserScan()};
    QVERIFY(readRecording(file, list, header).ok());
    QVERIFY(list.isEmpty());
  }

  void unopenablePathRecordsNothing() {
    QFile handle;
    ScanRecorder recorder(handle);
    DataHeader header;
    QCOMPARE(recorder.start(path("no/such/folder/x.kvbag"), header, 0, QDateTime::currentDateTime()),
             ScanRecorder::Start::OpenFailed);
    QVERIFY(!recorder.isRecording());
    QVERIFY(!recorder.errorText().isEmpty());
    QVERIFY(recorder.append(recfix::distinctScan(3)));  // nothing to do while not recording
  }

  // A recording that cannot start says why in the system's words and leaves no file behind:
  // neither where it could not be made nor an empty one where its header did not fit.
  void recordingThatCannotStartLeavesNoFile_data() {
    QTest::addColumn<QString>("medium");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << "full" << int(ScanRecorder::Start::WriteFailed) << "No space left on device";
    QTest::newRow("read-only file system") << "read-only" << int(ScanRecorder::Start::OpenFailed)
                                           << "Read-only file system";
    QTest::newRow("folder gone") << "gone" << int(ScanRecorder::Start::OpenFailed) << "No such file or directory";
  }
  void recordingThatCannotStartLeavesNoFile() {
    QFETCH(QString, medium);
    QFETCH(int, start);
    QFETCH(QString, reason);
    SmallFileSystem small;
    if (!small.mount()) QSKIP("a small tmpfs needs root");
    if (medium == QLatin1String("full")) QVERIFY(small.fill());
    if (medium == QLatin1String("read-only")) QVERIFY(small.setReadOnly(true));
    const QString file = small.path(medium == QLatin1String("gone") ? QStringLiteral("gone/rec.kvbag") : QStringLiteral("rec.kvbag"));
    const QStringList before = QDir(small.path(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QFile handle;
    ScanRecorder recorder(handle);
    DataHeader header;
    QCOMPARE(int(recorder.start(file, header, 0, QDateTime::currentDateTime())), start);
    QVERIFY(!recorder.isRecording());
    QVERIFY(!handle.isOpen());
    QCOMPARE(recorder.errorText(), reason);
    QCOMPARE(QDir(small.path(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
  }

  void refusedWriteStopsTheRecordingAtItsLastWholeFrame() {
    const QString file = path("full.kvbag");
    const LaserScan scan = recfix::distinctScan(160);
    const int frameSize = recfix::frameBytes(recfix::recordBytes(scan, 160)).size();
    QFile handle;
    ScanRecorder recorder(handle);
    DataHeader header;
    int accepted = 0;
    {
      // Room for the header and two and a half frames: the third frame is refused.
      FileSizeLimit limit(rlim_t(30 + 2 * frameSize + frameSize / 2));
      QVERIFY(limit.isActive());
      QCOMPARE(recorder.start(file, header, 0, QDateTime::currentDateTime()), ScanRecorder::Start::Started);
      while (accepted < 10000 && recorder.append(scan)) ++accepted;
    }
    QVERIFY2(accepted < 10000, "the refused write was never reported");
    QVERIFY(accepted >= 2);
    QVERIFY(!recorder.isRecording());
    QVERIFY(!handle.isOpen());
    QVERIFY(!recorder.errorText().isEmpty());
    QCOMPARE(QFile(file).size(), qint64(30 + 2 * frameSize));
    PlayList list;
    QVERIFY(readRecording(file, list, header).ok());
    QCOMPARE(list.size(), 2);
  }

  // The medium is full part way through a frame, as a disk filling up takes what fits of a
  // write: the recording stops with the system's own reason, and keeps every whole frame.
  void fullDiskStopsTheRecordingWithTheSystemsReason() {
    SmallFileSystem small;
    if (!small.mount()) QSKIP("a small tmpfs needs root");
    const QString file = small.path(QStringLiteral("full.kvbag"));
    const LaserScan scan = recfix::distinctScan(160);
    const int frameSize = recfix::frameBytes(recfix::recordBytes(scan, 160)).size();
    QFile handle;
    ScanRecorder recorder(handle);
    DataHeader header;
    QCOMPARE(recorder.start(file, header, 0, QDateTime::currentDateTime()), ScanRecorder::Start::Started);
    QVERIFY(small.fill());
    int accepted = 0;
    while (accepted < 100000 && recorder.append(scan)) ++accepted;
    QVERIFY2(accepted < 100000, "the refused write was never reported");
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.errorText(), QStringLiteral("No space left on device"));
    const qint64 size = QFile(file).size();
    QCOMPARE((size - 30) % frameSize, 0);
    PlayList list;
    QVERIFY(readRecording(file, list, header).ok());
    QCOMPARE(qint64(list.size()), (size - 30) / frameSize);
  }
};

QTEST_GUILESS_MAIN(TestScanRecorder)
#include "test_scan_recorder.moc"
