// The label records the reading thread hands to a label thread
// (labels::TGeraEtiquetaTesteira): the accepted box's label, filled from the
// box exactly as its production entry was written (box number, dates,
// weights, pieces, order and entry id) with the order item's own slaughter
// date and sex, and the error label of a rejected box.
// Also the layout choice of an accepted box (DefinirLayout).
//
// The builders are pure; DefinirLayout and readLabelContext run their
// statements on the caller's database (the reading thread). Any thread.
#pragma once

#include "capture/BoxState.h"
#include "capture/LineContext.h"
#include "labels/TEtiqueta.h"

namespace db {
class Database;
}

namespace capture {

// What the label records take from the station and its company, read once
// per label (readLabelContext).
struct LabelContext {
    QString portaImpressora;      // PORTA_IMPRESSORA_1 of the station's parameters, trimmed
    bool imprimeEmpresa = false;  // the company prints its factory code in the bar code
    bool informarLayoutReprocesso = false;
    db::Value reprocessamento, reclassificacao;  // the company's movement types (Null = none)
    QString agruparProcesso;                     // AGRUPAR of the line's process
    bool utilizaProcessoProducao = false;
    double codigoEmpresa = 0;  // the current company
};

LabelContext readLabelContext(db::Database& database, const LineContext& line, const BoxState& box);

// DefinirLayout: the item's layout (its reprocessing layout for a "RP" box
// when the company asks for it), else the product material's; 0 when the
// material's layout is inactive or there is none.
double DefinirLayout(db::Database& database, const BoxState& box, const LabelContext& c);

// The label's movement: a box of a reprocessing lot ("RP") carries the
// company's reprocessing movement ("REP"), of a reclassification lot ("RC")
// its reclassification movement ("RCL"); any other the entry's production
// movement. A company without that movement type keeps the production one.
struct Movement {
    double tipoMovimento = 0;
    QString especieMovimento;
};
Movement movementOf(const BoxState& box, const LabelContext& c);

// Rounds to three decimals, half away from zero.
double round3(double v);

// The accepted box's record: one label of the registered entry (no
// registration, no new box number, no checks).
labels::TEtiqueta acceptedBoxLabel(const BoxState& box, const LineContext& line,
                                   const LabelContext& c, double idLayout);

// The error label of a rejected box: the line's pre-label-error layout,
// through the spooler, with `numeroCaixa` (the reject row's id) as box number.
labels::TEtiqueta errorLabel(const LineContext& line, const LabelContext& c, double idLayoutErro,
                             int quantidade, const QString& numeroCaixa, double idioma);

}  // namespace capture
