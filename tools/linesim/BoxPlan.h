// The boxes line-sim sends and what the station must answer for each: good
// boxes on pre-labels created for the run, and a share of bad readings (a
// pre-label that does not exist, a box over the product's weight, a box whose
// pre-label was already accepted earlier in the run).
//
// Plain values built once on the main thread before the run.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace linesim {

enum class BoxKind { Good, UnknownPreLabel, OverWeight, Repeated };

struct PlannedBox {
    BoxKind kind = BoxKind::Good;
    std::int64_t preLabel = 0;  // the id in the reading
    qint64 grams = 0;
    QByteArray reading;  // what the line sends
    QByteArray reply;    // the reply the station must give (code page 1252)
    int errorCode = 0;   // 0 for an accepted box
};

struct PlanSettings {
    int boxes = 1000;
    double badShare = 0.1;  // 0..1
    std::uint32_t seed = 1;
    QString productCode = QStringLiteral("000100101");  // the reading's 9-digit product code
    qint64 goodMinGrams = 15000, goodMaxGrams = 25000;
    qint64 overGrams = 40000;
    std::int64_t unknownBase = 0;  // ids from here up exist nowhere
    int pieces = 4;                // the pieces in every reading (positions 23-24)
};

// `freshPreLabels` holds the ids created for the run, at least as many as the
// boxes that need one (good and over-weight boxes).
std::vector<PlannedBox> planBoxes(const PlanSettings& settings,
                                  const std::vector<std::int64_t>& freshPreLabels);

// How many fresh pre-labels planBoxes will use for these settings.
int preLabelsNeeded(const PlanSettings& settings);

QString kindName(BoxKind kind);

}  // namespace linesim
