#pragma once
// A small file system of the test's own, for writes that a full disk or a read-only medium
// refuses. Header only.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A file system of 1200 KB (or the size given) of the test's own (a tmpfs, which only root may
// mount), that can be filled up or made read-only and given back. Unmounted when the test ends.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(int sizeKb = 1200) : m_options(QByteArray("size=") + QByteArray::number(sizeKb) + 'k') {}
  bool mount() {
    m_mounted = m_dir.isValid() && ::geteuid() == 0 &&
                ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, m_options.constData()) == 0;
    return m_mounted;
  }
  ~SmallFileSystem() {
    if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
  }
  QString path(const QString &name) const { return m_dir.filePath(name); }
  bool setReadOnly(bool readOnly) {
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", flags, m_options.constData()) == 0;
  }
  // Writes a file until the file system is full.
  bool fill() {
    const int file = ::open(QFile::encodeName(path(QStringLiteral("filler"))).constData(), O_WRONLY | O_CREAT, 0600);
    if (file < 0) return false;
    const QByteArray chunk(4096, 'x');
    while (::write(file, chunk.constData(), size_t(chunk.size())) > 0) {
    }
    ::close(file);
    return true;
  }
  bool giveSpaceBack() { return QFile::remove(path(QStringLiteral("filler"))); }

 private:
  QByteArray m_options;
  QTemporaryDir m_dir;
  bool m_mounted = false;
};
