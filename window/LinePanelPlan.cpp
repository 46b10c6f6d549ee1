/*
 * Reads an order item's plan with one query that joins the item to its order and, when the order
 * has one, to its shift. For an item planned in kilograms with a readable shift start, a second
 * query averages the net weight of the item's boxes that are not cancelled.
 */
#include "window/LinePanelPlan.h"

#include "database/Query.h"

namespace {

// A numeric column, read as 0 when null.
double number(const db::Query& q, const char* column) {
    const db::Value v = q.FieldByName(QLatin1String(column)).value();
    return v.isNull() ? 0 : v.toFloat();
}

// A shift's "HH:MM"; invalid when the text is not one.
QTime shiftTime(const db::Query& q, const char* column) {
    const db::Value v = q.FieldByName(QLatin1String(column)).value();
    return v.isNull() ? QTime() : QTime::fromString(v.toText().trimmed(), QStringLiteral("HH:mm"));
}

}  // namespace

std::optional<OrderItemPlan> readOrderItemPlan(const std::shared_ptr<db::Session>& session,
                                               const db::Value& idItemTabelaPcp) {
    db::Query q(session);
    q.setSql(QStringLiteral(
        "SELECT NVL(i.quantidade_produzir, 0) planejado,"
        " CASE WHEN NVL(i.tipo_unidade_medida, 'U') = 'P' THEN 1 ELSE 0 END em_quilos,"
        " t.hora_inicio, t.hora_fim"
        " FROM zenir_pcp.item_tabela_pcp i"
        " JOIN zenir_pcp.tabela_pcp o ON o.id_tabela_pcp = i.id_tabela_pcp"
        " LEFT JOIN zenir_pcp.turno t ON t.id_turno = o.id_turno"
        " WHERE i.id_item_tabela_pcp = :item"));
    q.ParamByName(QStringLiteral("item")).setValue(idItemTabelaPcp);
    q.Open();
    if (q.Eof()) return std::nullopt;
    OrderItemPlan plan;
    plan.planned = number(q, "planejado");
    // The CASE gives 1 only for unit 'P', and a null unit counts as 'U'.
    plan.inKilograms = number(q, "em_quilos") == 1;
    plan.shiftStart = shiftTime(q, "hora_inicio");
    plan.shiftEnd = shiftTime(q, "hora_fim");
    // Skipped without a shift start, since no target rate can come from a plan without a shift.
    if (plan.inKilograms && plan.shiftStart.isValid()) {
        db::Query boxes(session);
        boxes.setSql(QStringLiteral(
            "SELECT COUNT(*) caixas, NVL(SUM(le.peso), 0) quilos FROM zenir_pcp.lote_entrada le"
            " WHERE le.id_item_tabela_pcp = :item AND NVL(le.cancelado, 0) = 0"));
        boxes.ParamByName(QStringLiteral("item")).setValue(idItemTabelaPcp);
        boxes.Open();
        const double count = number(boxes, "caixas");
        // With no boxes yet, kgPerBox stays 0 and there is no rate; 10 boxes weighing 220 kg give
        // 22 kg per box.
        if (count > 0) plan.kgPerBox = number(boxes, "quilos") / count;
    }
    return plan;
}
