/*
 * Reads the station's event rows on a session of its own. The constructor prepares one statement
 * for rows whose id is above a bound mark, ordered by id. poll() runs it from last_, queues every
 * row it finds and moves last_ to each row's id. next() hands queued rows out front first and
 * polls again until a row comes or the deadline passes, and putBack() returns a taken row to the
 * front of the same queue.
 */
#include "tools/linesim/EventWatch.h"

#include "database/Query.h"
#include "database/Session.h"
#include "schema/PlantSchema.h"

#include <thread>

namespace linesim {

EventWatch::EventWatch(const db::ConnectionParams& params, double after) : last_(after) {
    plant::registerPlantProgramUnits();
    session_ = db::Session::open(params);
    query_ = std::make_unique<db::Query>(session_);
    query_->setSql(QStringLiteral(
        "SELECT ID_PRODUCAO_AUTOMATICA, ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, MENSAGEM_ERRO"
        " FROM ZENIR_PCP.PRODUCAO_AUTOMATICA WHERE ID_PRODUCAO_AUTOMATICA > :m"
        " ORDER BY ID_PRODUCAO_AUTOMATICA"));
}

EventWatch::~EventWatch() = default;

void EventWatch::poll() {
    // The mark is bound again on each poll, so a poll fetches only rows after the last one queued;
    // the rows come in ascending id, so last_ ends at the highest.
    query_->ParamByName(QStringLiteral("m")).setFloat(last_);
    query_->Open();
    for (; !query_->Eof(); query_->Next()) {
        Row r;
        r.id = query_->Fields(0).value().toFloat();
        // A null pre-label or entry is stored as 0, the Row's value for none.
        r.preLabel = query_->Fields(1).value().isNull() ? 0 : query_->Fields(1).value().toInteger();
        r.entry = query_->Fields(2).value().isNull() ? 0 : query_->Fields(2).value().toFloat();
        r.message = query_->Fields(3).value().toText();
        last_ = r.id;
        pending_.push_back(std::move(r));
    }
    query_->Close();
}

std::optional<EventWatch::Row> EventWatch::next(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (!pending_.empty()) {
            Row r = std::move(pending_.front());
            pending_.pop_front();
            return r;
        }
        poll();
        // Rows came, so the loop goes round to return the first of them before the deadline is
        // checked: a row found after the deadline is still returned.
        if (!pending_.empty()) continue;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // Another process's rows, and the database announces none: look again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace linesim
