// RegistroCaixa: the station's registration of an accepted box (the
// BoxRegistration step of its CaptureCycle): the next production entry id,
// the movement species of the company's production movement, the box number,
// the production entry (ZENIR_PCP.LOTE_ENTRADA), the item closing once its
// planned quantity is reached, and the event row "Gerado Lote Entrada".
//
// Everything runs inside the box's transaction, which CaptureCycle holds on
// the same session: the box is registered wholly or not at all, and the
// unique index on accepted event rows refuses a second entry for the same
// pre-label, also from another station on the same server.
//
// A box number that cannot be made refuses the box (ERROR_9992: no label can
// be made for it) and writes the reason to the monitoring log; nothing of the
// box stays, since the cycle rolls its transaction back.
//
// Threads: used by the reading thread that owns it (its event writer is not
// locked). Borrows the event writer and the monitoring log.
#pragma once

#include "capture/BoxRegistration.h"
#include "capture/EventLog.h"
#include "capture/LineContext.h"

namespace equipment {
class MonitoringLog;
}

namespace capture {

class RegistroCaixa : public BoxRegistration {
public:
    RegistroCaixa(const LineContext& line, EventLogWriter& eventLog,
                  equipment::MonitoringLog* monitoringLog);

    // The window's language for the thread (0 = the item's idioma_padrao).
    double idioma = 0;

    void registrar(db::Database& database, BoxState& box) override;

    // VerificaQuantidadeProduzida: closes the box's order item ("C") once
    // what its entries hold (weight, or the count for unit "U") reaches the
    // planned quantity. Returns true when it closed the item.
    static bool VerificaQuantidadeProduzida(db::Database& database, const BoxState& box);

private:
    void monitorar(const QString& text) const;

    const LineContext line_;
    EventLogWriter& eventLog_;
    equipment::MonitoringLog* monitoringLog_;
};

}  // namespace capture
