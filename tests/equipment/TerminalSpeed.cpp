#include "tests/equipment/TerminalSpeed.h"

// termios2 lives in the kernel's headers, which clash with <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace testsupport {

int terminalBaudRate(int fd) {
    termios2 t{};
    return ::ioctl(fd, TCGETS2, &t) == 0 ? static_cast<int>(t.c_ospeed) : -1;
}

}  // namespace testsupport
