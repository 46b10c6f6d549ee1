#include "labels/CancelarLoteEntrada.h"
#include "labels/LabelDatabase.h"
#include "labels/LoteEntrada.h"

#include "database/Query.h"

namespace labels {

namespace {

void linkLots(LabelRun& run) {
    const TEtiqueta& e = run.etiqueta;
    db::Transaction t(*run.session);
    for (const TLoteAbate& lote : e.listaLoteAbate) {
        db::Query u = labelQuery(
            run, QStringLiteral("update zenir_pcp.lote_entrada_lote_abate"
                                " set quantidade_peca = quantidade_peca + :quantidade_peca"
                                " where id_lote_entrada = :id_lote_entrada"
                                " and id_lote_abate = :id_lote_abate"));
        u.ParamByName(QStringLiteral("quantidade_peca")).setValue(numberValue(lote.quantidadePeca));
        u.ParamByName(QStringLiteral("id_lote_entrada"))
            .setValue(numberValue(e.idLoteEntradaGerado));
        u.ParamByName(QStringLiteral("id_lote_abate")).setValue(numberValue(lote.idLoteAbate));
        if (u.ExecSQL() > 0) continue;
        db::Query seq = labelQuery(
            run,
            QStringLiteral("SELECT ZENIR_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE.NEXTVAL ID FROM DUAL"));
        seq.Open();
        db::Query i = labelQuery(
            run, QStringLiteral("insert into zenir_pcp.lote_entrada_lote_abate (quantidade_peca,"
                                " id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate)"
                                " values (:quantidade_peca, :id_lote_entrada_lote_abate,"
                                " :id_lote_entrada, :id_lote_abate)"));
        i.ParamByName(QStringLiteral("quantidade_peca")).setValue(numberValue(lote.quantidadePeca));
        i.ParamByName(QStringLiteral("id_lote_entrada_lote_abate")).setValue(seq.Fields(0).value());
        i.ParamByName(QStringLiteral("id_lote_entrada"))
            .setValue(numberValue(e.idLoteEntradaGerado));
        i.ParamByName(QStringLiteral("id_lote_abate")).setValue(numberValue(lote.idLoteAbate));
        i.ExecSQL();
    }
    t.commit();
}

}  // namespace

bool GravarLotesAbate(LabelRun& run) {
    if (!run.validouEtq) {
        run.etiqueta.listaLoteAbate.clear();
        return true;
    }
    try {
        linkLots(run);
        run.etiqueta.listaLoteAbate.clear();
        return true;
    } catch (const std::exception& ex) {
        run.etiqueta.listaLoteAbate.clear();
        run.validouEtq = false;
        const QString msg =
            QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + errorText(ex);
        run.mostrarMensagem(msg, 12);
        try {
            CancelarLoteEntrada(run, QStringLiteral("06-") + msg);
        } catch (const std::exception& cancel) {
            run.registrarMonitoramento(
                QStringLiteral("Cancelamento da entrada %1 falhou: %2")
                    .arg(run.etiqueta.idLoteEntradaGerado.toText(), errorText(cancel)));
        }
        return false;
    }
}

}  // namespace labels
