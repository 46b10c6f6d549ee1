#include "capture/OutagePolicy.h"

#include "capture/CaptureStatements.h"
#include "capture/KeptRowsSpool.h"
#include "capture/StationWindowLink.h"
#include "database/Database.h"
#include "database/Session.h"
#include "database/DatabaseError.h"

#include <QDebug>

#include <condition_variable>
#include <mutex>

namespace capture {

OutagePolicy::OutagePolicy(const StationServices& station, WriteRow writeRow,
                           std::function<EventLogWriter&()> writer)
    : station_(station), writeRow_(std::move(writeRow)), writer_(std::move(writer)) {}

void OutagePolicy::useStationSpool(const QString& nomeEstacao) {
    try {
        outage_.useSpool(
            KeptRowsSpool::forStation(nomeEstacao, station_.database.session()->params()));
    } catch (const SpoolError& e) {
        // The line runs all the same; its kept rows stay in memory.
        const QString text =
            QStringLiteral("Eventos pendentes mantidos só em memória: %1").arg(e.what());
        station_.log.Monitoragem(text);
        qWarning().noquote() << text;
    }
    // The window counts the rows waiting, whoever writes or keeps them.
    outage_.spool()->onCountChanged([station = &station_, state = windowState_](std::size_t rows) {
        tellWindow(*station, *state, rows);
    });
    tellWindow();
}

void OutagePolicy::tellWindow() {
    tellWindow(station_, *windowState_, outage_.kept());
}

void OutagePolicy::tellWindow(const StationServices& station, WindowState& state,
                              std::size_t rowsWaiting) {
    DatabaseState s;
    {
        std::lock_guard lock(state.mutex);
        s.outSince = state.outSince;
        s.refusedBoxes = state.refusedBoxes;
    }
    s.rowsWaiting = rowsWaiting;
    station.queue([&window = station.window, s] { window.databaseChanged(s); });
}

void OutagePolicy::stillOut() {
    {
        std::lock_guard lock(windowState_->mutex);
        if (windowState_->outSince.isValid()) return;
        windowState_->outSince = QDateTime::currentDateTime();
    }
    tellWindow();
}

void OutagePolicy::boxRefused() {
    {
        std::lock_guard lock(windowState_->mutex);
        if (!windowState_->outSince.isValid())
            windowState_->outSince = QDateTime::currentDateTime();
        ++windowState_->refusedBoxes;
    }
    tellWindow();
}

void OutagePolicy::writeWhileIdle(std::function<void()> onRecovered) {
    // The thread's writer belongs to the thread: the idle writer has its own.
    db::Database& database = station_.database;
    outage_.writeWhileIdle(
        [&database] {
            return DatabaseOutage::plantStore(
                database, std::make_shared<EventLogWriter>(
                              database, statements::Q_InsereProducao_Automatica()));
        },
        [this, onRecovered = std::move(onRecovered)](const DatabaseOutage::FlushResult& r) {
            reportMissing(r);
            if (r.recovered) {
                recovered(r);
                if (onRecovered) onRecovered();
            } else if (outage_.active()) {
                stillOut();
                attemptLogged();
            }
        });
}

void OutagePolicy::waitForTurn(const std::stop_token& stop) const {
    // A box that comes sooner than the back-off waits for its turn (the line
    // waits for its reply), so the server is not hammered and the first box
    // after it is back goes through instead of being turned away.
    const auto wait = outage_.untilNextTry(DatabaseOutage::Clock::now());
    if (wait.count() <= 0) return;
    std::mutex m;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(m);
    wakeUp.wait_for(lock, stop, wait, [] { return false; });
}

bool OutagePolicy::writeKept() {
    const auto now = DatabaseOutage::Clock::now();
    const DatabaseOutage::FlushResult r =
        outage_.flush(DatabaseOutage::plantStore(station_.database, writer_()), now);
    reportMissing(r);
    if (r.recovered) {
        recovered(r);
        return true;
    }
    // The idle writer ended the outage while this attempt waited for it.
    if (!outage_.active()) return true;
    stillOut();
    attemptLogged();
    return false;
}

void OutagePolicy::recovered(const DatabaseOutage::FlushResult& r) {
    const QString text =
        QStringLiteral("Banco de dados acessível de novo após %1 s: %2 eventos gravados%3")
            .arg(std::chrono::duration<double>(*r.recovered).count(), 0, 'f', 1)
            .arg(r.written)
            .arg(r.registered > 0 ? QStringLiteral(" (%1 caixas sem resposta do banco estavam "
                                                   "registradas)")
                                        .arg(r.registered)
                                  : QString());
    station_.log.Monitoragem(text);
    qInfo().noquote() << text;
    {
        std::lock_guard lock(windowState_->mutex);
        windowState_->outSince = QDateTime();
        windowState_->refusedBoxes = 0;
    }
    tellWindow();
}

void OutagePolicy::boxFailedInDatabase(const std::exception& error, BoxState& box) {
    // The box's transaction was rolled back: its production entry is gone,
    // and no row may name it. Only a connection lost on the way leaves the
    // outcome open (it broke as late as the COMMIT): the database tells once
    // it is back (boxLostToOutage).
    const auto* e = dynamic_cast<const db::DatabaseError*>(&error);
    if (e && e->kind() == db::DatabaseError::Kind::ConnectionLost) return;
    box.vIdLoteEntrada = 0;
}

void OutagePolicy::boxLostToOutage(const std::exception& error, BoxState& box) {
    attemptFailed(error);
    box.vERRO = boxError();
    if (box.vIdLoteEntrada > 0) uncertainEntry_ = box.vIdLoteEntrada;
}

void OutagePolicy::attemptFailed(const std::exception& error) {
    // A lost connection may come back on another server (a standby promoted
    // in the primary's place) that lacks the last boxes answered.
    const auto* e = dynamic_cast<const db::DatabaseError*>(&error);
    if (e && (e->kind() == db::DatabaseError::Kind::ConnectionLost ||
              e->kind() == db::DatabaseError::Kind::Connect))
        checkAnsweredBoxes();
    if (outage_.failed(DatabaseOutage::Clock::now(), DatabaseOutage::causeOf(error),
                       DatabaseOutage::reasonOf(error)))
        qWarning().noquote() << "plant database takes no writes:" << outage_.cause();
    stillOut();
    attemptLogged();
}

void OutagePolicy::attemptLogged() {
    const QString text =
        QStringLiteral("%1 (tentativa %2, próxima em %3 ms, %4 eventos pendentes): %5")
            .arg(outage_.reason())
            .arg(outage_.failures())
            .arg(outage_.nextWait().count())
            .arg(outage_.kept())
            .arg(outage_.cause());
    station_.log.Monitoragem(text);
}

namespace {
// A row kept for later: it carries what the box knew when it was handled,
// not what the moment of its write would give it.
EventRow keptRow(EventRow row, const BoxState& box) {
    row.data_criacao = box.handledAt.isValid() ? box.handledAt : QDateTime::currentDateTime();
    if (!row.id_pre_etiqueta) row.pre_etiqueta_lida = preLabelRead(box);
    return row;
}
}  // namespace

double OutagePolicy::recordRejectRow(const EventRow& row, const BoxState& box) {
    if (uncertainEntry_ > 0) {
        EventRow notRegistered = row;
        notRegistered.id_lote_entrada.reset();
        outage_.keepUnresolved(uncertainEntry_, keptRow(labelFailureRow(box), box),
                               keptRow(notRegistered, box));
        uncertainEntry_ = 0;
        boxRefused();
        return 0;
    }
    if (!outage_.active()) {
        try {
            return writeRow_(row);
        } catch (const db::DatabaseError& e) {
            if (!DatabaseOutage::isOutage(e)) throw;
            attemptFailed(e);
        }
    }
    outage_.keep(keptRow(row, box));
    boxRefused();
    return 0;
}

void OutagePolicy::checkAnsweredBoxes() {
    const std::vector<KeptRowsSpool::AnsweredBox> boxes = answered_.takeAtLoss();
    try {
        outage_.checkAfterReconnect(boxes);
    } catch (const SpoolError& spoolError) {
        const QString text = QStringLiteral(
                                 "%1 caixas respondidas antes da perda da conexão não serão"
                                 " conferidas: %2")
                                 .arg(boxes.size())
                                 .arg(QString::fromUtf8(spoolError.what()));
        station_.log.Monitoragem(text);
        qWarning().noquote() << text;
    }
}

std::uint64_t OutagePolicy::connectionsOpened() const {
    return station_.database.session()->connectionsOpened();
}

void OutagePolicy::boxStarting() {
    boxConnection_ = connectionsOpened();
    if (answered_.answeredOnAnotherConnection(boxConnection_)) checkAnsweredBoxes();
}

void OutagePolicy::boxAnswered(const BoxState& box) {
    if (answered_.answeredOnAnotherConnection(connectionsOpened())) checkAnsweredBoxes();
    answered_.answered(box, AnsweredBoxes::Clock::now(), boxConnection_);
}

void OutagePolicy::reportMissing(const DatabaseOutage::FlushResult& r) {
    if (r.missing.empty()) return;
    QStringList texts;
    for (const KeptRowsSpool::AnsweredBox& box : r.missing) {
        texts << box.missingRow.mensagem_erro;
        station_.log.Monitoragem(box.missingRow.mensagem_erro);
        qWarning().noquote() << "box missing after the connection came back:"
                             << box.missingRow.mensagem_erro << "(entry"
                             << QString::number(box.idLoteEntrada, 'f', 0) + ")";
    }
    station_.queue([window = &station_.window, texts] { window->boxesMissing(texts); });
}

void OutagePolicy::reportUnwritten() {
    if (outage_.kept() == 0) return;
    const QString text = QStringLiteral("%1 eventos não gravados ao parar: %2 (%3)")
                             .arg(outage_.kept())
                             .arg(outage_.reason(), outage_.cause());
    station_.log.Monitoragem(text);
    qWarning().noquote() << text;
}

}  // namespace capture
