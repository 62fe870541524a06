// The model file as the start dialog's list reads it, and deleting from it.
#include "file_size_limit.h"
#include "lidar_model_json.h"
#include "lidar_model_list.h"
#include "orvix_settings.h"
#include "test_environment.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>

// Writes small JSON model files into a work directory and checks how LidarModelList loads them,
// picks a start item, adopts an appended model and deletes entries. File text passes through
// load() into two views that are checked separately: names(), in file order with duplicates, and
// models(), a map with one model per name. Tests that change something compare the list in memory
// with the file left on disk. They share one path, so init() removes the file before each test or
// data row. The metatype declaration lets LidarModel be a test data column.
Q_DECLARE_METATYPE(LidarModel)

namespace {

LidarModel defaults(const QString &name) {
  LidarModel model;
  model.lidarName = name;
  model.applyZeroOffset = true;  // "hasZeroCalibration" absent reads as false
  return model;
}

// A failing QCOMPARE returns from this helper only. The test is marked as failed, but its caller
// carries on with the next statement.
void compareModels(const LidarModel &actual, const LidarModel &expected) {
  QCOMPARE(actual.lidarName, expected.lidarName);
  QCOMPARE(actual.hostname, expected.hostname);
  QCOMPARE(actual.baudrate, expected.baudrate);
  QCOMPARE(actual.samplerate, expected.samplerate);
  QCOMPARE(actual.byteSize, expected.byteSize);
  QCOMPARE(actual.version, expected.version);
  QCOMPARE(actual.code, expected.code);
  QCOMPARE(actual.lidarType, expected.lidarType);
  QCOMPARE(actual.azimuthOrigin, expected.azimuthOrigin);
  QCOMPARE(actual.channel, expected.channel);
  QCOMPARE(actual.intensity, expected.intensity);
  QCOMPARE(actual.singlePoint, expected.singlePoint);
  QCOMPARE(actual.lidarDtr, expected.lidarDtr);
  QCOMPARE(actual.noSecondLevel, expected.noSecondLevel);
  QCOMPARE(actual.applyZeroOffset, expected.applyZeroOffset);
}

// The baudrates 1, 2 and 3 tell the entries apart where the names cannot. "factoryNote" is a key
// that LidarModel does not carry, so it shows whether a rewrite of the file preserves unknown
// data.
const QByteArray kThreeModels = R"([
  {"lidarName": "A", "baudrate": 1},
  {"lidarName": "B", "baudrate": 2, "factoryNote": "keep me"},
  {"lidarName": "A", "baudrate": 3}
])";

}  // namespace

class TestModelList : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  QString m_path;

 private slots:
  // Runs before every test function and every data row. The "missing file" row and the append test
  // rely on no file being left here by an earlier test.
  void init() {
    QDir(m_env.workDir()).mkpath(QStringLiteral("models"));
    m_path = m_env.workDir() + QStringLiteral("/models/models.json");
    QFile::remove(m_path);
  }

  void readingRules_data() {
    QTest::addColumn<QByteArray>("fileText");  // a null array: no file at all
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<LidarModel>("probe");     // the model expected under probe.lidarName

    LidarModel full;
    full.lidarName = QStringLiteral("RV7");
    full.hostname = QStringLiteral("192.168.1.100:8080");
    full.baudrate = 230400;
    full.samplerate = 20;
    full.byteSize = 8;
    full.version = 1;
    full.code = 101;
    full.lidarType = 4;
    full.azimuthOrigin = 2;
    // These values are chosen to differ from what an absent key gives, so a key that is not read
    // shows up. applyZeroOffset is the inverse of "hasZeroCalibration": true in the file becomes
    // false here.
    full.channel = full.intensity = full.singlePoint = full.lidarDtr = full.noSecondLevel = true;
    full.applyZeroOffset = false;
    QTest::newRow("every key") << QByteArray(R"([{"lidarName": "RV7", "hostname": "192.168.1.100:8080",
        "baudrate": 230400, "samplerate": 20, "byteSize": 8, "version": 1, "code": 101, "lidarType": 4,
        "azimuthOrigin": 2, "channel": true, "intensity": true, "singlePoint": true, "lidarDtr": true,
        "noSecondLevel": true, "hasZeroCalibration": true}])")
                               << QStringList{"RV7"} << full;

    QTest::newRow("only a name: defaults, zero offset applied")
        << QByteArray(R"([{"lidarName": "A"}])") << QStringList{"A"} << defaults("A");

    // 10.5 is not a whole number and 1e12 does not fit an int, so both count as wrong types. The
    // string "true" is no JSON boolean, so "hasZeroCalibration" reads as false and applyZeroOffset
    // stays true.
    QTest::newRow("values of the wrong type read as defaults")
        << QByteArray(R"([{"lidarName": "A", "hostname": 7, "baudrate": "230400", "samplerate": 10.5,
            "code": 1e12, "lidarType": null, "channel": 1, "intensity": "true", "hasZeroCalibration": "true"}])")
        << QStringList{"A"} << defaults("A");

    // -1.0 is a whole number, so it reads as the integer -1. A negative value must not be mistaken
    // for an absent one.
    LidarModel negative = defaults(QStringLiteral("N"));
    negative.code = -1;
    negative.byteSize = -1;
    QTest::newRow("negative integers count")
        << QByteArray(R"([{"lidarName": "N", "code": -1, "byteSize": -1.0}])") << QStringList{"N"} << negative;

    // The number 3 is not skipped. It keeps its place as item 0 with an empty name, so list
    // positions still match array positions.
    QTest::newRow("an element that is no object is a nameless model")
        << QByteArray(R"([3, {"lidarName": "B"}])") << QStringList{"", "B"} << defaults(QString());

    // Both A entries appear in names(), but the map holds baudrate 3 from the last one, not 1 from
    // the first.
    LidarModel later = defaults(QStringLiteral("A"));
    later.baudrate = 3;
    QTest::newRow("duplicates: two items, the map keeps the later")
        << kThreeModels << QStringList{"A", "B", "A"} << later;

    QTest::newRow("UTF-8 names") << QByteArray(R"([{"lidarName": "三模组雷达"}])")
                                 << QStringList{QStringLiteral("三模组雷达")} << defaults(QStringLiteral("三模组雷达"));

    QTest::newRow("missing file") << QByteArray() << QStringList() << LidarModel();
    // QByteArray("") is empty but not null, so a file of zero bytes is written, unlike in the row
    // above.
    QTest::newRow("empty file") << QByteArray("") << QStringList() << LidarModel();
    QTest::newRow("not JSON") << QByteArray("[{\"lidarName\": \"A\",") << QStringList() << LidarModel();
    QTest::newRow("top level is an object") << QByteArray(R"({"lidarName": "A"})") << QStringList() << LidarModel();
  }

  void readingRules() {
    QFETCH(QByteArray, fileText);
    QFETCH(QStringList, names);
    QFETCH(LidarModel, probe);
    if (!fileText.isNull()) QVERIFY(testfiles::write(m_path, fileText));

    LidarModelList list(m_path);
    list.load();
    QCOMPARE(list.names(), names);
    // Without names there is nothing to look up, so the probe of these rows is ignored.
    if (names.isEmpty()) {
      QVERIFY(list.models().isEmpty());
      return;
    }
    // Checked first because value() returns a default-constructed model for an unknown name, which
    // would hide the real cause.
    QVERIFY(list.contains(probe.lidarName));
    compareModels(list.models().value(probe.lidarName), probe);
  }

  // The list the build puts beside the program (read only): an RV7 and one model of every other
  // lidar type, each entry complete.
  void shippedListBesideTheProgram() {
    const QString shipped = OrvixGlobal::modelsFilePath();
    const LidarModelFile file = readLidarModelFile(shipped);
    QCOMPARE(file.state, LidarModelFile::Read);
    LidarModelList list(shipped);
    list.load();
    // Equal sizes show that load() drops no entry. A repeated name would leave the map smaller
    // than the name list, which the next check catches.
    QCOMPARE(list.names().size(), file.models.size());
    QCOMPARE(list.models().size(), list.names().size());  // no duplicate names
    QList<int> types;
    for (const QJsonValue &entry : file.models) {
      QCOMPARE(entry.toObject().size(), 15);
      // Reading an entry and writing it back must give the same object. A misspelt key or a value
      // of the wrong type would come back changed, even with the count of 15 right.
      QCOMPARE(lidarModelToJson(lidarModelFromJson(entry.toObject())), entry.toObject());
      types << entry.toObject().value("lidarType").toInt();
    }
    // Sorting makes the check independent of file order. The comparison then requires exactly five
    // entries, one for each type from 0 to 4.
    std::sort(types.begin(), types.end());
    QCOMPARE(types, (QList<int>{0, 1, 2, 3, 4}));
    const LidarModel rv7 = list.models().value(QStringLiteral("RV7"));
    QCOMPARE(rv7.lidarType, 4);
    QCOMPARE(rv7.baudrate, 230400);
  }

  void writingThenReadingGivesTheSameModel() {
    LidarModel model;
    model.lidarName = QStringLiteral("网络雷达");
    model.hostname = QStringLiteral("192.168.1.100:8080");
    model.samplerate = 20;
    model.byteSize = 16;
    model.code = 200;
    model.lidarType = 3;
    model.azimuthOrigin = 3;
    model.intensity = true;
    model.applyZeroOffset = false;
    const QJsonObject object = lidarModelToJson(model);
    QCOMPARE(object.size(), 15);
    // Checks the written key itself. If reading and writing both forgot the inversion, the round
    // trip below would still succeed.
    QCOMPARE(object.value("hasZeroCalibration").toBool(), true);
    compareModels(lidarModelFromJson(object), model);
  }

  void initialSelection() {
    QVERIFY(testfiles::write(m_path, kThreeModels));
    LidarModelList list(m_path);
    list.load();
    QCOMPARE(list.initialIndex(QStringLiteral("B")), 1);
    QCOMPARE(list.initialIndex(QStringLiteral("A")), 0);  // the first of two items named A
    QCOMPARE(list.initialIndex(QStringLiteral("gone")), 0);
    // A list that was never loaded also answers 0, so the result does not prove that an item
    // exists at that index.
    QCOMPARE(LidarModelList(m_env.workDir() + "/none.json").initialIndex(QStringLiteral("A")), 0);
  }

  void adoptedModelMatchesTheReloadedFile() {
    // The editor appends the model as chosen and hands over applyZeroOffset as it wrote
    // "hasZeroCalibration".
    LidarModel chosen = defaults(QStringLiteral("C"));
    chosen.code = 101;
    QVERIFY(appendLidarModel(m_path, chosen).isEmpty());
    LidarModel handedOver = chosen;
    // chosen has applyZeroOffset true, so the file gets "hasZeroCalibration" false and false is
    // handed over. adopt() has to turn that back into true, or the model would differ from the one
    // read after a restart.
    handedOver.applyZeroOffset = !chosen.applyZeroOffset;

    LidarModelList list(m_path);
    list.adopt(handedOver);
    LidarModelList restarted(m_path);
    restarted.load();
    QCOMPARE(list.names(), restarted.names());
    compareModels(list.models().value("C"), chosen);
    compareModels(restarted.models().value("C"), chosen);
  }

  void removeDeletesTheFirstEntryOfThatName() {
    QVERIFY(testfiles::write(m_path, kThreeModels));
    LidarModelList list(m_path);
    list.load();
    // Item 0 is the A with baudrate 1. The entry left at index 1 must therefore be the one with
    // baudrate 3.
    const LidarModelList::Removal removal = list.removeAt(0);
    QCOMPARE(removal.outcome, LidarModelList::Removal::Removed);
    QVERIFY(removal.error.isEmpty());
    QCOMPARE(list.names(), (QStringList{"B", "A"}));
    QVERIFY(!list.contains("A"));  // the other item named A stays, without a model behind it

    const QByteArray text = testfiles::read(m_path);
    // The surviving "factoryNote" shows that deletion keeps the other JSON entries as they are
    // instead of rebuilding them from LidarModel. QJsonObject orders its keys alphabetically,
    // which puts "baudrate" first.
    QVERIFY2(text.startsWith("[\n    {\n        \"baudrate\": 2,\n        \"factoryNote\": \"keep me\",\n"), text);
    const QJsonArray left = QJsonDocument::fromJson(text).array();
    QCOMPARE(left.size(), 2);
    QCOMPARE(left.at(1).toObject().value("baudrate").toInt(), 3);

    LidarModelList restarted(m_path);
    restarted.load();
    QCOMPARE(restarted.names(), (QStringList{"B", "A"}));
  }

  void removeOfAModelAnotherProgramDeleted() {
    QVERIFY(testfiles::write(m_path, kThreeModels));
    LidarModelList list(m_path);
    list.load();
    // Replaces the file after load(), so the list still shows three items while the file holds
    // only B.
    QVERIFY(testfiles::write(m_path, R"([{"lidarName":"B"}])"));
    const LidarModelList::Removal removal = list.removeAt(0);
    QCOMPARE(removal.outcome, LidarModelList::Removal::NotInFile);
    QCOMPARE(list.names(), (QStringList{"A", "B", "A"}));
    QVERIFY(list.contains("A"));
    // The file is rewritten even though nothing was removed: the compact text from above comes
    // back indented.
    QCOMPARE(testfiles::read(m_path), QByteArray("[\n    {\n        \"lidarName\": \"B\"\n    }\n]\n"));
  }

  void failedRemovalChangesNeitherFileNorList_data() {
    QTest::addColumn<QByteArray>("replacement");  // what the file holds at deletion time
    QTest::addColumn<bool>("writesFail");
    QTest::newRow("file no longer parses") << QByteArray("[{\"lidarName\": \"A\"") << false;
    QTest::newRow("file is no array") << QByteArray(R"({"models": []})") << false;
    // The content is valid here, so only the size limit can make the removal fail.
    QTest::newRow("write fails") << kThreeModels << true;
  }

  void failedRemovalChangesNeitherFileNorList() {
    QFETCH(QByteArray, replacement);
    QFETCH(bool, writesFail);
    QVERIFY(testfiles::write(m_path, kThreeModels));
    LidarModelList list(m_path);
    list.load();
    QVERIFY(testfiles::write(m_path, replacement));

    LidarModelList::Removal removal;
    {
      // The limit lives only for this block, so the checks below run after its end. 16 is far less
      // than the text of the two entries that would remain, so the new list cannot be written in
      // full.
      FileSizeLimit limit(writesFail ? 16 : RLIM_INFINITY);
      QVERIFY(limit.isActive());
      removal = list.removeAt(1);
    }
    QCOMPARE(removal.outcome, LidarModelList::Removal::Failed);
    QVERIFY(!removal.error.isEmpty());
    // The old content must survive byte for byte, which rules out truncating the file before the
    // new text is complete.
    QCOMPARE(testfiles::read(m_path), replacement);
    QCOMPARE(list.names(), (QStringList{"A", "B", "A"}));
    QVERIFY(list.contains("B"));
    // No temporary file is left beside the list.
    QCOMPARE(QDir(m_env.workDir() + "/models").entryList(QDir::Files), QStringList{"models.json"});
  }
};

// The tests use no widgets, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestModelList)
#include "test_model_list.moc"
