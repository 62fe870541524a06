#pragma once
// printf-style formatting into an owned byte string. Used for the text commands that go to a
// device in its text mode (for example the zero-angle command "E %d\r\n").

#include <cstdarg>
#include <string>

// Formats 'format' with its arguments. A null format gives an empty string. Starts with a
// 2048-byte buffer and doubles it until the whole result fits; each pass formats from a fresh
// copy of the argument list. A formatting error (negative result) gives an empty string.
std::string formatString(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatStringV(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
