/*
 * Keeps two views of the models: names by item position, and a map for lookup by name. load() and
 * adopt() fill both from LidarModel records, while removeAt() edits the file's raw JSON array and
 * touches the views last, so its early returns leave them as they were.
 */
#include "lidar_model_list.h"

#include "lidar_model_json.h"

#include <QJsonValue>

LidarModelList::LidarModelList(const QString &filePath) : m_filePath(filePath) {}

void LidarModelList::load() {
  m_names.clear();
  m_models.clear();
  const LidarModelFile file = readLidarModelFile(m_filePath);
  if (file.state != LidarModelFile::Read) return;
  for (const QJsonValue &element : file.models) {
    // An element that is no object still gives an item: a model with no name and all defaults.
    const LidarModel model = lidarModelFromJson(element.toObject());
    m_names.append(model.lidarName);
    m_models.insert(model.lidarName, model);
  }
}

int LidarModelList::initialIndex(const QString &savedName) const {
  if (!m_models.contains(savedName)) return 0;
  return qMax(0, m_names.indexOf(savedName));
}

void LidarModelList::adopt(const LidarModel &fromEditor) {
  LidarModel model = fromEditor;
  model.applyZeroOffset = !fromEditor.applyZeroOffset;
  m_names.append(model.lidarName);
  m_models.insert(model.lidarName, model);
}

LidarModelList::Removal LidarModelList::removeAt(int index) {
  // The outcome starts as Failed, so the returns that set just an error report a failure.
  Removal result;
  if (index < 0 || index >= m_names.size()) {
    result.outcome = Removal::NotInFile;
    return result;
  }
  const QString name = m_names.at(index);
  // Read afresh, so that changes made to the file since load() survive the rewrite.
  LidarModelFile file = readLidarModelFile(m_filePath);
  if (!file.canBeRewritten()) {
    result.error = file.error;
    return result;
  }
  bool found = false;
  for (int i = 0; i < file.models.size(); ++i) {
    // Matched by name, because an item's position need not be its position in the file.
    if (file.models.at(i).toObject().value(QLatin1String("lidarName")).toString() == name) {
      file.models.removeAt(i);
      found = true;
      break;
    }
  }
  result.error = writeLidarModelFile(m_filePath, file.models);
  if (!result.error.isEmpty()) return result;
  if (!found) {
    result.outcome = Removal::NotInFile;
    return result;
  }
  m_models.remove(name);
  m_names.removeAt(index);
  result.outcome = Removal::Removed;
  return result;
}
