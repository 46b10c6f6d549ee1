// Stand-in for layout printing in builds that do not have it yet: prints
// nothing and says so.
#include "labels/ImprimirLayout.h"

namespace labels {

bool ImprimirLayout(LabelRun& run, bool secundaria) {
    (void)secundaria;
    run.mostrarMensagem(QStringLiteral("Impressão de layout indisponível nesta compilação"), 12);
    return false;
}

}  // namespace labels
