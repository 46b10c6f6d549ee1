#include "capture/PendingLabelRetry.h"

#include "capture/PendingLabelPrinter.h"
#include "capture/PendingLabels.h"
#include "database/DatabaseError.h"
#include "labels/PrinterFailure.h"
#include "labels/PrinterStatus.h"

#include <utility>

namespace capture {

PendingLabelRetry::PendingLabelRetry(db::Database& database, QString estacao, double codigoEmpresa,
                                     Hooks hooks)
    : database_(database),
      estacao_(std::move(estacao)),
      codigoEmpresa_(codigoEmpresa),
      hooks_(std::move(hooks)) {}

PendingLabelRetry::~PendingLabelRetry() {
    stop();
}

void PendingLabelRetry::start() {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void PendingLabelRetry::labelFailed() {
    {
        std::lock_guard lock(mutex_);
        due_ = true;
    }
    wake_.notify_all();
}

void PendingLabelRetry::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    wake_.notify_all();
    thread_.join();
}

void PendingLabelRetry::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex_);
            if (backoff_.active()) {
                // Something is left: the next pass after the back-off's wait
                // (another label failing meanwhile does not hurry it: the
                // printer is asked no more often than the back-off says).
                wake_.wait_for(lock, stop, backoff_.untilNextTry(Backoff::Clock::now()),
                               [] { return false; });
            } else {
                wake_.wait(lock, stop, [this] { return due_; });
            }
            if (stop.stop_requested()) return;
            due_ = false;
        }
        bool done = false;
        try {
            done = pass(stop);
        } catch (const std::exception& e) {
            // The database or the record failed the pass: tried again later.
            if (hooks_.monitor)
                hooks_.monitor(QStringLiteral("Etiquetas pendentes: nova tentativa adiada: %1")
                                   .arg(QString::fromUtf8(e.what())));
        }
        if (done)
            backoff_.recovered(Backoff::Clock::now());
        else
            backoff_.failed(Backoff::Clock::now());
        if (std::exchange(firstPass_, false) && hooks_.monitor)
            hooks_.monitor(QString::fromUtf8(kStartPassOver));
    }
}

bool PendingLabelRetry::pass(std::stop_token stop) {
    PendingLabels store(database_);
    const QDateTime since =
        store.serverTime().addSecs(-std::chrono::seconds(pendingLabelMaxAge()).count());
    // A print that was under way when a station died may have come out: those
    // wait for the operator.
    std::vector<PendingLabel> pending = store.ofStation(estacao_, std::nullopt, since, false);
    if (pending.empty()) return true;

    PendingLabelPrinter printer(database_, hooks_.monitor);
    const QString port = printer.stationPrinterPort(estacao_, codigoEmpresa_);
    // A network ZPL printer tells whether it can print; the others are tried.
    if (const std::optional<labels::PrinterStatus> status =
            labels::askPrinterStatus(port, std::chrono::seconds(2))) {
        if (!status->ready()) {
            // Said once per run of failures, not at every look.
            if (!backoff_.active() && hooks_.monitor)
                hooks_.monitor(QStringLiteral("Etiquetas pendentes aguardando a impressora: %1")
                                   .arg(labels::printerReason(port, status->reason())));
            return false;
        }
    }
    bool printed = false, done = true;
    for (const PendingLabel& label : pending) {
        if (stop.stop_requested()) return false;
        const PendingPrint result = printer.print(label.idLoteEntrada, stop);
        if (result.outcome == PendingPrint::Outcome::Printed) printed = true;
        if (result.outcome == PendingPrint::Outcome::Busy) done = false;  // its holder reports it
        if (result.outcome == PendingPrint::Outcome::Failed) {
            done = false;
            break;  // the printer is down again: the rest wait with it
        }
    }
    if (printed && hooks_.changed) hooks_.changed();
    return done;
}

}  // namespace capture
