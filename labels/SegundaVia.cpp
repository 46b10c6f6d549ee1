/*
 * Marks a box as reprinted and logs the copy, or clears the mark, through the run's session and
 * label queries.
 */
#include "labels/SegundaVia.h"

#include "labels/LabelDatabase.h"

#include "database/Query.h"

namespace labels {

void markSecondCopy(LabelRun& run) {
    const TEtiqueta& e = run.etiqueta;
    // The flag update and the SEGUNDA_VIA insert commit together; if either statement throws,
    // commit is never reached.
    db::Transaction t(*run.session);
    // Matches by box number, so every entry sharing that number is flagged, while the logged row
    // names a single entry.
    db::Query u = labelQuery(run, QStringLiteral("update zenir_pcp.lote_entrada set segunda_via = 1"
                                                 " where numero_caixa = :numero_caixa"));
    u.ParamByName(QStringLiteral("numero_caixa")).setText(e.numeroCaixa);
    u.ExecSQL();
    db::Query i =
        labelQuery(run, QStringLiteral("insert into zenir_pcp.segunda_via (ID_LOTE_ENTRADA,"
                                       " ID_MOTIVO_SEGUNDA_VIA, ESTACAO) values (:ID_LOTE_ENTRADA,"
                                       " :ID_MOTIVO_SEGUNDA_VIA, :ESTACAO)"));
    i.ParamByName(QStringLiteral("ID_LOTE_ENTRADA")).setValue(numberValue(e.idLoteEntrada));
    i.ParamByName(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA"))
        .setValue(numberValue(e.idMotivoSegundaVia));
    i.ParamByName(QStringLiteral("ESTACAO")).setText(e.nomeTerminal);
    i.ExecSQL();
    t.commit();
}

void unmarkSecondCopy(LabelRun& run) {
    // Runs without a transaction and clears the flag for every entry with that box number.
    db::Query u = labelQuery(run, QStringLiteral("update zenir_pcp.lote_entrada set segunda_via = 0"
                                                 " where numero_caixa = :numero_caixa"));
    u.ParamByName(QStringLiteral("numero_caixa")).setText(run.etiqueta.numeroCaixa);
    u.ExecSQL();
}

}  // namespace labels
