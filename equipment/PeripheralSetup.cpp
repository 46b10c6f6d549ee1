/*
 * Creates and configures a workstation's peripheral links from its production line and the
 * station's scale parameters, and tears them down again. loadStationLine reads the line row.
 * VerificarPerifericos then does one of two things. It either opens one conveyor-vendor socket (a
 * client or a listening server) and hands it to the link thread, or it builds the barcode reader
 * port, finds the station's default scale item and its port index, loads that record, creates one
 * port object per listed port and configures the reader and the scale. SetarConfiguracaoBalanca
 * indexes the scale list with indiceBalanca, so the list must exist first. Frames reach
 * ReceiveBuffers through the splitters and socket read handlers, and LeituraGenerica turns a scale
 * frame into weight text.
 */
#include "equipment/PeripheralSetup.h"

#include "database/Query.h"
#include "equipment/DeviceTexts.h"
#include "equipment/NumberText.h"
#include "equipment/ScalePortSearch.h"
#include "equipment/SerialPortRoutines.h"
#include "equipment/SocketRoutines.h"
#include "equipment/VendorLinks.h"

#include <QThread>

namespace equipment {

// Reads the production line row by id and throws std::runtime_error naming the id when there is
// none; only the first row is read.
StationLine loadStationLine(db::Database& database, double idLinhaProducao) {
    db::Query q(database);
    q.setSql(QStringLiteral(
        "SELECT id_linha_producao, codigo_empresa, descricao, FORNECEDOR_ESTEIRA_AUTOMAT,\n"
        "       host_automatizacao, port_automatizacao\n"
        "  FROM ZENIR_PCP.LINHA_PRODUCAO\n"
        " WHERE id_linha_producao = :id_linha_producao"));
    // The id is bound as a double, the type the line id is carried in here.
    q.ParamByName(QStringLiteral("id_linha_producao")).setFloat(idLinhaProducao);
    q.Open();
    if (q.Eof())
        throw std::runtime_error(QStringLiteral("Linha de produção %1 não encontrada")
                                     .arg(idLinhaProducao)
                                     .toStdString());
    StationLine l;
    l.id_linha_producao = q.FieldByName(QStringLiteral("id_linha_producao")).AsFloat();
    l.codigo_empresa =
        static_cast<std::int32_t>(q.FieldByName(QStringLiteral("codigo_empresa")).AsInteger());
    l.descricao = q.FieldByName(QStringLiteral("descricao")).AsString();
    l.fornecedor = q.FieldByName(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).AsString();
    l.host_automatizacao = q.FieldByName(QStringLiteral("host_automatizacao")).AsString();
    l.port_automatizacao =
        static_cast<std::int32_t>(q.FieldByName(QStringLiteral("port_automatizacao")).AsInteger());
    return l;
}

// Keeps references to database, buffers and messages, so these must outlive this object; links may
// be null, in which case vendor sockets stay on owner_'s thread.
PeripheralSetup::PeripheralSetup(db::Database& database, ReceiveBuffers& buffers,
                                 EquipmentMessages& messages, QString nomeEstacao, QObject* owner,
                                 SerialPortNames portNames, LinkThread* links)
    : database_(database),
      buffers_(buffers),
      messages_(messages),
      nomeEstacao_(std::move(nomeEstacao)),
      owner_(owner),
      portNames_(std::move(portNames)),
      links_(links) {}

// The vendor links are closed first, on the link thread, while this object is still whole; the
// watches are cut next because their lambdas capture this.
PeripheralSetup::~PeripheralSetup() {
    // Adopted links are released on their thread (they have no other owner).
    if (links_) closeVendorLinks();
    for (const QMetaObject::Connection& c : portWatches_) QObject::disconnect(c);
    // The splitters die with this object; the ports (owned by the window) must not feed them
    // afterwards.
    for (const auto& o : FListaDeBalanca)
        if (auto* p = qobject_cast<SerialPort*>(o.data())) p->setSplitter(nullptr);
    if (ComPortLeitor) ComPortLeitor->setSplitter(nullptr);
}

// Reports a port error together with its retry interval, and a reopen with the port name and
// device path. The port is the context object, so the connections end with the port; the handles
// are kept so the destructor can cut them while the port lives on.
void PeripheralSetup::watchSerialPort(SerialPort* port) {
    portWatches_.push_back(QObject::connect(
        port, &SerialPort::errorOccurred, port, [this, port](const QString& error) {
            messages_.monitor(error + QStringLiteral("; porta fechada, nova tentativa a cada %1 ms")
                                          .arg(port->reopenInterval().count()));
        }));
    portWatches_.push_back(QObject::connect(port, &SerialPort::reopened, port, [this, port] {
        messages_.monitor(QStringLiteral("Porta serial \"%1\" (%2) reaberta")
                              .arg(port->settings.port, port->devicePath()));
        messages_.deviceRestored(port->settings.port);
    }));
}

// On a line described as TODAS, the first of the two optional lines that is present supplies both
// the vendor name and the endpoint; the company always comes from `line`. Each vendor branch
// returns once its socket is open, so such a line sets up no reader and no scale.
void PeripheralSetup::VerificarPerifericos(const StationLine& line,
                                           const std::optional<StationLine>& todasAplipack,
                                           const std::optional<StationLine>& todasTorfresma) {
    StationLine endpoint = line;
    vEsteira = line.fornecedor;
    if (line.descricao == u"TODAS") {
        if (todasAplipack) {
            vEsteira = QStringLiteral("Aplipack");
            endpoint = *todasAplipack;
        } else if (todasTorfresma) {
            vEsteira = QStringLiteral("Torfresma");
            endpoint = *todasTorfresma;
        }
    }
    // Kept for CriaListaBalanca, which runs without the line.
    empresa_ = line.codigo_empresa;

    if (vEsteira == u"Aplipack") {
        ssClientAutomatizacao = new ClientSocket(owner_);
        ssClientAutomatizacao->setReadHandler(
            [this](const QByteArray& d) { buffers_.ssClientAutomatizacaoRead(d); });
        abreSocketAplipack(*ssClientAutomatizacao, endpoint.host_automatizacao,
                           endpoint.port_automatizacao, messages_);
        // Handed over only after it is opened and wired; until then owner_ is its parent.
        handToLinkThread(ssClientAutomatizacao);
        return;
    }
    if (vEsteira == u"Torfresma") {
        ssServerAutomatizacao = new ServerSocket(owner_);
        ssServerAutomatizacao->setReadHandler([this](const QByteArray& d, std::uint64_t from) {
            buffers_.ssServerAutomatizacaoClientRead(d, from);
        });
        ssServerAutomatizacao->setRefusedHandler([this](int count, const QString& source,
                                                        std::uint64_t) {
            buffers_.vendorReadingsRefused(ReceiveBuffers::ssServerAutomatizacao, count, source);
        });
        abreSocketTorfresma(*ssServerAutomatizacao, endpoint.port_automatizacao,
                            endpoint.host_automatizacao, messages_);
        handToLinkThread(ssServerAutomatizacao);
        return;
    }

    // A line with a barcode reader and a scale.
    ComPortLeitor = new SerialPort(portNames_, owner_);
    watchSerialPort(ComPortLeitor);
    DataPacketLeitor = std::make_unique<PacketSplitter>();
    DataPacketLeitor->setPacketHandler(
        [this](QByteArrayView p) { buffers_.DataPacketLeitorPacket(p); });

    // Both kQ_Balanca parameters are bound; only INDICE and the item id of the first row are used.
    db::Query q(database_);
    q.setSql(QString::fromUtf8(kQ_Balanca));
    q.ParamByName(QStringLiteral("NOME_ESTACAO")).setText(nomeEstacao_);
    q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(line.codigo_empresa);
    q.Open();
    // The warning is shown before SetupAbandoned is thrown; the reader port and splitter created
    // above stay in place.
    if (q.Eof()) {
        messages_.warningDialog(QString::fromUtf16(kTextoSemBalancas));
        throw SetupAbandoned("no default scale item for the station");
    }
    indiceBalanca = static_cast<int>(q.FieldByName(QStringLiteral("INDICE")).AsInteger());
    idItemBalanca = q.FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsFloat();

    DataPacketBalanca = std::make_unique<PacketSplitter>();
    DataPacketBalanca->setPacketHandler(
        [this](QByteArrayView p) { buffers_.DataPacketBalancaPacket(p); });
    ssClientBalanca = new ClientSocket(owner_);
    ssClientBalanca->setReadHandler(
        [this](const QByteArray& d) { buffers_.ssClientBalancaRead(d); });
    ssClientBalanca->setLogHandler(
        [this](const QString& line) { messages_.monitor(QStringLiteral("Balança IP: ") + line); });
    ssClientBalanca->setRestoredHandler(
        [this](const QString& endpoint) { messages_.deviceRestored(endpoint); });
    // The parser is built with the host's decimal separator, which LeituraGenerica also uses to
    // format the weight.
    objBalanca = std::make_unique<TBalanca>(hostDecimalSeparator());

    parametroPeriferico = CarregaParametrosPeriferico(database_, line.codigo_empresa, nomeEstacao_,
                                                      static_cast<std::int32_t>(idItemBalanca));
    // The order matters: the list is built before SetarConfiguracaoBalanca indexes it, and the
    // generic parser settings are copied only for routine "G".
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    if (parametroPeriferico.TipoRotinaBalanca == u"G") SetarConfiguracaoBalancaGenerica();
    // Weighing stays off, so LeituraGenerica returns empty text until pesagemAtiva is set
    // elsewhere.
    pesagemAtiva = false;
    SetarConfiguracaoBalanca();
}

// Loads each listed item's record to learn how it communicates, then adds a serial port, an IP
// client or an empty place for it. Example: three rows with "S", "I" and "" give a watched
// SerialPort, a ClientSocket and a null entry.
void PeripheralSetup::CriaListaBalanca() {
    // The flag is set before the query runs, so any later call adds nothing, even if the first one
    // threw or found no rows.
    if (listaCriada_) return;
    listaCriada_ = true;
    db::Query q(database_);
    q.setSql(QString::fromUtf8(kQ_ListaBalanca));
    q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(empresa_);
    q.ParamByName(QStringLiteral("NOME_ESTACAO")).setText(nomeEstacao_);
    q.Open();
    // Each row costs one more load query, so a station with N listed ports runs N + 1 queries
    // here.
    for (q.First(); !q.Eof(); q.Next()) {
        const auto item = static_cast<std::int32_t>(
            q.FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsInteger());
        const TParametrizacaoPeriferico r =
            CarregaParametrosPeriferico(database_, empresa_, nomeEstacao_, item);
        if (r.balancaComunicacao == u"S") {
            auto* port = new SerialPort(portNames_, owner_);
            watchSerialPort(port);
            FListaDeBalanca.emplace_back(port);
        } else if (r.balancaComunicacao == u"I")
            FListaDeBalanca.emplace_back(new ClientSocket(owner_));
        else
            // Kept as an empty place so the positions stay those of the station's port keys.
            FListaDeBalanca.emplace_back(nullptr);
    }
}

// Opens the reader port with its splitter and the reader settings held in parametroPeriferico.
void PeripheralSetup::SetarConfiguracaoLeitor() {
    AbrePortaLeitor(*ComPortLeitor, *DataPacketLeitor, parametroPeriferico, messages_);
}

// Copies the generic frame layout into the parser. The int32 settings are narrowed to 16 bits, so
// 70000 becomes 4464, and UtilizaProtocoloPrt1 is true only for protocol value 1.
void PeripheralSetup::SetarConfiguracaoBalancaGenerica() {
    const TParametrizacaoPeriferico& r = parametroPeriferico;
    TBalanca& b = *objBalanca;
    b.PosicaoCaracterEstabilizacao = static_cast<std::int16_t>(r.PosicoesInicioEstab);
    b.CaracterPesoEstavel = r.CaracterEstab;
    b.PosicaoInicioPeso = static_cast<std::int16_t>(r.PosicoesInicioPeso);
    b.TamanhoPeso = static_cast<std::int16_t>(r.TamanhoString);
    b.CasasDecimaisPeso = static_cast<std::int16_t>(r.NumeroDecimais);
    b.UtilizaEstabilizacaoBalanca = static_cast<std::int16_t>(r.UtilizaEstabilizacaoBalanca);
    b.QuantidadeVerificacoesPeso = static_cast<std::int16_t>(r.QuantidadeVerificacaoPeso);
    b.UtilizaProtocoloPrt1 = r.protocoloBalancaPrix == 1;
    b.TamanhoBuffer = static_cast<std::int16_t>(r.TamanhoBuffer);
    b.CaracterInicioString = r.CaracterInicio;
}

namespace {
// 0 means no marker; any other code keeps only its low byte, so 2 and 258 both give the single
// byte 0x02.
QByteArray markerOf(std::int32_t code) {
    return code == 0 ? QByteArray() : QByteArray(1, static_cast<char>(code & 0xFF));
}
}  // namespace

// A serial scale closes the IP client, takes its port from the station list at indiceBalanca,
// attaches the scale splitter with start and stop markers, and reopens the port. An IP scale
// closes the serial port and connects only when the client is not already active.
void PeripheralSetup::SetarConfiguracaoBalanca() {
    TParametrizacaoPeriferico& r = parametroPeriferico;
    if (r.balancaComunicacao == u"S") {
        FecharPeriferico(ssClientBalanca);
        // Example: with a list of two ports, indices 0 and 1 pass and 2 throws, naming the
        // position, the list size and the station.
        if (indiceBalanca < 0 || indiceBalanca >= static_cast<int>(FListaDeBalanca.size()))
            throw std::runtime_error(
                QStringLiteral(
                    "Posição %1 da porta da balança fora da lista de %2 portas da estação %3")
                    .arg(indiceBalanca)
                    .arg(FListaDeBalanca.size())
                    .arg(nomeEstacao_)
                    .toStdString());
        auto* port =
            qobject_cast<SerialPort*>(FListaDeBalanca[static_cast<size_t>(indiceBalanca)].data());
        // An IP client or an empty place at that position fails the cast and throws.
        if (!port)
            throw std::runtime_error(
                QStringLiteral(
                    "A posição %1 da lista de portas da estação %2 não é uma porta serial")
                    .arg(indiceBalanca)
                    .arg(nomeEstacao_)
                    .toStdString());
        ComPortBalanca = port;
        port->setSplitter(DataPacketBalanca.get());
        DataPacketBalanca->setStartText(markerOf(r.CaracterInicio));
        DataPacketBalanca->setStopText(markerOf(r.CaracterFim));
        // Closed first so that AbrePortaBalanca opens it afresh with the record's settings.
        if (port->isOpen()) port->close();
        AbrePortaBalanca(*port, r, messages_);
        // The record receives the item id before it is passed to DetectaPortaBalanca.
        r.id_parametro_balanca_item = idItemBalanca;
        DetectaPortaBalanca(database_, r, *port, messages_);
    } else if (r.balancaComunicacao == u"I" && !ssClientBalanca->active()) {
        FecharPeriferico(ComPortBalanca);
        AbrePortaBalanca(*ssClientBalanca, r, messages_);
        SocketConectado(*ssClientBalanca, messages_);
    }
}

// Returns the weight text of one scale frame, or empty text when weighing is off, the frame is
// malformed or parsing throws. Once weighing is on, Peso_Gravar stays 0 unless a weight is read.
QString PeripheralSetup::LeituraGenerica(const QString& vString) {
    if (!pesagemAtiva) return {};
    try {
        Peso_Gravar = 0;
        // The wait blocks the calling thread for TempoEspera milliseconds before the frame is
        // parsed.
        if (parametroPeriferico.TempoEspera > 0)
            QThread::msleep(static_cast<unsigned long>(parametroPeriferico.TempoEspera));
        objBalanca->processarString(vString);
        // A malformed frame gives no weight text: the weighing window keeps
        // the last weight it read, or ends without one.
        if (!objBalanca->StringProcessada()) return {};
        Peso_Gravar = objBalanca->Peso();
        return floatToText(Peso_Gravar, objBalanca->decimalSeparator());
    } catch (const std::exception& e) {
        messages_.errorMessage(QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") +
                               QString::fromUtf8(e.what()));
        return {};
    }
}

// Closes the reader, the serial scale and the IP scale, then the vendor sockets, on their own
// thread when there is one.
void PeripheralSetup::close() {
    FecharPeriferico(ComPortLeitor);
    FecharPeriferico(ComPortBalanca);
    FecharPeriferico(ssClientBalanca);
    closeVendorLinks();
}

// The parent is cleared first because Qt moves only parentless objects between threads; with no
// link thread, the object stays with owner_.
void PeripheralSetup::handToLinkThread(QObject* link) {
    if (!links_ || !link) return;
    link->setParent(nullptr);
    links_->adopt(link);
}

// With no link thread, the sockets are closed here and left to owner_ to delete; with one, the
// closing and deleting run through links_->call on that thread.
void PeripheralSetup::closeVendorLinks() {
    if (!links_) {
        FecharPeriferico(ssClientAutomatizacao);
        FecharPeriferico(ssServerAutomatizacao);
        return;
    }
    if (!ssClientAutomatizacao && !ssServerAutomatizacao) return;
    // On their thread, which deletes them: the QPointers read null from then on.
    links_->call([this] {
        FecharPeriferico(ssClientAutomatizacao);
        FecharPeriferico(ssServerAutomatizacao);
        delete ssClientAutomatizacao.data();
        delete ssServerAutomatizacao.data();
    });
}

// Sends a reply through the server socket on its own thread: through links_ when it exists,
// otherwise queued on owner_'s thread. The QPointer copy turns a late send into a no-op once the
// server is gone, and a connection id of 0 uses the overload that takes none.
void PeripheralSetup::enviarRespostaTorfresma(const QString& reply, std::uint64_t conexao) {
    auto send = [server = ssServerAutomatizacao, reply, conexao] {
        if (!server) return;
        if (conexao != 0)
            enviaRespostaTorfresma(*server, reply, conexao);
        else
            enviaRespostaTorfresma(*server, reply);
    };
    if (links_)
        links_->post(std::move(send));
    else
        QMetaObject::invokeMethod(owner_, std::move(send), Qt::QueuedConnection);
}

// Returns 0 when there is no server. The read goes through call rather than post because the
// lambda writes the local that is returned right after.
quint16 PeripheralSetup::torfresmaListeningPort() const {
    quint16 port = 0;
    // The server belongs to the link thread when there is one.
    auto read = [&] {
        if (ssServerAutomatizacao) port = ssServerAutomatizacao->listeningPort();
    };
    if (links_)
        links_->call(read);
    else
        read();
    return port;
}

}  // namespace equipment
