// How a line is doing over one production day, read from its event rows and
// production entries: boxes accepted and refused, boxes per minute over the
// last ten minutes, net kilograms, the order item being packed, the day hour
// by hour, the refusals by code, and the packed product's weights against its
// limits (with the give-away of a standard-weight product).
#pragma once

#include "database/Value.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace db {
class Session;
}

// Which line and day, and the moment the figures are read at.
struct LineFiguresRequest {
    db::Value lineId;
    QDate productionDay;
    QTime dayStart;  // hora_inicio_dia: the production day runs from here for 24 hours
    QDateTime now;
};

struct LineHour {
    QDateTime start;  // the hour's first moment
    int accepted = 0;
    int refused = 0;
};

struct RefusalCount {
    QString code;  // "ERROR_0009"
    int count = 0;
};

struct CurrentOrderItem {
    db::Value idItemTabelaPcp;
    QString codigoProduto;
    QString descricao;
    double planned = 0;  // quantidade_produzir
    double made = 0;     // boxes accepted for the item (all days)
    double left() const { return planned > made ? planned - made : 0; }
};

struct WeightBin {
    double from = 0;  // kg, inclusive
    double to = 0;    // kg, exclusive (the last bin inclusive)
    int count = 0;
};

struct ProductWeights {
    QString codigoProduto;
    double minimum = 0;  // the product's limits (0: none)
    double maximum = 0;
    std::vector<WeightBin> bins;
    // Standard-weight products: the real net weights over the nominal one.
    bool standardWeight = false;
    double nominal = 0;
    double giveAwayKg = 0;
    double giveAwayPercent = 0;
};

struct LineFigures {
    int accepted = 0;
    int refused = 0;
    double boxesPerMinute = 0;
    double netKg = 0;
    std::optional<CurrentOrderItem> current;
    std::vector<LineHour> hours;            // the day's 24 hours, first to last (a day
                                            // starting past the hour: its last
                                            // minutes in the last hour)
    std::vector<RefusalCount> refusals;     // most frequent first, then by code
    std::optional<ProductWeights> weights;  // of the last accepted box's product
};

// Reads a line's figures: the day's whole hours from the figures the database
// keeps per line and hour as the rows are written (so a read costs the day's
// hours, not its boxes, and is the same for a first read and a refresh), the
// rest (the part-hours of a day starting past the hour, the last ten minutes,
// the newest box) from the rows themselves. Throws db::DatabaseError. One
// thread at a time.
class LineFiguresReader {
public:
    explicit LineFiguresReader(std::shared_ptr<db::Session> session);
    LineFigures read(const LineFiguresRequest& request);

private:
    std::shared_ptr<db::Session> session_;
};

// Reads the figures once (throws db::DatabaseError). Accepted boxes are the day's
// "Gerado Lote Entrada" event rows whose entry is not cancelled; refused ones
// the event rows with an error code; both by the rows' creation time within
// the production day, up to the end of the hour under way. The order item and
// the weights are those of the newest accepted box's product.
LineFigures readLineFigures(const std::shared_ptr<db::Session>& session,
                            const LineFiguresRequest& request);
