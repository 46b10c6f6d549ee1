#include "capture/WeighingLimits.h"

namespace capture {

using db::col;

WeightLimits weightLimits(const db::RowValues& d) {
    const double gross = col(d, "peso_bruto").toFloat();
    const double maximum = col(d, "limite_maximo_peso").toFloat();
    const double minimum = col(d, "limite_minimo_peso").toFloat();
    return {.minimo = minimum > 0 ? minimum : gross * 0.7,
            .maximo = maximum > 0 ? maximum : gross * 1.7};
}

TareParts tareParts(const db::RowValues& t, const db::RowValues& d,
                    const db::RowValues& parametros) {
    TareParts p;
    p.utilizaEmbalagemPlastica = col(t, "utiliza_embalagem_plastica").toFloat();
    p.pesoEmbalagemExterna = col(t, "peso_embalagem").toFloat();
    p.taraEmbalagem = col(t, "tara_embalagem").toFloat();
    double deducao = 0;
    if (p.utilizaEmbalagemPlastica == 1) {
        p.pesoEmbalagemAgregado = col(t, "peso_embalagem_plastica").toFloat();
        p.taraAgregada = p.pesoEmbalagemExterna;
        deducao = p.pesoEmbalagemExterna - p.pesoEmbalagemAgregado;
    }
    const double prg = col(t, "tara_embalagem_prg").toFloat();
    p.tara = (prg > 0 ? prg : col(t, "tara_total").toFloat()) - deducao;
    if (col(d, "tipo_classificacao").toText() == u"CCO") {
        p.pesoCarretilha = col(parametros, "tara_carretilha").toFloat();
        if (col(d, "tara_carretilha").toFloat() > 0)
            p.pesoCarretilha = col(d, "tara_carretilha").toFloat();
        if (col(d, "utiliza_gancheira").toInteger() == 1) {
            p.pesoGancheira = col(parametros, "tara_gancheira").toFloat();
            if (col(d, "tara_gancheira").toFloat() > 0)
                p.pesoGancheira = col(d, "tara_gancheira").toFloat();
        }
    }
    p.tara = p.tara + p.pesoCarretilha + p.pesoGancheira;
    return p;
}

}  // namespace capture
