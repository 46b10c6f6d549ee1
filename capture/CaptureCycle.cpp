#include "capture/CaptureCycle.h"

#include "capture/CaptureStatements.h"
#include "capture/ErrorCatalogue.h"
#include "capture/EventLog.h"
#include "capture/OrderResolution.h"
#include "capture/ReadingChecks.h"
#include "capture/SeparationLots.h"
#include "database/QueryHelpers.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Session.h"

namespace capture {

CaptureCycle::CaptureCycle(db::Database& database, const LineContext& line,
                           BoxRegistration* registration)
    : database_(database), line_(line), registration_(registration) {}

BoxState CaptureCycle::run(const QString& reading) {
    BoxState box;
    box.FRetorno = reading;
    return run(std::move(box));
}

BoxState CaptureCycle::run(BoxState box) {
    process(box);
    return box;
}

void CaptureCycle::process(BoxState& box) {
    if (!box.ok() || box.FRetorno.isEmpty()) return;
    // One server time for the whole box: its production day and lot times.
    box.agora = col(firstRow(database_, statements::serverTime(), {}), "agora").toDateTime();

    ReadingChecks checks(database_, line_);
    checks.beforeOrder(box);
    OrderResolution order(database_, line_);
    order.run(box);
    checks.afterOrder(box);
    if (!box.ok()) return;
    if (gate_) {
        gate_(box);
        if (!box.ok()) return;
    }

    db::Transaction transaction(*database_.session());
    SeparationLots::lockLots(database_);
    SeparationLots(database_, line_).run(box);
    if (box.ok()) {
        if (!registration_) throw RegistrationNotAvailable();
        try {
            registration_->registrar(database_, box);
        } catch (const db::DatabaseError& e) {
            if (e.uniqueIndex() != indiceCaixaAceita()) throw;
            // Another station registered the pre-label after this box's
            // check: the box is a used pre-label, and nothing of it stays.
            box.vERRO = ErrorCatalogue::text(ErrorCatalogue::ERROR_0005);
            box.vIdLoteEntrada = 0;
            box.numeroCaixa.clear();
            return;
        }
        // A box the registration refuses is not registered at all: its lot
        // and pre-label writes are rolled back with the transaction.
        if (!box.ok()) return;
    }
    transaction.commit();
}

}  // namespace capture
