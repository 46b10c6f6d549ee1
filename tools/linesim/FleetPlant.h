// line-sim's plant work for several stations on one database: the played
// Torfresma line and station come first, then copies for the other stations
// (a line of their own with its operator rights and open orders on the same
// products, a station parameter row of their own), so every station plays its
// own line on the same products and production day. With separation lots on,
// the played product's order items on these lines go to a destination that
// groups boxes into lots of a given weight (no samples, no per-order
// control), and the product's open lots are closed so the run fills lots of
// its own.
//
// After the run it checks what only shows across stations: no production
// entry registered twice, no box number twice, no separation-lot number twice
// in a day, every lot of the run within its weight limit and holding the
// weight its boxes carry, positions in a lot without repeats or gaps, one
// open lot per product and day, every accepted box in a lot of the run.
//
// Main thread only, never while the stations write (checks run once they stopped).
#pragma once

#include "database/ConnectionParams.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace db {
class Session;
}

namespace linesim {

struct FleetStation {
    QString name;     // ClientName, the ESTACAO of its parameter row
    double line = 0;  // the Torfresma line it plays
};

// The highest ids before the run; rows above them are the run's.
struct FleetMarks {
    double lastEntry = 0;
    double lastEvent = 0;
    double lastLot = 0;
};

// The run's separation lots, for the figures.
struct LotFigures {
    int lots = 0;
    int boxes = 0;
    double kilograms = 0;
    double fullest = 0;  // the highest share of its limit a lot reached (0..1)
};

class FleetPlant {
public:
    explicit FleetPlant(const db::ConnectionParams& params);
    ~FleetPlant();

    // The `count` stations: `line` played by `station`, then copies named
    // "<station>-2", "<station>-3", ... Copies made by an earlier run are
    // used again. Throws when the line or station cannot be copied.
    std::vector<FleetStation> ensureStations(double line, const QString& station, int count);

    // Separation lots of `lotKg` kilograms for the product on the stations'
    // lines (see above). Throws when the product has no open item on them.
    void separateLots(const std::vector<FleetStation>& stations, const QString& productCode,
                      double lotKg);

    FleetMarks mark();

    // `lotsOn`: separation lots were on, so every accepted box must be in a lot of the run.
    QStringList verify(const FleetMarks& marks, const std::vector<FleetStation>& stations,
                       bool lotsOn, LotFigures* figures = nullptr);

private:
    std::shared_ptr<db::Session> session_;
};

}  // namespace linesim
