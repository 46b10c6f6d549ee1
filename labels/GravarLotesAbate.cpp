/*
 * Links the label's production entry to each slaughter lot its pieces came from. Pieces are added
 * to an existing link, or a new link is made with an id from ZENIR_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE,
 * all in one transaction. It uses the entry id left by GerarLoteEntrada, and the label's lot list
 * is emptied on every path so the next label starts with none. On failure the label is rejected
 * and its entry cancelled with motive "06-".
 */
#include "labels/CancelarLoteEntrada.h"
#include "labels/LabelDatabase.h"
#include "labels/LoteEntrada.h"

#include "database/QueryHelpers.h"
#include "database/Session.h"

namespace labels {

namespace {

// Adds each slaughter lot's pieces to the entry's link with the lot, making
// the link when there is none.
void linkLots(LabelRun& run) {
    const TEtiqueta& e = run.etiqueta;
    const db::Value entrada = numberValue(e.idLoteEntradaGerado);
    db::Transaction t(*run.session);
    for (const TLoteAbate& lote : e.listaLoteAbate) {
        const db::Value pecas = numberValue(lote.quantidadePeca);
        const db::Value abate = numberValue(lote.idLoteAbate);
        // Example: a lot already linked with 5 pieces that sends 3 more ends at 8. A new link is
        // inserted only when no row matched.
        if (db::execute(run.session,
                        QStringLiteral("update zenir_pcp.lote_entrada_lote_abate"
                                       " set quantidade_peca = quantidade_peca + :quantidade_peca"
                                       " where id_lote_entrada = :id_lote_entrada"
                                       " and id_lote_abate = :id_lote_abate"),
                        {{"quantidade_peca", pecas},
                         {"id_lote_entrada", entrada},
                         {"id_lote_abate", abate}}) > 0)
            continue;
        const db::Value id = db::col(
            db::firstRow(
                run.session,
                QStringLiteral("SELECT ZENIR_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE.NEXTVAL ID FROM DUAL")),
            "ID");
        db::execute(run.session,
                    QStringLiteral("insert into zenir_pcp.lote_entrada_lote_abate (quantidade_peca,"
                                   " id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate)"
                                   " values (:quantidade_peca, :id_lote_entrada_lote_abate,"
                                   " :id_lote_entrada, :id_lote_abate)"),
                    {{"quantidade_peca", pecas},
                     {"id_lote_entrada_lote_abate", id},
                     {"id_lote_entrada", entrada},
                     {"id_lote_abate", abate}});
    }
    t.commit();
}

}  // namespace

bool GravarLotesAbate(LabelRun& run) {
    // A rejected label has no entry to link, but its list is still cleared.
    if (!run.validouEtq) {
        run.etiqueta.listaLoteAbate.clear();
        return true;
    }
    try {
        linkLots(run);
        run.etiqueta.listaLoteAbate.clear();
        return true;
    } catch (const std::exception& ex) {
        // Cleared on the failure path too, so the next label never inherits these lots.
        run.etiqueta.listaLoteAbate.clear();
        run.validouEtq = false;
        const QString msg =
            QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + failureMessage(ex);
        run.showMessage(msg, 12);
        try {
            // The cancellation's motive carries the message shown to the operator. Its own failure
            // is only logged, and the step still returns false.
            CancelarLoteEntrada(run, QStringLiteral("06-") + msg);
        } catch (const std::exception& cancel) {
            run.logMonitoring(
                QStringLiteral("Cancelamento da entrada %1 falhou: %2")
                    .arg(run.etiqueta.idLoteEntradaGerado.toText(), failureMessage(cancel)));
        }
        return false;
    }
}

}  // namespace labels
