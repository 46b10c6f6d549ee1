// The facts behind one event row of the grid, as the operator reads them: the
// reading as it was received (control characters made visible), what it
// says (product, pre-label, pieces, gross weight), the tare and net weight,
// the limits the box was weighed against, and for a refused weight or piece
// count the comparison that refused it ("lido 23,400 kg > máximo 23,000 kg").
//
// EventRecord is what the plant stores about the event (EventFactsReader
// fills it); EventFacts::of turns it into labelled texts in Portuguese number
// format. Pure functions; any thread; Qt Core only.
#pragma once

#include <QString>

#include <optional>
#include <vector>

// What the plant stores about one event; kilograms throughout. A value not
// known (no entry, no product, no order) stays empty.
struct EventRecord {
    QString mensagem;                   // mensagem_erro
    std::optional<QString> stringPlc;   // the reading as received; empty = none stored
    bool preLabelFound = false;         // the pre-label the reading names exists
    QString descricaoProduto;           // the product of the reading's code; empty = unknown
    QString op;                         // the production order, as text
    QString numeroCaixa;                // the box number of an accepted box
    std::optional<double> tara;         // the box's tare
    std::optional<double> pesoLiquido;  // the registered net weight (accepted box)
    // The net weight limits: the order item's, else the product's gross weight
    // × 0.7 and × 1.7; for a standard-weight product its variation around the
    // standard weight (pesoPadrao).
    std::optional<double> pesoMinimo, pesoMaximo;
    bool pesoPadrao = false;
    std::optional<double> pecasMinimo, pecasMaximo;  // a maximum of 0 is no maximum
};

// One labelled fact; `refusal` marks the comparison that refused the box.
struct EventFact {
    QString label;
    QString text;
    bool refusal = false;
    bool operator==(const EventFact&) const = default;
};

// The parts of a reading string (product code 1-9, pre-label 10-19, pieces
// 23-24, weight in grams from 26 up to "g"). Empty when the text is not a
// reading string (a vendor's error message, a short code).
struct ReadingParts {
    QString codigoProduto;            // leading zeros dropped
    QString preEtiqueta;              // as read (10 digits)
    QString pecas;                    // as read (2 characters)
    std::optional<double> pesoBruto;  // kilograms; empty when the weight is not a number
};

namespace EventFacts {

// The facts, in the order the operator reads them.
std::vector<EventFact> of(const EventRecord& record);

// The reading split into its fields; nullopt when `reading` is not a reading string.
std::optional<ReadingParts> readingParts(const QString& reading);

// The text with every control character shown by its name (<STX>, <CR>,
// <LF>, ...) and other unprintable characters as \xNN, between quotes so
// that leading and trailing blanks show.
QString visibleText(const QString& text);

// "23,400 kg": three decimals, Brazilian separators ("1.234,500 kg").
QString kilograms(double kg);

// All facts as one text, a fact a line ("Leitura recebida: ...").
QString plainText(const std::vector<EventFact>& facts);

}  // namespace EventFacts
