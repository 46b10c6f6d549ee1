/*
 * Builds the Portuguese texts shown to the operator when a label validation fails, each paired
 * with the font size it is shown in, together with the two number formats the texts embed.
 * numberPicture gives fixed decimals with optional thousands grouping, using the station locale's
 * separators. decimalText prints whole numbers bare and other values in shortest form with the
 * locale's decimal point. Each validationText function only concatenates literals with its
 * formatted arguments, so the functions share no state beyond the default QLocale.
 */
#include "labels/ValidationMessages.h"

#include "database/Value.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace labels {

namespace {

// Swaps every '.' for the locale's decimal point, so it must only be given number text: "2.5"
// becomes "2,5" under a comma locale.
QString localised(QString text) {
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral(".")) text.replace(u'.', point);
    return text;
}

// Dates are always day/month/year, whatever the locale. An invalid QDate gives an empty string.
QString day(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

}  // namespace

// The absolute value is formatted and the sign is added back afterwards, so grouping never sees
// the '-'. With -1234.5, 3 decimals and grouping, the digits are "1234.500", whole is "1234" and
// fraction is "500", giving "-1" + separator + "234" + point + "500".
QString numberPicture(double valor, int decimais, bool agrupar) {
    QString digits = QString::number(std::fabs(valor), 'f', decimais);
    // The value is shown as negative only if the rounded digits hold a nonzero digit. -0.0004 with
    // 3 decimals prints "0.000", not "-0.000".
    const bool negative = valor < 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    // QString::number always writes '.', whatever the locale, so the split on '.' is dependable.
    QString whole = digits.section(u'.', 0, 0);
    const QString fraction = decimais > 0 ? digits.section(u'.', 1, 1) : QString();
    if (agrupar) {
        const QString group = QLocale().groupSeparator();
        // Separators go in from the right every three digits. Each insert shifts only later
        // characters, so the lower indices stay valid: "1234567" gets one at 4 and then at 1. The
        // condition i > 0 keeps a separator from leading.
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, group);
    }
    QString out = negative ? QStringLiteral("-") + whole : whole;
    // With zero decimals no decimal point is written.
    if (decimais > 0) out += QLocale().decimalPoint() + fraction;
    return out;
}

// Whole finite values below 1e15 fit qint64 exactly, so 42.0 prints "42" and -0.0 prints "0", with
// no grouping. Fractions, larger magnitudes, infinities and NaN go through db::Value::shortestText
// and then localised.
QString decimalText(double valor) {
    if (std::isfinite(valor) && valor == std::floor(valor) && std::fabs(valor) < 1e15)
        return QString::number(static_cast<qint64>(valor));
    return localised(db::Value::shortestText(valor));
}

namespace validationText {

// The second member is the font size. The longer texts here carry 18 to 25, and the one-line
// prompts 30 to 35. "\r\r" leaves a blank line.
LabelMessage tracedPiecesExceeded(double quantidade, double restante) {
    return {
        QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (") +
            decimalText(quantidade) +
            QStringLiteral(") ultrapassou a quantidade restante possível(") +
            decimalText(restante) +
            QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!"),
        18};
}
// The line id arrives as a double, so decimalText keeps a whole id free of any ".0".
LabelMessage noFactoryCode(double idLinhaProducao) {
    return {QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de "
                           "Produção! Linha código => ") +
                decimalText(idLinhaProducao),
            20};
}
LabelMessage orderNotGiven() {
    return {QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"), 24};
}
LabelMessage lotMissing() {
    return {QStringLiteral("Informe o Lote!"), 35};
}
LabelMessage productMissing() {
    return {QStringLiteral("Informe o Produto!"), 35};
}
LabelMessage quantityMissing() {
    return {QStringLiteral("Informe a Quantidade de Peças!"), 35};
}
LabelMessage negativeTare() {
    return {QStringLiteral("Tara inválida, não pode ser negativa!"), 30};
}
LabelMessage zeroWeight() {
    return {QStringLiteral("Peso inválido!\rPeso 0(zerado)!"), 30};
}
// The int is printed with QString::number, so it is neither grouped nor localised.
LabelMessage tooFewPieces(int qtdPcMinima) {
    return {QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( "
                           "Mínimo: ") +
                QString::number(qtdPcMinima) + QStringLiteral(" )"),
            20};
}
LabelMessage tooManyPieces(int qtdPcMaxima) {
    return {QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( "
                           "Máximo: ") +
                QString::number(qtdPcMaxima) + QStringLiteral(" )"),
            20};
}
LabelMessage itemPaused() {
    return {QStringLiteral("Item em Pausa!"), 35};
}
LabelMessage itemConcluded() {
    return {QStringLiteral("Item já concluído!"), 35};
}
// The product code is inserted exactly as given, untrimmed, unlike in noYieldParameter.
LabelMessage manualProductionOnly(const QString& codigoProduto, double idTabelaPcp) {
    return {QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para "
                           "este produto ") +
                codigoProduto + QStringLiteral(" e OP ") + decimalText(idTabelaPcp) +
                QStringLiteral(" !"),
            18};
}
LabelMessage returnExceeded() {
    return {QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"),
            35};
}
LabelMessage languageNotRegistered() {
    return {QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20};
}
// Both limits get three decimals without grouping. Under a comma locale, 0.5 and 25 read "0,500 Kg
// e 25,000 Kg".
LabelMessage weightOutOfRange(double pesoMinimo, double pesoMaximo) {
    return {QStringLiteral("Peso inválido!\rDeve estar entre ") +
                numberPicture(pesoMinimo, 3, false) + QStringLiteral(" Kg e ") +
                numberPicture(pesoMaximo, 3, false) + QStringLiteral(" Kg"),
            23};
}
LabelMessage invalidProductionDate(const QDate& producao, const QDate& maiorData) {
    return {QStringLiteral("Data de Produção(") + day(producao) + QStringLiteral(") inválida!!") +
                QStringLiteral("\r") +
                QStringLiteral("A maior data possível setada nos parâmetros de Materiais "
                               "(parâmetro \"Dias Futuro Estoque\") é ") +
                day(maiorData) + QStringLiteral(".") + QStringLiteral("\r") +
                QStringLiteral("Altere o parâmetro ou modifique a data de produção na Ordem de "
                               "Produção."),
            20};
}
LabelMessage invalidExpiryDate(const QDate& validade) {
    return {QStringLiteral("Data de Validade(") + day(validade) + QStringLiteral(") inválida!!"),
            20};
}
LabelMessage orderNotStarted() {
    return {QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25};
}
// The code is trimmed, so padding from its source does not show in the message.
LabelMessage noYieldParameter(const QString& codigoProduto) {
    return {QStringLiteral("Rendimento ativado!!!\rProduto ") + codigoProduto.trimmed() +
                QStringLiteral(" não possui \"parâmetro de rendimento\" cadastrado.") +
                QStringLiteral("\r") + QStringLiteral("Processo abortado!"),
            25};
}
LabelMessage traceBalanceInsufficient(double recepcionado, double produzido,
                                      double idOrdemRecebimento, const QDateTime& dataRecebimento,
                                      double idRastreioOrigem) {
    // Only the date part of dataRecebimento is shown. The quantities use two decimals, and the ids
    // are printed without a fraction.
    return {QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ") +
                numberPicture(recepcionado, 2, false) +
                QStringLiteral(" Kg, Quantidade Produzida ") + numberPicture(produzido, 2, false) +
                QStringLiteral(" Kg. Ordem de Recebimento ") + decimalText(idOrdemRecebimento) +
                QStringLiteral(" de ") + day(dataRecebimento.date()) +
                QStringLiteral(" ID. Rastreio: ") + decimalText(idRastreioOrigem),
            18};
}
LabelMessage noReturnBalance(double falta) {
    // The shortfall is grouped with three decimals and no space before "Kg": 1234.5 reads
    // "1.234,500Kg" under a pt-BR locale.
    return {QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta "
                           "operação é necessário que exista ao menos ") +
                numberPicture(falta, 3, true) +
                QStringLiteral("Kg lançados na Entrada da Produção !"),
            25};
}

}  // namespace validationText

}  // namespace labels
