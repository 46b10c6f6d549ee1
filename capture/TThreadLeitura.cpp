#include "TThreadLeitura.h"

#include "ErrorCatalogue.h"
#include "OpcClientLibrary.h"
#include "PeripheralSetup.h"
#include "Query.h"
#include "Rotinas.h"
#include "VendorLinks.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace capture {

namespace {

using equipment::ReceiveBuffers;

const QString kAsuan = QStringLiteral("Asuan");
const QString kAplipack = QStringLiteral("Aplipack");
const QString kTorfresma = QStringLiteral("Torfresma");

// The thread's own queries, in the order they are made.
const char* const kThreadQueries[] = {"Q_Balanca",
                                      "Q_ListaBalanca",
                                      "Q_DetalhesProduto",
                                      "Q_OrdemProducao",
                                      "Q_Prioridade_OP",
                                      "Q_OrdemProducaoDefault",
                                      "Q_InsereLoteEntrada",
                                      "Q_Tara",
                                      "Q_Aux",
                                      "Q_InsereProducao_Automatica",
                                      "Q_Layout_Ordem",
                                      "Q_Layout",
                                      "Q_LinhaProducao",
                                      "Q_ValidarEtiqueta",
                                      "Q_DestinoOP",
                                      "Q_LoteSeparacao",
                                      "Q_PreEtiquetaQtdAmostra",
                                      "Q_InsereLoteSeparacao",
                                      "Q_PreEtiqueta",
                                      "Q_AlteraPreEtiqueta",
                                      "Q_BuscaOPAtiva"};

// A waiting thread re-reads its channel at least this often; a write of a
// receive buffer or a stop wakes it sooner.
constexpr std::chrono::milliseconds kWaitSlice{1000};

QString catalogue(int code) {
    return ErrorCatalogue::text(code);
}

// A step of the box that this build cannot run yet ends the thread through
// its failure path, with the reading kept in the event row, rather than
// passing the box as good or inventing a code for it.
[[noreturn]] void stepNotAvailable(const QString& what) {
    throw std::runtime_error(
        QStringLiteral("Etapa de captura não disponível nesta versão da estação: %1")
            .arg(what)
            .toStdString());
}

}  // namespace

// ---------------------------------------------------------------- construction

TThreadLeitura::TThreadLeitura(StationWindowLink& link, std::weak_ptr<ReadingThreads*> holder)
    : link_(link), holder_(std::move(holder)) {}

TThreadLeitura::~TThreadLeitura() {
    if (worker_.joinable()) {
        // The last reference may be dropped by the worker itself after it has
        // queued its end handler; it cannot join itself.
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }
}

void TThreadLeitura::construct() {
    FRetorno.clear();
    vEsteira_ = link_.lineValue(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toText();
    vImprimiEtiquetaErro_ =
        static_cast<int>(link_.lineValue(QStringLiteral("imprime_etiqueta_erro")).toInteger());
    windowLine_ = link_.lineValue(QStringLiteral("id_linha_producao")).toFloat();
    codigoEmpresa_ = link_.lineValue(QStringLiteral("codigo_empresa")).toFloat();
    link_.clearMonitoringLog();
    CriaQuerys();

    if (vEsteira_ != kAsuan) {
        equipment::StationLine line;
        line.id_linha_producao = windowLine_;
        line.codigo_empresa = static_cast<std::int32_t>(codigoEmpresa_);
        line.descricao = link_.lineValue(QStringLiteral("descricao")).toText();
        line.fornecedor = vEsteira_;
        line.host_automatizacao = link_.lineValue(QStringLiteral("host_automatizacao")).toText();
        line.port_automatizacao = static_cast<std::int32_t>(
            link_.lineValue(QStringLiteral("port_automatizacao")).toInteger());
        devices_ = std::make_unique<equipment::PeripheralSetup>(
            link_.database(), link_.receiveBuffers(), link_.equipmentMessages(),
            link_.nomeEstacao(), link_.deviceOwner());
        try {
            devices_->VerificarPerifericos(line, link_.firstActiveLine(kAplipack),
                                           link_.firstActiveLine(kTorfresma));
        } catch (...) {
            // The start fails; the ports and sockets opened so far are closed
            // (they belong to the window and would otherwise stay open).
            devices_->close();
            devices_.reset();
            throw;
        }
        return;
    }
    configurarPlc();
}

void TThreadLeitura::CriaQuerys() {
    for (const char* name : kThreadQueries) {
        const QString n = QLatin1String(name);
        if (!link_.hasStatement(n)) continue;
        auto q = std::make_unique<db::Query>(link_.database());
        q->setSql(link_.statementText(n));
        queries_[n] = std::move(q);
    }
    eventLog_ = std::make_unique<EventLogWriter>(
        link_.database(), link_.statementText(QStringLiteral("Q_InsereProducao_Automatica")));
}

void TThreadLeitura::LiberaQuerys() {
    queries_.clear();
    // The event writer stays: a stop never writes after this, and it is
    // released with the thread.
}

void TThreadLeitura::writeEvent(const EventRow& row) {
    eventLog_->write(row);
}

void TThreadLeitura::configurarPlc() {
    QtdeTagLeitura = 31;
    try {
        opc_ = &loadOpcClientLibrary(opcLibraryPath());
        db::Query q(link_.database());
        q.setSql(link_.statementText(QStringLiteral("Q_ParametrosPLC")));
        q.ParamByName(QStringLiteral("codigo_empresa")).setFloat(codigoEmpresa_);
        q.ParamByName(QStringLiteral("estacao")).setText(link_.nomeEstacao());
        q.Open();
        TagServer = q.FieldByName(QStringLiteral("PLC_TAG_SERVER")).AsString();
        TagIdent = q.FieldByName(QStringLiteral("PLC_TAG_IDENTIFICADOR")).AsString();
        TagRead = q.FieldByName(QStringLiteral("PLC_TAG_READ_ITEM1")).AsString();
        TagWrite = q.FieldByName(QStringLiteral("PLC_TAG_WRITE_ITEM1")).AsString();
    } catch (const std::exception& e) {
        // The operator sees the code only; the cause goes to the program's log.
        qWarning().noquote() << "PLC link set-up:" << e.what();
        vERRO = catalogue(ErrorCatalogue::ERROR_9994);
        link_.flags().setErroThread(true);
        link_.flags().setReiniciaThread(false);
        configurationFailed_ = true;
        writeEvent(constructionRow(windowLine_, vERRO));
    }

    ConectaServidorOPC(TagServer);
    try {
        AdicionaItemOPC(TagWrite, 98);
        AdicionaItemOPC(TagIdent, 99);
        for (int i = 0; i <= QtdeTagLeitura; ++i)
            AdicionaItemOPC(TagRead + QStringLiteral("[%1]").arg(i), i);
    } catch (const std::exception& e) {
        qWarning().noquote() << "PLC tag registration:" << e.what();
        vERRO = catalogue(ErrorCatalogue::ERROR_9993);
        link_.flags().setErroThread(true);
        link_.flags().setReiniciaThread(false);
        configurationFailed_ = true;
        writeEvent(constructionRow(windowLine_, vERRO));
    }
}

void TThreadLeitura::ConectaServidorOPC(const QString& serverName) {
    if (vEsteira_ != kAsuan) return;
    try {
        if (!opc_) throw OpcLibraryError("the OPC client library is not loaded");
        const QByteArray server = serverName.toLatin1().left(100);
        myconnectionhandle_ = opc_->ConnectOPC(QByteArray(), server, -1);
        mygrouphandle = opc_->AddOPCGroup(myconnectionhandle_, QByteArray(), 0, 0.0f);
        const int count = std::min(opc_->NumberOfOPCItems(myconnectionhandle_), 100);
        QList<QByteArray> names;  // read as the server offers them; nothing else uses them
        for (int i = 0; i < count; ++i) names.append(opc_->GetOPCItemName(myconnectionhandle_, i));
        if (myconnectionhandle_ == -1) {
            link_.equipmentMessages().warningBox(catalogue(ErrorCatalogue::ERROR_9995));
            throw OpcLibraryError("the OPC server refused the connection: " +
                                  serverName.toStdString());
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "OPC connection:" << e.what();
        vERRO = catalogue(ErrorCatalogue::ERROR_9995);
        link_.flags().setErroThread(true);
        link_.flags().setReiniciaThread(false);
        configurationFailed_ = true;
    }
}

void TThreadLeitura::AdicionaItemOPC(const QString& tagName, int tagIndex) {
    if (vEsteira_ != kAsuan) return;
    ++mynumselecteditems;
    try {
        if (!opc_) throw OpcLibraryError("the OPC client library is not loaded");
        myitemhandle[tagIndex] =
            opc_->AddOPCItem(myconnectionhandle_, mygrouphandle, tagName.toLatin1().left(99));
    } catch (const std::exception& e) {
        qWarning().noquote() << "OPC item" << tagName << ":" << e.what();
        vERRO = catalogue(ErrorCatalogue::ERROR_9996);
        link_.flags().setErroThread(true);
        link_.flags().setReiniciaThread(false);
        configurationFailed_ = true;
        // The box's line is not known while the thread is built: the row
        // takes the window's line so that it shows in that line's grid.
        writeEvent(constructionRow(vLinhaProducao != 0 ? vLinhaProducao : windowLine_, vERRO));
    }
}

void TThreadLeitura::EscreveItemOPC(int tagIndex, const QString& value) {
    if (vEsteira_ != kAsuan || !opc_ || myconnectionhandle_ == -1) return;
    const auto item = myitemhandle.find(tagIndex);
    if (item == myitemhandle.end()) return;
    opc_->WriteOPCItem(myconnectionhandle_, mygrouphandle, item->second, value);
}

// ---------------------------------------------------------------- control

void TThreadLeitura::Start() {
    if (started_) return;
    started_ = true;
    worker_ = std::thread([self = shared_from_this()] {
        self->Execute();
        // Execute has returned: on the window's thread, close the devices,
        // run the end handler, and let the window drop the thread.
        self->link_.queue([self] {
            if (self->devices_) {
                self->devices_->close();
                self->devices_.reset();
            }
            if (auto holder = self->holder_.lock()) {
                self->link_.ExecutarDepoisThread(*self);
                (*holder)->ended(self);
            }
        });
    });
}

void TThreadLeitura::Terminate() {
    terminated_ = true;
    link_.receiveBuffers().wakeAll();
}

void TThreadLeitura::WaitFor() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void TThreadLeitura::DesconectarThread() {
    if (vEsteira_ == kAsuan) {
        if (myconnectionhandle_ == -1 || !opc_) return;
        for (const auto& [index, handle] : myitemhandle)
            opc_->RemoveOPCItem(myconnectionhandle_, mygrouphandle, handle);
        opc_->RemoveOPCGroup(myconnectionhandle_, mygrouphandle);
        opc_->DisconnectOPC(myconnectionhandle_);
        mynumselecteditems = 0;
        myconnectionhandle_ = -1;
        return;
    }
    if (!devices_) return;  // already ended: its devices are closed
    if (vEsteira_ == kAplipack) {
        equipment::FecharPeriferico(devices_->ssClientAutomatizacao);
    } else if (vEsteira_ == kTorfresma) {
        equipment::FecharPeriferico(devices_->ssServerAutomatizacao);
    } else {
        pesagemAtiva = false;
        devices_->pesagemAtiva = false;
        equipment::FecharPeriferico(devices_->ComPortLeitor);
        equipment::FecharPeriferico(devices_->ComPortBalanca);
        equipment::FecharPeriferico(devices_->ssClientBalanca);
    }
}

void TThreadLeitura::LimparLeitura() {
    auto& b = link_.receiveBuffers();
    b.set(ReceiveBuffers::ComPortLeitor, QString());
    b.set(ReceiveBuffers::ComPortBalanca, QString());
    vERRO.clear();
    FCodigoProduto.clear();
    FNumeroCaixa.clear();
    FTemperatura.clear();
    FTipoLinha.clear();
    FPecas.clear();
    FPeso.clear();
    FPesoUN.clear();
    FSequencialProduto.clear();
    FRetorno.clear();
    layout_padrao = true;
    data_producao = QDateTime();
    data_Validade = QDateTime();
    data_abate = QDateTime();
    numero_op.clear();
    vIdLoteEntrada = 0;
    vPesoPadraoReal = 0;
    vIdProcesso = 0;
    vEmpresa = 0;
}

BoxState TThreadLeitura::boxState() const {
    BoxState s;
    s.vLinhaProducao = vLinhaProducao;
    s.FNumeroCaixa = FNumeroCaixa;
    s.vIdLoteEntrada = vIdLoteEntrada;
    s.data_producao = data_producao;
    s.FRetorno = FRetorno;
    s.numero_op = numero_op;
    s.vERRO = vERRO;
    return s;
}

// ---------------------------------------------------------------- queued work

QString TThreadLeitura::textoAguardando(const QString& vEsteira) {
    if (vEsteira == kAplipack)
        return QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...");
    if (vEsteira == kAsuan) return QStringLiteral("ERP Disponível - Aguardando Retorno...");
    return QStringLiteral("ERP Disponível - Aguardando...");
}

QString TThreadLeitura::textoSincronizar(const QString& vEsteira) {
    if (vEsteira == kAplipack) return QStringLiteral("Executando Processo...");
    if (vEsteira == kAsuan) return QStringLiteral("Processando Retorno...");
    return QStringLiteral("Lendo Peso...");
}

void TThreadLeitura::Aguardando() {
    link_.queue([self = shared_from_this()] {
        auto& link = self->link_;
        if (self->vEsteira_ == kAsuan) {
            self->EscreveItemOPC(98, QStringLiteral("1"));
            link.setProgressText(textoAguardando(self->vEsteira_));
            link.monitoringLog().Monitoragem(monitor::dsr(self->TagWrite, QStringLiteral("1")));
        } else {
            link.setProgressText(textoAguardando(self->vEsteira_));
        }
    });
}

void TThreadLeitura::Sincronizar() {
    link_.queue([self = shared_from_this()] {
        auto& link = self->link_;
        if (self->vEsteira_ == kAsuan) {
            self->EscreveItemOPC(98, QStringLiteral("0"));
            link.setProgressText(textoSincronizar(self->vEsteira_));
            link.monitoringLog().Monitoragem(monitor::dsr(self->TagWrite, QStringLiteral("0")));
            self->EscreveItemOPC(99, QStringLiteral("0"));
            // The line names the base data tag, as the station has always logged it.
            link.monitoringLog().Monitoragem(monitor::dtr(self->TagRead, QStringLiteral("0")));
        } else {
            link.setProgressText(textoSincronizar(self->vEsteira_));
        }
    });
}

void TThreadLeitura::ExecutaBotaoAtualizar() {
    link_.queue([self = shared_from_this()] { self->link_.btnatualizarClick(); });
}

void TThreadLeitura::enviarTorfresma(const QString& reply) {
    link_.queue([self = shared_from_this(), reply] {
        if (self->devices_ && self->devices_->ssServerAutomatizacao)
            equipment::enviaRespostaTorfresma(*self->devices_->ssServerAutomatizacao, reply);
    });
}

// ---------------------------------------------------------------- main loop

void TThreadLeitura::Execute() {
    try {
        mainLoop();
    } catch (const std::exception& e) {
        falha(QString::fromUtf8(e.what()));
    } catch (...) {
        falha(QStringLiteral("exceção desconhecida"));
    }
    limpezaFinal();
}

void TThreadLeitura::mainLoop() {
    if (configurationFailed_) {
        // The PLC link could not be set up (its event row was written while
        // the thread was built). Starting the window cleared the flags; they
        // are set again so that the end handler stops the line for good.
        link_.flags().setErroThread(true);
        link_.flags().setReiniciaThread(false);
        return;
    }
    Aguardando();
    FStringAnterior.clear();
    random_.seed(std::random_device{}());

    while (!terminated_) {
        LimparLeitura();
        FRetorno = CapturarLeitura();
        if (!FRetorno.isEmpty()) {
            link_.monitoringLog().Monitoragem(monitor::valorRetornoValido(FRetorno));
            Sincronizar();
            if (vEsteira_ == kAsuan || vEsteira_ == kTorfresma) FStringAnterior = FRetorno;
            ProcessarLeitura();
        }
        if (!vERRO.isEmpty()) caminhoRejeicao();
    }
}

QString TThreadLeitura::CapturarLeitura() {
    vERRO.clear();
    link_.monitoringLog().Monitoragem(monitor::inicioGetValue());
    auto& b = link_.receiveBuffers();
    for (;;) {
        if (terminated_) return {};
        // Read the generation before the channel, so that a write between the
        // two wakes the wait below at once.
        const std::uint64_t seen = b.generation();

        if (vEsteira_ == kAsuan) {
            // The PLC's data tags are read through the OPC library, which
            // this build cannot call: a started "Asuan" thread only gets
            // here with a library loaded.
            stepNotAvailable(QStringLiteral("leitura das tags do PLC"));
        } else if (vEsteira_ == kTorfresma) {
            const QString message = b.takeVendorMessage(ReceiveBuffers::ssServerAutomatizacao);
            if (!message.isEmpty()) {
                static const char* const kErros[] = {"ERRO1", "ERRO2", "ERRO3", "ERRO4"};
                for (int i = 0; i < 4; ++i) {
                    if (message.contains(QLatin1String(kErros[i]))) {
                        vERRO = catalogue(ErrorCatalogue::ERROR_0024 + i);
                        b.set(ReceiveBuffers::ControleValor, QString());
                        b.set(ReceiveBuffers::ssServerAutomatizacao, QString());
                        break;
                    }
                }
                link_.monitoringLog().Monitoragem(
                    monitor::stringAnteriorTorfresma(FStringAnterior));
                link_.monitoringLog().Monitoragem(monitor::stringLidaAtual(message));
                return message == FStringAnterior ? QString() : message;
            }
        } else if (vEsteira_ == kAplipack) {
            const QString message = b.takeVendorMessage(ReceiveBuffers::ssClientAutomatizacao);
            if (!message.isEmpty()) {
                link_.monitoringLog().Monitoragem(monitor::retornoPlc(message));
                if (message.contains(QLatin1String("NO LEIDO"))) {
                    vERRO = catalogue(ErrorCatalogue::ERROR_0023);
                    return {};
                }
                const QString alfa = message.mid(2, 7);
                const QString peso = message.mid(20, 5);
                if (alfa.isEmpty() || alfa == u"000000") {
                    vERRO = catalogue(ErrorCatalogue::ERROR_0001);
                    return {};
                }
                if (peso.isEmpty() || peso == u"00000" || peso == u"000000") {
                    vERRO = catalogue(ErrorCatalogue::ERROR_0002);
                    return {};
                }
                FRetorno = message;
                stepNotAvailable(QStringLiteral("busca da pré-etiqueta da Aplipack"));
            }
        } else {
            // Barcode reader and scale.
            const QString code = b.get(ReceiveBuffers::ComPortLeitor).trimmed();
            if (!code.isEmpty()) {
                if (code.size() != 25) {
                    vERRO = catalogue(ErrorCatalogue::ERROR_0019) + QStringLiteral(": ") + code;
                    return QStringLiteral("00000000000000000000000000000g");
                }
                const QString id = code.mid(9, 10);
                if (id.isEmpty() || id == u"0000000000") {
                    vERRO = catalogue(ErrorCatalogue::ERROR_0001);
                    return code;
                }
                FRetorno = code;
                stepNotAvailable(QStringLiteral("busca da pré-etiqueta e pesagem"));
            }
        }
        b.waitForChange(seen, terminated_, kWaitSlice);
    }
}

// The steps of one box after its reading string was taken: decoding and
// checks, production order and product, separation lot and sampling, then
// registration, label and the line's answer. Each runs only while vERRO is
// empty; a failed check sets vERRO and the main loop takes the reject path.
// The decoding that needs no database runs here; the steps after it come with
// the box registration and end the thread through its failure path until then.
void TThreadLeitura::ProcessarLeitura() {
    if (!vERRO.isEmpty()) return;
    decodificarLeitura();
    if (!vERRO.isEmpty()) return;
    stepNotAvailable(QStringLiteral("validação e registro da caixa"));
}

void TThreadLeitura::decodificarLeitura() {
    const QString produto = FRetorno.mid(0, 9).trimmed();
    if (!produto.isEmpty()) {
        bool ok = false;
        const qlonglong codigo = produto.toLongLong(&ok);
        if (!ok)
            throw std::runtime_error(
                QStringLiteral("'%1' não é um número inteiro válido").arg(produto).toStdString());
        FCodigoProduto = QString::number(codigo);
    }
    if (FCodigoProduto.isEmpty() || FCodigoProduto == u"0") {
        vERRO = catalogue(ErrorCatalogue::ERROR_0001);
        return;
    }
    FNumeroCaixa = FRetorno.mid(9, 10);
    if (FNumeroCaixa.isEmpty() || FNumeroCaixa == u"0000000000")
        vERRO = catalogue(ErrorCatalogue::ERROR_0001);
}

void TThreadLeitura::caminhoRejeicao() {
    if (vEsteira_ == kAsuan || vEsteira_ == kTorfresma) FStringAnterior = FRetorno;
    writeEvent(rejectedBoxRow(boxState(), windowLine_));
    // The error label (window ImpressaoErro) comes with the label printing.
    if (vEsteira_ == kTorfresma) enviarTorfresma(equipment::respostaTorfresmaRejeitada(vERRO));
    Aguardando();
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::falha(const QString& message) {
    link_.monitoringLog().Monitoragem(monitor::excecao(message));
    vERRO = catalogue(ErrorCatalogue::ERROR_9999);
    if (vEsteira_ == kTorfresma) enviarTorfresma(equipment::respostaTorfresmaFalha(vERRO, message));
    auto& flags = link_.flags();
    flags.setErroThread(true);
    flags.setReiniciaThread(flags.cbReiniciaThreadChecked());
    try {
        writeEvent(threadFailureRow(boxState(), message));
    } catch (const std::exception& e) {
        // The thread ends without its row; the cause stays in the program's log.
        qWarning().noquote() << "event row of a thread failure not written:" << e.what();
    }
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::limpezaFinal() {
    pesagemAtiva = false;
    // The devices are closed on the window's thread, by the end work queued
    // after Execute (they are objects of that thread).
    link_.monitoringLog().Monitoragem(monitor::finallyLiberaQuerys());
    LiberaQuerys();
    link_.monitoringLog().Monitoragem(monitor::finallyTerminate());
    terminated_ = true;
}

// ---------------------------------------------------------------- ReadingThreads

ReadingThreads::ReadingThreads(StationWindowLink& link)
    : link_(link), self_(std::make_shared<ReadingThreads*>(this)) {}

ReadingThreads::~ReadingThreads() {
    self_.reset();  // end work still queued no longer reaches this holder
    for (auto& t : threads_) t->Terminate();
    for (auto& t : threads_) {
        t->WaitFor();
        if (t->devices_) {
            t->devices_->close();
            t->devices_.reset();
        }
    }
}

TThreadLeitura& ReadingThreads::create() {
    // A current thread that was never started will never run: its devices
    // are closed and it is dropped before the new one opens the same ones.
    if (current_ && !current_->Started()) {
        if (current_->devices_) {
            current_->devices_->close();
            current_->devices_.reset();
        }
        std::erase(threads_, current_);
        current_.reset();
    }
    std::shared_ptr<TThreadLeitura> t(new TThreadLeitura(link_, self_));
    t->construct();
    threads_.push_back(t);
    current_ = t;
    return *t;
}

void ReadingThreads::ended(const std::shared_ptr<TThreadLeitura>& thread) {
    if (current_ == thread) current_.reset();
    std::erase(threads_, thread);
}

}  // namespace capture
