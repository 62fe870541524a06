#pragma once
// Makes file writes of this process fail for as long as the object lives: every write past
// 'bytes' bytes into any file gets EFBIG (RLIMIT_FSIZE, with SIGXFSZ ignored so that the process
// is not killed). Unlike a read-only folder this also works for root, who ignores permissions.
// Reading is not affected.

#include <sys/resource.h>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  bool isActive() const { return m_active; }

 private:
  rlimit m_old{};
  bool m_active = false;
};
