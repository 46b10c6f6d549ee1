// line-sim's work in the plant database: getting the line ready for a run
// (the demo plant created when the database is empty, the line's vendor port
// and weighing window, the station's label printer, room on the line's open
// order items, the run's pre-labels as the boxing step creates them), and
// checking afterwards that the database holds exactly what the line was told.
//
// Used from the main thread only, never while the station writes (the run's
// checks read once the station has stopped).
#pragma once

#include "tools/linesim/BoxPlan.h"
#include "tools/linesim/LineChannel.h"

#include "database/ConnectionParams.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace db {
class Session;
}

namespace linesim {

struct LineSetup {
    double line = 3;
    ChannelKind channel = ChannelKind::Torfresma;  // the line's kind (lineSupplier)
    QString station;                               // the station's name (ESTACAO of its parameters)
    quint16 vendorPort = 0;    // the Torfresma or Aplipack server's port, or the PLC's
    QString printerPort;       // e.g. "127.0.0.1:9100"
    int weighingWindowMs = 0;  // TIMEOUT_PESAGEM of the line
    int boxes = 0;             // room to make on the order items
    int preLabels = 0;         // fresh pre-labels to create
    QString productCode;       // the reading's product code; empty: the line's first open item's
};

struct PlantMarks {
    double line = 0;       // the played line: the checks look at its rows only
    double lastEvent = 0;  // the highest event row id before the run
    double lastEntry = 0;  // the highest production entry id before the run
    std::int64_t unknownBase = 0;
    std::vector<std::int64_t> preLabels;
    double minKg = 0, maxKg = 0;      // the product's net weight limits
    QString productCode;              // the readings' product code (9 digits)
    QString readerPort, scalePort;    // serial lines: the station's port names
    QString dsrTag, dtrTag, dataTag;  // PLC lines: the station's tag names
};

// What the line saw for one box.
struct Observed {
    enum Kind { Accepted, Rejected, InDoubt } kind = InDoubt;  // 200, 400, no reply
    int code = 0;         // the reply's ERROR_ code number; 0 for "200" or none
    bool resent = false;  // sent twice: first on a connection dropped before the reply
};

class SimPlant {
public:
    explicit SimPlant(const db::ConnectionParams& params);
    ~SimPlant();

    // Creates the demo plant when the database holds no plant. True when created.
    bool ensurePlant();
    // The line's conveyor supplier (FORNECEDOR_ESTEIRA_AUTOMAT, empty for a
    // reader and scale); throws when the line does not exist.
    QString lineSupplier(double line);
    PlantMarks prepare(const LineSetup& setup);

    // The labels of the run's entries still waiting for the printer
    // (ZENIR_PCP.ETIQUETA_PENDENTE) that the station prints by itself (not
    // those whose print a killed station interrupted: they wait for the
    // operator), and the run's entries.
    int pendingLabels(const PlantMarks& marks);
    int entries(const PlantMarks& marks);

    // The database checks after the run; every fault is one line of the result.
    // `jobs` are the printer's jobs in the order they arrived; a job holding
    // one of `lostBoxNumbers` is the label of a box lost with a failed server.
    QStringList verify(const PlantMarks& marks, const std::vector<PlannedBox>& plan,
                       const std::vector<Observed>& observed, const std::vector<QByteArray>& jobs,
                       int* entries = nullptr, const QSet<QByteArray>& lostBoxNumbers = {});

    // After verify(): entries without a label whose print a killed station
    // interrupted (listed for the operator; not a fault).
    int labelsInDoubt() const { return labelsInDoubt_; }

private:
    std::shared_ptr<db::Session> session_;
    int labelsInDoubt_ = 0;
};

}  // namespace linesim
