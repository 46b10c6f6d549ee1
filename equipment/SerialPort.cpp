/*
 * Wraps a QSerialPort for scale and reader devices. open applies the stored settings and checks
 * each one against the terminal's termios state, throwing SerialPortError with a described reason
 * when any is not held. Incoming data is fed to an optional PacketSplitter, and a single-shot idle
 * timer flushes a pending partial frame after a quiet gap. A failure reported by Qt or a hang-up
 * closes the port, emits errorOccurred and starts a repeating timer that retries openDevice until
 * it succeeds and emits reopened; close stops those retries. waitForData and readNow read the
 * descriptor directly, for probing without the event loop.
 */
#include "equipment/SerialPort.h"

#include "equipment/LinuxSerial.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace equipment {
namespace {

// Reads the settings back from the kernel, so a device that silently keeps another size fails; a
// tcgetattr error counts as not held.
bool hasDataBits(int fd, int bits) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    const tcflag_t size = t.c_cflag & CSIZE;
    return (bits == 5 && size == CS5) || (bits == 6 && size == CS6) || (bits == 7 && size == CS7) ||
           (bits == 8 && size == CS8);
}

// CMSPAR tells mark and space parity apart from even and odd: mark is CMSPAR with PARODD, and
// space is CMSPAR without it.
bool holdsParity(int fd, QSerialPort::Parity parity) {
    if (parity == QSerialPort::NoParity) return true;
    termios t{};
    if (::tcgetattr(fd, &t) != 0 || !(t.c_cflag & PARENB)) return false;
    const bool odd = (t.c_cflag & PARODD) != 0, stick = (t.c_cflag & CMSPAR) != 0;
    switch (parity) {
        case QSerialPort::EvenParity:
            return !stick && !odd;
        case QSerialPort::OddParity:
            return !stick && odd;
        case QSerialPort::MarkParity:
            return stick && odd;
        case QSerialPort::SpaceParity:
            return stick && !odd;
        default:
            return false;
    }
}

QString parityText(QSerialPort::Parity parity) {
    switch (parity) {
        case QSerialPort::EvenParity:
            return QStringLiteral("par");
        case QSerialPort::OddParity:
            return QStringLiteral("ímpar");
        case QSerialPort::MarkParity:
            return QStringLiteral("marca");
        case QSerialPort::SpaceParity:
            return QStringLiteral("espaço");
        default:
            return QStringLiteral("nenhuma");
    }
}

}  // namespace

// Retries run every 1000 ms until setReopenInterval changes that. The idle timer is single-shot,
// so each restart in onReadyRead measures quiet from the latest chunk.
SerialPort::SerialPort(SerialPortNames names, QObject* parent)
    : QObject(parent), names_(std::move(names)) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPort::onPortError);
    reopenTimer_.setInterval(std::chrono::milliseconds(1000));
    connect(&reopenTimer_, &QTimer::timeout, this, &SerialPort::tryReopen);
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(PacketSplitter::kIdleGap);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        if (splitter_) splitter_->flushIdle();
    });
}

SerialPort::~SerialPort() {
    close();
}

int SerialPort::handle() const {
    return port_.isOpen() ? static_cast<int>(port_.handle()) : -1;
}

QString SerialPort::describe(const QString& reason) const {
    return QStringLiteral("Porta serial \"%1\" (%2): %3").arg(settings.port, devicePath_, reason);
}

void SerialPort::setReopenInterval(std::chrono::milliseconds interval) {
    reopenTimer_.setInterval(interval);
}

std::chrono::milliseconds SerialPort::reopenInterval() const {
    return reopenTimer_.intervalAsDuration();
}

// The public open goes through close, which stops any reopen retries, whereas tryReopen calls
// openDevice directly and keeps the timer running.
void SerialPort::open() {
    close();
    openDevice();
}

void SerialPort::openDevice() {
    port_.close();
    devicePath_ = names_.devicePath(settings.port);
    // opening_ makes onPortError ignore errors Qt reports while settings are applied. fail clears
    // it, closes the port and throws, so a failed open leaves the port closed.
    opening_ = true;
    auto fail = [&](const QString& reason) {
        port_.close();
        opening_ = false;
        throw SerialPortError(describe(reason));
    };
    // Checked before the device is touched: 1.5 stop bits are expressed below only as TwoStop with
    // 5 data bits, so 8 data bits with 1.5 stop bits is refused.
    if (settings.stopBits == StopBits::OneAndHalf && settings.dataBits != 5)
        fail(
            QStringLiteral(
                "1,5 bit de parada só existe com 5 bits de dados neste sistema (bits de dados: %1)")
                .arg(settings.dataBits));
    if (devicePath_.isEmpty())
        fail(QStringLiteral(
            "nome de porta inválido: use COMn, um caminho absoluto ou um nome em /dev"));
    // Only a terminal is opened: opening some other devices acts on them.
    if (!linuxserial::isTerminalDevice(devicePath_))
        fail(QStringLiteral("não existe ou não é um terminal serial"));
    port_.setPortName(devicePath_);
    if (!port_.open(QIODevice::ReadWrite)) fail(QStringLiteral("abertura: ") + port_.errorString());
    QString error;
    // Exclusive access is taken right after the open, before any setting is written.
    if (!linuxserial::takeExclusive(handle(), error))
        fail(QStringLiteral("em uso por outro programa (%1)").arg(error));

    // Each setting is checked against the setter's result, Qt's reported value and the termios
    // bits.
    if (!port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) ||
        port_.dataBits() != settings.dataBits || !hasDataBits(handle(), settings.dataBits))
        // Pseudo-terminals, for one, hold 8 data bits whatever is asked.
        fail(QStringLiteral("o dispositivo não aceita %1 bits de dados").arg(settings.dataBits));
    // Qt sets mark and space parity (CMSPAR) itself.
    const QSerialPort::Parity parity = settings.parity == ppPar      ? QSerialPort::EvenParity
                                       : settings.parity == ppImpar  ? QSerialPort::OddParity
                                       : settings.parity == ppMarca  ? QSerialPort::MarkParity
                                       : settings.parity == ppEspaco ? QSerialPort::SpaceParity
                                                                     : QSerialPort::NoParity;
    if (!port_.setParity(parity) || !holdsParity(handle(), parity))
        // Pseudo-terminals of recent kernels, for one, hold no parity.
        fail(QStringLiteral("o dispositivo não aceita paridade %1").arg(parityText(parity)));
    // 1.5 stop bits: CSTOPB with 5 data bits (TwoStop) is 1.5 on the UART.
    if (!port_.setStopBits(settings.stopBits == StopBits::One ? QSerialPort::OneStop
                                                              : QSerialPort::TwoStop))
        fail(QStringLiteral("bits de parada: ") + port_.errorString());
    const QSerialPort::FlowControl flow =
        settings.flowControl == cfHardware   ? QSerialPort::HardwareControl
        : settings.flowControl == cfSoftware ? QSerialPort::SoftwareControl
                                             : QSerialPort::NoFlowControl;
    if (!port_.setFlowControl(flow))
        fail(QStringLiteral("controle de fluxo: ") + port_.errorString());
    // Qt sets any rate, those outside termios' list through termios2.
    if (!port_.setBaudRate(settings.baudRate))
        fail(QStringLiteral("o dispositivo não aceita %1 bps (%2)")
                 .arg(settings.baudRate)
                 .arg(port_.errorString()));
    // Errors raised during setup are cleared, and the splitter is reset so that no frame state
    // carries over from before the open.
    port_.clearError();
    opening_ = false;
    if (splitter_) splitter_->reset();
}

void SerialPort::close() {
    // Stops both timers even when the port is already closed; stopping the reopen timer here is
    // what ends retries after a failure.
    reopenTimer_.stop();
    idleTimer_.stop();
    if (port_.isOpen()) port_.close();
}

void SerialPort::onPortError(QSerialPort::SerialPortError error) {
    // Only failures of an open port count: ResourceError, ReadError, WriteError and UnknownError
    // go on, and every other kind returns.
    if (opening_ || !port_.isOpen()) return;
    switch (error) {
        case QSerialPort::ResourceError:
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
        case QSerialPort::UnknownError:
            break;
        default:
            return;  // not a device failure (timeouts, unsupported settings)
    }
    // A failed read keeps firing while the descriptor stays open (a hung-up
    // terminal is always readable), so the port stops reading at once and is
    // closed once Qt has left its notification.
    const QString reason = port_.errorString();
    port_.clearError();
    // failurePending_ collapses repeated errors into one queued handler. That handler checks the
    // port is still open, so a close in between cancels the failure.
    if (failurePending_) return;
    failurePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            failurePending_ = false;
            if (port_.isOpen()) deviceFailed(reason);
        },
        Qt::QueuedConnection);
}

void SerialPort::deviceFailed(const QString& reason) {
    const QString message = describe(reason);
    port_.close();
    // The splitter is reset so that no partial frame from before the failure joins data read after
    // reopening.
    if (splitter_) splitter_->reset();
    reopenTimer_.start();
    emit errorOccurred(message);
}

// On failure the exception is swallowed and the timer fires again. On success openDevice has reset
// the splitter, and the timer stops before reopened is emitted.
void SerialPort::tryReopen() {
    try {
        openDevice();
    } catch (const SerialPortError&) {
        return;  // still away; the timer tries again
    }
    reopenTimer_.stop();
    emit reopened();
}

void SerialPort::clearBuffers() {
    if (port_.isOpen()) {
        // Drops Qt's buffered bytes and then the kernel's input and output queues; the splitter is
        // reset even when the port is closed.
        port_.clear(QSerialPort::AllDirections);
        ::tcflush(handle(), TCIOFLUSH);
    }
    if (splitter_) splitter_->reset();
}

bool SerialPort::waitForData(int ms) {
    if (!port_.isOpen()) return false;
    // Bytes Qt has already buffered count first, since poll sees only the descriptor.
    if (port_.bytesAvailable() > 0) return true;
    pollfd p{handle(), POLLIN, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

QByteArray SerialPort::readNow(int max) {
    if (!port_.isOpen() || max <= 0) return {};
    // With max 1024 and 100 bytes in Qt's buffer, up to 924 more are read straight from the
    // descriptor; a read that fails or returns 0 adds nothing.
    QByteArray out = port_.read(max);  // what Qt buffered already
    if (out.size() < max) {
        QByteArray more(max - out.size(), Qt::Uninitialized);
        const ssize_t n = ::read(handle(), more.data(), static_cast<size_t>(more.size()));
        if (n > 0) out.append(more.constData(), n);
    }
    return out;
}

bool SerialPort::write(const QByteArray& data) {
    // True only when every byte was queued and flush reported writing.
    return port_.isOpen() && port_.write(data) == data.size() && port_.flush();
}

void SerialPort::onReadyRead() {
    const QByteArray data = port_.readAll();
    if (data.isEmpty()) {
        // Readable with nothing to read: the other end hung up.
        pollfd p{handle(), POLLIN, 0};
        // Only a hang-up, an error or an invalid descriptor counts as a failure; an empty read
        // without those flags is ignored.
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            deviceFailed(QStringLiteral("o dispositivo desligou (hang-up)"));
        return;
    }
    if (!splitter_) return;
    splitter_->feed(data);
    // While the splitter waits for silence with bytes pending, the idle timer restarts on each
    // chunk, so flushIdle runs only after kIdleGap passes with no new data; otherwise the timer is
    // stopped.
    if (splitter_->needsIdleGap() && splitter_->pendingBytes() > 0)
        idleTimer_.start();
    else
        idleTimer_.stop();
}

}  // namespace equipment
