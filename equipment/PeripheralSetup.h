// PeripheralSetup: the reading thread's equipment (its peripheral record,
// scale parser, reader and scale ports with their packet splitters, the scale
// socket, the list of the station's scale ports, the vendor sockets) and the
// set-up that opens them when a line starts: VerificarPerifericos and the
// methods it calls; and the weighing step LeituraGenerica.
//
// Threads: constructed and set up on the window's thread (inside the reading
// thread's construction, where message boxes are allowed); the port and
// socket events then fill the ReceiveBuffers on the window's thread. The
// reading thread calls LeituraGenerica and reads parametroPeriferico only.
// The port and socket objects are children of `owner` (the window) and live
// as long as it; close() closes them all. The serial ports lead their names
// to devices through the station's SerialPortNames. With a LinkThread, the vendor links
// (ssServerAutomatizacao, ssClientAutomatizacao) are set up the same way and
// then handed to that thread: their messages are read and their replies sent
// there, and close() closes and deletes them there. Replies go through
// enviarRespostaTorfresma, from any thread.
#pragma once

#include "equipment/Balanca.h"
#include "equipment/PacketSplitter.h"
#include "equipment/PeripheralParameters.h"
#include "equipment/ReceiveBuffers.h"
#include "equipment/LinkThread.h"
#include "equipment/SerialPort.h"
#include "equipment/SerialPortNames.h"
#include "equipment/Sockets.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace db {
class Database;
}

namespace equipment {

// The line row the set-up needs (ZENIR_PCP.LINHA_PRODUCAO).
struct StationLine {
    double id_linha_producao = 0;
    std::int32_t codigo_empresa = 0;
    QString descricao;
    QString fornecedor;  // FORNECEDOR_ESTEIRA_AUTOMAT
    QString host_automatizacao;
    std::int32_t port_automatizacao = 0;
};

// Reads the line row by id. Throws db::DatabaseError; std::runtime_error when there is no such
// line.
StationLine loadStationLine(db::Database& database, double idLinhaProducao);

// The start was abandoned after its message was shown (no default scale item).
class SetupAbandoned : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PeripheralSetup {
public:
    PeripheralSetup(db::Database& database, ReceiveBuffers& buffers, EquipmentMessages& messages,
                    QString nomeEstacao, QObject* owner, SerialPortNames portNames,
                    LinkThread* links = nullptr);
    ~PeripheralSetup();
    PeripheralSetup(const PeripheralSetup&) = delete;
    PeripheralSetup& operator=(const PeripheralSetup&) = delete;

    // Sets up the line's links. `todasAplipack` / `todasTorfresma`: the first
    // active line of that vendor, used when the chosen row is "TODAS".
    // Throws SetupAbandoned, db::DatabaseError or std::runtime_error (list
    // position beyond the list), so the start fails.
    void VerificarPerifericos(const StationLine& line,
                              const std::optional<StationLine>& todasAplipack = {},
                              const std::optional<StationLine>& todasTorfresma = {});
    void CriaListaBalanca();
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    void SetarConfiguracaoBalanca();

    // The weighing step for one polled text: the weight in kilograms as text
    // with the parser's decimal separator; empty outside a weighing window and
    // for a frame that gives no reading.
    QString LeituraGenerica(const QString& vString);

    // Closes every port and socket (FecharPeriferico). On the owner's thread.
    void close();
    // Closes the vendor links only (the line's stop). On the owner's thread.
    void closeVendorLinks();
    // Sends a reply to the Torfresma connection `conexao` (0: the latest
    // message's), later, on the thread the server lives on. Any thread; a
    // closed server sends nothing.
    void enviarRespostaTorfresma(const QString& reply, std::uint64_t conexao);
    // The port the Torfresma server listens on (0: no server). A line set to
    // port 0 listens on one the system chose. On the owner's thread.
    quint16 torfresmaListeningPort() const;

    // The reading thread's equipment fields.
    QString vEsteira;
    TParametrizacaoPeriferico parametroPeriferico;
    std::unique_ptr<TBalanca> objBalanca;
    std::vector<QPointer<QObject>> FListaDeBalanca;  // null entries: items with no channel kind
    QPointer<SerialPort> ComPortLeitor;
    std::unique_ptr<PacketSplitter> DataPacketLeitor;
    QPointer<SerialPort> ComPortBalanca;
    std::unique_ptr<PacketSplitter> DataPacketBalanca;
    QPointer<ClientSocket> ssClientBalanca;
    QPointer<ClientSocket> ssClientAutomatizacao;
    QPointer<ServerSocket> ssServerAutomatizacao;
    // True while a weighing window is open: the reading thread sets it, the
    // window's stop clears it (DesconectarThread), LeituraGenerica reads it.
    std::atomic<bool> pesagemAtiva{false};
    double Peso_Gravar = 0;
    // Q_Balanca's row: the default item and the list position of its port.
    int indiceBalanca = 0;
    double idItemBalanca = 0;

private:
    // Moves a vendor link to the link thread, when there is one.
    void handToLinkThread(QObject* link);
    // Device failures and reopenings of a port go to the monitoring log.
    void watchSerialPort(SerialPort* port);

    db::Database& database_;
    ReceiveBuffers& buffers_;
    EquipmentMessages& messages_;
    QString nomeEstacao_;
    std::int32_t empresa_ = 0;
    QObject* owner_;
    const SerialPortNames portNames_;
    LinkThread* links_;
    bool listaCriada_ = false;
    std::vector<QMetaObject::Connection> portWatches_;  // ports outlive this object
};

}  // namespace equipment
