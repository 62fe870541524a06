#pragma once
// The lidar model file "models/models.json" beside the program: a UTF-8 JSON array with one
// object per model, each with fifteen keys. The start dialog's model list reads and rewrites it,
// the model editor appends to it; both go through these functions so that the file has one
// reading rule and one writing rule.
//
// Reading is lenient, as hand-edited files expect: a missing key or a value of another JSON type
// reads as 0, false or an empty text, a number counts only when it is integral, and 1 is not a
// boolean. "hasZeroCalibration" stores the negation of LidarModel::applyZeroOffset; stored files
// rely on that inversion.
//
// Writing never loses the old content: the new document goes to a temporary file that replaces
// the old one only once it is completely on disk, and a file that exists but is no model list is
// refused instead of being replaced.

#include "scan_records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// "<program folder>/models/models.json"; logs the path at info level, creates nothing.
QString lidarModelsFilePath();

LidarModel lidarModelFromJson(const QJsonObject &object);
// All fifteen keys, "hasZeroCalibration" = !applyZeroOffset.
QJsonObject lidarModelToJson(const LidarModel &model);

struct LidarModelFile {
  enum State {
    Missing,        // no file: an empty list, and a write creates the file if its folder exists
    Read,           // parsed; 'models' holds the array (elements need not be objects)
    Unreadable,     // exists but cannot be read; 'error' is the file's error text
    NotAModelList,  // read, but no JSON array; 'error' says what is wrong
  };
  State state = Missing;
  QJsonArray models;
  QString error;

  // Whether rewriting the file keeps everything it held.
  bool canBeRewritten() const { return state == Missing || state == Read; }
};

LidarModelFile readLidarModelFile(const QString &path);

// Replaces the file by 'models' as an indented JSON document (four spaces, keys in ascending
// order). Returns an empty text on success; otherwise the error text, and the old file is as it was.
QString writeLidarModelFile(const QString &path, const QJsonArray &models);

// Reads the file, appends the model as the last element and writes the file back. A file that
// exists but is no model list is left untouched and reported. Empty text on success.
QString appendLidarModel(const QString &path, const LidarModel &model);
