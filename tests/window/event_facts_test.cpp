// The facts behind a grid row, from what the plant stores about the event to
// the texts the operator reads (no database, no widgets): a table of events
// and the facts each must carry, the reading's control characters made
// visible, and readings that are not reading strings.
#include "window/EventFacts.h"

#include "capture/ErrorCatalogue.h"

#include <gtest/gtest.h>

namespace {

// A reading of product 100101, pre-label 43, 4 pieces and `grams`.
QString reading(int grams, const QString& pieces = QStringLiteral("04")) {
    return QStringLiteral("0001001010000000043R1") + QLatin1Char('0') + pieces +
           QStringLiteral("%%1g").arg(grams);
}

// An event of that reading with the code's message (0: an accepted box).
EventRecord weighed(int code, int grams) {
    EventRecord r;
    r.mensagem = code ? ErrorCatalogue::text(code) : QStringLiteral("Gerado Lote Entrada");
    r.stringPlc = reading(grams);
    r.preLabelFound = true;
    r.descricaoProduto = QStringLiteral("CONTRAFILÉ BOVINO RESFRIADO");
    r.op = QStringLiteral("1003");
    r.tara = 0.93;
    r.pesoMinimo = 12.6;
    r.pesoMaximo = 23.0;
    r.pecasMinimo = 2;
    r.pecasMaximo = 6;
    return r;
}

QString factText(const std::vector<EventFact>& facts, const QString& label) {
    for (const EventFact& f : facts)
        if (f.label == label) return f.text;
    return QStringLiteral("<no fact %1>").arg(label);
}

const EventFact* refusal(const std::vector<EventFact>& facts) {
    for (const EventFact& f : facts)
        if (f.refusal) return &f;
    return nullptr;
}

struct RefusalCase {
    const char* name;
    EventRecord record;
    const char* expected;  // the refusal fact's text; nullptr = none
};

TEST(EventFacts, ARefusedBoxShowsTheComparisonThatRefusedIt) {
    EventRecord unknownTare = weighed(ErrorCatalogue::ERROR_0009, 24330);
    unknownTare.tara.reset();
    EventRecord tooFewPieces = weighed(ErrorCatalogue::ERROR_0011, 18000);
    tooFewPieces.stringPlc = reading(18000, QStringLiteral("01"));
    EventRecord tooManyPieces = weighed(ErrorCatalogue::ERROR_0012, 18000);
    tooManyPieces.stringPlc = reading(18000, QStringLiteral("07"));
    EventRecord standard = weighed(ErrorCatalogue::ERROR_0015, 16930);
    standard.pesoPadrao = true;
    standard.pesoMinimo = 14.8;
    standard.pesoMaximo = 15.2;
    EventRecord limitsGone = weighed(ErrorCatalogue::ERROR_0009, 24330);
    limitsGone.pesoMinimo.reset();
    limitsGone.pesoMaximo.reset();
    EventRecord limitsWidened = weighed(ErrorCatalogue::ERROR_0009, 24330);
    limitsWidened.pesoMaximo = 30.0;
    const RefusalCase cases[] = {
        {"over the maximum, net of the tare", weighed(ErrorCatalogue::ERROR_0009, 24330),
         "lido 23,400 kg > máximo 23,000 kg"},
        {"under the minimum", weighed(ErrorCatalogue::ERROR_0008, 12000),
         "lido 11,070 kg < mínimo 12,600 kg"},
        {"tare unknown: the gross weight, said so", unknownTare,
         "lido (bruto, tara desconhecida) 24,330 kg > máximo 23,000 kg"},
        {"standard weight out of its variation", standard, "lido 16,000 kg > máximo 15,200 kg"},
        {"pieces under the minimum", tooFewPieces, "lidas 1 < mínimo 2"},
        {"pieces over the maximum", tooManyPieces, "lidas 7 > máximo 6"},
        {"limits no longer found", limitsGone,
         "lido 23,400 kg; limites do produto não encontrados"},
        {"limits changed since", limitsWidened,
         "lido 23,400 kg dentro dos limites atuais (mínimo 12,600 kg, máximo 30,000 kg)"},
        {"an accepted box has no refusal", weighed(0, 18930), nullptr},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<EventFact> facts = EventFacts::of(c.record);
        const EventFact* f = refusal(facts);
        if (!c.expected) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->text, QString::fromUtf8(c.expected));
        // It comes right after the code, before the rest.
        ASSERT_GE(facts.size(), 2u);
        EXPECT_EQ(&facts[1], f);
    }
}

TEST(EventFacts, EveryFactOfAWeightRefusal) {
    const std::vector<EventFact> facts = EventFacts::of(weighed(ErrorCatalogue::ERROR_0009, 24330));
    const std::vector<EventFact> expected = {
        {"Ocorrência", "ERROR_0009 – Peso acima do permitido", false},
        {"Peso líquido", "lido 23,400 kg > máximo 23,000 kg", true},
        {"Mensagem", "ERROR_0009: Peso acima do permitido", false},
        {"Leitura recebida", "\"0001001010000000043R1004%24330g\"", false},
        {"Produto lido", "100101 – CONTRAFILÉ BOVINO RESFRIADO", false},
        {"Pré-etiqueta lida", "0000000043", false},
        {"Peças lidas", "04 (mínimo 2, máximo 6)", false},
        {"Peso bruto lido", "24,330 kg", false},
        {"Tara", "0,930 kg", false},
        {"Peso líquido", "23,400 kg", false},
        {"Limites de peso líquido", "mínimo 12,600 kg, máximo 23,000 kg", false},
        {"OP", "1003", false},
    };
    EXPECT_EQ(facts, expected) << EventFacts::plainText(facts).toStdString();
}

TEST(EventFacts, CodesWithoutAWeightShowWhatWasRead) {
    struct Case {
        const char* name;
        EventRecord record;
        const char* label;
        const char* text;
    };
    EventRecord notFound = weighed(ErrorCatalogue::ERROR_0004, 18000);
    notFound.preLabelFound = false;
    notFound.descricaoProduto.clear();
    notFound.stringPlc = QStringLiteral("0009999990000004711R1004%18000g");
    EventRecord notRead = weighed(ErrorCatalogue::ERROR_0001, 18000);
    notRead.stringPlc = QStringLiteral("0000000000000000000R1004%12345g");
    EventRecord noReading;
    noReading.mensagem = ErrorCatalogue::text(ErrorCatalogue::ERROR_9999) + QStringLiteral("-x");
    EventRecord wrongLength;
    wrongLength.mensagem =
        ErrorCatalogue::text(ErrorCatalogue::ERROR_0019) + QStringLiteral(
                                                               ": \x02"
                                                               "0001001010000000043R1004\r");
    wrongLength.stringPlc = QStringLiteral("00000000000000000000000000000g");
    EventRecord vendorError;
    vendorError.mensagem = ErrorCatalogue::text(ErrorCatalogue::ERROR_0026);
    vendorError.stringPlc = QStringLiteral("ERRO3");
    const Case cases[] = {
        {"0004: the code read, which does not exist", notFound, "Pré-etiqueta lida",
         "0000004711 (não existe no cadastro)"},
        {"0004: a product code not in the register", notFound, "Produto lido",
         "999999 (não cadastrado)"},
        {"0001: the zeros read", notRead, "Pré-etiqueta lida", "0000000000 (não lida)"},
        {"no reading stored", noReading, "Leitura recebida", "nenhuma leitura gravada"},
        {"the whole message, suffix included", noReading, "Mensagem", "ERROR_9999: Erro geral-x"},
        {"0019: the code the reader sent, named", wrongLength, "Código lido",
         "\"<STX>0001001010000000043R1004<CR>\" (26 caracteres; esperados 25)"},
        {"a vendor's error text is shown as received", vendorError, "Leitura recebida",
         "\"ERRO3\""},
        {"a code the printed table leaves out keeps its event text", vendorError, "Ocorrência",
         "ERROR_0026 – Falha comunicaçõa balança (ERRO3) Torfresma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<EventFact> facts = EventFacts::of(c.record);
        EXPECT_EQ(factText(facts, QString::fromUtf8(c.label)), QString::fromUtf8(c.text));
    }
    // Neither a vendor's error text nor the zeros stored for a code of the
    // wrong length is a reading: no product, pre-label or weight from them.
    for (const EventRecord& r : {vendorError, wrongLength})
        EXPECT_EQ(factText(EventFacts::of(r), QStringLiteral("Peso bruto lido")),
                  QStringLiteral("<no fact Peso bruto lido>"));
}

TEST(EventFacts, ControlCharactersAreShownByName) {
    struct Case {
        QString raw;
        const char* shown;
    };
    const Case cases[] = {
        {QStringLiteral("\x02"
                        "0001001010000000043R1004%20000g\r\n"),
         "\"<STX>0001001010000000043R1004%20000g<CR><LF>\""},
        {QString(QChar(0)) + QStringLiteral("a\tb\x1b"), "\"<NUL>a<HT>b<ESC>\""},
        {QStringLiteral(" 12 "), "\" 12 \""},
        {QString(QChar(0x7F)) + QChar(0x85) + QStringLiteral("é"), "\"<DEL>\\x85é\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventFacts::visibleText(c.raw), QString::fromUtf8(c.shown));
}

TEST(EventFacts, ReadingPartsAndKilograms) {
    const auto parts = EventFacts::readingParts(QStringLiteral("0001001010000000043R1004%20000g"));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->codigoProduto, QStringLiteral("100101"));
    EXPECT_EQ(parts->preEtiqueta, QStringLiteral("0000000043"));
    EXPECT_EQ(parts->pecas, QStringLiteral("04"));
    ASSERT_TRUE(parts->pesoBruto);
    EXPECT_DOUBLE_EQ(*parts->pesoBruto, 20.0);
    // Not a reading: too short, letters where digits belong, no "g".
    for (const char* text :
         {"", "ERRO1", "00010010100000000A3R1004%20000g", "0001001010000000043R1004%20000"})
        EXPECT_FALSE(EventFacts::readingParts(QString::fromLatin1(text))) << text;
    // A weight that is not a number still names the product and pre-label.
    const auto bad = EventFacts::readingParts(QStringLiteral("0001001010000000043R1004%2x0g"));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->pesoBruto);
    EXPECT_EQ(EventFacts::kilograms(1234.5), QStringLiteral("1.234,500 kg"));
    EXPECT_EQ(EventFacts::kilograms(0.0306), QStringLiteral("0,031 kg"));
}

}  // namespace
