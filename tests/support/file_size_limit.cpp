/*
 * Lowers the process's soft file-size limit on construction and, if that worked, restores the
 * saved limit on destruction.
 */
#include "file_size_limit.h"

#include <csignal>

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  if (getrlimit(RLIMIT_FSIZE, &m_old) != 0) return;
  rlimit limited = m_old;
  limited.rlim_cur = bytes;
  m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  if (m_active) setrlimit(RLIMIT_FSIZE, &m_old);
}
