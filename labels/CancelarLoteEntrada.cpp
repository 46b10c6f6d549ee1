/*
 * Undoes, in one transaction, what the run registered for its label: the entry's shelf slot, the
 * entry itself through PKG_LOTE_ENTRADA.CANCELAR_IMPRESSAO with the motive, and, for a
 * reprocessing, the earlier entry's flags and the stock-account row the run wrote. Each part runs
 * only when the label's flags and the ids stored on the run say it applies.
 */
#include "labels/CancelarLoteEntrada.h"

#include "labels/LabelDatabase.h"

#include "database/Query.h"

namespace labels {

void CancelarLoteEntrada(LabelRun& run, const QString& motivo) {
    TEtiqueta& e = run.etiqueta;
    const db::Value entrada = numberValue(e.idLoteEntradaGerado);
    const bool desfazReprocesso =
        e.reprocessamento == 1 && !run.idContaCorrenteReprocessamento.isNull();
    // Logged first, so the attempt is recorded even when there is nothing to undo or a statement
    // below throws.
    run.logMonitoring(QStringLiteral("Cancelando a entrada %1 (caixa %2): %3")
                          .arg(entrada.toText(), e.numeroCaixa, motivo));
    // With no entry and no reprocessing row, no transaction is opened at all.
    if (entrada.isNull() && !desfazReprocesso) return;

    db::Transaction t(*run.session);
    if (e.atualizaPrateleira && !entrada.isNull()) {
        db::Query q = labelQuery(run, QStringLiteral("update zenir_pcp.item_prateleira"
                                                     " set id_lote_entrada = null"
                                                     " where id_lote_entrada = :id_lote_entrada"));
        q.ParamByName(QStringLiteral("id_lote_entrada")).setValue(entrada);
        q.ExecSQL();
    }
    if (e.geraLoteEntrada && !entrada.isNull()) {
        db::Query q = labelQuery(
            run,
            QStringLiteral(
                "BEGIN ZENIR_PCP.PKG_LOTE_ENTRADA.CANCELAR_IMPRESSAO(:id_lote_entrada, :motivo); "
                "END;"));
        q.ParamByName(QStringLiteral("id_lote_entrada")).setValue(entrada);
        q.ParamByName(QStringLiteral("motivo")).setText(motivo);
        q.ExecSQL();
    }
    if (desfazReprocesso) {
        db::Query q = labelQuery(run, QStringLiteral("UPDATE ZENIR_PCP.LOTE_ENTRADA"
                                                     " SET REPROCESSAMENTO = 0, CANCELADO = 0"
                                                     " WHERE ID_LOTE_ENTRADA = :id_lote_entrada"));
        // This targets the earlier entry, not the new one: it resets the REPROCESSAMENTO and
        // CANCELADO flags that registering the reprocessing set to 1.
        q.ParamByName(QStringLiteral("id_lote_entrada")).setValue(numberValue(e.idLoteAnteriorRep));
        q.ExecSQL();
        // The stock-account row this run wrote, not whichever is newest today.
        db::Query d = labelQuery(run, QStringLiteral("DELETE FROM ZENIR_PCP.CONTA_CORRENTE_LOTE"
                                                     " WHERE ID_CONTA_CORRENTE_LOTE = :id"));
        d.ParamByName(QStringLiteral("id")).setValue(run.idContaCorrenteReprocessamento);
        d.ExecSQL();
    }
    t.commit();
    // Cleared only after commit, so a second call cannot delete the row twice, while a throw above
    // leaves it set for another try.
    run.idContaCorrenteReprocessamento = db::Value();
}

}  // namespace labels
