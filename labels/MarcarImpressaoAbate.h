// MarcarImpressaoAbate: flags the slaughter records of the label's carcass
// badge (same first four characters of CRACHA, slaughter date and company) as
// printed, or, for a second copy, as reprinted by the database user. Called
// by layout printing when setaImpressaoClassificacaoFinalRastreabilidade is
// set and cracha is not blank. Label thread only; one transaction; throws
// db::DatabaseError.
#pragma once

#include "labels/LabelRun.h"

namespace labels {

void MarcarImpressaoAbate(LabelRun& run, const TEtiqueta& etiqueta);

}  // namespace labels
