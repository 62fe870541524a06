#include "format_string.h"

#include <cstdio>

namespace {
constexpr size_t kInitialBufferSize = 2048;
// vsnprintf reports the full length on the first pass, so one doubling series reaches it in at
// most 21 passes for any int length; the bound only guards against a formatter that misreports.
constexpr int kMaxPasses = 24;
}  // namespace

std::string formatStringV(const char *format, va_list args) {
  if (!format) return std::string();
  std::string buffer(kInitialBufferSize, '\0');
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // A va_list is consumed by one formatting call; every pass needs its own copy.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(&buffer[0], buffer.size(), format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (size_t(n) < buffer.size()) {
      buffer.resize(size_t(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::string();
}

std::string formatString(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = formatStringV(format, args);
  va_end(args);
  return result;
}
