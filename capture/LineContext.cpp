#include "capture/LineContext.h"

#include "capture/StationWindowLink.h"
#include "database/Query.h"

namespace capture {

LineContext LineContext::fromWindow(StationWindowLink& link) {
    LineContext c;
    c.vEsteira = link.lineValue(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toText();
    c.supplier = supplierOf(c.vEsteira);
    c.vImprimiEtiquetaErro =
        static_cast<int>(link.lineValue(QStringLiteral("imprime_etiqueta_erro")).toInteger());
    c.windowLine = link.lineValue(QStringLiteral("id_linha_producao")).toFloat();
    c.codigoEmpresa = link.lineValue(QStringLiteral("codigo_empresa")).toFloat();
    c.nomeEstacao = link.nomeEstacao();
    if (link.hasStatement(QStringLiteral("Q_Processo"))) {
        db::Query q(link.database());
        q.setSql(link.statementText(QStringLiteral("Q_Processo")));
        q.ParamByName(QStringLiteral("ID_LINHA_PRODUCAO")).setFloat(c.windowLine);
        q.Open();
        if (!q.Eof()) {
            c.idProcesso = q.FieldByName(QStringLiteral("ID_PROCESSO")).AsFloat();
            c.codigoAlmoxarifadoProcesso =
                q.FieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).AsFloat();
            c.agruparProcesso = q.FieldByName(QStringLiteral("AGRUPAR")).AsString();
            c.utilizaProcessoProducao =
                q.FieldByName(QStringLiteral("POSSUI_PROCESSO_IRMAO")).AsFloat() > 1;
        }
    }
    return c;
}

}  // namespace capture
