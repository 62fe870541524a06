#pragma once
// Captures what is written to one file descriptor (1 standard output, 2 standard error) while it
// lives, for tests of console lines.

#include <cstdio>
#include <string>

class OutputCapture {
 public:
  explicit OutputCapture(int fd);
  ~OutputCapture();
  OutputCapture(const OutputCapture &) = delete;
  OutputCapture &operator=(const OutputCapture &) = delete;

  // Ends the capture (so that a failing check's message reaches the console again) and returns
  // everything captured; later calls return the same.
  std::string text();

 private:
  void restore();

  int m_fd;
  int m_saved = -1;
  std::FILE *m_file = nullptr;
};
