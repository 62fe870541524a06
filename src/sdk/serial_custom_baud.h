#pragma once
// Rates that have no B-constant in <termios.h> go through termios2 with BOTHER. Its header
// <asm/termbits.h> redefines the termios structures, so it lives alone in its own source file and
// this header declares nothing from either.

#include <cstdint>

namespace serial {
namespace detail {

// Sets both directions of the open tty to baudrate bits per second. 0 or the errno of the failure.
int setCustomBaudRate(int fd, uint32_t baudrate);

}  // namespace detail
}  // namespace serial
