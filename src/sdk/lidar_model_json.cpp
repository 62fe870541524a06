/*
 * Converts lidar models to JSON objects and back, and reads, replaces or extends the array file
 * that holds them. The small readers at the top turn a missing or mistyped value into a default,
 * so decoding an object cannot fail. File problems come back as a state with a text from the read,
 * and as a text alone from the write and the append. An append runs through read, state check,
 * conversion and write, in that order.
 */
#include "lidar_model_json.h"

#include "level_loggers.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace {

// A missing key yields an undefined value, which fails the type test just as a value of another
// type does.
QString readString(const QJsonObject &object, const char *key) {
  const QJsonValue value = object.value(QLatin1String(key));
  return value.isString() ? value.toString() : QString();
}

// 230400 counts; 230400.5, "230400" and 1e12 (no 32-bit value) read as 0.
int32_t readInteger(const QJsonObject &object, const char *key) {
  const QJsonValue value = object.value(QLatin1String(key));
  // Qt reports isDouble() for whole JSON numbers as well, so this rejects only values that are not
  // numbers.
  if (!value.isDouble()) return 0;
  const double number = value.toDouble();
  if (std::trunc(number) != number) return 0;
  // Must come before the cast, because converting a double outside the target's range is undefined
  // behaviour. 2147483647 passes, 2147483648 reads as 0.
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(number);
}

bool readBool(const QJsonObject &object, const char *key) {
  const QJsonValue value = object.value(QLatin1String(key));
  return value.isBool() && value.toBool();
}

}  // namespace

QString lidarModelsFilePath() {
  // Needs a living QCoreApplication; without one applicationDirPath() is empty and the path would
  // start at "/models".
  const QString path = QStringLiteral("%1/models/models.json").arg(QCoreApplication::applicationDirPath());
  levelLogger(LogInfo).info("雷达配置文件路径 {}", path.toStdString());
  return path;
}

LidarModel lidarModelFromJson(const QJsonObject &object) {
  LidarModel model;
  model.lidarName = readString(object, "lidarName");
  model.hostname = readString(object, "hostname");
  model.baudrate = readInteger(object, "baudrate");
  model.samplerate = readInteger(object, "samplerate");
  model.byteSize = readInteger(object, "byteSize");
  model.version = readInteger(object, "version");
  model.code = readInteger(object, "code");
  model.lidarType = readInteger(object, "lidarType");
  model.azimuthOrigin = readInteger(object, "azimuthOrigin");
  model.channel = readBool(object, "channel");
  model.intensity = readBool(object, "intensity");
  model.singlePoint = readBool(object, "singlePoint");
  model.lidarDtr = readBool(object, "lidarDtr");
  model.noSecondLevel = readBool(object, "noSecondLevel");
  // A missing key reads as false, so a model stored without it gets applyZeroOffset = true.
  model.applyZeroOffset = !readBool(object, "hasZeroCalibration");
  return model;
}

// Mirror of lidarModelFromJson: the key texts must match there exactly, since a misspelt key is
// not reported but silently reads back as the default.
QJsonObject lidarModelToJson(const LidarModel &model) {
  QJsonObject object;
  object.insert(QStringLiteral("lidarName"), model.lidarName);
  object.insert(QStringLiteral("hostname"), model.hostname);
  object.insert(QStringLiteral("baudrate"), model.baudrate);
  object.insert(QStringLiteral("samplerate"), model.samplerate);
  object.insert(QStringLiteral("byteSize"), model.byteSize);
  object.insert(QStringLiteral("version"), model.version);
  object.insert(QStringLiteral("code"), model.code);
  object.insert(QStringLiteral("lidarType"), model.lidarType);
  object.insert(QStringLiteral("azimuthOrigin"), model.azimuthOrigin);
  object.insert(QStringLiteral("channel"), model.channel);
  object.insert(QStringLiteral("intensity"), model.intensity);
  object.insert(QStringLiteral("singlePoint"), model.singlePoint);
  object.insert(QStringLiteral("lidarDtr"), model.lidarDtr);
  object.insert(QStringLiteral("noSecondLevel"), model.noSecondLevel);
  object.insert(QStringLiteral("hasZeroCalibration"), !model.applyZeroOffset);
  return object;
}

LidarModelFile readLidarModelFile(const QString &path) {
  LidarModelFile result;
  QFile file(path);
  // Tested before opening, because a failed open alone would not tell a missing file, which may be
  // created, from an existing one that must not be replaced.
  if (!file.exists()) return result;
  if (!file.open(QIODevice::ReadOnly)) {
    result.state = LidarModelFile::Unreadable;
    result.error = file.errorString();
    return result;
  }
  const QByteArray text = file.readAll();
  // readAll() has no failure result of its own and just returns what it got. Without this check a
  // read that broke off would be reported as invalid JSON.
  if (file.error() != QFileDevice::NoError) {
    result.state = LidarModelFile::Unreadable;
    result.error = file.errorString();
    return result;
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
  // A file of zero bytes fails here too, so it counts as NotAModelList and not as an empty list.
  if (parseError.error != QJsonParseError::NoError) {
    result.state = LidarModelFile::NotAModelList;
    result.error = QCoreApplication::translate("LidarModelFile", "文件不是有效的 JSON（第 %1 字节：%2），未作改动")
                       .arg(parseError.offset)
                       .arg(parseError.errorString());
    return result;
  }
  if (!document.isArray()) {
    result.state = LidarModelFile::NotAModelList;
    result.error = QCoreApplication::translate("LidarModelFile", "文件的顶层不是 JSON 数组，未作改动");
    return result;
  }
  result.state = LidarModelFile::Read;
  result.models = document.array();
  return result;
}

QString writeLidarModelFile(const QString &path, const QJsonArray &models) {
  // QSaveFile writes beside the target and renames over it on commit, so a failed write leaves
  // the previous list in place instead of a truncated file. Unbuffered, because the buffered
  // flush inside commit() takes a short write (disk full, file-size limit) for success and
  // would rename a truncated document over the list; here every short write is followed up,
  // and the write that fails reports why.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
  const QByteArray text = QJsonDocument(models).toJson(QJsonDocument::Indented);
  // Each turn offers the rest from offset 'written': if 600 of 1000 bytes are taken, the next
  // write starts at 600 with 400 bytes.
  for (qint64 written = 0; written < text.size();) {
    const qint64 chunk = file.write(text.constData() + written, text.size() - written);
    // Zero counts as a failure as well, since a write that makes no progress would otherwise
    // repeat for ever.
    if (chunk <= 0) {
      // Fetched before cancelWriting(), which puts its own message in place of the cause.
      const QString error = file.errorString();
      file.cancelWriting();
      return error;
    }
    written += chunk;
  }
  if (!file.commit()) return file.errorString();
  return QString();
}

QString appendLidarModel(const QString &path, const LidarModel &model) {
  LidarModelFile current = readLidarModelFile(path);
  // A missing file passes with an empty array, so the first append writes a list of one element.
  if (!current.canBeRewritten()) return current.error;
  // The existing elements stay as they were parsed and do not pass through LidarModel, so keys and
  // elements unknown to this code survive the rewrite.
  current.models.append(lidarModelToJson(model));
  return writeLidarModelFile(path, current.models);
}
