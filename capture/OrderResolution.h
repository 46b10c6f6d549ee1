// OrderResolution: binds a checked box to its production order and item and
// derives what the later steps need: the box's operation, origin and
// warehouse, the product's details, the weight and piece limits, the
// production, slaughter, print and expiry dates, the tare and whether the
// destination controls pieces (BuscarOrdemProducao, BuscarOrdemAtiva,
// DefinirDatas, CalcularTara).
//
// The production day comes from the one server time read for the box
// (BoxState::agora): a box read at midnight cannot fall into two days. The
// candidate orders are written to the key-9 list and read back inside one
// transaction that is then rolled back, so the list is private to this box
// and two stations on one database cannot see each other's candidates.
//
// Plain class; caller's thread. Throws db::DatabaseError.
#pragma once

#include "capture/BoxState.h"
#include "capture/LineContext.h"

namespace db {
class Database;
}

namespace capture {

class OrderResolution {
public:
    OrderResolution(db::Database& database, const LineContext& line);

    // The box context (operation, origin, warehouse) and BuscarOrdemProducao.
    void run(BoxState& box);

    // The production day of a moment: its date, or the day before when the
    // time of day ("HH:mm") is earlier than the company's start of day
    // (empty = midnight).
    static QDate productionDay(const QDateTime& at, const QString& horaInicioDia);

    void BuscarOrdemProducao(BoxState& box);
    void BuscarOrdemAtiva(BoxState& box);
    void DefinirDatas(BoxState& box);
    void CalcularTara(BoxState& box);

private:
    void pieceControl(BoxState& box);

    db::Database& database_;
    const LineContext line_;
    RowValues linha_;       // Q_LinhaProducao of the box's line
    RowValues parametros_;  // Q_Parametros of the box's company
};

}  // namespace capture
