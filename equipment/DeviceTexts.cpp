#include "equipment/DeviceTexts.h"

namespace equipment {

QString textoPortaNaoExiste(const QString& port) {
    return QStringLiteral("Porta de Comunicação parametrizada \"") + port +
           QStringLiteral("\" não existe ou está indisponível.");
}

QString textoNaoFoiPossivelAbrir(const QString& endpoint, const QString& error) {
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"") + endpoint + u'\r' +
           error;
}

const char16_t kTextoSemBalancas[] =
    u"ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.";
const char16_t kTextoBalancaNaoLocalizada[] =
    u"Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na Estação "
    u"de Trabalho!!";

}  // namespace equipment
