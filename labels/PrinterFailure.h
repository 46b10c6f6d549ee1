// Why a label did not reach its printer, in the operator's words, naming the
// printer: "Impressora 127.0.0.1:9100: conexão recusada". The station shows it
// in the box's event row and in the list of pending labels.
#pragma once

#include <QString>

namespace labels {

class PortError;

// The words for a connection to a network printer that failed with the
// system error `systemError` ("conexão recusada", "sem resposta", ...).
QString connectionFailureWords(int systemError);

// "Impressora <port>: <what failed>" for a failed write to a printer port.
QString printerFailureReason(const QString& port, const PortError& e);

// "Impressora <port>: <words>".
QString printerReason(const QString& port, const QString& words);

}  // namespace labels
