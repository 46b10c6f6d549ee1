#include "capture/TThreadLeitura.h"

#include "capture/CaptureCycle.h"
#include "capture/ErrorCatalogue.h"
#include "capture/EtiquetaCaixa.h"
#include "capture/OpcClientLibrary.h"
#include "capture/PlcLink.h"
#include "capture/ReadingSources.h"
#include "capture/ReadingThreads.h"
#include "capture/RegistroCaixa.h"
#include "database/QueryHelpers.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Query.h"
#include "equipment/PeripheralSetup.h"
#include "equipment/SerialPortRoutines.h"
#include "equipment/SocketRoutines.h"
#include "equipment/VendorLinks.h"
#include "labels/TGeraEtiquetaTesteira.h"

#include <QCoreApplication>
#include <QDebug>

#include <condition_variable>
#include <mutex>

namespace capture {

using db::num;

namespace {

using equipment::ReceiveBuffers;

// The thread's own copies of the window's statements, in the order they are
// made (those the window has; the box steps carry their own statements).
const char* const kThreadQueries[] = {"Q_Balanca", "Q_ListaBalanca", "Q_Aux",
                                      "Q_InsereProducao_Automatica"};

QString catalogue(int code) {
    return ErrorCatalogue::text(code);
}

}  // namespace

// ---------------------------------------------------------------- construction

TThreadLeitura::TThreadLeitura(StationWindowLink& link, std::weak_ptr<ReadingThreads*> holder,
                               ThreadStart start)
    : link_(link), holder_(std::move(holder)), start_(start) {}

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
    line_ = LineContext::fromWindow(link_);
    janela_ = link_.deviceOwner();
    link_.clearMonitoringLog();
    CriaQuerys();

    if (line_.supplier != Supplier::Asuan) {
        equipment::StationLine line;
        line.id_linha_producao = line_.windowLine;
        line.codigo_empresa = static_cast<std::int32_t>(line_.codigoEmpresa);
        line.descricao = link_.lineValue(QStringLiteral("descricao")).toText();
        line.fornecedor = line_.vEsteira;
        line.host_automatizacao = link_.lineValue(QStringLiteral("host_automatizacao")).toText();
        line.port_automatizacao = static_cast<std::int32_t>(
            link_.lineValue(QStringLiteral("port_automatizacao")).toInteger());
        devices_ = std::make_unique<equipment::PeripheralSetup>(
            link_.database(), link_.receiveBuffers(), link_.equipmentMessages(),
            link_.nomeEstacao(), link_.deviceOwner(), link_.serialPortNames(), link_.linkThread());
        try {
            devices_->VerificarPerifericos(line, link_.firstActiveLine(QStringLiteral("Aplipack")),
                                           link_.firstActiveLine(QStringLiteral("Torfresma")));
        } catch (...) {
            // The start fails; the ports and sockets opened so far are closed
            // (they belong to the window and would otherwise stay open).
            devices_->close();
            devices_.reset();
            throw;
        }
    } else {
        configurarPlc();
    }
    ReadingSourceContext context{.database = link_.database(),
                                 .buffers = link_.receiveBuffers(),
                                 .log = link_.monitoringLog(),
                                 .devices = devices_.get(),
                                 .sincronizar = [this] { Sincronizar(); },
                                 .plc = plc_.get()};
    source_ = makeReadingSource(line_, context);
    registration_ = std::make_unique<RegistroCaixa>(line_, *eventLog_, &link_.monitoringLog());
    cycle_ = std::make_unique<CaptureCycle>(link_.database(), line_, registration_.get());
    useStationSpool();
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

double TThreadLeitura::writeEvent(const EventRow& row) {
    return eventLog_->write(row);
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
    if (plc_) plc_->stop();
    stop_.request_stop();
    link_.receiveBuffers().wakeAll();
}

void TThreadLeitura::WaitFor() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void TThreadLeitura::DesconectarThread() {
    if (line_.supplier == Supplier::Asuan) {
        if (plc_) plc_->disconnect();
        mynumselecteditems = 0;
        return;
    }
    if (!devices_) return;  // already ended: its devices are closed
    if (line_.supplier == Supplier::Aplipack || line_.supplier == Supplier::Torfresma) {
        devices_->closeVendorLinks();
    } else {
        devices_->pesagemAtiva = false;
        equipment::FecharPeriferico(devices_->ComPortLeitor);
        equipment::FecharPeriferico(devices_->ComPortBalanca);
        equipment::FecharPeriferico(devices_->ssClientBalanca);
    }
}

void TThreadLeitura::LimparLeitura() {
    // A box starts from a clean state. The receive buffers are not wiped: a
    // reading that arrived while the previous box was handled is the next
    // box's, and each capture takes its text once.
    box_ = BoxState();
}

// ---------------------------------------------------------------- queued work

QString TThreadLeitura::textoAguardando(Supplier supplier) {
    if (supplier == Supplier::Aplipack)
        return QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...");
    if (supplier == Supplier::Asuan)
        return QStringLiteral("ERP Disponível - Aguardando Retorno...");
    return QStringLiteral("ERP Disponível - Aguardando...");
}

QString TThreadLeitura::textoSincronizar(Supplier supplier) {
    if (supplier == Supplier::Aplipack) return QStringLiteral("Executando Processo...");
    if (supplier == Supplier::Asuan) return QStringLiteral("Processando Retorno...");
    return QStringLiteral("Lendo Peso...");
}

// The PLC's handshake writes ("Asuan") are made here, on the reading thread,
// in the order of the box's steps: a PLC that does not answer never holds up
// the window, a failed write reaches the same outage handling as a failed
// read, and no write of a thread can land after the next thread's.
void TThreadLeitura::Aguardando() {
    if (source_) source_->Aguardando();
    link_.queue([self = shared_from_this()] {
        self->link_.setProgressText(textoAguardando(self->line_.supplier));
    });
}

void TThreadLeitura::Sincronizar() {
    if (source_) source_->Sincronizar();
    link_.queue([self = shared_from_this()] {
        self->link_.setProgressText(textoSincronizar(self->line_.supplier));
    });
}

void TThreadLeitura::ExecutaBotaoAtualizar() {
    link_.queue([self = shared_from_this()] { self->link_.refreshGridAfterBox(); });
}

// The reply leaves from the thread the server lives on (the window's link
// thread in the station), never waiting for the window.
void TThreadLeitura::enviarTorfresma(const QString& reply, std::uint64_t conexao) {
    if (devices_) devices_->enviarRespostaTorfresma(reply, conexao);
}

// ---------------------------------------------------------------- main loop

void TThreadLeitura::Execute() {
    writeKeptRowsWhileIdle();
    try {
        mainLoop();
    } catch (const std::exception& e) {
        falha(QString::fromUtf8(e.what()), DatabaseOutage::causeOf(e));
    } catch (...) {
        falha(QStringLiteral("exceção desconhecida"), QStringLiteral("exceção desconhecida"));
    }
    limpezaFinal();
}

void TThreadLeitura::mainLoop() {
    if (configurationFailed_) {
        // The PLC link could not be set up (its event row was written while
        // the thread was built). Starting the window cleared the flags; they
        // are set again so that the end handler stops the line for good, or
        // starts it again later when the failure may pass.
        link_.flags().setErroThread(true);
        link_.flags().setReiniciaThread(retryConfiguration_);
        return;
    }
    registration_->idioma = idioma;
    Aguardando();

    while (!terminated_) {
        LimparLeitura();
        try {
            box_ = source_->CapturarLeitura(terminated_);
        } catch (const std::exception& e) {
            // The reading's pre-label lookup (serial and Aplipack lines) found
            // the database taking no statements: the reading is lost, its row kept.
            if (!DatabaseOutage::isOutage(e)) throw;
            box_ = BoxState();
            outageAttemptFailed(e);
            box_.vERRO = DatabaseOutage::boxError(outage_.reason());
        }
        box_.utiliza_rendimento = utiliza_rendimento;
        if (!box_.FRetorno.isEmpty()) {
            link_.monitoringLog().Monitoragem(monitor::valorRetornoValido(box_.FRetorno));
            Sincronizar();
            if (keepsLastReading(line_.supplier)) source_->consumed(box_.FRetorno);
            // Decoding, checks, order, lots, then registration: one box.
            if (databaseReachable()) {
                try {
                    cycle_->process(box_);
                } catch (const std::exception& e) {
                    boxFailedInDatabase(e);
                    if (!DatabaseOutage::isOutage(e)) throw;
                    boxLostToOutage(e);
                }
            }
            if (box_.codigoSIF != 0) link_.flags().setCodigoSIF(box_.codigoSIF);
            if (box_.ok() && box_.vIdLoteEntrada > 0) {
                // Registered and committed: its label, then one reply for the box.
                try {
                    GerarEtiqueta();
                } catch (const std::exception& e) {
                    // The entry is committed; without the database no label
                    // can be made for it.
                    if (!DatabaseOutage::isOutage(e)) throw;
                    outageAttemptFailed(e);
                    box_.vERRO = catalogue(ErrorCatalogue::ERROR_9992);
                }
                if (box_.ok()) {
                    if (line_.supplier == Supplier::Torfresma)
                        enviarTorfresma(equipment::respostaTorfresmaOk(), box_.conexao);
                    Aguardando();
                    ExecutaBotaoAtualizar();
                }
            }
        }
        if (!box_.vERRO.isEmpty()) caminhoRejeicao();
    }
}

std::shared_ptr<labels::TGeraEtiquetaTesteira> TThreadLeitura::imprimir(
    const labels::TEtiqueta& etq) {
    labels::LabelThreadLink link;
    link.session = link_.database().session();
    link.janela = janela_;
    auto& log = link_.monitoringLog();
    link.writeMonitoringLine = [&log](const QString& texto) { log.Monitoragem(texto); };
    // The operator sees the label's message, but the line does not wait for
    // the click: the job runs this on the window's thread, where it only
    // queues the message window, so the box is answered at once (a label that
    // could not print is ERROR_9992). While one message of the line is open the
    // next ones go to the monitoring log only, so a printer that stays down
    // does not pile windows up.
    QObject* context = janela_ ? janela_ : QCoreApplication::instance();
    link.showMessageWindow = [&window = link_, context, open = labelMessageOpen_](
                                 const QString& texto, int tamanhoFonte) {
        if (open->exchange(true)) return;
        QMetaObject::invokeMethod(
            context,
            [&window, open, texto, tamanhoFonte] {
                window.ExibirMensagemSincronizada(texto, tamanhoFonte);
                *open = false;
            },
            Qt::QueuedConnection);
    };
    std::shared_ptr<labels::TGeraEtiquetaTesteira> job;
    link_.monitoringLog().Monitoragem(monitor::inicioCriarEtq());
    try {
        job = labels::TGeraEtiquetaTesteira::CriarEtq(etq, false, std::move(link));
    } catch (const std::exception& e) {
        link_.monitoringLog().Monitoragem(QStringLiteral("Etiqueta da caixa %1 não entregue: %2")
                                              .arg(etq.numeroCaixa, QString::fromUtf8(e.what())));
    }
    link_.monitoringLog().Monitoragem(monitor::fimCriarEtq());
    if (!job) return job;
    // Woken by the job's end, or by the line's stop: the job is then asked
    // to end after its current label, which no longer waits for the window.
    if (!job->waitUntilFinished(stop_.get_token())) {
        job->cancel();
        job->waitUntilFinished();
    }
    return job;
}

void TThreadLeitura::GerarEtiqueta() {
    if (box_.FCodigoProduto.trimmed().isEmpty()) return;
    auto& database = link_.database();
    const LabelContext contexto = readLabelContext(database, line_, box_);
    const labels::TEtiqueta etq =
        acceptedBoxLabel(box_, line_, contexto, DefinirLayout(database, box_, contexto));
    const auto job = imprimir(etq);
    bool impresso = false;
    if (job) {
        const labels::LabelRun& r = job->result();
        impresso = r.validouEtq && r.etiquetaImpressa;
        for (const QString& m : r.messages) link_.monitoringLog().Monitoragem(m);
    }
    if (!impresso) {
        // The entry stays (it is committed and the box is in stock); the
        // line is told the box failed, once, by the reject path.
        link_.monitoringLog().Monitoragem(
            QStringLiteral("Etiqueta da caixa %1 (entrada %2) não impressa")
                .arg(box_.numeroCaixa, QString::number(box_.vIdLoteEntrada, 'f', 0)));
        box_.vERRO = catalogue(ErrorCatalogue::ERROR_9992);
    }
}

bool TThreadLeitura::ImpressaoErro(int quantidade, const QString& numeroCaixa, double idioma) {
    try {
        auto& database = link_.database();
        const double linha = box_.vLinhaProducao != 0 ? box_.vLinhaProducao : line_.windowLine;
        const RowValues l = firstRow(database,
                                     QStringLiteral("SELECT id_layout_pre_etq_erro FROM"
                                                    " zenir_pcp.linha_producao"
                                                    " WHERE id_linha_producao = :linha"),
                                     {{"linha", num(linha)}});
        const LabelContext contexto = readLabelContext(database, line_, box_);
        const auto job =
            imprimir(rejectedBoxLabel(line_, contexto, col(l, "id_layout_pre_etq_erro").toFloat(),
                                      quantidade, numeroCaixa, idioma));
        if (!job) return false;
        const labels::LabelRun& r = job->result();
        for (const QString& m : r.messages) link_.monitoringLog().Monitoragem(m);
        if (!r.etiquetaImpressa)
            link_.monitoringLog().Monitoragem(
                QStringLiteral("Etiqueta de erro %1 não impressa").arg(numeroCaixa));
        return r.etiquetaImpressa;
    } catch (const std::exception& e) {
        link_.monitoringLog().Monitoragem(QStringLiteral("Etiqueta de erro %1 não impressa: %2")
                                              .arg(numeroCaixa, QString::fromUtf8(e.what())));
        return false;
    }
}

void TThreadLeitura::caminhoRejeicao() {
    if (box_.leiturasRecusadas > 0) {
        // Refused readings are no box: their summary row only.
        recordRejectRow(rejectedBoxRow(box_, line_.windowLine));
        Aguardando();
        ExecutaBotaoAtualizar();
        return;
    }
    // Readings lost to a full queue were never handled: the vendor sending
    // one of them again is a new reading.
    if (keepsLastReading(line_.supplier) && box_.leiturasPerdidas == 0)
        source_->consumed(box_.FRetorno);
    const double idEvento = recordRejectRow(rejectedBoxRow(box_, line_.windowLine));
    const int imprimeErro =
        box_.vLinhaProducao != 0 ? box_.vImprimiEtiquetaErro : line_.vImprimiEtiquetaErro;
    // The error label names the event row and reads its layout: none while
    // the row waits for the database.
    if (imprimeErro == 1 && idEvento > 0)
        ImpressaoErro(1, QString::number(idEvento, 'f', 0), box_.idioma_padrao);
    if (line_.supplier == Supplier::Torfresma)
        enviarTorfresma(equipment::respostaTorfresmaRejeitada(box_.vERRO), box_.conexao);
    Aguardando();
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::falha(const QString& message, const QString& cause) {
    link_.monitoringLog().Monitoragem(monitor::excecao(message));
    box_.vERRO = catalogue(ErrorCatalogue::ERROR_9999);
    // The vendor reads one message per reply: the cause on one line, no statement.
    if (line_.supplier == Supplier::Torfresma)
        enviarTorfresma(equipment::respostaTorfresmaFalha(box_.vERRO, cause), box_.conexao);
    // The window starts the line again (LineControl).
    auto& flags = link_.flags();
    flags.setErroThread(true);
    flags.setReiniciaThread(true);
    try {
        // Under the box's line, else the window's: the operator sees why the
        // line stopped (behind the rows kept while the database was out of reach).
        recordRejectRow(threadFailureRow(box_, line_.windowLine, message));
    } catch (const std::exception& e) {
        // The thread ends without its row; the cause stays in the program's log.
        qWarning().noquote() << "event row of a thread failure not written:" << e.what();
    }
    ExecutaBotaoAtualizar();
}

// ---------------------------------------------------------------- database out of reach

bool TThreadLeitura::databaseReachable(bool waitForTurn) {
    if (!outage_.active()) return true;
    // One attempt per back-off at most: a box that comes sooner waits for its
    // turn (the line waits for its reply), so the first box after the server
    // is back goes through instead of being turned away. The stop ends the wait.
    const auto wait = outage_.untilNextTry(DatabaseOutage::Clock::now());
    if (waitForTurn && wait.count() > 0) {
        std::mutex m;
        std::condition_variable_any wakeUp;
        std::unique_lock lock(m);
        wakeUp.wait_for(lock, stop_.get_token(), wait, [] { return false; });
    }
    if (!terminated_ || !waitForTurn) {
        const auto now = DatabaseOutage::Clock::now();
        const DatabaseOutage::FlushResult r =
            outage_.flush(DatabaseOutage::plantStore(link_.database(), *eventLog_), now);
        if (r.recovered) {
            outageRecovered(r);
            return true;
        }
        // The idle writer ended the outage while this attempt waited for it.
        if (!outage_.active()) return true;
        outageAttemptLogged();
    }
    box_.vERRO = DatabaseOutage::boxError(outage_.reason());
    return false;
}

void TThreadLeitura::outageRecovered(const DatabaseOutage::FlushResult& r) {
    const QString text =
        QStringLiteral("Banco de dados acessível de novo após %1 s: %2 eventos gravados%3")
            .arg(std::chrono::duration<double>(*r.recovered).count(), 0, 'f', 1)
            .arg(r.written)
            .arg(r.registered > 0
                     ? QStringLiteral(" (%1 caixas sem resposta do banco estavam registradas)")
                           .arg(r.registered)
                     : QString());
    link_.monitoringLog().Monitoragem(text);
    qInfo().noquote() << text;
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::useStationSpool() {
    // The rows kept while the database takes no writes go to the station's
    // spool file, so a stop or a kill of the station loses none; rows left
    // there by an earlier run are written first.
    try {
        outage_.useSpool(
            KeptRowsSpool::forStation(link_.nomeEstacao(), link_.database().session()->params()));
    } catch (const SpoolError& e) {
        // The line runs all the same; its kept rows stay in memory.
        const QString text =
            QStringLiteral("Eventos pendentes mantidos só em memória: %1").arg(e.what());
        link_.monitoringLog().Monitoragem(text);
        qWarning().noquote() << text;
    }
}

void TThreadLeitura::writeKeptRowsWhileIdle() {
    // While the line waits for a box, the kept rows are written as soon as
    // the database takes them (at the outage's back-off), on a writer of
    // their own: the thread's writer belongs to the thread.
    db::Database& database = link_.database();
    const QString insertSql = link_.statementText(QStringLiteral("Q_InsereProducao_Automatica"));
    outage_.writeWhileIdle(
        [&database, insertSql] {
            return DatabaseOutage::plantStore(
                database, std::make_shared<EventLogWriter>(database, insertSql));
        },
        [this](const DatabaseOutage::FlushResult& r) {
            if (r.recovered)
                outageRecovered(r);
            else if (outage_.active())
                outageAttemptLogged();
        });
}

void TThreadLeitura::boxFailedInDatabase(const std::exception& error) {
    // The box's transaction was rolled back: its production entry is no
    // more, and no row may name it. Only a connection lost on the way leaves
    // the outcome open (it broke as late as the COMMIT): the database tells
    // once it is back (boxLostToOutage).
    const auto* e = dynamic_cast<const db::DatabaseError*>(&error);
    if (e && e->kind() == db::DatabaseError::Kind::ConnectionLost) return;
    box_.vIdLoteEntrada = 0;
}

void TThreadLeitura::boxLostToOutage(const std::exception& error) {
    outageAttemptFailed(error);
    box_.vERRO = DatabaseOutage::boxError(outage_.reason());
    if (box_.vIdLoteEntrada > 0) uncertainEntry_ = box_.vIdLoteEntrada;
}

void TThreadLeitura::outageAttemptFailed(const std::exception& error) {
    if (outage_.failed(DatabaseOutage::Clock::now(), DatabaseOutage::causeOf(error),
                       DatabaseOutage::reasonOf(error)))
        qWarning().noquote() << "plant database takes no writes:" << outage_.cause();
    outageAttemptLogged();
}

void TThreadLeitura::outageAttemptLogged() {
    const QString text =
        QStringLiteral("%1 (tentativa %2, próxima em %3 ms, %4 eventos pendentes): %5")
            .arg(outage_.reason())
            .arg(outage_.failures())
            .arg(outage_.nextWait().count())
            .arg(outage_.kept())
            .arg(outage_.cause());
    link_.monitoringLog().Monitoragem(text);
}

double TThreadLeitura::recordRejectRow(const EventRow& row) {
    if (uncertainEntry_ > 0) {
        EventRow notRegistered = row;
        notRegistered.id_lote_entrada.reset();
        outage_.keepUnresolved(uncertainEntry_, labelFailureRow(box_), notRegistered);
        uncertainEntry_ = 0;
        return 0;
    }
    if (!outage_.active()) {
        try {
            return writeEvent(row);
        } catch (const std::exception& e) {
            if (!DatabaseOutage::isOutage(e)) throw;
            outageAttemptFailed(e);
        }
    }
    outage_.keep(row);
    return 0;
}

void TThreadLeitura::limpezaFinal() {
    if (devices_) devices_->pesagemAtiva = false;
    outage_.stopWritingWhileIdle();
    if (outage_.active()) {
        // One last attempt for the rows kept while the database was out of reach.
        try {
            databaseReachable(false);
        } catch (const std::exception& e) {
            qWarning().noquote() << "kept event rows not written:" << e.what();
        }
        if (outage_.kept() > 0) {
            const QString text = QStringLiteral("%1 eventos não gravados ao parar: %2 (%3)")
                                     .arg(outage_.kept())
                                     .arg(outage_.reason(), outage_.cause());
            link_.monitoringLog().Monitoragem(text);
            qWarning().noquote() << text;
        }
    }
    // The devices are closed on the window's thread, by the end work queued
    // after Execute (they are objects of that thread).
    link_.monitoringLog().Monitoragem(monitor::finallyLiberaQuerys());
    LiberaQuerys();
    link_.monitoringLog().Monitoragem(monitor::finallyTerminate());
    terminated_ = true;
}

}  // namespace capture
