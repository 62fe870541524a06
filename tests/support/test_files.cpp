/*
 * Each call opens its own QFile, which closes itself on return; writing replaces the old contents
 * instead of appending.
 */
#include "test_files.h"

#include <QFile>

namespace testfiles {

QByteArray read(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace testfiles
