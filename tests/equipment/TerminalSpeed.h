// The output speed a terminal holds, read with TCGETS2 (a speed outside
// termios' list too); -1 on failure. For tests that check what the station set.
#pragma once

namespace testsupport {
int terminalBaudRate(int fd);
}
