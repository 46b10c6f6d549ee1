/*
 * Opens, probes and closes the station's scale and reader devices from a peripheral parameter
 * record, and keeps serial settings in a PORT.INI file inside a per-user folder. Opening first
 * closes the device through FecharPeriferico, which saves an open serial port's settings to that
 * file, so a later open of an unparametrized record reloads the last settings used. Serial
 * settings come from the record through applyScaleSettings or applyReaderSettings: each rate is
 * checked against a list, and each line setting goes through applyLine. Failures reach the
 * operator through EquipmentMessages: open errors as monitor text, missing ports as device
 * warnings and unknown devices as boxes. Port detection probes names in turn and stores a newly
 * found one through a database procedure.
 */
#include "equipment/Rotinas.h"

#include "equipment/Cp1252.h"
#include "database/Query.h"
#include "equipment/SerialPort.h"
#include "equipment/Sockets.h"
#include "equipment/LinuxSerial.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace equipment {

// Builds the warning for a port name that fails PortaSerialExiste, or for a socket that does not
// connect; the name is quoted as given.
QString textoPortaNaoExiste(const QString& port) {
    return QStringLiteral("Porta de Comunicação parametrizada \"") + port +
           QStringLiteral("\" não existe ou está indisponível.");
}

// The carriage return puts the socket's error text on its own line under the endpoint.
QString textoNaoFoiPossivelAbrir(const QString& endpoint, const QString& error) {
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"") + endpoint + u'\r' +
           error;
}

const char16_t kTextoDispositivoDesconhecido[] =
    u"Dispositivo desconhecido.\rEntre em contato com o suporte técnico!";
const char16_t kTextoSemBalancas[] =
    u"ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.";
const char16_t kTextoBalancaNaoLocalizada[] =
    u"Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na Estação "
    u"de Trabalho!!";

namespace {

const QString kPortIni = QStringLiteral("PORT.INI");

// Compares the configured count exactly: 1 and 1.5 map to their own values, and every other
// number, including 0 or 2, gives two stop bits.
StopBits stopBitsOf(double bits) {
    if (bits == 1) return StopBits::One;
    if (bits == 1.5) return StopBits::OneAndHalf;
    return StopBits::Two;  // 2, and also 0 or any other value
}

// Data bits outside 5..8 leave the previous value in place, so 9 keeps whatever the settings or
// PORT.INI held; stop bits, parity and flow are always overwritten.
void applyLine(SerialSettings& s, int dataBits, double stopBits, TParidadePeriferico parity,
               TControleFluxo flow) {
    if (dataBits >= 5 && dataBits <= 8) s.dataBits = dataBits;
    s.stopBits = stopBitsOf(stopBits);
    s.parity = parity;
    s.flowControl = flow;
}

// Waits, letting the thread's events (socket notifications) run meanwhile.
void waitHandlingEvents(int ms) {
    // Sleeps in slices of at most 5 ms after each event pass of up to 10 ms, so the wait can
    // overrun ms by about one slice; socket state changes are delivered during it.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(std::min<qint64>(5, std::max<qint64>(0, deadline.remainingTime())));
    }
}

}  // namespace

namespace {

// base/name/ as a folder of this user alone: created with mode 0700, or, when
// it exists, a real folder (not a link) owned by this user that nobody else
// may write to. Empty when that cannot be had.
QString privateFolder(const QString& base, const QString& name) {
    if (base.isEmpty() || !QDir(base).exists()) return {};
    const QString folder = QDir(base).absoluteFilePath(name);
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST lets an existing entry through to the checks below, which decide whether it can be
    // reused.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // lstat does not follow links, so a symlink fails S_ISDIR; the folder must also belong to the
    // effective user and have no group or other write bit, so mode 0755 passes but 0775 fails.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {};
    // The trailing slash lets callers append a file name directly, as in folder + PORT.INI.
    return folder + u'/';
}

}  // namespace

// Tries the system temporary folder, then /var/tmp, then a folder under ~/.cache, the first two
// named with the effective uid, and returns the first that passes privateFolder.
QString PastaTemporaria() {
    // One folder per user: the system's temporary folder is shared by all.
    const QString user = QString::number(::geteuid());
    QString folder = privateFolder(QDir::tempPath(), QStringLiteral("QUORINTA-") + user);
    if (folder.isEmpty())
        folder = privateFolder(QStringLiteral("/var/tmp"), QStringLiteral("ZENIR-") + user);
    if (folder.isEmpty()) {
        // Someone else holds both names: the user's own cache folder.
        const QString cache = QDir::home().absoluteFilePath(QStringLiteral(".cache"));
        // mkpath creates ~/.cache when it is missing, since privateFolder refuses a base that does
        // not exist.
        QDir().mkpath(cache);
        folder = privateFolder(cache, QStringLiteral("QUORINTA"));
    }
    return folder;
}

// Copies the scale port name unconditionally; the baud rate is taken only when it is one of the
// listed values, so 9600 is applied while 9601 keeps the current rate.
void applyScaleSettings(SerialSettings& s, const TParametrizacaoPeriferico& r) {
    static constexpr int kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                     19200, 38400, 56000, 57600, 115200, 128000, 256000};
    s.port = r.PortaComunicacao;
    if (std::find(std::begin(kRates), std::end(kRates), r.BitsSegundos) != std::end(kRates))
        s.baudRate = r.BitsSegundos;
    applyLine(s, r.BitsDados, r.BitsParada, r.Paridade, r.ControleFluxo);
}

void applyReaderSettings(SerialSettings& s, const TParametrizacaoPeriferico& r) {
    // The reader accepts fewer rates than the scale.
    static constexpr int kRates[] = {2400, 4800, 9600, 14400, 19200, 38400};
    // Reads the reader's own fields of the record, so the scale and the reader can sit on
    // different ports with different lines; a rate such as 57600, valid for the scale, is ignored
    // here.
    s.port = r.PortaComunicacaoLeitor;
    if (std::find(std::begin(kRates), std::end(kRates), r.BitsSegundosLeitor) != std::end(kRates))
        s.baudRate = r.BitsSegundosLeitor;
    applyLine(s, r.BitsDadosLeitor, r.BitsParadaLeitor, r.ParidadeLeitor, r.ControleFluxoLeitor);
}

// A blank name fails before any device check. Otherwise the name is turned into a device path, and
// that device must be free for exclusive use, so a port held open by another program counts as
// absent.
bool PortaSerialExiste(const QString& portName) {
    if (portName.trimmed().isEmpty()) return false;
    return linuxserial::deviceFreeForExclusiveUse(SerialPortNames::devicePath(portName));
}

// Writes only for a SerialPort. A missing trailing slash is added to the folder, and a blank
// folder with no usable temporary folder writes nothing.
void GravaConfiguracaoPorta(QObject* device, const QString& folder, const QString& fileName) {
    auto* port = qobject_cast<SerialPort*>(device);
    if (!port) return;
    QString dir = folder.trimmed().isEmpty() ? PastaTemporaria() : folder;
    if (dir.isEmpty()) return;
    if (!dir.endsWith(u'/')) dir += u'/';
    port->settings.saveIni(dir + fileName);
}

// Returns true only when a serial port opened and its buffers were cleared.
bool AbrePortaBalanca(QObject* device, const TParametrizacaoPeriferico& r,
                      EquipmentMessages& messages) {
    bool opened = false;
    const QString folder = PastaTemporaria();
    // Closing first saves an open port's settings to PORT.INI, so the unparametrized branch below
    // reloads what was in use before.
    FecharPeriferico(device);
    if (auto* port = qobject_cast<SerialPort*>(device)) {
        // A parametrized record overrides the settings. Otherwise the saved PORT.INI is loaded
        // when the temporary folder exists, and the port keeps its current settings when it does
        // not.
        if (r.Parametrizado)
            applyScaleSettings(port->settings, r);
        else if (!folder.isEmpty())
            port->settings.loadIni(folder + kPortIni);
        // An empty PortaComunicacao skips opening silently, without any message.
        if (!r.PortaComunicacao.isEmpty()) {
            if (PortaSerialExiste(r.PortaComunicacao)) {
                try {
                    port->open();
                    // Clearing right after the open drops bytes already queued, so the first frame
                    // read is fresh.
                    port->clearBuffers();
                    opened = true;
                } catch (const SerialPortError& e) {
                    // No box here, as always; the reason goes to the log so it is not lost.
                    messages.monitor(e.message());
                }
            } else {
                messages.deviceWarning(r.PortaComunicacao, textoPortaNaoExiste(r.PortaComunicacao));
            }
        }
    } else if (auto* socket = qobject_cast<ClientSocket*>(device)) {
        socket->close();
        QThread::msleep(250);
        socket->Host = r.balancaIP;
        // The cast keeps only the low 16 bits, so 70000 becomes 4464.
        socket->Port = static_cast<quint16>(r.balancaIpPorta);  // the 16 bits are the port
        const QString endpoint = socket->Host + u':' + QString::number(socket->Port);
        if (!socket->open())
            messages.deviceWarning(endpoint,
                                   textoNaoFoiPossivelAbrir(endpoint, socket->lastError()));
    } else {
        messages.warningBox(QString::fromUtf16(kTextoDispositivoDesconhecido));
    }
    return opened;
}

// Any device other than a SerialPort gets the unknown-device box and false.
bool AbrePortaLeitor(QObject* device, PacketSplitter& splitter, const TParametrizacaoPeriferico& r,
                     EquipmentMessages& messages) {
    bool opened = false;
    const QString folder = PastaTemporaria();
    FecharPeriferico(device);
    auto* port = qobject_cast<SerialPort*>(device);
    if (!port) {
        messages.warningBox(QString::fromUtf16(kTextoDispositivoDesconhecido));
        return false;
    }
    QString portName = r.PortaComunicacaoLeitor;
    // Unparametrized, the port name comes from the loaded PORT.INI; when that folder is missing,
    // the name is whatever the settings already held.
    if (!r.Parametrizado) {
        if (!folder.isEmpty()) port->settings.loadIni(folder + kPortIni);
        portName = port->settings.port;
    }
    if (PortaSerialExiste(portName)) {
        try {
            // Record settings are applied only once the port is known to exist, so a missing port
            // leaves the previous settings untouched.
            if (r.Parametrizado) applyReaderSettings(port->settings, r);
            port->setSplitter(&splitter);
            // The start and stop texts become CP1252 bytes, so the splitter matches them against
            // raw serial data. openDevice resets the splitter on success, so frame state starts
            // clean with these markers.
            splitter.setStartText(toCp1252(r.StringInicioLeitor));
            splitter.setStopText(toCp1252(r.StringFimLeitor));
            port->open();
            port->clearBuffers();
            opened = true;
        } catch (const SerialPortError& e) {
            messages.monitor(e.message());
        }
    } else {
        messages.deviceWarning(portName, textoPortaNaoExiste(portName));
    }
    return opened;
}

// Saves only an open port, so closing an already closed port does not overwrite PORT.INI; a null
// or unknown device does nothing.
void FecharPeriferico(QObject* device) {
    if (auto* port = qobject_cast<SerialPort*>(device)) {
        if (port->isOpen()) {
            GravaConfiguracaoPorta(port, QString(), kPortIni);
            port->clearBuffers();
        }
        port->close();  // also ends the retries of a port whose device went away
    } else if (auto* client = qobject_cast<ClientSocket*>(device)) {
        client->close();
    } else if (auto* server = qobject_cast<ServerSocket*>(device)) {
        if (server->active()) server->close();
    }
}

// Returns at once when already connected. Otherwise it waits in 10 ms steps until the socket is
// connected or the 600 ms deadline passes, and warns with host:port when it is still not active.
bool SocketConectado(ClientSocket& socket, EquipmentMessages& messages) {
    QDeadlineTimer deadline(600);
    while (!socket.active() && !deadline.hasExpired()) waitHandlingEvents(10);
    if (socket.active()) return true;
    const QString endpoint = socket.Host + u':' + QString::number(socket.Port);
    messages.deviceWarning(endpoint, textoPortaNaoExiste(endpoint));
    return false;
}

// An open failure returns empty instead of throwing. The 31 waits end at the first non-empty read
// of at most 1024 bytes, decoded from CP1252; a wait that reports data but reads nothing moves on
// to the next.
QString LePortaSerial(SerialPort& port, const QString& name) {
    port.close();
    port.settings.port = name;
    try {
        port.open();
    } catch (const SerialPortError&) {
        return {};
    }
    for (int i = 0; i < 31; ++i) {
        if (port.waitForData(4)) {
            const QByteArray data = port.readNow(1024);
            if (!data.isEmpty()) return fromCp1252(data);
        }
    }
    return {};
}

void GravaPortaSerialBalanca(db::Database& database, const TParametrizacaoPeriferico& r,
                             const QString& port) {
    if (port.trimmed().isEmpty()) return;
    db::Query q(database);
    q.setSql(
        QStringLiteral("begin\n"
                       "  "
                       "zenir_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca(:p_id_"
                       "parametro_balanca_item, "
                       ":p_porta);\n"
                       "end;"));
    q.ParamByName(QStringLiteral("p_id_parametro_balanca_item"))
        .setFloat(r.id_parametro_balanca_item.toDouble());
    q.ParamByName(QStringLiteral("p_porta")).setText(port);
    q.ExecSQL();
}

void DetectaPortaBalanca(db::Database& database, const TParametrizacaoPeriferico& r,
                         SerialPort& port, EquipmentMessages& messages, QStringList* probed) {
    // Any value other than 1 disables the search entirely.
    if (r.detectar_porta_serial != 1) return;
    // Each name is added to probed before its probe runs, so the list includes the port that
    // answered.
    auto probe = [&](const QString& name) {
        if (probed) *probed << name;
        return LePortaSerial(port, name);
    };
    QString text = probe(port.settings.port);
    QString found;
    // The search stops at the first answering name. If the current port is silent and COM3
    // answers, the probes go current, COM1, COM2, COM3, and found is COM3.
    for (int n = 1; text.isEmpty() && n <= 20; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        text = probe(name);
        if (!text.isEmpty()) found = name;
    }
    if (text.isEmpty()) {
        messages.warningDialog(QString::fromUtf16(kTextoBalancaNaoLocalizada));
        return;
    }
    // Text on the current port stores nothing; a port found by the search follows the scale.
    if (!found.isEmpty() && found != r.PortaComunicacao)
        GravaPortaSerialBalanca(database, r, found);
}

}  // namespace equipment
