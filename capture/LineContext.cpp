#include "capture/LineContext.h"

#include "capture/CaptureStatements.h"
#include "database/Query.h"

namespace capture {

equipment::StationLine LineContext::stationLine() const {
    equipment::StationLine line;
    line.id_linha_producao = windowLine;
    line.codigo_empresa = static_cast<std::int32_t>(codigoEmpresa);
    line.descricao = descricao;
    line.fornecedor = vEsteira;
    line.host_automatizacao = hostAutomatizacao;
    line.port_automatizacao = static_cast<std::int32_t>(portAutomatizacao);
    return line;
}

void LineContext::readProcess(db::Database& database) {
    db::Query q(database);
    q.setSql(statements::Q_Processo());
    q.ParamByName(QStringLiteral("ID_LINHA_PRODUCAO")).setFloat(windowLine);
    q.Open();
    if (q.Eof()) return;
    idProcesso = q.FieldByName(QStringLiteral("ID_PROCESSO")).AsFloat();
    codigoAlmoxarifadoProcesso = q.FieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).AsFloat();
    agruparProcesso = q.FieldByName(QStringLiteral("AGRUPAR")).AsString();
    utilizaProcessoProducao = q.FieldByName(QStringLiteral("POSSUI_PROCESSO_IRMAO")).AsFloat() > 1;
}

}  // namespace capture
