#include "SerialPort.h"

#include "LinuxSerial.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace equipment {
namespace {

struct NameTable {
    std::mutex mutex;
    QString pattern;
    std::map<QString, QString> entries;  // upper-case COM name -> device
    NameTable() {
        pattern = qEnvironmentVariable("STATION_COM_PATTERN", QStringLiteral("/dev/ttyS{n-1}"));
        for (const QString& item :
             qEnvironmentVariable("STATION_SERIAL_PORTS").split(u';', Qt::SkipEmptyParts)) {
            const qsizetype eq = item.indexOf(u'=');
            if (eq > 0) entries[item.left(eq).trimmed().toUpper()] = item.mid(eq + 1).trimmed();
        }
    }
};

NameTable& names() {
    static NameTable table;
    return table;
}

bool hasDataBits(int fd, int bits) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    const tcflag_t size = t.c_cflag & CSIZE;
    return (bits == 5 && size == CS5) || (bits == 6 && size == CS6) || (bits == 7 && size == CS7) ||
           (bits == 8 && size == CS8);
}

bool hasParity(int fd, bool odd) {
    termios t{};
    return ::tcgetattr(fd, &t) == 0 && (t.c_cflag & PARENB) && ((t.c_cflag & PARODD) != 0) == odd;
}

bool isQtStandardRate(int rate) {
    switch (rate) {
        case 1200:
        case 2400:
        case 4800:
        case 9600:
        case 19200:
        case 38400:
        case 57600:
        case 115200:
            return true;
        default:
            return false;
    }
}

QString parityName(TParidadePeriferico p) {
    switch (p) {
        case ppNenhum:
            return QStringLiteral("None");
        case ppPar:
            return QStringLiteral("Even");
        case ppImpar:
            return QStringLiteral("Odd");
        case ppMarca:
            return QStringLiteral("Mark");
        case ppEspaco:
            return QStringLiteral("Space");
    }
    return QStringLiteral("None");
}

QString flowName(TControleFluxo f) {
    switch (f) {
        case cfNenhum:
            return QStringLiteral("None");
        case cfHardware:
            return QStringLiteral("Hardware");
        case cfSoftware:
            return QStringLiteral("Software");
    }
    return QStringLiteral("None");
}

QString stopName(StopBits s) {
    switch (s) {
        case StopBits::One:
            return QStringLiteral("1");
        case StopBits::OneAndHalf:
            return QStringLiteral("1.5");
        case StopBits::Two:
            return QStringLiteral("2");
    }
    return QStringLiteral("1");
}

}  // namespace

QString SerialPortNames::devicePath(const QString& portName) {
    const QString name = portName.trimmed();
    if (name.startsWith(u'/')) return name;
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(name);
    if (!m.hasMatch()) return QStringLiteral("/dev/") + name;
    NameTable& t = names();
    std::lock_guard lock(t.mutex);
    if (auto it = t.entries.find(name.toUpper()); it != t.entries.end()) return it->second;
    const int n = m.captured(1).toInt();
    QString path = t.pattern;
    path.replace(QStringLiteral("{n-1}"), QString::number(n - 1));
    path.replace(QStringLiteral("{n}"), QString::number(n));
    return path;
}

void SerialPortNames::setPattern(const QString& pattern) {
    std::lock_guard lock(names().mutex);
    names().pattern = pattern;
}

void SerialPortNames::setEntry(const QString& comName, const QString& devicePath) {
    std::lock_guard lock(names().mutex);
    names().entries[comName.trimmed().toUpper()] = devicePath;
}

void SerialPortNames::clearEntries() {
    std::lock_guard lock(names().mutex);
    names().entries.clear();
}

void SerialSettings::saveIni(const QString& path) const {
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("ComPort"));
    ini.setValue(QStringLiteral("Port"), port);
    ini.setValue(QStringLiteral("BaudRate"), baudRate);
    ini.setValue(QStringLiteral("DataBits"), dataBits);
    ini.setValue(QStringLiteral("StopBits"), stopName(stopBits));
    ini.setValue(QStringLiteral("Parity"), parityName(parity));
    ini.setValue(QStringLiteral("FlowControl"), flowName(flowControl));
    ini.endGroup();
    ini.sync();
}

bool SerialSettings::loadIni(const QString& path) {
    if (!QFileInfo::exists(path)) return false;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) return false;
    ini.beginGroup(QStringLiteral("ComPort"));
    port = ini.value(QStringLiteral("Port"), port).toString();
    baudRate = ini.value(QStringLiteral("BaudRate"), baudRate).toInt();
    dataBits = ini.value(QStringLiteral("DataBits"), dataBits).toInt();
    const QString stop = ini.value(QStringLiteral("StopBits"), stopName(stopBits)).toString();
    stopBits = stop == u"1.5" ? StopBits::OneAndHalf : stop == u"2" ? StopBits::Two : StopBits::One;
    const QString par = ini.value(QStringLiteral("Parity"), parityName(parity)).toString();
    for (auto p : {ppNenhum, ppPar, ppImpar, ppMarca, ppEspaco})
        if (parityName(p) == par) parity = p;
    const QString flow = ini.value(QStringLiteral("FlowControl"), flowName(flowControl)).toString();
    for (auto c : {cfNenhum, cfHardware, cfSoftware})
        if (flowName(c) == flow) flowControl = c;
    return ini.status() == QSettings::NoError;
}

SerialPort::SerialPort(QObject* parent) : QObject(parent) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialPort::onReadyRead);
}

SerialPort::~SerialPort() {
    close();
}

int SerialPort::handle() const {
    return port_.isOpen() ? static_cast<int>(port_.handle()) : -1;
}

void SerialPort::open() {
    close();
    devicePath_ = SerialPortNames::devicePath(settings.port);
    auto fail = [&](const QString& reason) {
        port_.close();
        throw SerialPortError(
            QStringLiteral("Porta serial \"%1\" (%2): %3").arg(settings.port, devicePath_, reason));
    };
    if (settings.stopBits == StopBits::OneAndHalf && settings.dataBits != 5)
        fail(
            QStringLiteral(
                "1,5 bit de parada só existe com 5 bits de dados neste sistema (bits de dados: %1)")
                .arg(settings.dataBits));
    port_.setPortName(devicePath_);
    if (!port_.open(QIODevice::ReadWrite)) fail(QStringLiteral("abertura: ") + port_.errorString());
    QString error;
    if (!linuxserial::takeExclusive(handle(), error))
        fail(QStringLiteral("em uso por outro programa (%1)").arg(error));

    // Qt first; then, through termios2, what Qt cannot express (after Qt's own
    // tcsetattr calls, which refuse a terminal that holds a BOTHER rate).
    const bool customRate = !isQtStandardRate(settings.baudRate);
    if (!customRate && !port_.setBaudRate(settings.baudRate))
        fail(QStringLiteral("velocidade %1: ").arg(settings.baudRate) + port_.errorString());
    if (!port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) ||
        port_.dataBits() != settings.dataBits || !hasDataBits(handle(), settings.dataBits))
        // Pseudo-terminals, for one, hold 8 data bits whatever is asked.
        fail(QStringLiteral("o dispositivo não aceita %1 bits de dados").arg(settings.dataBits));
    const QSerialPort::Parity parity = settings.parity == ppPar     ? QSerialPort::EvenParity
                                       : settings.parity == ppImpar ? QSerialPort::OddParity
                                                                    : QSerialPort::NoParity;
    if (!port_.setParity(parity) ||
        (parity != QSerialPort::NoParity && !hasParity(handle(), parity == QSerialPort::OddParity)))
        // Pseudo-terminals of recent kernels, for one, hold no parity.
        fail(QStringLiteral("o dispositivo não aceita paridade %1")
                 .arg(parity == QSerialPort::OddParity ? QStringLiteral("ímpar")
                                                       : QStringLiteral("par")));
    if (!port_.setStopBits(settings.stopBits == StopBits::One ? QSerialPort::OneStop
                                                              : QSerialPort::TwoStop))
        fail(QStringLiteral("bits de parada: ") + port_.errorString());
    const QSerialPort::FlowControl flow =
        settings.flowControl == cfHardware   ? QSerialPort::HardwareControl
        : settings.flowControl == cfSoftware ? QSerialPort::SoftwareControl
                                             : QSerialPort::NoFlowControl;
    if (!port_.setFlowControl(flow))
        fail(QStringLiteral("controle de fluxo: ") + port_.errorString());
    // 1.5 stop bits: CSTOPB with 5 data bits (set above through TwoStop) is 1.5 on the UART.
    if ((settings.parity == ppMarca || settings.parity == ppEspaco) &&
        !linuxserial::setStickParity(handle(), settings.parity == ppMarca, error))
        fail(error);
    if (customRate && !linuxserial::setBaudRate(handle(), settings.baudRate, error)) fail(error);
    if (splitter_) splitter_->reset();
}

void SerialPort::close() {
    if (port_.isOpen()) port_.close();
}

void SerialPort::clearBuffers() {
    if (port_.isOpen()) {
        port_.clear(QSerialPort::AllDirections);
        ::tcflush(handle(), TCIOFLUSH);
    }
    if (splitter_) splitter_->reset();
}

bool SerialPort::waitForData(int ms) {
    if (!port_.isOpen()) return false;
    if (port_.bytesAvailable() > 0) return true;
    pollfd p{handle(), POLLIN, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

QByteArray SerialPort::readNow(int max) {
    if (!port_.isOpen() || max <= 0) return {};
    QByteArray out = port_.read(max);  // what Qt buffered already
    if (out.size() < max) {
        QByteArray more(max - out.size(), Qt::Uninitialized);
        const ssize_t n = ::read(handle(), more.data(), static_cast<size_t>(more.size()));
        if (n > 0) out.append(more.constData(), n);
    }
    return out;
}

bool SerialPort::write(const QByteArray& data) {
    return port_.isOpen() && port_.write(data) == data.size() && port_.flush();
}

void SerialPort::onReadyRead() {
    const QByteArray data = port_.readAll();
    if (splitter_) splitter_->feed(data);
}

}  // namespace equipment
