/*
 * Turns a line-list row into the line context a reading thread is built with, and turns that
 * context back into a row for the device set-up. readProcess then adds the line's first
 * manual-exit process through Q_Processo. The row's supplier text is kept in vEsteira, and its
 * parsed Supplier is kept alongside it.
 */
#include "capture/LineContext.h"

#include "capture/CaptureStatements.h"
#include "database/Query.h"

namespace capture {

// Copies only the row's own columns. The timeout, error-label flag, "TODAS" vendor lines, station
// name and process fields keep their defaults until the caller sets them.
LineContext LineContext::forLine(const equipment::StationLine& row) {
    LineContext c;
    c.vEsteira = row.fornecedor;
    c.supplier = supplierOf(row.fornecedor);
    c.windowLine = row.id_linha_producao;
    c.codigoEmpresa = row.codigo_empresa;
    c.descricao = row.descricao;
    c.hostAutomatizacao = row.host_automatizacao;
    c.portAutomatizacao = row.port_automatizacao;
    return c;
}

equipment::StationLine LineContext::stationLine() const {
    equipment::StationLine line;
    line.id_linha_producao = windowLine;
    // codigoEmpresa is held as a double; the cast truncates it back, so 12.0 gives 12.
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
    // With no process row the process fields keep their previous values, which are zero and empty
    // on a fresh context.
    if (q.Eof()) return;
    idProcesso = q.FieldByName(QStringLiteral("ID_PROCESSO")).AsFloat();
    codigoAlmoxarifadoProcesso = q.FieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).AsFloat();
    agruparProcesso = q.FieldByName(QStringLiteral("AGRUPAR")).AsString();
    // Only a count of 2 or more sets the flag; a count of 1 leaves it false.
    utilizaProcessoProducao = q.FieldByName(QStringLiteral("POSSUI_PROCESSO_IRMAO")).AsFloat() > 1;
}

}  // namespace capture
