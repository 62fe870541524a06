/*
 * Swaps the descriptor for a temporary file until the first text() or destruction puts the saved
 * copy back; the file stays open for repeated reads.
 */
#include "output_capture.h"

#include <unistd.h>

OutputCapture::OutputCapture(int fd) : m_fd(fd) {
  std::fflush(nullptr);
  m_saved = ::dup(fd);
  m_file = std::tmpfile();
  if (m_file) ::dup2(::fileno(m_file), fd);
}

OutputCapture::~OutputCapture() {
  restore();
  if (m_file) std::fclose(m_file);
}

std::string OutputCapture::text() {
  restore();
  std::string out;
  if (!m_file) return out;
  std::rewind(m_file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) out.append(buffer, n);
  return out;
}

void OutputCapture::restore() {
  if (m_saved < 0) return;
  // Text still in stdio buffers belongs to the capture.
  std::fflush(nullptr);
  ::dup2(m_saved, m_fd);
  ::close(m_saved);
  m_saved = -1;
}
