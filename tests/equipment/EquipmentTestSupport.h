// Test support for the equipment tests: pseudo-terminal pairs, an event-loop
// wait, and a recorder of operator messages.
#pragma once

#include "tests/testsupport/Wait.h"
#include "equipment/ReceiveBuffers.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <stdexcept>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace testsupport {

// A pseudo-terminal pair; the test keeps the master and the slave open, the
// station opens the slave again by its path.
class Pty {
public:
    Pty() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        path_ = QString::fromLocal8Bit(name);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        ::close(slave_);
        ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const QString& path() const { return path_; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    void write(const QByteArray& data) const {
        if (::write(master_, data.constData(), static_cast<size_t>(data.size())) != data.size())
            throw std::runtime_error("write to pty master failed");
    }

private:
    int master_ = -1, slave_ = -1;
    QString path_;
};

class RecordedMessages : public equipment::EquipmentMessages {
public:
    void warningBox(const QString& t) override { boxes << t; }
    void warningDialog(const QString& t) override { dialogs << t; }
    void errorMessage(const QString& t) override { errors << t; }
    void monitor(const QString& t) override { log << t; }
    void deviceWarning(const QString& device, const QString& t) override {
        missing << device;
        warningBox(t);
    }
    void deviceRestored(const QString& device) override { restored << device; }
    QStringList boxes, dialogs, errors, log;
    QStringList missing, restored;  // the devices named by deviceWarning and deviceRestored
};

}  // namespace testsupport
