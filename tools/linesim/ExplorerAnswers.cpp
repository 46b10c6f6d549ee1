/*
 * Turns one box's answer into an Outcome. The reply bytes become text (CP1252 on the Torfresma
 * kind, UTF-8 on any other). A closed channel or a missing reply stops the line, and an acceptance
 * ends the reading. On the Torfresma kind the reply must be a single "200" or "400" answer, and
 * "500" stops the line. A rejection is traced to its catalogue code: ERROR_9999 stops the line,
 * and any other code must be known to the catalogue and open as the catalogue writes it.
 * codeList() renders a code set in a fixed order.
 */
#include "tools/linesim/ExplorerAnswers.h"

#include "capture/ErrorCatalogue.h"
#include "equipment/Cp1252.h"

#include <QStringList>

#include <set>

namespace linesim {

Outcome readAnswer(ChannelKind kind, const BoxAnswer& a) {
    Outcome o;
    o.text = kind == ChannelKind::Torfresma ? equipment::fromCp1252(a.reply)
                                            : QString::fromUtf8(a.reply);
    if (a.outcome == BoxAnswer::Closed) {
        o.stop = true;
        o.fault = QStringLiteral("the station left the line's channel");
        return o;
    }
    if (a.outcome == BoxAnswer::NoReply) {
        o.stop = true;
        o.fault = QStringLiteral("no answer (%1)").arg(o.text);
        return o;
    }
    o.answered = true;
    QString message = o.text;
    if (kind == ChannelKind::Torfresma) {
        // The accepted text goes through CP1252 and back, so it compares equal to a reply decoded
        // the same way.
        const QString ok =
            equipment::fromCp1252(equipment::toCp1252(QStringLiteral("200: Transação OK")));
        if (message == ok) {
            o.accepted = true;
            return o;
        }
        if (message.startsWith(u"500")) {
            o.stop = true;
            o.fault = QStringLiteral("answered \"%1\"").arg(message);
            return o;
        }
        if (!message.startsWith(u"400: ")) {
            o.fault =
                QStringLiteral("answered \"%1\", not one \"200\" or \"400\" reply").arg(message);
            return o;
        }
        // Drops the five-character "400: " prefix. A further "400: " or "200: " in the rest means
        // two replies were run together for one box.
        message = message.mid(5);
        if (message.contains(QStringLiteral("400: ")) ||
            message.contains(QStringLiteral("200: "))) {
            o.fault = QStringLiteral("two replies for one box: \"%1\"").arg(o.text);
            return o;
        }
    } else if (a.accepted) {
        o.accepted = true;
        return o;
    }
    // On other channel kinds a rejection is read straight from the reply text, with no prefix
    // check.
    o.code = ErrorCatalogue::messageCode(message);
    if (o.code == ErrorCatalogue::ERROR_9999) {
        o.stop = true;
        o.fault = QStringLiteral("answered \"%1\" with the database in reach").arg(o.text);
        return o;
    }
    // ERROR_0022 is matched by its code name followed by a colon; every other code by the start of
    // its catalogue text.
    const bool catalogued = ErrorCatalogue::contains(o.code) &&
                            (o.code == ErrorCatalogue::ERROR_0022
                                 ? message.startsWith(ErrorCatalogue::codeName(o.code) + u':')
                                 : message.startsWith(ErrorCatalogue::text(o.code)));
    if (!catalogued)
        o.fault =
            QStringLiteral("answered \"%1\", which is not in the error catalogue").arg(o.text);
    return o;
}

QString codeList(const QSet<int>& codes) {
    std::set<int> sorted(codes.begin(), codes.end());
    // The list always starts with "200", then gives the code names in ascending code order,
    // whatever order the set holds them in.
    QStringList out{QStringLiteral("200")};
    for (int c : sorted) out << ErrorCatalogue::codeName(c);
    return out.join(QStringLiteral(", "));
}

}  // namespace linesim
