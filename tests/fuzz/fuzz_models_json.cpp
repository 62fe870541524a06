// The lidar model file "models/models.json": the input is the file's content. Whatever it holds,
// reading must say Read (a JSON array) or NotAModelList, never crash; every model read must come
// back unchanged from its own JSON; a list that was read must survive a rewrite exactly, and
// appending a model must keep every earlier element and add one.

#include "fuzz_input.h"
#include "lidar_model_json.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

bool sameModel(const LidarModel &a, const LidarModel &b) {
  return a.lidarName == b.lidarName && a.hostname == b.hostname && a.baudrate == b.baudrate &&
         a.samplerate == b.samplerate && a.byteSize == b.byteSize && a.code == b.code &&
         a.lidarType == b.lidarType && a.azimuthOrigin == b.azimuthOrigin &&
         a.version == b.version && a.applyZeroOffset == b.applyZeroOffset &&
         a.channel == b.channel && a.intensity == b.intensity && a.lidarDtr == b.lidarDtr &&
         a.singlePoint == b.singlePoint && a.noSecondLevel == b.noSecondLevel;
}

// Integral numbers within 32 bits count, everything else reads as 0.
void checkInteger(const QJsonObject &object, const char *key, int32_t read) {
  const QJsonValue value = object.value(QLatin1String(key));
  const double number = value.toDouble();
  const bool counts = value.isDouble() && std::trunc(number) == number &&
                      number >= -2147483648.0 && number <= 2147483647.0;
  FUZZ_CHECK(read == (counts ? int32_t(number) : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("models.json"));
  const QString copyPath = folder.filePath(QStringLiteral("rewritten.json"));
  {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
  }
  const LidarModelFile read = readLidarModelFile(path);
  FUZZ_CHECK(read.state == LidarModelFile::Read || read.state == LidarModelFile::NotAModelList);
  FUZZ_CHECK((read.state == LidarModelFile::Read) == read.error.isEmpty());
  if (read.state != LidarModelFile::Read) {
    // A file that is no model list is refused, not replaced.
    FUZZ_CHECK(!appendLidarModel(path, LidarModel()).isEmpty());
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    FUZZ_CHECK(file.readAll() == QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
  }

  LidarModel first;
  bool haveFirst = false;
  for (const QJsonValue &element : read.models) {
    const QJsonObject object = element.toObject();
    const LidarModel model = lidarModelFromJson(object);
    checkInteger(object, "baudrate", model.baudrate);
    checkInteger(object, "samplerate", model.samplerate);
    checkInteger(object, "byteSize", model.byteSize);
    checkInteger(object, "code", model.code);
    checkInteger(object, "lidarType", model.lidarType);
    checkInteger(object, "azimuthOrigin", model.azimuthOrigin);
    checkInteger(object, "version", model.version);
    FUZZ_CHECK(model.channel == (object.value(QLatin1String("channel")) == QJsonValue(true)));
    FUZZ_CHECK(model.applyZeroOffset ==
               (object.value(QLatin1String("hasZeroCalibration")) != QJsonValue(true)));
    const QJsonObject written = lidarModelToJson(model);
    FUZZ_CHECK(written.size() == 15);
    FUZZ_CHECK(sameModel(lidarModelFromJson(written), model));
    if (!haveFirst && element.isObject()) {
      first = model;
      haveFirst = true;
    }
  }

  // Rewriting keeps every element, and appending adds exactly one at the end.
  QFile::remove(copyPath);
  FUZZ_CHECK(writeLidarModelFile(copyPath, read.models).isEmpty());
  const LidarModelFile again = readLidarModelFile(copyPath);
  FUZZ_CHECK(again.state == LidarModelFile::Read);
  FUZZ_CHECK(again.models == read.models);
  FUZZ_CHECK(appendLidarModel(copyPath, first).isEmpty());
  const LidarModelFile appended = readLidarModelFile(copyPath);
  FUZZ_CHECK(appended.state == LidarModelFile::Read);
  FUZZ_CHECK(appended.models.size() == read.models.size() + 1);
  for (int i = 0; i < read.models.size(); ++i) FUZZ_CHECK(appended.models.at(i) == read.models.at(i));
  FUZZ_CHECK(sameModel(lidarModelFromJson(appended.models.last().toObject()), first));
  return 0;
}
