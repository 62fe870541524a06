#pragma once
// The models the start dialog offers: every entry of the model file, in file order, plus the
// models added through the model editor during this run. The dialog's model box mirrors names()
// item for item and adds its custom entry after them.
//
// Two entries with one name give two items, while the map keeps the later one; that is how
// existing files with duplicates have always been shown.
//
// The file comes first: an addition has been written by the editor before adopt() runs, and
// removeAt() changes the list only after the file was rewritten. A file that exists but is no
// model list offers no models and is never rewritten, so a typo in a hand-edited file costs the
// user nothing but a fix.

#include "scan_records.h"

#include <QMap>
#include <QString>
#include <QStringList>

class LidarModelList {
 public:
  explicit LidarModelList(const QString &filePath);

  // Replaces the list by the file's content; a missing or unusable file gives an empty list.
  void load();

  const QString &filePath() const { return m_filePath; }
  const QStringList &names() const { return m_names; }
  const QMap<QString, LidarModel> &models() const { return m_models; }
  bool contains(const QString &name) const { return m_models.contains(name); }

  // The item to select at start: the first one named savedName when that is a known model,
  // otherwise the first item (0; with no models that is the custom entry after the list).
  int initialIndex(const QString &savedName) const;

  // Takes a model that the model editor has appended to the file. The editor hands its record
  // over with applyZeroOffset holding the value it wrote as "hasZeroCalibration"; the list
  // negates it, as reading the file would, so the model is the same before and after a restart.
  void adopt(const LidarModel &fromEditor);

  struct Removal {
    enum Outcome {
      Removed,    // file rewritten without the first entry of that name; item and map entry gone
      NotInFile,  // the file (changed by someone else) no longer has it; rewritten, list unchanged
      Failed,     // file not rewritten ('error' says why); list unchanged
    };
    Outcome outcome = Failed;
    QString error;
  };
  // Deletes the model of item 'index' from the file, then from the list. Entries that are not
  // touched keep every key, also keys this program does not know.
  Removal removeAt(int index);

 private:
  QString m_filePath;
  QStringList m_names;
  QMap<QString, LidarModel> m_models;
};
