// What a plant configuration makes of the explorer's played line and
// product: the weights its good and bad boxes get and the answers the
// configuration explains (read from the plant once it is applied), and the
// check layout, a label that prints the values the station handed it so the
// explorer can hold them against the box's entry.
//
// Main thread only, on a session of the explorer's own.
#pragma once

#include "tools/linesim/PlantConfiguration.h"

#include <QSet>
#include <QString>

#include <memory>

namespace db {
class Session;
}

namespace linesim {

// The id of the check layout in ZENIR_VEN.LAYOUT_EXP.
inline constexpr double kCheckLayout = 90;

// What the configuration makes of the played line and product, read from the
// plant once the configuration is applied.
struct Rules {
    double product = 0;
    qint64 goodMinGrams = 0, goodMaxGrams = 0, overGrams = 0;
    bool standardWeight = false;
    QSet<int> goodMayGet;    // codes a good box may be rejected with
    QSet<int> beforeWeight;  // codes checked before the weight, any box may get
    bool labelFails = false;
    bool errorLabels = false;  // the line's IMPRIME_ETIQUETA_ERRO
    QString processType;       // the line's TIPO_PROCESSO
};

// The weights the line's good boxes must have: the product's standard-weight
// rule or its limits, plus the tare the station takes off, computed from the
// order item, packaging and product as the plant holds them; and the codes
// the configuration explains. Throws when the line has no open item of the
// product or the product is a carcass (CCO).
Rules readRules(const std::shared_ptr<db::Session>& s, int line, const QString& productCode,
                int pieces, const PlantConfiguration& c);

// Installs the check layout as the configuration places it (on the product's
// material, or its order items on `line` too) with its templates for the
// resolutions the configuration gives it.
void installCheckLayout(const std::shared_ptr<db::Session>& s, const PlantConfiguration& c,
                        int line, double product);

}  // namespace linesim
