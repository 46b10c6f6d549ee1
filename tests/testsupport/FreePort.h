// A port nothing listens on, for a test whose station connects out before its
// peer listens (a listener of the test's own binds port 0 instead). The port
// may be taken by another program between this call and its use.
#pragma once

#include <QHostAddress>
#include <QTcpServer>

#include <stdexcept>

namespace testsupport {

inline quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        throw std::runtime_error("freePort: cannot listen on 127.0.0.1: " +
                                 probe.errorString().toStdString());
    return probe.serverPort();
}

}  // namespace testsupport
