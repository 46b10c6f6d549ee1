#include "capture/ErrorCatalogue.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <stdexcept>
#include <string>

namespace ErrorCatalogue {
namespace {

// What the scale or PLC sends in each case, for the error table.
constexpr char16_t kNoPreLabel1[] = u"CB1_Balanza = 0000000000000000000000 Peso = 12345g";
constexpr char16_t kNoPreLabel2[] = u"0000000000000000000000%12345g";
constexpr char16_t kNoWeight1[] = u"CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g";
constexpr char16_t kNoWeight2[] = u"CCCCCCCCCSSSSSSSSSSTPP%00000g";
constexpr char16_t kBox1[] = u"CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g";
constexpr char16_t kBox2[] = u"CCCCCCCCCSSSSSSSSSSTPP%12345g";
constexpr char16_t kNoOrder2[] = u"CCCCCCCCCSSSSSSSSSSTPP";
constexpr char16_t kNoPieces2[] = u"CCCCCCCCCSSSSSSSSSST00%12345g";

struct Entry {
    int code;
    const char16_t* eventText;  // with the "ERROR_nnnn: " prefix
    const char16_t* tableText;  // nullptr: not in the error table
    const char16_t* label1;     // nullptr: no example
    const char16_t* label2;
};

// The one definition of every event text, in catalogue order.
constexpr Entry kEntries[] = {
    {1, u"ERROR_0001: Não leitura de pré-etiqueta na balança",
     u"Não leitura de pré-etiqueta na balança", kNoPreLabel1, kNoPreLabel2},
    {2, u"ERROR_0002: Não leitura de peso na balança", u"Não leitura de peso na balança",
     kNoWeight1, kNoWeight2},
    {3, u"ERROR_0003: Peso fora do range ou diferente com o primário",
     u"Peso fora do range ou diferente com o primário", kBox1, kBox2},
    {4, u"ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)",
     u"Código não gerado no encaixotamento (Caixa não existe)", kBox1, kBox2},
    {5, u"ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)",
     u"Código com etiqueta de caixa gerada (Caixa já utilizada)", kBox1, kBox2},
    {6, u"ERROR_0006: Código sem ordem de produção", u"Código sem ordem de produção", kBox1,
     kNoOrder2},
    {7, u"ERROR_0007: Peso médio não coincide com pesagem", u"Peso médio não coincide com pesagem",
     kBox1, kBox2},
    {8, u"ERROR_0008: Peso abaixo do permitido", u"Peso abaixo do permitido", kBox1, kBox2},
    {9, u"ERROR_0009: Peso acima do permitido", u"Peso acima do permitido", kBox1, kBox2},
    // The table text of this code carries the code itself, as the printed table always had it.
    {10, u"ERROR_0010: Não leitura de quantidade de peças",
     u"ERROR_0010: Não leitura de quantidade de peças", kBox1, kNoPieces2},
    {11, u"ERROR_0011: Quantidade de peças abaixo do permitido",
     u"Quantidade de peças abaixo do permitido", nullptr, nullptr},
    {12, u"ERROR_0012: Quantidade de peças acima do permitido",
     u"Quantidade de peças acima do permitido", nullptr, nullptr},
    {13, u"ERROR_0013: Quantidade de OP acima do permitido", u"Quantidade de OP acima do permitido",
     nullptr, nullptr},
    {14, u"ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática",
     u"Linha de produção não está ativa ou não pertence a linha automática", nullptr, nullptr},
    {15, u"ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos",
     u"Utilização de peso padrão fora do limite mínimo e máximo permitidos", nullptr, nullptr},
    {16, u"ERROR_0016: Item já concluído!", u"Item já concluído!", nullptr, nullptr},
    {17,
     u"ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em "
     u"relação a matéria prima que entrou na produção!",
     u"Quantidade de peça informada ultrapassou a quantidade restante possível em relação a "
     u"matéria prima que entrou na produção!",
     nullptr, nullptr},
    {18, u"ERROR_0018: Coleta de amostra não realizada!", u"Coleta de amostra não realizada!",
     nullptr, nullptr},
    {19, u"ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.",
     u"Layout de etiqueta com diferença no tamanho de caracteres permitidos.", nullptr, nullptr},
    {20, u"ERROR_0020: Caixa selecionada para amostra.",
     u"Caixa selecionada para Coleta de Amostra.", nullptr, nullptr},
    {21, u"ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!",
     u"O.P já atingiu a quantidade de peso programada para este produto.", nullptr, nullptr},
    {22, u"ERROR_0022: Falta pesar o restante da O.P", u"Falta pesar o restante da O.P", nullptr,
     nullptr},
    {23, u"ERROR_0023: Não leitura de pré-etiqueta na Aplipack", nullptr, nullptr, nullptr},
    {24, u"ERROR_0024: Timeout do leitor (ERRO1) Torfresma", nullptr, nullptr, nullptr},
    {25, u"ERROR_0025: Falha na leitura (ERRO2) Torfresma", nullptr, nullptr, nullptr},
    // "comunicaçõa" is the text the line has always stored; kept so old and new rows match.
    {26, u"ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma", nullptr, nullptr, nullptr},
    {27, u"ERROR_0027: Falha balança (ERRO4) Torfresma", nullptr, nullptr, nullptr},
    {9992, u"ERROR_9992: Erro na impressão da etiqueta testeira",
     u"Erro na impressão da etiqueta testeira", nullptr, nullptr},
    {9993, u"ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente",
     u"Erro ao montar estrutura de leitura: Quantidade de tag's divergente", nullptr, nullptr},
    {9994, u"ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros",
     u"Erro ao buscar nomes da tag's na tabela de parâmetros", nullptr, nullptr},
    {9995, u"ERROR_9995: Tag referente ao servidor divergente ou não parametrizada",
     u"Tag referente ao servidor divergente ou não parametrizada", nullptr, nullptr},
    {9996, u"ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada",
     u"Tag referente ao identificador de leitura divergente ou não parametrizada", nullptr,
     nullptr},
    {9997, u"ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada",
     u"Tag referente aos dados da balança divergente ou não parametrizada", nullptr, nullptr},
    {9998, u"ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada",
     u"Tag referente a confirmação de leitura divergente ou não parametrizada", nullptr, nullptr},
    {9999, u"ERROR_9999: Erro geral", u"Erro geral", nullptr, nullptr},
};

const Entry* find(int code) {
    for (const Entry& e : kEntries)
        if (e.code == code) return &e;
    return nullptr;
}

const Entry& entry(int code) {
    if (const Entry* e = find(code)) return *e;
    throw std::invalid_argument("ErrorCatalogue: no event text for code " + std::to_string(code));
}

QString fromU16(const char16_t* s) {
    return s ? QString::fromUtf16(s) : QString();
}

QString sqlLiteral(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

}  // namespace

const std::vector<int>& codes() {
    static const std::vector<int> all = [] {
        std::vector<int> v;
        for (const Entry& e : kEntries) v.push_back(e.code);
        return v;
    }();
    return all;
}

bool contains(int code) {
    return find(code) != nullptr;
}

QString codeName(int code) {
    return QStringLiteral("ERROR_%1").arg(code, 4, 10, QLatin1Char('0'));
}

QString text(int code) {
    return fromU16(entry(code).eventText);
}

QString tableText(int code) {
    return fromU16(entry(code).tableText);
}

QString formatThousands2(double value, QChar groupSeparator, QChar decimalSeparator) {
    // Round half away from zero to cents, then group the integer part by three.
    const double cents = std::round(std::fabs(value) * 100.0);
    const bool negative = value < 0 && cents > 0;
    const auto whole = static_cast<qint64>(cents / 100.0);
    const int fraction = static_cast<int>(cents - static_cast<double>(whole) * 100.0);
    const QString digits = QString::number(whole);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += groupSeparator;
        grouped += digits[i];
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + decimalSeparator +
           QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
}

QString error0022Text(const QString& orderNumber, double remainingKg) {
    const QLocale locale;
    const QChar group =
        locale.groupSeparator().isEmpty() ? QLatin1Char(',') : locale.groupSeparator().front();
    const QChar point =
        locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().front();
    return QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( ") + orderNumber +
           QStringLiteral(" ), falta pesar ") + formatThousands2(remainingKg, group, point) +
           QStringLiteral(" Kg, é necessário concluir a mesma!");
}

QString error0022Text(qint64 orderNumber, double remainingKg) {
    return error0022Text(QString::number(orderNumber), remainingKg);
}

int messageCode(const QString& message) {
    const QString trimmed = message.trimmed();
    if (!trimmed.contains(QLatin1String("ERROR"))) return 0;
    // Characters 7 to 10 read as an integer: blanks before an optional sign
    // and digits; anything else is not a number.
    const QString part = trimmed.mid(6, 4);
    qsizetype i = 0;
    while (i < part.size() && part[i] == QLatin1Char(' ')) ++i;
    const QStringView number = QStringView(part).mid(i);
    bool ok = false;
    const int value = number.toInt(&ok, 10);
    return ok ? value : 0;
}

std::vector<ListErrorRow> listErrorRows() {
    std::vector<ListErrorRow> rows;
    for (const Entry& e : kEntries) {
        if (!e.tableText) continue;
        rows.push_back(
            {codeName(e.code), fromU16(e.tableText), fromU16(e.label1), fromU16(e.label2)});
    }
    return rows;
}

QString listErrorSql() {
    QStringList selects;
    for (const ListErrorRow& r : listErrorRows()) {
        selects << QStringLiteral("SELECT %1 CODIGO, %2 DESCRICAO, %3 LABEL1, %4 LABEL2 FROM DUAL")
                       .arg(sqlLiteral(r.codigo), sqlLiteral(r.descricao), sqlLiteral(r.label1),
                            sqlLiteral(r.label2));
    }
    return selects.join(QStringLiteral("\nUNION ALL\n")) + QStringLiteral("\nORDER BY CODIGO");
}

}  // namespace ErrorCatalogue
