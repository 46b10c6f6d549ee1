// Whether a network ZPL printer can print a label now, from its host status
// (~HS): paper, ribbon, head, pause and receive buffer, or no answer at all,
// with the reason in the operator's words.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace labels {

struct PrinterStatus {
    // The printer answered with its three status strings.
    bool answered = false;
    // Why it did not answer ("conexão recusada", "sem resposta", ...).
    QString unanswered;
    bool paperOut = false;
    bool ribbonOut = false;
    bool headOpen = false;
    bool paused = false;
    bool bufferFull = false;

    bool ready() const {
        return answered && !paperOut && !ribbonOut && !headOpen && !paused && !bufferFull;
    }
    // Empty when ready; else every reason, in Portuguese, joined by ", "
    // ("sem etiqueta", "cabeça aberta", ...).
    QString reason() const;
    bool operator==(const PrinterStatus&) const = default;
};

// The host status reply: three strings, each between STX and ETX, whose
// comma-separated fields carry the flags. nullopt when the reply is not one.
std::optional<PrinterStatus> parseHostStatus(const QByteArray& reply);

// Asks the printer of a network port name ("host:port", "socket://host")
// for its host status, within `limit`. nullopt for a port name that is not a
// network printer (a device, a file, a serial port, a CUPS queue): those are
// not asked. A printer that cannot be reached or does not answer in time is
// not ready, with the reason.
std::optional<PrinterStatus> askPrinterStatus(const QString& portName,
                                              std::chrono::milliseconds limit);

}  // namespace labels
