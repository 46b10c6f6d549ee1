/*
 * Checks the peripheral parameter table for a station's row and builds the operator's text for
 * when there is none.
 */
#include "equipment/StationRegistration.h"

#include "database/QueryHelpers.h"

namespace equipment {

bool stationRegistered(db::Database& database, const QString& nomeEstacao,
                       std::int64_t codigoEmpresa) {
    // COUNT(*) without grouping always yields exactly one row, named estacoes, so firstRow has a
    // row to read even when no station matches.
    const db::RowValues row = db::firstRow(
        database,
        QStringLiteral("SELECT COUNT(*) estacoes FROM ZENIR_PCP.PARAMETRO_BALANCA"
                       " WHERE ESTACAO = :estacao AND CODIGO_EMPRESA = :codigo_empresa"),
        {{"estacao", db::txt(nomeEstacao)}, {"codigo_empresa", db::Value::integer(codigoEmpresa)}});
    // Any count above zero counts as registered, including duplicate rows.
    return db::col(row, "estacoes").toInteger() > 0;
}

// %1 takes the station name and %2 the company code; for example, company 7 gives "…da empresa 7;
// a linha…".
QString unregisteredStationText(const QString& nomeEstacao, std::int64_t codigoEmpresa) {
    return QStringLiteral(
               "Estação \"%1\" não está cadastrada nos parâmetros de periféricos da "
               "empresa %2; a linha não pode ser iniciada.")
        .arg(nomeEstacao)
        .arg(codigoEmpresa);
}

}  // namespace equipment
