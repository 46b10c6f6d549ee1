// ImprimirLayout: prints the label's primary (secundaria false) or secondary
// layout for the run's current label. Runs on the label thread; sets
// run.etiquetaImpressa and returns whether the layout printed (a missing
// secondary layout returns true at once). Failures are shown to the operator
// through the run and may cancel the run's production entry.
#pragma once

#include "labels/LabelRun.h"

namespace labels {

bool ImprimirLayout(LabelRun& run, bool secundaria);

}  // namespace labels
