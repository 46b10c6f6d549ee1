// The operator's texts of the label validations (A to V), each with its font
// size, and the number pictures they use. Pure functions; any thread.
#pragma once

#include <QDateTime>
#include <QString>

namespace labels {

struct LabelMessage {
    QString texto;
    int tamanhoFonte;
};

// Numeric pictures of the platform: `decimais` digits after the station's
// decimal separator, at least one digit before it, thousands grouped when
// `agrupar` ("0.000", "#####0.00", "#,##0.000").
QString formatarPicture(double valor, int decimais, bool agrupar);
// A number "in decimal": whole numbers without a fraction, others in their
// shortest form with the station's decimal separator.
QString textoDecimal(double valor);

namespace mensagem {
LabelMessage rastreabilidade(double quantidade, double restante);                // A
LabelMessage codigoFabrica(double idLinhaProducao);                              // B
LabelMessage ordemNaoInformada();                                                // C
LabelMessage informeLote();                                                      // D
LabelMessage informeProduto();                                                   // E
LabelMessage informeQuantidade();                                                // F
LabelMessage taraNegativa();                                                     // G
LabelMessage pesoZerado();                                                       // H
LabelMessage quantidadeMinima(int qtdPcMinima);                                  // I
LabelMessage quantidadeMaxima(int qtdPcMaxima);                                  // J
LabelMessage itemEmPausa();                                                      // K
LabelMessage itemConcluido();                                                    // L
LabelMessage producaoManual(const QString& codigoProduto, double idTabelaPcp);   // M
LabelMessage retornoUltrapassou();                                               // N
LabelMessage idiomaNaoCadastrado();                                              // O
LabelMessage pesoForaDaFaixa(double pesoMinimo, double pesoMaximo);              // P
LabelMessage dataProducaoFutura(const QDate& producao, const QDate& maiorData);  // Q
LabelMessage dataValidade(const QDate& validade);                                // R
LabelMessage ordemNaoIniciada();                                                 // S
LabelMessage semParametroRendimento(const QString& codigoProduto);               // T
LabelMessage saldoRastreio(double recepcionado, double produzido, double idOrdemRecebimento,
                           const QDateTime& dataRecebimento, double idRastreioOrigem);  // U
LabelMessage saldoRetorno(double falta);                                                // V
}  // namespace mensagem

}  // namespace labels
