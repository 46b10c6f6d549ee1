/*
 * Keeps each event code's message once in a constant table and derives every text from it. Lookups
 * scan the table by code, text() puts the zero-padded code name in front of the message, and
 * tableText() picks the printed description from each entry's InTable mark. A code outside the
 * table makes text() and tableText() throw, while codeName() and messageCode() accept any number
 * or string. The composed ERROR_0022 text takes its separators from the default locale, and
 * messageCode() reads a code back from fixed positions of a message.
 */
#include "capture/ErrorCatalogue.h"

#include "capture/ThousandsFormat.h"

#include <QLocale>

#include <stdexcept>
#include <string>

namespace ErrorCatalogue {
namespace {

// How the error table describes a code.
enum class InTable {
    Message,         // by its message
    CodeAndMessage,  // by its whole event text, code included
    Own,             // by a description of its own
    No,              // not listed (the Aplipack and Torfresma codes)
};

// One catalogued code: the message used in its event text and how the printed table shows it;
// tableOwn is read only when table is InTable::Own.
struct Entry {
    int code;
    const char16_t* message;  // the event text after "ERROR_nnnn: "
    InTable table = InTable::Message;
    const char16_t* tableOwn = nullptr;  // InTable::Own only
};

// Every message once, in catalogue order.
constexpr Entry kEntries[] = {
    {1, u"Não leitura de pré-etiqueta na balança"},
    {2, u"Não leitura de peso na balança"},
    {3, u"Peso fora do range ou diferente com o primário"},
    {4, u"Código não gerado no encaixotamento (Caixa não existe)"},
    {5, u"Código com etiqueta de caixa gerada (Caixa já utilizada)"},
    {6, u"Código sem ordem de produção"},
    {7, u"Peso médio não coincide com pesagem"},
    {8, u"Peso abaixo do permitido"},
    {9, u"Peso acima do permitido"},
    // The printed table carries this code in its description.
    {10, u"Não leitura de quantidade de peças", InTable::CodeAndMessage},
    {11, u"Quantidade de peças abaixo do permitido"},
    {12, u"Quantidade de peças acima do permitido"},
    {13, u"Quantidade de OP acima do permitido"},
    {14, u"Linha de produção não está ativa ou não pertence a linha automática"},
    {15, u"Utilização de peso padrão fora do limite mínimo e máximo permitidos"},
    {16, u"Item já concluído!"},
    {17,
     u"Quantidade de peça informada ultrapassou a quantidade restante possível em relação a "
     u"matéria prima que entrou na produção!"},
    {18, u"Coleta de amostra não realizada!"},
    {19, u"Layout de etiqueta com diferença no tamanho de caracteres permitidos."},
    {20, u"Caixa selecionada para amostra.", InTable::Own,
     u"Caixa selecionada para Coleta de Amostra."},
    {21, u"Esta O.P já atingiu a quantidade de peso programada para este produto!", InTable::Own,
     u"O.P já atingiu a quantidade de peso programada para este produto."},
    {22, u"Falta pesar o restante da O.P"},
    {23, u"Não leitura de pré-etiqueta na Aplipack", InTable::No},
    {24, u"Timeout do leitor (ERRO1) Torfresma", InTable::No},
    {25, u"Falha na leitura (ERRO2) Torfresma", InTable::No},
    // "comunicaçõa" is the text stored in the plants' event rows; kept so
    // that old and new rows match.
    {26, u"Falha comunicaçõa balança (ERRO3) Torfresma", InTable::No},
    {27, u"Falha balança (ERRO4) Torfresma", InTable::No},
    {9992, u"Erro na impressão da etiqueta testeira"},
    {9993, u"Erro ao montar estrutura de leitura: Quantidade de tag's divergente"},
    {9994, u"Erro ao buscar nomes da tag's na tabela de parâmetros"},
    {9995, u"Tag referente ao servidor divergente ou não parametrizada"},
    {9996, u"Tag referente ao identificador de leitura divergente ou não parametrizada"},
    {9997, u"Tag referente aos dados da balança divergente ou não parametrizada"},
    {9998, u"Tag referente a confirmação de leitura divergente ou não parametrizada"},
    {9999, u"Erro geral"},
};

// Linear scan of the 35 entries in catalogue order; the first entry with the code wins, and
// nullptr comes back when none matches.
const Entry* find(int code) {
    for (const Entry& e : kEntries)
        if (e.code == code) return &e;
    return nullptr;
}

// Turns a missing code into std::invalid_argument, e.g. code 28 gives "ErrorCatalogue: no event
// text for code 28", so text() and tableText() never dereference a null entry.
const Entry& entry(int code) {
    if (const Entry* e = find(code)) return *e;
    throw std::invalid_argument("ErrorCatalogue: no event text for code " + std::to_string(code));
}

// The event text as stored in a row: code 1 gives "ERROR_0001: " followed by its message.
QString eventText(const Entry& e) {
    return codeName(e.code) + QStringLiteral(": ") + QString::fromUtf16(e.message);
}

}  // namespace

const std::vector<int>& codes() {
    // Built once, on the first call, from kEntries, so its order is the table's; the static
    // local's initialisation is thread-safe by the language, and every caller gets the same
    // vector.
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

// Pads to four digits with zeros: 22 gives "ERROR_0022" and 9999 stays "ERROR_9999"; a number with
// more digits is not cut.
QString codeName(int code) {
    return QStringLiteral("ERROR_%1").arg(code, 4, 10, QLatin1Char('0'));
}

QString text(int code) {
    return eventText(entry(code));
}

// Picks the description by the entry's mark: code 10 gives its full event text, codes 20 and 21
// their own descriptions, and codes 23 to 27 an empty string, which ErrorTable::rows() drops.
QString tableText(int code) {
    const Entry& e = entry(code);
    switch (e.table) {
        case InTable::Message:
            return QString::fromUtf16(e.message);
        case InTable::CodeAndMessage:
            return eventText(e);
        case InTable::Own:
            return QString::fromUtf16(e.tableOwn);
        case InTable::No:
            break;
    }
    return QString();
}

// The order number goes in as given, between "( " and " )"; only the weight is formatted.
QString error0022Text(const QString& orderNumber, double remainingKg) {
    const QLocale locale;
    // Takes the first character of the locale's separators, falling back to ',' and '.' when the
    // locale gives none, so formatThousands2 always gets a character.
    const QChar group =
        locale.groupSeparator().isEmpty() ? QLatin1Char(',') : locale.groupSeparator().front();
    const QChar point =
        locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().front();
    return codeName(ERROR_0022) + QStringLiteral(": Operação não permitida! A O.P ( ") +
           orderNumber + QStringLiteral(" ), falta pesar ") +
           capture::formatThousands2(remainingKg, group, point) +
           QStringLiteral(" Kg, é necessário concluir a mesma!");
}

// Prints the number without grouping, e.g. 123 gives "( 123 )", then builds the text as the string
// overload does.
QString error0022Text(qint64 orderNumber, double remainingKg) {
    return error0022Text(QString::number(orderNumber), remainingKg);
}

int messageCode(const QString& message) {
    const QString trimmed = message.trimmed();
    // Without "ERROR" the positions are never read, so a plain message gives 0.
    if (!trimmed.contains(QLatin1String("ERROR"))) return 0;
    // Characters 7 to 10 read as an integer: blanks before an optional sign
    // and digits; anything else is not a number.
    const QString part = trimmed.mid(6, 4);
    // "ERROR_0022: ..." gives the part "0022" and code 22; "ERROR_  12" gives "  12", whose blanks
    // are skipped, and code 12; "ERROR_ABC" does not parse and gives 0. The part always comes from
    // positions 7 to 10, not from wherever "ERROR" was found.
    qsizetype i = 0;
    while (i < part.size() && part[i] == QLatin1Char(' ')) ++i;
    const QStringView number = QStringView(part).mid(i);
    bool ok = false;
    // toInt reports failure through ok, so an empty or non-numeric remainder gives 0 instead of a
    // partial number.
    const int value = number.toInt(&ok, 10);
    return ok ? value : 0;
}

}  // namespace ErrorCatalogue
