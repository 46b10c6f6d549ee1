// The printer ports a label can be written to, by the name configured as the
// station's printer port:
//   - "host:port", "[v6addr]:port" or "socket://host[:port]" (port 9100 when
//     omitted): a network label printer's raw socket. Connecting and writing
//     are bounded by PrinterTimeouts, so a printer that does not answer fails
//     the print instead of holding the label thread. A label counts as
//     printed once the printer took every byte: it closed its side, its end
//     acknowledged every byte and our close, and no reset came. A printer that
//     resets the connection, closes before reading the whole label or keeps
//     the connection open without reading fails the print (the connection is
//     then reset, so the job cannot come out later).
//   - "COMn": the serial device the serial port names of the environment
//     lead to (equipment::SerialPortNames); "LPTn": STATION_PRINTER_PORTS entries
//     ("LPT1=/dev/usb/lp0;LPT2=/dev/lp1") or else STATION_LPT_PATTERN
//     (default "/dev/usb/lp{n-1}"; "{n}" and "{n-1}" are replaced).
//   - any other name: a device or file path, opened for writing; a file is
//     created (mode 0644) or emptied (each label rewrites it, as a port does).
//     A symbolic link at the path is refused, unless it leads to a character
//     device (nothing is then created or emptied). Writes are bounded as
//     well, so a device that stops taking data cannot hang the thread.
// The names the raw printing routines treat themselves ("GENERIC", "TSPRN",
// "PRN") never reach this file.
//
// Thread-safe: every call opens, writes and closes its own output.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <stdexcept>

namespace labels {

// Which step of writing to a port failed; the label routines word their
// messages by it.
enum class PortStep { Open, Write, Close };

class PortError : public std::runtime_error {
public:
    PortError(PortStep step, const QString& message, int systemError = 0)
        : std::runtime_error(message.toStdString()), step_(step), systemError_(systemError) {}
    PortStep step() const { return step_; }
    QString message() const { return QString::fromStdString(what()); }
    // The errno behind the failure (0: none, or a name that does not resolve).
    int systemError() const { return systemError_; }

private:
    PortStep step_;
    int systemError_;
};

// Limits of one write to a port. Zero means the default.
struct PrinterTimeouts {
    std::chrono::milliseconds connect{3000};  // TCP connect
    std::chrono::milliseconds write{
        5000};  // the whole write of one label, the printer's close included
};

// The timeouts every later write uses (read once from STATION_PRINTER_CONNECT_MS
// and STATION_PRINTER_WRITE_MS when set). Thread-safe.
PrinterTimeouts printerTimeouts();
void setPrinterTimeouts(const PrinterTimeouts& timeouts);

// Where a port name leads.
struct PortTarget {
    enum Kind { Path, Socket } kind = Path;
    QString path;  // Path: the device or file
    QString host;  // Socket
    quint16 port = 0;
};

// Throws PortError (Open) for a name that leads nowhere (empty, bad TCP port).
PortTarget resolvePrinterPort(const QString& portName);

// Connects to a network port's printer (non-blocking socket, close-on-exec)
// by `deadline`. Throws PortError (Open) naming the port and the system error.
int connectPrinterSocket(const PortTarget& target, const QString& portName,
                         std::chrono::steady_clock::time_point deadline);

// Writes `data` whole to the connected socket `socket`, which it takes over,
// and waits until the printer took it (as for a network port). Throws
// PortError (Write, Close).
void writePrinterSocket(int socket, const QString& portName, const QByteArray& data);

// Opens the port, writes `data` whole and closes it. Throws PortError with the
// step that failed and what failed in its text (port name, system error).
void writePrinterPort(const QString& portName, const QByteArray& data);

}  // namespace labels
