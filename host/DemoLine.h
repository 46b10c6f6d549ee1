// DemoLine: the demo plant's Torfresma line brought to life around the
// station (station-host --demo-line). It starts a label printer (printer-peer
// on a free loopback port), points the demo station's first printer port at
// it, and starts the line's vendor system (demo-feeder), which sends the
// station a box every two seconds once line 3 listens. On destruction it
// ends both programs and gives the demo station its file printer port back,
// so a later plain run prints as before.
//
// Host's main thread only; owns the two child processes and the printer's
// job folder.
#pragma once

#include "database/Session.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace host {

// The demo plant's Torfresma line.
inline constexpr int kDemoLineId = 3;

// A demo program that is missing or did not start; the text is a Portuguese
// sentence naming the program and the fix.
struct DemoLineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class DemoLine {
public:
    // Starts the printer and the feeder for the demo plant at `plantFile`,
    // with `session` open on it. The programs are looked for beside this
    // executable, in `toolFolders`, then on PATH. Throws DemoLineError, or
    // db::DatabaseError when the printer port cannot be set.
    DemoLine(const QString& plantFile, std::shared_ptr<db::Session> session,
             const QStringList& toolFolders);
    ~DemoLine();
    DemoLine(const DemoLine&) = delete;
    DemoLine& operator=(const DemoLine&) = delete;

    // The printer's port on 127.0.0.1.
    quint16 printerPort() const { return printerPort_; }

private:
    QString program(const QString& name) const;
    void setPrinterPort(const QString& port);

    const std::shared_ptr<db::Session> session_;
    const QStringList toolFolders_;
    QTemporaryDir jobs_;
    QProcess printer_;
    QProcess feeder_;
    quint16 printerPort_ = 0;
};

}  // namespace host
