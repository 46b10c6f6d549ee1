// PendingLabelPrinter: prints a pending box's label again from the record
// kept with it (PendingLabels), through a label job: the same record, so the
// same label as its first print (not a second copy), sent to the station's
// printer as it is set now (a printer changed meanwhile gets it). The printer
// took it: the pending row goes. It did not: the row keeps the reason. A
// label no longer pending is not printed, nor one being printed elsewhere in
// the process (PendingLabelClaim).
//
// Any thread but the window's (it waits for the label job); statements run
// on the database given.
#pragma once

#include <QString>

#include <functional>
#include <stop_token>

namespace db {
class Database;
}

namespace labels {
struct LabelRun;
}

namespace capture {

struct PendingPrint {
    enum class Outcome {
        Printed,     // the printer took it; the row is gone
        Failed,      // not printed; `reason` kept in the row
        Busy,        // being printed by another holder of its claim
        NotPending,  // printed or cancelled meanwhile: nothing done
    };
    Outcome outcome = Outcome::Failed;
    QString reason;
};

// Why a label run did not print, as the operator reads it: the printer's
// failure naming it, else the last message the run showed, else a plain
// "etiqueta não impressa".
QString labelFailureReason(const labels::LabelRun& run);

class PendingLabelPrinter {
public:
    // `monitor` writes a line to the station's monitoring log (may be null).
    PendingLabelPrinter(db::Database& database, std::function<void(const QString&)> monitor);

    // Prints the pending label of the entry. A stop request cancels the job
    // (a label already at the printer still counts).
    PendingPrint print(double idLoteEntrada, std::stop_token stop = {});

    // PORTA_IMPRESSORA_1 of the station's parameters for the company, trimmed.
    QString stationPrinterPort(const QString& estacao, double codigoEmpresa);

private:
    void monitor(const QString& text) const;

    db::Database& database_;
    std::function<void(const QString&)> monitor_;
};

}  // namespace capture
