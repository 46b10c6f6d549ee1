#include "capture/TThreadLeitura.h"

#include "capture/BoxLabelJobs.h"
#include "capture/CaptureCycle.h"
#include "capture/CaptureStatements.h"
#include "capture/PendingLabelRetry.h"
#include "capture/ErrorCatalogue.h"
#include "capture/EtiquetaCaixa.h"
#include "capture/PlcLink.h"
#include "capture/PrinterReadiness.h"
#include "capture/ReadingSources.h"
#include "capture/ReadingThreads.h"
#include "capture/RegistroCaixa.h"
#include "database/DatabaseError.h"
#include "equipment/PeripheralSetup.h"
#include "equipment/SerialPortRoutines.h"
#include "equipment/SocketRoutines.h"
#include "equipment/StationRegistration.h"
#include "equipment/VendorLinks.h"

#include <QDebug>

namespace capture {

// ---------------------------------------------------------------- construction

TThreadLeitura::TThreadLeitura(const StationServices& station,
                               std::weak_ptr<ReadingThreads*> holder, ThreadStart start)
    : station_(station),
      holder_(std::move(holder)),
      start_(start),
      outage_(
          station_, [this](const EventRow& row) { return writeEvent(row); },
          [this]() -> EventLogWriter& { return *eventLog_; }) {}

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
    line_ = station_.chosenLine();
    // A station the plant does not know for the line's company has no
    // printer, scale, reader or PLC set-up: the line is not started.
    const auto company = static_cast<std::int64_t>(line_.codigoEmpresa);
    if (!equipment::stationRegistered(station_.database, line_.nomeEstacao, company)) {
        const QString text = equipment::unregisteredStationText(line_.nomeEstacao, company);
        station_.log.Monitoragem(text);
        station_.messages.warningBox(text);
        throw equipment::SetupAbandoned(text.toStdString());
    }
    line_.readProcess(station_.database);
    labelJobs_ = std::make_unique<BoxLabelJobs>(station_, stop_.get_token());
    CriaQuerys();

    if (line_.supplier != Supplier::Asuan) {
        devices_ = std::make_unique<equipment::PeripheralSetup>(
            station_.database, station_.buffers, deviceReport_, line_.nomeEstacao,
            station_.deviceOwner, station_.portNames, station_.links);
        try {
            devices_->VerificarPerifericos(line_.stationLine(), line_.todasAplipack,
                                           line_.todasTorfresma);
        } catch (...) {
            // The start fails; the ports and sockets opened so far are closed
            // (they belong to the window and would otherwise stay open).
            devices_->close();
            devices_.reset();
            throw;
        }
    } else {
        setUpPlc();
    }
    ReadingSourceContext context{.database = station_.database,
                                 .buffers = station_.buffers,
                                 .log = station_.log,
                                 .devices = devices_.get(),
                                 .sincronizar = [this] { Sincronizar(); },
                                 .plc = plc_.get()};
    source_ = makeReadingSource(line_, context);
    registration_ = std::make_unique<RegistroCaixa>(line_, *eventLog_, &station_.log);
    cycle_ = std::make_unique<CaptureCycle>(station_.database, line_, registration_.get());
    // The printer the box labels go to, as the station's parameters name it now.
    printer_ = std::make_unique<PrinterReadiness>(
        readLabelContext(station_.database, line_, BoxState()).portaImpressora,
        PrinterReadiness::Settings{},
        [&window = station_.window, queue = station_.queue](const QString& reason) {
            queue([&window, reason] { window.printerChanged({.notReadyReason = reason}); });
        });
    cycle_->beforeRegistration([this](BoxState& box) { checkPrinter(box); });
    outage_.useStationSpool(line_.nomeEstacao);
}

quint16 TThreadLeitura::vendorListeningPort() const {
    return devices_ ? devices_->torfresmaListeningPort() : 0;
}

// The thread's own statement is the event row writer's (the box steps carry
// their own statements); it is released with the thread.
void TThreadLeitura::CriaQuerys() {
    eventLog_ = std::make_unique<EventLogWriter>(station_.database,
                                                 statements::Q_InsereProducao_Automatica());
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
        self->station_.queue([self] {
            if (self->devices_) {
                self->devices_->close();
                self->devices_.reset();
            }
            if (auto holder = self->holder_.lock()) {
                self->station_.window.ExecutarDepoisThread(*self, self->stopReason());
                (*holder)->ended(self);
            }
        });
    });
}

void TThreadLeitura::Terminate() {
    terminated_ = true;
    if (plc_) plc_->stop();
    stop_.request_stop();
    station_.buffers.wakeAll();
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
    station_.queue([self = shared_from_this()] {
        self->station_.window.setProgressText(textoAguardando(self->line_.supplier));
    });
}

void TThreadLeitura::Sincronizar() {
    if (source_) source_->Sincronizar();
    station_.queue([self = shared_from_this()] {
        self->station_.window.setProgressText(textoSincronizar(self->line_.supplier));
    });
}

void TThreadLeitura::ExecutaBotaoAtualizar(const BoxOutcome& outcome) {
    station_.queue(
        [self = shared_from_this(), outcome] { self->station_.window.boxHandled(outcome); });
}

// The reply leaves from the thread the server lives on (the window's link
// thread in the station), never waiting for the window.
void TThreadLeitura::replyToTorfresma(const QString& reply, std::uint64_t conexao) {
    if (devices_) devices_->enviarRespostaTorfresma(reply, conexao);
}

// ---------------------------------------------------------------- main loop

void TThreadLeitura::Execute() {
    if (!configurationFailed_) {
        // The station's labels left pending (a printer that failed, a station
        // that was stopped or killed before its label) are printed now, and
        // again once the printer is back after a failure.
        pendingRetry_ = std::make_unique<PendingLabelRetry>(
            station_.database, line_.nomeEstacao, line_.codigoEmpresa,
            PendingLabelRetry::Hooks{
                .monitor = [&log = station_.log](const QString& t) { log.Monitoragem(t); },
                .changed =
                    [this] {
                        ExecutaBotaoAtualizar({.kind = BoxOutcome::Kind::RowsWritten, .vERRO = {}});
                    }});
        pendingRetry_->start();
    }
    outage_.writeWhileIdle(
        [this] { ExecutaBotaoAtualizar({.kind = BoxOutcome::Kind::RowsWritten, .vERRO = {}}); });
    try {
        mainLoop();
    } catch (const std::exception& e) {
        if (DatabaseOutage::isOutage(e)) {
            // The database failed the loop outside a box's steps: the row and
            // the line read why in Portuguese; the server's own text goes to
            // the monitoring log only.
            station_.log.Monitoragem(monitor::excecao(QString::fromUtf8(e.what())));
            const QString reason = DatabaseOutage::reasonOf(e);
            loopFailed(reason, reason);
        } else {
            loopFailed(QString::fromUtf8(e.what()), DatabaseOutage::causeOf(e));
        }
    } catch (...) {
        loopFailed(QStringLiteral("exceção desconhecida"), QStringLiteral("exceção desconhecida"));
    }
    cleanUpAtEnd();
}

void TThreadLeitura::mainLoop() {
    if (configurationFailed_) {
        // The PLC link could not be set up (its event row was written while
        // the thread was built). Starting the window cleared the flags; they
        // are set again so that the end handler stops the line for good, or
        // starts it again later when the failure may pass.
        station_.flags.setErroThread(true);
        station_.flags.setReiniciaThread(retryConfiguration_);
        return;
    }
    registration_->idioma = idioma;
    printer_->watchWhileIdle();
    Aguardando();

    while (!terminated_) {
        LimparLeitura();
        try {
            box_ = source_->CapturarLeitura(terminated_);
        } catch (const db::DatabaseError& e) {
            // The reading's pre-label lookup (serial and Aplipack lines) found
            // the database taking no statements: the reading is lost, its row kept.
            if (!DatabaseOutage::isOutage(e)) throw;
            box_ = BoxState();
            outage_.attemptFailed(e);
            box_.vERRO = outage_.boxError();
        }
        box_.handledAt = QDateTime::currentDateTime();
        box_.utiliza_rendimento = utiliza_rendimento;
        if (!box_.FRetorno.isEmpty()) {
            station_.log.Monitoragem(monitor::valorRetornoValido(box_.FRetorno));
            Sincronizar();
            if (keepsLastReading(line_.supplier)) source_->consumed(box_.FRetorno);
            // Decoding, checks, order, lots, then registration: one box.
            if (databaseReachable()) {
                try {
                    outage_.boxStarting();
                    cycle_->process(box_);
                } catch (const std::exception& e) {
                    // Any failure rolls the box back; only an outage is the line's to ride out.
                    OutagePolicy::boxFailedInDatabase(e, box_);
                    if (!DatabaseOutage::isOutage(e)) throw;
                    outage_.boxLostToOutage(e, box_);
                }
            }
            if (box_.codigoSIF != 0) station_.flags.setCodigoSIF(box_.codigoSIF);
            if (box_.ok() && box_.vIdLoteEntrada > 0) {
                // Registered and committed: its label, then one reply for the box.
                try {
                    GerarEtiqueta();
                } catch (const db::DatabaseError& e) {
                    // The entry is committed; without the database no label
                    // can be made for it.
                    if (!DatabaseOutage::isOutage(e)) throw;
                    outage_.attemptFailed(e);
                    box_.vERRO = catalogueMessage(ErrorCatalogue::ERROR_9992);
                }
                if (box_.ok()) {
                    if (line_.supplier == Supplier::Torfresma)
                        replyToTorfresma(equipment::respostaTorfresmaOk(), box_.conexao);
                    outage_.boxAnswered(box_);
                    Aguardando();
                    ExecutaBotaoAtualizar({.kind = BoxOutcome::Kind::Accepted, .vERRO = {}});
                }
            }
        }
        if (!box_.vERRO.isEmpty()) rejectBox();
        printer_->boxDone();  // its label, if any, has left: the idle watch may ask again
    }
}

void TThreadLeitura::checkPrinter(BoxState& box) {
    const QString reason = printer_->checkBeforeBox();
    if (reason.isEmpty()) return;
    box.vERRO = PrinterReadiness::boxError(reason);
    station_.log.Monitoragem(
        QStringLiteral("Caixa %1 recusada antes do registro: impressora não pronta (%2)")
            .arg(box.FNumeroCaixa, reason));
}

void TThreadLeitura::GerarEtiqueta() {
    if (box_.FCodigoProduto.trimmed().isEmpty()) return;
    // Not printed: the entry stays (it is committed and the box is in stock);
    // the line is told the box failed, once, by the reject path.
    const bool printed = labelJobs_->printBoxLabel(line_, box_);
    box_.labelClaim.reset();  // the box's own print is over
    if (!printed) {
        box_.vERRO = catalogueMessage(ErrorCatalogue::ERROR_9992);
        // Its label stays pending: printed by itself once the printer is back.
        if (pendingRetry_) pendingRetry_->labelFailed();
    }
}

bool TThreadLeitura::ImpressaoErro(int quantidade, const QString& numeroCaixa, double idioma) {
    return labelJobs_->printErrorLabel(line_, box_, quantidade, numeroCaixa, idioma);
}

void TThreadLeitura::rejectBox() {
    if (box_.leiturasRecusadas > 0) {
        // Refused readings are no box: their summary row only.
        outage_.recordRejectRow(rejectedBoxRow(box_, line_.windowLine), box_);
        Aguardando();
        ExecutaBotaoAtualizar({.kind = BoxOutcome::Kind::Rejected, .vERRO = box_.vERRO});
        return;
    }
    // Readings lost to a full queue were never handled: the vendor sending
    // one of them again is a new reading.
    if (keepsLastReading(line_.supplier) && box_.leiturasPerdidas == 0)
        source_->consumed(box_.FRetorno);
    const double eventId = outage_.recordRejectRow(rejectedBoxRow(box_, line_.windowLine), box_);
    const int printsErrorLabel =
        box_.vLinhaProducao != 0 ? box_.vImprimiEtiquetaErro : line_.vImprimiEtiquetaErro;
    // The error label names the event row and reads its layout: none while
    // the row waits for the database.
    if (printsErrorLabel == 1 && eventId > 0)
        ImpressaoErro(1, QString::number(eventId, 'f', 0), box_.idioma_padrao);
    if (line_.supplier == Supplier::Torfresma)
        replyToTorfresma(equipment::respostaTorfresmaRejeitada(box_.vERRO), box_.conexao);
    Aguardando();
    ExecutaBotaoAtualizar({.kind = BoxOutcome::Kind::Rejected, .vERRO = box_.vERRO});
}

void TThreadLeitura::loopFailed(const QString& message, const QString& cause) {
    station_.log.Monitoragem(monitor::excecao(message));
    failure_ = message;
    box_.vERRO = catalogueMessage(ErrorCatalogue::ERROR_9999);
    // The vendor reads one message per reply: the cause on one line, no statement.
    if (line_.supplier == Supplier::Torfresma)
        replyToTorfresma(equipment::respostaTorfresmaFalha(box_.vERRO, cause), box_.conexao);
    // The window starts the line again (LineControl).
    auto& flags = station_.flags;
    flags.setErroThread(true);
    flags.setReiniciaThread(true);
    try {
        // Under the box's line, else the window's: the operator sees why the
        // line stopped (behind the rows kept while the database was out of reach).
        outage_.recordRejectRow(threadFailureRow(box_, line_.windowLine, message), box_);
    } catch (const std::exception& e) {
        // The thread ends without its row; the cause stays in the program's log.
        qWarning().noquote() << "event row of a thread failure not written:" << e.what();
    }
    ExecutaBotaoAtualizar({.kind = BoxOutcome::Kind::Failure, .vERRO = box_.vERRO});
}

// ---------------------------------------------------------------- database out of reach

bool TThreadLeitura::databaseReachable(bool waitForTurn) {
    if (!outage_.active()) return true;
    // One attempt per back-off at most; the stop ends the wait.
    if (waitForTurn) outage_.waitForTurn(stop_.get_token());
    if (!terminated_ || !waitForTurn) {
        if (outage_.writeKept()) {
            ExecutaBotaoAtualizar({.kind = BoxOutcome::Kind::RowsWritten, .vERRO = {}});
            return true;
        }
    }
    box_.vERRO = outage_.boxError();
    return false;
}

void TThreadLeitura::cleanUpAtEnd() {
    if (devices_) devices_->pesagemAtiva = false;
    if (printer_) printer_->stopWatching();
    if (pendingRetry_) pendingRetry_->stop();
    outage_.stopWritingWhileIdle();
    if (outage_.active()) {
        // One last attempt for the rows kept while the database was out of reach.
        try {
            databaseReachable(false);
        } catch (const std::exception& e) {
            qWarning().noquote() << "kept event rows not written:" << e.what();
        }
        outage_.reportUnwritten();
    }
    // The devices are closed on the window's thread, by the end work queued
    // after Execute (they are objects of that thread).
    station_.log.Monitoragem(monitor::finallyLiberaQuerys());
    station_.log.Monitoragem(monitor::finallyTerminate());
    terminated_ = true;
}

}  // namespace capture
