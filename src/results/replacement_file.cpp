#include "replacement_file.h"

#include "level_loggers.h"
#include "path_links.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString folderOf(const QString &path) { return QFileInfo(path).absolutePath(); }

bool syncPath(const QByteArray &path, int flags) {
  const int descriptor = ::open(path.constData(), flags | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  const int error = errno;
  ::close(descriptor);
  errno = error;
  return synced;
}

}  // namespace

ReplacementFile::ReplacementFile(const QString &target) {
  m_target = pathThroughLinks(target, &m_error);
  // Links that go round in a loop lead to no file: writing through them would fail as well.
  if (m_target.isEmpty()) return;
  const QFileInfo info(m_target);
  struct stat replaced;
  const bool replaces = ::stat(QFile::encodeName(m_target).constData(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  // Hidden, and a name of its own: two exports to one folder never share it. A long target name
  // is shortened, so that what is added to it cannot take the name beyond what a folder holds.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = QStringLiteral(".%1.%2.part")
                             .arg(info.fileName().left(64))
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    const QString path = QDir(info.absolutePath()).filePath(name);
    // 0666 less the umask, as any new file gets.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      m_error = qt_error_string(errno);
      return;
    }
    // The new content keeps the access of what it replaces, as writing into that file would.
    if (replaces) ::fchmod(descriptor, replaced.st_mode & 07777);
    ::close(descriptor);
    m_path = path;
    return;
  }
  m_error = qt_error_string(EEXIST);
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  if (m_path.isEmpty()) return;
  ::unlink(QFile::encodeName(m_path).constData());
  m_path.clear();
}

bool ReplacementFile::commit() {
  if (m_path.isEmpty()) return false;
  const QByteArray path = QFile::encodeName(m_path);
  // On the disk before it takes the target's place: after a crash the target is the old file
  // or the whole new one, never a name for blocks that were not written yet.
  if (!syncPath(path, O_RDONLY) || ::rename(path.constData(), QFile::encodeName(m_target).constData()) != 0) {
    m_error = qt_error_string(errno);
    discard();
    return false;
  }
  m_path.clear();
  // The rename itself lasts once the folder is on the disk. Some file systems cannot sync a
  // folder; the file is in place all the same.
  if (!syncPath(QFile::encodeName(folderOf(m_target)), O_RDONLY | O_DIRECTORY))
    levelLogger(LogWarn).warn("folder of {} not synced: {}", m_target.toStdString(), qt_error_string(errno).toStdString());
  return true;
}
