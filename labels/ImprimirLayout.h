// The layout printing step of a label run: picks the primary or secondary
// layout of the run's record, renders it and prints it.
//
//   - A template layout (NOVO_LAYOUT = 1) is printed by
//     TParametrosEtiquetaList::ImprimirEtiquetaZPL with the parameters its own
//     statement names; its errors are shown and give false (the entry stays).
//   - A record layout is assembled into a select over its data statement and
//     written, one line per record, to a label file in labelFolder(), which
//     goes to the port (ImprimirArquivoPorta) or the spooler
//     (ImprimirArquivoSpool, usaSpoolImpressora); with a unicode field the
//     whole label goes to the port as one text instead. A failed render or
//     print cancels the run's entry (motives 02, 03, 04) through
//     run.cancelarLoteEntrada.
//
// Messages reach the operator through run.showMessage. Runs on the label
// thread that owns `run`; statements run on run.session.
#pragma once

#include <QString>

#include <stdexcept>

namespace labels {

struct LabelRun;

// The layout to print does not exist: the run stops (its entry stays).
class LayoutNotFound : public std::runtime_error {
public:
    explicit LayoutNotFound(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Prints the secondary layout when `secundaria` is set (true at once when the
// record has none), else the primary one. Returns whether it printed and sets
// run.etiquetaImpressa to that. Throws LayoutNotFound after its message when
// the layout row is missing; errors of the entry's cancellation and of the
// layout-use record reach the caller; std::logic_error when the run lacks the
// cancellation or slaughter-marking step it needs.
bool ImprimirLayout(LabelRun& run, bool secundaria);

}  // namespace labels
