// The operator's texts of the label validations (A to V), each with its font
// size, and the number pictures they use. Pure functions; any thread.
#pragma once

#include <QDateTime>
#include <QString>

namespace labels {

struct LabelMessage {
    QString text;
    int fontSize;
};

// Numeric pictures of the platform: `decimais` digits after the station's
// decimal separator, at least one digit before it, thousands grouped when
// `agrupar` ("0.000", "#####0.00", "#,##0.000").
QString numberPicture(double valor, int decimais, bool agrupar);
// A number "in decimal": whole numbers without a fraction, others in their
// shortest form with the station's decimal separator.
QString decimalText(double valor);

namespace validationText {
LabelMessage tracedPiecesExceeded(double quantidade, double restante);                // A
LabelMessage noFactoryCode(double idLinhaProducao);                                   // B
LabelMessage orderNotGiven();                                                         // C
LabelMessage lotMissing();                                                            // D
LabelMessage productMissing();                                                        // E
LabelMessage quantityMissing();                                                       // F
LabelMessage negativeTare();                                                          // G
LabelMessage zeroWeight();                                                            // H
LabelMessage tooFewPieces(int qtdPcMinima);                                           // I
LabelMessage tooManyPieces(int qtdPcMaxima);                                          // J
LabelMessage itemPaused();                                                            // K
LabelMessage itemConcluded();                                                         // L
LabelMessage manualProductionOnly(const QString& codigoProduto, double idTabelaPcp);  // M
LabelMessage returnExceeded();                                                        // N
LabelMessage languageNotRegistered();                                                 // O
LabelMessage weightOutOfRange(double pesoMinimo, double pesoMaximo);                  // P
LabelMessage invalidProductionDate(const QDate& producao, const QDate& maiorData);    // Q
LabelMessage invalidExpiryDate(const QDate& validade);                                // R
LabelMessage orderNotStarted();                                                       // S
LabelMessage noYieldParameter(const QString& codigoProduto);                          // T
LabelMessage traceBalanceInsufficient(double recepcionado, double produzido,
                                      double idOrdemRecebimento, const QDateTime& dataRecebimento,
                                      double idRastreioOrigem);  // U
LabelMessage noReturnBalance(double falta);                      // V
}  // namespace validationText

}  // namespace labels
