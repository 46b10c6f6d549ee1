// Serial ports on pseudo-terminals: the settings the station applies are read
// back from the terminal with tcgetattr/TCGETS2; exclusive use; the reader's
// packets reach the receive buffer; PORT.INI; the messages of the routines.
#include "tests/equipment/EquipmentTestSupport.h"
#include "tests/equipment/TerminalSpeed.h"
#include "equipment/DeviceTexts.h"
#include "equipment/PortIni.h"
#include "equipment/ScalePortSearch.h"
#include "equipment/SerialPort.h"
#include "equipment/SerialPortRoutines.h"
#include "equipment/SocketRoutines.h"
#include "equipment/Sockets.h"
#include "equipment/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <termios.h>
#include <unistd.h>

using namespace equipment;
using testsupport::Pty;
using testsupport::RecordedMessages;
using testsupport::waitFor;

namespace {

// Builds a configured scale record on the given port at 9600 baud, 8 data bits and 1 stop bit.
// Paridade and ControleFluxo keep the record's defaults, and the tests overwrite them where they
// matter.
TParametrizacaoPeriferico scaleRecord(const QString& port) {
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.PortaComunicacao = port;
    r.BitsSegundos = 9600;
    r.BitsDados = 8;
    r.BitsParada = 1;
    return r;
}

// Whether this kernel's pseudo-terminals hold the given c_cflag bits (recent
// kernels force 8 data bits and no parity on them); a setting they cannot
// hold must be refused by the station with a clear message.
bool ptyHolds(tcflag_t mask, tcflag_t bits) {
    // A separate scratch terminal is probed so the terminal under test keeps its settings. The
    // read-modify-write keeps every bit outside mask, and the second tcgetattr shows what the
    // kernel actually kept. For example, with mask CSIZE and bits CS7, a kernel that forces CS8
    // makes this return false.
    Pty scratch;
    termios t{};
    ::tcgetattr(scratch.master(), &t);
    t.c_cflag = (t.c_cflag & ~mask) | bits;
    ::tcsetattr(scratch.master(), TCSANOW, &t);
    ::tcgetattr(scratch.master(), &t);
    return (t.c_cflag & mask) == bits;
}

// One row of the settings table: the record values to apply, the rate the terminal must report,
// and masked c_cflag/c_iflag bits to compare. A non-null refusal marks a setting that some
// kernels' pseudo-terminals cannot hold.
struct LineCase {
    const char* name;
    int baud, dataBits;
    double stopBits;
    TParidadePeriferico parity;
    TControleFluxo flow;
    int expectBaud;
    tcflag_t cflagMask, cflagBits;  // what the terminal must hold afterwards
    tcflag_t iflagMask, iflagBits;
    const char* refusal;  // the text of the refusal when the terminal cannot hold cflagBits
};

// Each row is applied to its own fresh Pty, and the terminal's settings are then read back from
// the master side. A row expecting CS8 alone within `line` also proves that CSTOPB, PARENB,
// PARODD, CMSPAR and CRTSCTS are all clear.
TEST(SerialPort, ScaleSettingsAreAppliedToTheTerminalOrRefused) {
    const tcflag_t line = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
    // Worked rows: stop bits 0 expect CS8|CSTOPB, as for 2. Rate 12345 with 9 data bits expects
    // 9600 and CS8. The xon/xoff row masks IXON|IXOFF and expects both set. The hardware-flow row
    // masks only IXON and expects it clear, alongside CRTSCTS in c_cflag.
    const LineCase cases[] = {
        {"115200 8N1", 115200, 8, 1, ppNenhum, cfNenhum, 115200, line, CS8, IXON | IXOFF, 0,
         nullptr},
        {"14400 8N2 hardware flow (a rate outside termios' list)", 14400, 8, 2, ppNenhum,
         cfHardware, 14400, line, CS8 | CSTOPB | CRTSCTS, IXON, 0, nullptr},
        {"256000 xon/xoff", 256000, 8, 1, ppNenhum, cfSoftware, 256000, line, CS8, IXON | IXOFF,
         IXON | IXOFF, nullptr},
        {"stop bits 0 mean two", 9600, 8, 0, ppNenhum, cfNenhum, 9600, line, CS8 | CSTOPB, 0, 0,
         nullptr},
        {"rate outside the list keeps 9600, 9 data bits keep 8", 12345, 9, 1, ppNenhum, cfNenhum,
         9600, line, CS8, 0, 0, nullptr},
        {"even parity", 9600, 8, 1, ppPar, cfNenhum, 9600, line, CS8 | PARENB, 0, 0,
         "não aceita paridade par"},
        {"odd parity", 9600, 8, 1, ppImpar, cfNenhum, 9600, line, CS8 | PARENB | PARODD, 0, 0,
         "não aceita paridade ímpar"},
        {"mark parity", 9600, 8, 1, ppMarca, cfNenhum, 9600, line, CS8 | PARENB | PARODD | CMSPAR,
         0, 0, "não aceita paridade marca"},
        {"space parity", 9600, 8, 1, ppEspaco, cfNenhum, 9600, line, CS8 | PARENB | CMSPAR, 0, 0,
         "não aceita paridade espaço"},
        {"7 data bits", 9600, 7, 1, ppNenhum, cfNenhum, 9600, line, CS7, 0, 0,
         "não aceita 7 bits de dados"},
        {"1.5 stop bits: CSTOPB on a 5-bit character", 4800, 5, 1.5, ppNenhum, cfNenhum, 4800, line,
         CS5 | CSTOPB, 0, 0, "não aceita 5 bits de dados"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Pty and SerialPort per row, so settings left by one row cannot show up in the
        // next.
        Pty pty;
        TParametrizacaoPeriferico r = scaleRecord(pty.path());
        r.BitsSegundos = c.baud;
        r.BitsDados = c.dataBits;
        r.BitsParada = c.stopBits;
        r.Paridade = c.parity;
        r.ControleFluxo = c.flow;
        SerialPort port{SerialPortNames()};
        RecordedMessages m;
        const bool opened = AbrePortaBalanca(port, r, m);
        // The refusal is only demanded where this kernel cannot hold the bits; ptyHolds runs only
        // for rows with a refusal text. Where the kernel can hold them, the row falls through and
        // is checked like any other, so the test passes on kernels of either kind.
        if (c.refusal && !ptyHolds(c.cflagMask, c.cflagBits)) {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(port.isOpen());
            // Exactly one log line, carrying both the reason and the device path.
            ASSERT_EQ(m.log.size(), 1);
            EXPECT_TRUE(m.log[0].contains(QString::fromUtf8(c.refusal))) << m.log[0].toStdString();
            EXPECT_TRUE(m.log[0].contains(pty.path()));
            continue;
        }
        // On failure the log is printed, to show why the open failed.
        EXPECT_TRUE(opened) << m.log.join(u'\n').toStdString();
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.master(), &t), 0);
        // The rate is compared as a plain number, which also covers 14400 and 256000, rates with
        // no termios constant.
        EXPECT_EQ(testsupport::terminalBaudRate(pty.master()), c.expectBaud);
        EXPECT_EQ(t.c_cflag & c.cflagMask, c.cflagBits);
        EXPECT_EQ(t.c_iflag & c.iflagMask, c.iflagBits);
        // Closing goes through the routine, which also writes PORT.INI, as the PORT.INI test below
        // relies on.
        FecharPeriferico(&port);
    }
}

// The reader takes a narrower set of rates than the scale: 115200 is not applied and the port
// stays at 9600, while 38400 is. The second AbrePortaLeitor reuses the already open port, so a
// repeated open must apply the new rate.
TEST(SerialPort, ReaderAcceptsFewerRates) {
    Pty pty;
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.PortaComunicacaoLeitor = pty.path();
    r.BitsSegundosLeitor = 115200;  // not a reader rate: the port keeps 9600
    r.BitsDadosLeitor = 8;
    r.BitsParadaLeitor = 1;
    SerialPort port{SerialPortNames()};
    PacketSplitter splitter;
    RecordedMessages m;
    ASSERT_TRUE(AbrePortaLeitor(port, splitter, r, m));
    EXPECT_EQ(testsupport::terminalBaudRate(pty.master()), 9600);
    r.BitsSegundosLeitor = 38400;
    ASSERT_TRUE(AbrePortaLeitor(port, splitter, r, m));
    EXPECT_EQ(testsupport::terminalBaudRate(pty.master()), 38400);
}

// 1.5 stop bits map to CSTOPB only on a 5-bit character (see the last table row). With the
// record's 8 data bits, the open must fail. The logged reason writes the number with a decimal
// comma.
TEST(SerialPort, OneAndAHalfStopBitsNeedFiveDataBits) {
    Pty pty;
    TParametrizacaoPeriferico r = scaleRecord(pty.path());
    r.BitsParada = 1.5;
    SerialPort port{SerialPortNames()};
    RecordedMessages m;
    EXPECT_FALSE(AbrePortaBalanca(port, r, m));
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(m.boxes.isEmpty());  // as any open error: no box ...
    ASSERT_EQ(m.log.size(), 1);      // ... but the reason is logged
    EXPECT_TRUE(m.log[0].contains(QStringLiteral("1,5 bit de parada"))) << m.log[0].toStdString();
    EXPECT_TRUE(m.log[0].contains(pty.path()));
}

// While one SerialPort holds the terminal, PortaSerialExiste reports it missing, and a second open
// fails as if the port did not exist. After FecharPeriferico the port is reported present again.
TEST(SerialPort, PortIsUsedExclusively) {
    Pty pty;
    EXPECT_TRUE(PortaSerialExiste(pty.path(), SerialPortNames()));
    SerialPort port{SerialPortNames()};
    RecordedMessages m;
    ASSERT_TRUE(AbrePortaBalanca(port, scaleRecord(pty.path()), m));
    EXPECT_FALSE(PortaSerialExiste(pty.path(), SerialPortNames()));
    SerialPort second{SerialPortNames()};
    EXPECT_FALSE(AbrePortaBalanca(second, scaleRecord(pty.path()), m));
    // Only the second, failed open adds a box; the first open adds none.
    EXPECT_EQ(m.boxes, QStringList{textoPortaNaoExiste(pty.path())});
    FecharPeriferico(&port);
    EXPECT_TRUE(PortaSerialExiste(pty.path(), SerialPortNames()));
    EXPECT_FALSE(PortaSerialExiste(QStringLiteral("/dev/does-not-exist"), SerialPortNames()));
}

// The pattern "/dev/ttyS{n-1}" maps COMn to ttyS(n-1), so COM1 becomes /dev/ttyS0 and com12
// becomes /dev/ttyS11. The table key " com3 " still matches "COM3" despite its spaces and case.
TEST(SerialPort, PortNames) {
    const SerialPortNames names(QStringLiteral("/dev/ttyS{n-1}"),
                                {{QStringLiteral(" com3 "), QStringLiteral("/dev/ttyUSB0")}});
    const struct {
        const char* name;
        const char* device;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com12", "/dev/ttyS11"},
        {"COM3", "/dev/ttyUSB0"},  // an entry over the pattern, in any case
        {"/dev/serial/by-id/usb-x", "/dev/serial/by-id/usb-x"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        // A name that would leave /dev is no port name.
        {"../etc/passwd", ""},
        {"usb/../../tmp/x", ""},
        {"..", ""},
        {"", ""},
    };
    // The name is streamed so a failing row can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(names.devicePath(QString::fromLatin1(c.name)), QString::fromLatin1(c.device))
            << c.name;
    // With "{n}" there is no shift: COM3 becomes /dev/ttyUSB3.
    EXPECT_EQ(SerialPortNames(QStringLiteral("/dev/ttyUSB{n}")).devicePath(QStringLiteral("COM3")),
              QStringLiteral("/dev/ttyUSB3"));
}

// The variables are read when fromEnvironment is called, so names built before the unset keep the
// mapping. The second call, made after the unset, falls back to the default pattern: COM5 becomes
// /dev/ttyS4. Entries are split on ';' and '=' with spaces trimmed, and "broken", which has no
// '=', does not stop the others from being read.
TEST(SerialPort, PortNamesAreReadFromTheEnvironmentWhenAsked) {
    const QByteArray savedPattern = qgetenv("STATION_COM_PATTERN"),
                     savedPorts = qgetenv("STATION_SERIAL_PORTS");
    qputenv("STATION_COM_PATTERN", "/dev/ttyACM{n-1}");
    qputenv("STATION_SERIAL_PORTS", " com3 = /dev/serial/by-id/x ;COM5=/dev/ttyUSB0;broken");
    const SerialPortNames names = SerialPortNames::fromEnvironment();
    qunsetenv("STATION_COM_PATTERN");
    qunsetenv("STATION_SERIAL_PORTS");
    EXPECT_EQ(names.devicePath(QStringLiteral("COM1")), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(names.devicePath(QStringLiteral("COM3")), QStringLiteral("/dev/serial/by-id/x"));
    EXPECT_EQ(names.devicePath(QStringLiteral("COM5")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialPortNames::fromEnvironment().devicePath(QStringLiteral("COM5")),
              QStringLiteral("/dev/ttyS4"));
    // qgetenv returns a null array for an unset variable, so only variables that were set before
    // are put back.
    if (!savedPattern.isNull()) qputenv("STATION_COM_PATTERN", savedPattern);
    if (!savedPorts.isNull()) qputenv("STATION_SERIAL_PORTS", savedPorts);
}

TEST(SerialPort, EachPortLeadsItsNameThroughTheNamesItWasGiven) {
    // Two stations in one process, each with its own COM7.
    Pty first, second;
    // Under this pattern every COM name except the table's COM7 resolves to a missing device, so
    // each open can only succeed through its own port's table.
    const QString nowhere = QStringLiteral("/dev/does-not-exist{n}");
    SerialPort a{SerialPortNames(nowhere, {{QStringLiteral("COM7"), first.path()}})};
    SerialPort b{SerialPortNames(nowhere, {{QStringLiteral("COM7"), second.path()}})};
    RecordedMessages m;
    ASSERT_TRUE(AbrePortaBalanca(a, scaleRecord(QStringLiteral("COM7")), m));
    ASSERT_TRUE(AbrePortaBalanca(b, scaleRecord(QStringLiteral("COM7")), m));
    // devicePath reports the resolved device, showing the two ports did not share one mapping.
    EXPECT_EQ(a.devicePath(), first.path());
    EXPECT_EQ(b.devicePath(), second.path());
    EXPECT_TRUE(m.boxes.isEmpty()) << m.boxes.join(u'\n').toStdString();
    FecharPeriferico(&a);
    FecharPeriferico(&b);
}

// PastaTemporaria must return a folder under TMPDIR, named with the effective uid and ending in
// '/'. Neither group nor others may have read or write permission on it.
TEST(SerialPort, TemporaryFolderBelongsToTheUserAlone) {
    const QByteArray saved = qgetenv("TMPDIR");
    QTemporaryDir shared;
    qputenv("TMPDIR", shared.path().toLocal8Bit());
    const QString mine = QStringLiteral("QUORINTA-%1").arg(::geteuid());
    EXPECT_EQ(PastaTemporaria(), shared.filePath(mine) + u'/');
    EXPECT_EQ(QFile::permissions(shared.filePath(mine)) &
                  (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());

    // Another user's link in the way is not followed.
    QTemporaryDir other, elsewhere;
    // A link with the expected name is placed in the way, pointing at another folder. The result
    // must not lie under `other`; where it goes instead is not pinned, only that it is not empty.
    ASSERT_TRUE(QFile::link(elsewhere.path(), other.filePath(mine)));
    qputenv("TMPDIR", other.path().toLocal8Bit());
    const QString folder = PastaTemporaria();
    EXPECT_FALSE(folder.startsWith(other.path())) << folder.toStdString();
    EXPECT_FALSE(folder.isEmpty());
    qputenv("TMPDIR", saved);
}

TEST(SerialPort, OnlyTerminalsAreOpened) {
    // Devices and files that are not terminals are never opened to test them.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The names are a device by bare name, a device by full path, a regular file, and a name that
    // would leave /dev. Each must be reported missing, and each must make open() throw.
    for (const QString& name : {QStringLiteral("null"), QStringLiteral("/dev/zero"),
                                file.fileName(), QStringLiteral("../etc/passwd")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(PortaSerialExiste(name, SerialPortNames()));
        SerialPort port{SerialPortNames()};
        // open() is called directly with settings.port set, bypassing the routines.
        port.settings.port = name;
        EXPECT_THROW(port.open(), SerialPortError);
    }
    // A real terminal is still accepted, so the check does not simply refuse everything.
    Pty pty;
    EXPECT_TRUE(PortaSerialExiste(pty.path(), SerialPortNames()));
}

// The text before "<" is dropped. The stop text ">\r\n" arrives split over two writes, so the
// packet only completes on the "\n". The space and tab around the code are trimmed, which leaves
// "0000012340000004711R1".
TEST(SerialPort, ReaderPacketsReachTheReceiveBufferTrimmed) {
    Pty pty;
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.PortaComunicacaoLeitor = pty.path();
    r.StringInicioLeitor = QStringLiteral("<");
    r.StringFimLeitor = QStringLiteral(">\r\n");
    SerialPort port{SerialPortNames()};
    PacketSplitter splitter;
    ReceiveBuffers buffers;
    splitter.setPacketHandler([&](QByteArrayView p) { buffers.DataPacketLeitorPacket(p); });
    RecordedMessages m;
    ASSERT_TRUE(AbrePortaLeitor(port, splitter, r, m));
    pty.write("noise< 0000012340000004711R1 \t>\r");
    pty.write("\n");
    ASSERT_TRUE(waitFor([&] { return !buffers.vRetornoComPortLeitor().isEmpty(); }));
    EXPECT_EQ(buffers.take(ReceiveBuffers::ComPortLeitor), QStringLiteral("0000012340000004711R1"));
    pty.write("<second>\r\n");
    // The second packet is compared whole, so it must not carry anything left from the first.
    ASSERT_TRUE(waitFor([&] { return buffers.vRetornoComPortLeitor() == u"second"; }));
}

TEST(SerialPort, ReaderWithoutStopTextDeliversEachCodeWhenTheLineGoesQuiet) {
    // Start text only: the code is delivered after the pause, not when the next box comes.
    Pty pty;
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.PortaComunicacaoLeitor = pty.path();
    r.StringInicioLeitor = QStringLiteral("#");
    SerialPort port{SerialPortNames()};
    PacketSplitter splitter;
    ReceiveBuffers buffers;
    splitter.setPacketHandler([&](QByteArrayView p) { buffers.DataPacketLeitorPacket(p); });
    RecordedMessages m;
    ASSERT_TRUE(AbrePortaLeitor(port, splitter, r, m));
    // The code arrives in two writes. A delivery at the gap between them would leave only the
    // first part in the buffer and fail the comparison below.
    pty.write("#0000012340000");
    pty.write("004711R1");
    ASSERT_TRUE(waitFor([&] { return !buffers.vRetornoComPortLeitor().isEmpty(); }));
    EXPECT_EQ(buffers.vRetornoComPortLeitor(), QStringLiteral("0000012340000004711R1"));
}

// Opening a scale with 19200 baud, 2 stop bits and software flow, then closing it, stores the
// settings. A reader whose record has Parametrizado false then opens that same terminal with those
// settings.
TEST(SerialPort, SettingsAreKeptInPortIniAndReadBackForAnUnconfiguredReader) {
    Pty pty;
    TParametrizacaoPeriferico r = scaleRecord(pty.path());
    r.BitsSegundos = 19200;
    r.BitsParada = 2;
    r.ControleFluxo = cfSoftware;
    SerialPort port{SerialPortNames()};
    RecordedMessages m;
    ASSERT_TRUE(AbrePortaBalanca(port, r, m)) << m.log.join(u'\n').toStdString();
    FecharPeriferico(&port);  // writes PORT.INI
    // kPortIniName is appended directly because PastaTemporaria ends in '/'.
    ASSERT_TRUE(QFile::exists(PastaTemporaria() + QString::fromUtf16(kPortIniName)));

    TParametrizacaoPeriferico notFound;  // Parametrizado false: the reader opens the INI's port
    SerialPort reader{SerialPortNames()};
    PacketSplitter splitter;
    ASSERT_TRUE(AbrePortaLeitor(reader, splitter, notFound, m));
    EXPECT_EQ(reader.settings.port, pty.path());
    EXPECT_EQ(testsupport::terminalBaudRate(pty.master()), 19200);
    termios t{};
    ::tcgetattr(pty.master(), &t);
    // CSTOPB and IXON come from the stored 2 stop bits and software flow.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_iflag & IXON);

    // The scale with a record not found loads the INI but opens nothing: its port name is empty.
    FecharPeriferico(&reader);
    SerialPort scale{SerialPortNames()};
    EXPECT_FALSE(AbrePortaBalanca(scale, notFound, m));
    EXPECT_FALSE(scale.isOpen());
    EXPECT_TRUE(m.boxes.isEmpty());
}

// The routines take only the devices they handle: any other is refused when compiling.
template <typename Device>
concept OpensAsScale = requires(Device& d, const TParametrizacaoPeriferico& r,
                                EquipmentMessages& m) {
    // The requires-expression only checks that the call would compile; nothing is called.
    AbrePortaBalanca(d, r, m);
};
template <typename Device>
concept OpensAsReader = requires(Device& d, PacketSplitter& s, const TParametrizacaoPeriferico& r,
                                 EquipmentMessages& m) {
    AbrePortaLeitor(d, s, r, m);
};
template <typename Device>
concept Closes = requires(Device* d) {
    FecharPeriferico(d);
};
// The asserts show which device types each routine accepts. Only SerialPort opens as a reader,
// ServerSocket only closes, and QObject fits none.
static_assert(OpensAsScale<SerialPort> && OpensAsScale<ClientSocket>);
static_assert(!OpensAsScale<QObject> && !OpensAsScale<ServerSocket>);
static_assert(OpensAsReader<SerialPort> && !OpensAsReader<ClientSocket> && !OpensAsReader<QObject>);
static_assert(Closes<SerialPort> && Closes<ClientSocket> && Closes<ServerSocket> &&
              !Closes<QObject>);

// COM7 resolves to a missing device. The box names the configured "COM7", not the resolved path.
TEST(SerialPort, MissingPortMessage) {
    RecordedMessages m;
    SerialPort port{
        SerialPortNames(QStringLiteral("/dev/ttyS{n-1}"),
                        {{QStringLiteral("COM7"), QStringLiteral("/dev/does-not-exist")}})};
    EXPECT_FALSE(AbrePortaBalanca(port, scaleRecord(QStringLiteral("COM7")), m));
    EXPECT_EQ(m.boxes,
              QStringList{QStringLiteral(
                  "Porta de Comunicação parametrizada \"COM7\" não existe ou está indisponível.")});
}

// LePortaSerial opens the named port and returns what is waiting on it. On a quiet terminal that
// is an empty string, and the port stays open. A missing device also gives an empty string, but
// the port ends closed.
TEST(SerialPort, LePortaSerialReadsWhatArrivesOnTheNamedPort) {
    Pty quiet, talking;
    SerialPort port{SerialPortNames()};
    EXPECT_EQ(LePortaSerial(port, quiet.path()), QString());
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(LePortaSerial(port, QStringLiteral("/dev/does-not-exist")), QString());
    EXPECT_FALSE(port.isOpen());
    // The scale has sent a frame the port has not read yet: the terminal is
    // raw already (as the station sets it), so the frame waits as it came.
    termios raw{};
    ASSERT_EQ(::tcgetattr(talking.slave(), &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(talking.slave(), TCSANOW, &raw), 0);
    // The literal is split after "\x02" because a hex escape would otherwise absorb the following
    // 'E', which is a hex digit.
    talking.write(
        "\x02"
        "E 001250\r");
    EXPECT_EQ(LePortaSerial(port, talking.path()), QStringLiteral("\x02"
                                                                  "E 001250\r"));
    // The port keeps the last path it was given.
    EXPECT_EQ(port.settings.port, talking.path());
}

TEST(SerialPort, HungUpDeviceIsClosedAndOpenedAgainWhenItIsBack) {
    // The port is named by a link, as /dev/serial/by-id names a USB adapter:
    // unplugging removes the terminal, plugging in makes a new one.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("scale"));
    // The old link is removed first because QFile::link does not replace an existing name. A new
    // Pty means a new device path behind the same link.
    auto plugIn = [&] {
        auto pty = std::make_unique<Pty>();
        QFile::remove(link);
        EXPECT_TRUE(QFile::link(pty->path(), link));
        return pty;
    };
    std::unique_ptr<Pty> pty = plugIn();
    SerialPort port{SerialPortNames()};
    PacketSplitter splitter;
    splitter.setStopText("\r");
    QStringList packets;
    splitter.setPacketHandler([&](QByteArrayView p) { packets << QString::fromLatin1(p); });
    port.setSplitter(&splitter);
    // With 40 ms between retries, the 3 * 40 = 120 ms timer below is due after the first retries
    // have run.
    port.setReopenInterval(std::chrono::milliseconds(40));
    port.settings.port = link;
    port.open();
    QStringList failed;
    int reopened = 0;
    // failed collects the texts of errorOccurred; reopened counts the reopened signals.
    QObject::connect(&port, &SerialPort::errorOccurred, [&](const QString& e) { failed << e; });
    QObject::connect(&port, &SerialPort::reopened, [&] { ++reopened; });
    pty->write("first\r");
    ASSERT_TRUE(waitFor([&] { return packets == QStringList{QStringLiteral("first")}; }));

    // Destroying the Pty must produce one error that names the link. It must leave the port closed
    // and in its reopening state.
    pty.reset();  // the device hangs up and goes away
    ASSERT_TRUE(waitFor([&] { return !failed.isEmpty(); }));
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.reopening());
    EXPECT_TRUE(failed[0].contains(link)) << failed[0].toStdString();
    // Retries fail quietly while it is away: a timer due after three of the
    // port's retry intervals fires after its first retries.
    bool retried = false;
    QTimer::singleShot(3 * 40, [&] { retried = true; });
    ASSERT_TRUE(waitFor([&] { return retried; }));
    // Still one error, with no reopen: failed retries emit nothing.
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(reopened, 0);

    pty = plugIn();
    // The port must reopen exactly once through the same link, and packets must flow again.
    ASSERT_TRUE(waitFor([&] { return reopened == 1; }));
    EXPECT_TRUE(port.isOpen());
    EXPECT_FALSE(port.reopening());
    pty->write("second\r");
    ASSERT_TRUE(waitFor([&] { return packets.size() == 2; }));
    EXPECT_EQ(packets[1], QStringLiteral("second"));

    // A port the station closes stays closed.
    pty.reset();
    // The second hang-up gives the second error. Closing through FecharPeriferico must then end
    // the reopening state.
    ASSERT_TRUE(waitFor([&] { return failed.size() == 2; }));
    FecharPeriferico(&port);
    EXPECT_FALSE(port.reopening());
}

}  // namespace
