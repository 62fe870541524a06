/*
 * Reads the tty's current settings, replaces only the speed fields and writes the rest back
 * unchanged, so framing and flow control set beforehand survive.
 */
#include "serial_custom_baud.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace serial {
namespace detail {

int setCustomBaudRate(int fd, uint32_t baudrate) {
  struct termios2 tio {};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = baudrate;
  tio.c_ospeed = baudrate;
  if (::ioctl(fd, TCSETS2, &tio) != 0) return errno;
  return 0;
}

}  // namespace detail
}  // namespace serial
