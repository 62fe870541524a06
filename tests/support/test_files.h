#pragma once
// Whole-file reads and writes for test fixtures.

#include <QByteArray>
#include <QString>

namespace testfiles {
// The file's bytes; a null array when it cannot be read.
QByteArray read(const QString &path);
bool write(const QString &path, const QByteArray &bytes);
}  // namespace testfiles
