// The private CUPS server of the cups_server fixture, as its cups.info gives
// it (tools/cups-test-server): call useTestCupsServer() before any spooler
// call so the CUPS client library talks to it.
#pragma once

#include <QFile>
#include <QHash>
#include <QString>

#include <stdexcept>

namespace testsupport {

struct TestCupsServer {
    QString server, genericQueue, genericJobs, defaultQueue, defaultJobs;
};

inline TestCupsServer useTestCupsServer() {
    const QString path = qEnvironmentVariable("STATION_TEST_CUPS_INFO");
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw std::runtime_error("no CUPS test server (run through ctest: cups_server fixture)");
    QHash<QString, QString> v;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) v.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    TestCupsServer s{v["CUPS_SERVER"], v["GENERIC_QUEUE"], v["GENERIC_JOBS"], v["DEFAULT_QUEUE"],
                     v["DEFAULT_JOBS"]};
    qputenv("CUPS_SERVER", s.server.toUtf8());
    return s;
}

}  // namespace testsupport
