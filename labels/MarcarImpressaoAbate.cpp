/*
 * Marks the slaughter records that match the label's badge (first four characters), slaughter date
 * and company. For a second copy it first flags rows that were already printed as reprinted,
 * together with the database user; otherwise, or when no such row exists, it sets IMPRIMIU. Both
 * updates share one WHERE clause, the same bindings and one transaction.
 */
#include "labels/MarcarImpressaoAbate.h"

#include "labels/LabelDatabase.h"

#include "database/Query.h"

namespace labels {

void MarcarImpressaoAbate(LabelRun& run, const TEtiqueta& e) {
    const QString badge = QStringLiteral(
        " WHERE SUBSTR(CRACHA,1,4) = SUBSTR(:CRACHA,1,4)"
        " AND DATA_ABATE = :DATA_ABATE"
        " AND CODIGO_EMPRESA = :CODIGO_EMPRESA");
    auto bind = [&](db::Query& q) {
        q.ParamByName(QStringLiteral("CRACHA")).setText(e.cracha);
        q.ParamByName(QStringLiteral("DATA_ABATE"))
            .setValue(e.dataAbate.isNull() ? db::Value()
                                           : db::Value::dateTime(e.dataAbate.toDateTime()));
        q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).setValue(numberValue(e.codigoEmpresa));
    };
    db::Transaction t(*run.session);
    if (e.seta2ViaImpressa) {
        db::Query q =
            labelQuery(run, QStringLiteral("UPDATE ZENIR_PEC.REGISTRO_ABATE SET SEGUNDA_VIA = 1,"
                                           " USUARIO_SEGUNDA_VIA = TRIM(USER)") +
                                badge + QStringLiteral(" AND NVL(IMPRIMIU,0) = 1"));
        bind(q);
        // The reprint update only touches rows whose IMPRIMIU is already 1. When it matches 0
        // rows, control falls through to the plain printed update inside the same transaction.
        if (q.ExecSQL() > 0) {
            t.commit();
            return;
        }
    }
    db::Query q =
        labelQuery(run, QStringLiteral("UPDATE ZENIR_PEC.REGISTRO_ABATE SET IMPRIMIU = 1") + badge);
    bind(q);
    q.ExecSQL();
    t.commit();
}

}  // namespace labels
