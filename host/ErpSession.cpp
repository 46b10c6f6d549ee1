/*
 * Opens the plant session the way the ERP does: it sets the company, then runs the data module's
 * after-connect steps.
 */
#include "host/ErpSession.h"

#include "plant/DataModule.h"

namespace host {

std::shared_ptr<db::Session> openErpSession(db::ConnectionParams params, int company) {
    params.set(QStringLiteral("DEFAULT COMPANY"), QString::number(company));
    return db::Session::open(params, &zenir::TDataModule_Library::AfterConnect);
}

}  // namespace host
