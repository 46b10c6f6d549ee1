// SerialPort: a serial port of the station (reader or scale port) on Linux.
// The port's name leads to a device through the SerialPortNames it was given.
// Only a terminal device is opened, exclusively: TIOCEXCL plus an advisory
// lock.
//
// Settings (SerialSettings): baud rate (any), data bits, stop bits (1, 1.5,
// 2), parity (none, even, odd, mark, space) and flow control (none, RTS/CTS,
// XON/XOFF), all through Qt SerialPort. 1.5 stop bits exist on Linux only for
// 5-bit characters (CSTOPB then gives 1.5); with more data bits the open is
// refused with a message. A setting the device does not hold (read back from
// the terminal) is refused too.
//
// Incoming data: while the event loop runs, every chunk goes to the attached
// PacketSplitter (which delivers packets to its handler). Probing reads
// (waitForData/readNow) read the descriptor directly, without the event loop.
//
// A device that fails while open (unplugged, hung up, a read error) goes
// through one path: the port is closed, errorOccurred() says why, and the
// port is opened again with the same settings every reopenInterval() until
// the device is back (reopened()). close() ends the retries.
//
// Owned and used by one thread (the window's); errors of open() are SerialPortError.
#pragma once

#include "equipment/PacketSplitter.h"
#include "equipment/SerialPortNames.h"
#include "equipment/SerialSettings.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <chrono>
#include <stdexcept>

namespace equipment {

class SerialPortError : public std::runtime_error {
public:
    explicit SerialPortError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

class SerialPort : public QObject {
    Q_OBJECT
public:
    // `names`: where this port's name leads.
    explicit SerialPort(SerialPortNames names, QObject* parent = nullptr);
    ~SerialPort() override;

    SerialSettings settings;  // applied by open()
    const SerialPortNames& portNames() const { return names_; }

    // Opens settings.port and applies the settings. Throws SerialPortError
    // (with the port name and the reason) and leaves the port closed.
    void open();
    // Closes the port and stops any reopening.
    void close();
    bool isOpen() const { return port_.isOpen(); }
    // Discards unread input and unsent output, also the splitter's partial packet.
    void clearBuffers();

    // Waits up to `ms` for input on the descriptor (without the event loop).
    bool waitForData(int ms);
    // Reads what has arrived, at most `max` bytes, without waiting.
    QByteArray readNow(int max);
    bool write(const QByteArray& data);

    // The splitter fed by this port while the event loop runs (not owned; may be null).
    void setSplitter(PacketSplitter* splitter) { splitter_ = splitter; }
    PacketSplitter* splitter() const { return splitter_; }

    int handle() const;
    QString devicePath() const { return devicePath_; }

    // How often a failed device is tried again (default 1 s).
    void setReopenInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds reopenInterval() const;
    bool reopening() const { return reopenTimer_.isActive(); }

signals:
    // The open device failed and was closed; `error` names the port and the reason.
    void errorOccurred(const QString& error);
    // The device failed earlier is open again.
    void reopened();

private:
    void openDevice();
    void onReadyRead();
    void onPortError(QSerialPort::SerialPortError error);
    void deviceFailed(const QString& reason);
    void tryReopen();
    QString describe(const QString& reason) const;

    const SerialPortNames names_;
    QSerialPort port_;
    QString devicePath_;
    PacketSplitter* splitter_ = nullptr;
    QTimer reopenTimer_;
    QTimer idleTimer_;             // ends a packet left open by a splitter without stop text
    bool opening_ = false;         // open() runs: its own failures are thrown, not reported
    bool failurePending_ = false;  // a device failure is queued for deviceFailed()
};

}  // namespace equipment
