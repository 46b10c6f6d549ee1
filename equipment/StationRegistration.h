// Whether the plant knows a station: a station is registered for a company
// when ZENIR_PCP.PARAMETRO_BALANCA holds its peripheral parameter row (ESTACAO
// = the station name, CODIGO_EMPRESA = the company). A line is started only
// from a registered station: without that row there is no printer, scale,
// reader or PLC set-up to run it with.
//
// Any thread; one statement on the database given; throws db::DatabaseError.
#pragma once

#include <QString>

#include <cstdint>

namespace db {
class Database;
}

namespace equipment {

bool stationRegistered(db::Database& database, const QString& nomeEstacao,
                       std::int64_t codigoEmpresa);

// The operator's text when the station is not registered for the company.
QString unregisteredStationText(const QString& nomeEstacao, std::int64_t codigoEmpresa);

}  // namespace equipment
