#include "path_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows on one open before it gives up with ELOOP.
constexpr int kMostLinks = 40;

// The folder with its own links resolved, when it exists; as it stands otherwise.
QString realFolder(const QString &folder) {
  char resolved[PATH_MAX];
  if (::realpath(QFile::encodeName(folder).constData(), resolved)) return QFile::decodeName(resolved);
  return folder;
}

}  // namespace

QString pathThroughLinks(const QString &path) {
  QString current = QFileInfo(path).absoluteFilePath();
  for (int hop = 0; hop < kMostLinks; ++hop) {
    const QString folder = realFolder(QFileInfo(current).absolutePath());
    current = QDir(folder).filePath(QFileInfo(current).fileName());
    const QByteArray name = QFile::encodeName(current);
    struct stat status;
    if (::lstat(name.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(name.constData(), target, sizeof target - 1);
    if (length <= 0) return current;
    target[length] = '\0';
    const QString linked = QFile::decodeName(target);
    current = QDir::isAbsolutePath(linked) ? linked : QDir(folder).filePath(linked);
  }
  return current;
}

