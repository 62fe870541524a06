#include "path_links.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows on one open before it gives up with ELOOP.
constexpr int kMostLinks = 40;

QStringList componentsOf(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

QString joined(const QStringList &components) {
  return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

}  // namespace

QString pathThroughLinks(const QString &path, QString *refusal) {
  // One component at a time, as the kernel walks it: the folders reached so far hold no link, so
  // ".." is the parent of where a link led, not of the link; cleaning "a/link/.." by its letters
  // would give "a", somewhere else.
  QStringList reached;
  QStringList left = componentsOf(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
  int links = 0;
  const auto refuse = [refusal](int error) {
    if (refusal) *refusal = qt_error_string(error);
    return QString();
  };
  while (!left.isEmpty()) {
    const QString component = left.takeFirst();
    if (component == QLatin1String(".")) continue;
    if (component == QLatin1String("..")) {
      if (!reached.isEmpty()) reached.removeLast();
      continue;
    }
    reached << component;
    const QByteArray name = QFile::encodeName(joined(reached));
    if (name.size() >= PATH_MAX) return refuse(ENAMETOOLONG);
    struct stat status;
    // Missing, or no link: a folder to go into (or the file at the end).
    if (::lstat(name.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) continue;
    if (++links > kMostLinks) return refuse(ELOOP);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(name.constData(), target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    const QString linked = QFile::decodeName(target);
    // A relative target starts in the link's own folder.
    reached.removeLast();
    if (QDir::isAbsolutePath(linked)) reached.clear();
    left = componentsOf(linked) + left;
  }
  return joined(reached);
}
