// What a box's weight is checked against, from the rows the capture reads for
// it: the net weight limits of its order item and product (Q_DetalhesProduto's
// row) and its tare (Q_Tara's row, with the company's trolley and gambrel
// tares of Q_Parametros). The capture weighs boxes with these; the station
// window shows them beside a refused box.
//
// Pure functions over rows read whole; any thread.
#pragma once

#include "database/QueryHelpers.h"

namespace capture {

struct WeightLimits {
    double minimo = 0, maximo = 0;
};
// The item's limite_minimo_peso / limite_maximo_peso when above 0, else the
// product's peso_bruto × 0.7 / × 1.7.
WeightLimits weightLimits(const db::RowValues& detalhes);

struct TareParts {
    double utilizaEmbalagemPlastica = 0;
    double pesoEmbalagemExterna = 0, taraEmbalagem = 0;
    double pesoEmbalagemAgregado = 0, taraAgregada = 0;  // plastic packaging only
    double pesoCarretilha = 0, pesoGancheira = 0;        // carcasses on a trolley ("CCO")
    double tara = 0;                                     // the box's whole tare (p_tara)
};
// The packaging tare (tara_embalagem_prg when above 0, else tara_total),
// less the plastic packaging's deduction, plus the trolley and gambrel of a
// "CCO" product (the product's own tare when above 0, else the company's).
TareParts tareParts(const db::RowValues& tara, const db::RowValues& detalhes,
                    const db::RowValues& parametros);

}  // namespace capture
