// The lidar model file "models/models.json": the input is the file's content. Whatever it holds,
// reading must say Read (a JSON array) or NotAModelList, never crash; every model read must come
// back unchanged from its own JSON; a list that was read must survive a rewrite exactly, and
// appending a model must keep every earlier element and add one.
//
// "Exactly" as far as JSON can carry it, which Qt 5.15 falls short of in two ways that are no
// fault of ours. A number reads back as the double it was written as: Qt keeps an integer
// beyond 2^53 exact while it holds it but writes it through a double (3111111111111111111 comes
// back as 3111111111111111000), so numbers are compared as doubles. And an object whose keys
// hold a NUL character (raw NUL bytes, which Qt's parser lets through) is sorted by one rule when
// parsed and by another when written, so it reads back with its keys in another order, where
// lookups by key miss; such files keep only the checks on how much was read and written.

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

bool sameJson(const QJsonValue &a, const QJsonValue &b);

bool sameJson(const QJsonArray &a, const QJsonArray &b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i)
    if (!sameJson(a.at(i), b.at(i))) return false;
  return true;
}

bool sameJson(const QJsonValue &a, const QJsonValue &b) {
  if (a.type() != b.type()) return false;
  if (a.isDouble()) return a.toDouble() == b.toDouble();
  if (a.isArray()) return sameJson(a.toArray(), b.toArray());
  if (!a.isObject()) return a == b;
  const QJsonObject x = a.toObject();
  const QJsonObject y = b.toObject();
  if (x.keys() != y.keys()) return false;
  for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
    if (!sameJson(i.value(), j.value())) return false;
  return true;
}

bool hasKeyWithNul(const QJsonValue &value) {
  if (value.isArray()) {
    for (const QJsonValue &element : value.toArray())
      if (hasKeyWithNul(element)) return true;
  } else if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto i = object.begin(); i != object.end(); ++i)
      if (i.key().contains(QChar(0)) || hasKeyWithNul(i.value())) return true;
  }
  return false;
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
  const bool keysSortAlike = !hasKeyWithNul(read.models);
  FUZZ_CHECK(again.models.size() == read.models.size());
  FUZZ_CHECK(!keysSortAlike || sameJson(again.models, read.models));
  FUZZ_CHECK(appendLidarModel(copyPath, first).isEmpty());
  const LidarModelFile appended = readLidarModelFile(copyPath);
  FUZZ_CHECK(appended.state == LidarModelFile::Read);
  FUZZ_CHECK(appended.models.size() == read.models.size() + 1);
  for (int i = 0; keysSortAlike && i < read.models.size(); ++i)
    FUZZ_CHECK(sameJson(appended.models.at(i), read.models.at(i)));
  FUZZ_CHECK(sameModel(lidarModelFromJson(appended.models.last().toObject()), first));
  return 0;
}
