// The line's event rows (ZENIR_PCP.PRODUCAO_AUTOMATICA) a test wrote: note the
// last row's id when the test begins, then read the rows after it.
#pragma once

#include "tests/schema/PlantFixture.h"

namespace testsupport {

// The id of the newest event row (0 when there is none).
inline double lastEventId(const std::shared_ptr<db::Session>& session) {
    return one(session, QStringLiteral("SELECT NVL(MAX(id_producao_automatica), 0)"
                                       " FROM zenir_pcp.producao_automatica"))
        .toFloat();
}

// `columns` of the event rows written after row `after`, oldest first; `where`
// (with its bindings) narrows them further.
inline std::vector<std::vector<db::Value>> eventRowsSince(
    const std::shared_ptr<db::Session>& session, double after, const QString& columns,
    const QString& where = {}, Bindings bindings = {}) {
    bindings.emplace_back("ultimo", db::Value::real(after));
    return run(session,
               QStringLiteral("SELECT %1 FROM zenir_pcp.producao_automatica"
                              " WHERE id_producao_automatica > :ultimo%2"
                              " ORDER BY id_producao_automatica")
                   .arg(columns, where.isEmpty() ? QString() : QStringLiteral(" AND ") + where),
               bindings);
}

}  // namespace testsupport
