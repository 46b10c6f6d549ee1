// The operator messages of the station's device set-up, worded as the
// station shows them (boxes and dialogs through EquipmentMessages).
#pragma once

#include <QString>

namespace equipment {

// A port that is not there or not free: a serial port name, or a socket's host:port.
QString textoPortaNaoExiste(const QString& port);
// A scale socket that could not start: its host:port and the socket's own error.
QString textoNaoFoiPossivelAbrir(const QString& endpoint, const QString& error);
// The station has no default scale item.
extern const char16_t kTextoSemBalancas[];
// The port search heard no scale on any port.
extern const char16_t kTextoBalancaNaoLocalizada[];

}  // namespace equipment
