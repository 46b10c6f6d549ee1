/*
 * Turns one stored event into an ordered list of labelled facts in Portuguese. of() parses the
 * reading with readingParts and derives the gross and net weight. When the message's code is a
 * weight or piece refusal, the refusing comparison goes first. Then come the message, the reading
 * made visible, the parsed fields, tare, net weight, limits, order and box. Numbers use Brazilian
 * separators through one shared locale, and all input comes through EventRecord.
 */
#include "window/EventFacts.h"

#include "capture/ErrorCatalogue.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace EventFacts {
namespace {

const QLocale& brazilian() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

// Whole numbers drop their decimals: 12.0 gives "12". Others keep three, so 12.5 gives "12,500".
QString wholeOrDecimal(double v) {
    return v == std::floor(v) ? QString::number(static_cast<qint64>(v))
                              : brazilian().toString(v, 'f', 3);
}

// The code's description: the error table's text, or the event text after
// its code for the codes the table does not list.
QString codeDescription(int code) {
    // The table's text is preferred over the catalogue's event text. Either one loses a leading
    // "code name: " prefix, so the code is not repeated.
    QString description = ErrorCatalogue::tableText(code);
    if (description.isEmpty()) description = ErrorCatalogue::text(code);
    const QString prefix = ErrorCatalogue::codeName(code) + QStringLiteral(": ");
    if (description.startsWith(prefix)) description = description.mid(prefix.size());
    return description;
}

// "lido 23,400 kg > máximo 23,000 kg", with the relation the values have
// (limits read now may differ from those the box was weighed against).
QString weightComparison(double read, const EventRecord& r, const QString& readWord) {
    const QString value = readWord + QLatin1Char(' ') + kilograms(read);
    // The maximum is checked before the minimum. If neither is crossed and both limits are known,
    // the value is called within them. With only one limit known, or none, the text says the
    // limits were not found.
    if (r.pesoMaximo && read > *r.pesoMaximo)
        return value + QStringLiteral(" > máximo ") + kilograms(*r.pesoMaximo);
    if (r.pesoMinimo && read < *r.pesoMinimo)
        return value + QStringLiteral(" < mínimo ") + kilograms(*r.pesoMinimo);
    if (r.pesoMinimo && r.pesoMaximo)
        return value + QStringLiteral(" dentro dos limites atuais (mínimo %1, máximo %2)")
                           .arg(kilograms(*r.pesoMinimo), kilograms(*r.pesoMaximo));
    return value + QStringLiteral("; limites do produto não encontrados");
}

QString pieceComparison(double read, const EventRecord& r) {
    const QString value = QStringLiteral("lidas ") + wholeOrDecimal(read);
    // A maximum of 0 is never crossed. Unlike weights, one known limit is enough to call the count
    // within limits.
    if (r.pecasMaximo && *r.pecasMaximo > 0 && read > *r.pecasMaximo)
        return value + QStringLiteral(" > máximo ") + wholeOrDecimal(*r.pecasMaximo);
    if (r.pecasMinimo && read < *r.pecasMinimo)
        return value + QStringLiteral(" < mínimo ") + wholeOrDecimal(*r.pecasMinimo);
    if (r.pecasMinimo || r.pecasMaximo) return value + QStringLiteral(" dentro dos limites atuais");
    return value + QStringLiteral("; limites de peças não encontrados");
}

QString controlName(char16_t c) {
    static const char* const names[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                        "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                        "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    // Codes below 0x20 index the 32-name table directly. The others reaching here, 0x80 to 0x9F,
    // are written as two hex digits, so 0x85 becomes \x85.
    if (c < 0x20) return QStringLiteral("<%1>").arg(QLatin1String(names[c]));
    if (c == 0x7F) return QStringLiteral("<DEL>");
    return QStringLiteral("\\x%1").arg(static_cast<unsigned>(c), 2, 16, QLatin1Char('0'));
}

}  // namespace

QString kilograms(double kg) {
    return brazilian().toString(kg, 'f', 3) + QStringLiteral(" kg");
}

QString visibleText(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // C0 controls, DEL and the C1 range are named. Every other character, blanks included, is
        // copied as is.
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
        if (control)
            out += controlName(c);
        else
            out += ch;
    }
    out += QLatin1Char('"');
    return out;
}

std::optional<ReadingParts> readingParts(const QString& reading) {
    // 9 + 10 digits, three flag characters, 2 pieces, a separator, then the
    // grams and "g"; the flags and separator are not checked (they are
    // carried, not read).
    static const QRegularExpression shape(QStringLiteral("^(\\d{9})(\\d{10})...(..).([^g]*)g"));
    const QRegularExpressionMatch m = shape.match(reading);
    if (!m.hasMatch()) return std::nullopt;
    ReadingParts parts;
    parts.codigoProduto = QString::number(m.captured(1).toLongLong());
    parts.preEtiqueta = m.captured(2);
    parts.pecas = m.captured(3);
    bool ok = false;
    const double grams = m.captured(4).toDouble(&ok);
    if (ok && !m.captured(4).isEmpty()) parts.pesoBruto = grams / 1000.0;
    return parts;
}

std::vector<EventFact> of(const EventRecord& r) {
    std::vector<EventFact> facts;
    const auto add = [&facts](const QString& label, const QString& text, bool refusal = false) {
        facts.push_back({label, text, refusal});
    };
    const int code = ErrorCatalogue::messageCode(r.mensagem);
    // Only a positive code that the catalogue lists gets its code name and description. Any other
    // message is shown trimmed.
    const bool catalogued = code > 0 && ErrorCatalogue::contains(code);
    add(QStringLiteral("Ocorrência"),
        catalogued ? ErrorCatalogue::codeName(code) + QStringLiteral(" – ") + codeDescription(code)
                   : r.mensagem.trimmed());

    // A reader's code of the wrong length is kept in the message, and the
    // stored reading is the station's row of zeros: nothing in it was read.
    const bool wrongLength = code == ErrorCatalogue::ERROR_0019;
    const std::optional<ReadingParts> parts =
        r.stringPlc && !wrongLength ? readingParts(*r.stringPlc) : std::nullopt;
    const std::optional<double> gross = parts ? parts->pesoBruto : std::nullopt;
    std::optional<double> net;
    // Net weight needs both a parsed gross weight and a stored tare. Without a tare, the weight
    // refusal compares the gross weight instead.
    if (gross && r.tara) net = *gross - *r.tara;

    // The comparison that refused the box comes first after the code.
    if (code == ErrorCatalogue::ERROR_0008 || code == ErrorCatalogue::ERROR_0009 ||
        code == ErrorCatalogue::ERROR_0015) {
        if (net)
            add(QStringLiteral("Peso líquido"), weightComparison(*net, r, QStringLiteral("lido")),
                true);
        else if (gross)
            add(QStringLiteral("Peso bruto"),
                weightComparison(*gross, r, QStringLiteral("lido (bruto, tara desconhecida)")),
                true);
    } else if ((code == ErrorCatalogue::ERROR_0011 || code == ErrorCatalogue::ERROR_0012) &&
               parts) {
        bool ok = false;
        const double pieces = parts->pecas.toDouble(&ok);
        if (ok) add(QStringLiteral("Peças"), pieceComparison(pieces, r), true);
    }

    add(QStringLiteral("Mensagem"), r.mensagem);
    // For ERROR_0019 the message must hold the catalogue text, then ": ", then the code as read.
    // Otherwise the read-code fact is left out.
    const QString codePrefix =
        wrongLength ? ErrorCatalogue::text(code) + QStringLiteral(": ") : QString();
    if (wrongLength && r.mensagem.startsWith(codePrefix)) {
        const QString readCode = r.mensagem.mid(codePrefix.size());
        add(QStringLiteral("Código lido"),
            visibleText(readCode) +
                QStringLiteral(" (%1 caracteres; esperados 25)").arg(readCode.size()));
    }
    add(QStringLiteral("Leitura recebida"), r.stringPlc && !r.stringPlc->isEmpty()
                                                ? visibleText(*r.stringPlc)
                                                : QStringLiteral("nenhuma leitura gravada"));
    if (parts) {
        add(QStringLiteral("Produto lido"),
            r.descricaoProduto.isEmpty()
                ? parts->codigoProduto + QStringLiteral(" (não cadastrado)")
                : parts->codigoProduto + QStringLiteral(" – ") + r.descricaoProduto);
        QString preLabel = parts->preEtiqueta;
        // Under ERROR_0001, or when the pre-label is all zeros, it is marked not read. Only
        // otherwise does preLabelFound decide whether it is marked as missing from the register.
        if (code == ErrorCatalogue::ERROR_0001 || preLabel.toLongLong() == 0)
            preLabel += QStringLiteral(" (não lida)");
        else if (!r.preLabelFound)
            preLabel += QStringLiteral(" (não existe no cadastro)");
        add(QStringLiteral("Pré-etiqueta lida"), preLabel);
        QString pieces = parts->pecas;
        // Limits are appended only when a minimum is known or the maximum is above 0, as in "05
        // (mínimo 4, máximo 6)".
        if (r.pecasMinimo || (r.pecasMaximo && *r.pecasMaximo > 0)) {
            QStringList limits;
            if (r.pecasMinimo) limits << QStringLiteral("mínimo ") + wholeOrDecimal(*r.pecasMinimo);
            if (r.pecasMaximo && *r.pecasMaximo > 0)
                limits << QStringLiteral("máximo ") + wholeOrDecimal(*r.pecasMaximo);
            pieces += QStringLiteral(" (") + limits.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        add(QStringLiteral("Peças lidas"), pieces);
        add(QStringLiteral("Peso bruto lido"),
            gross ? kilograms(*gross) : QStringLiteral("não é um número"));
    }
    if (r.tara) add(QStringLiteral("Tara"), kilograms(*r.tara));
    // The registered net weight of an accepted box is preferred over gross minus tare.
    if (r.pesoLiquido)
        add(QStringLiteral("Peso líquido registrado"), kilograms(*r.pesoLiquido));
    else if (net)
        add(QStringLiteral("Peso líquido"), kilograms(*net));
    if (r.pesoMinimo && r.pesoMaximo)
        add(r.pesoPadrao ? QStringLiteral("Limites do peso padrão")
                         : QStringLiteral("Limites de peso líquido"),
            QStringLiteral("mínimo %1, máximo %2")
                .arg(kilograms(*r.pesoMinimo), kilograms(*r.pesoMaximo)));
    if (!r.op.isEmpty()) add(QStringLiteral("OP"), r.op);
    if (!r.numeroCaixa.isEmpty()) add(QStringLiteral("Número da caixa"), r.numeroCaixa);
    return facts;
}

QString plainText(const std::vector<EventFact>& facts) {
    QStringList lines;
    for (const EventFact& f : facts) lines << f.label + QStringLiteral(": ") + f.text;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace EventFacts
