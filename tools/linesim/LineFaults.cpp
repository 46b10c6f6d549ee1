/*
 * Turns the --printer-fault text into fault entries, chooses which boxes of a plan get printer
 * faults and dropped vendor connections, and reads the Torfresma replies those faults bring.
 * parsePrinterFault fills FaultOptions. planFaults then draws from the caller's random generator
 * and rewrites the expected reply and error code of each box given a printer fault, so the run
 * loop compares its answer against the label failure. rightReplyAfterResend and replyCodeNumber
 * are used afterwards to judge and count the replies.
 */
#include "tools/linesim/LineFaults.h"

#include "capture/ErrorCatalogue.h"
#include "equipment/Cp1252.h"
#include "equipment/VendorLinks.h"

#include <QStringList>

#include <algorithm>

namespace linesim {

// Every item is parsed before `options` is touched, so one bad item leaves it unchanged. An item
// without a colon ("refuse") or with nothing after it ("refuse:") fails, because toInt leaves `ok`
// false; "refuse:0" passes and later picks no box.
bool parsePrinterFault(const QString& text, FaultOptions& options, QString& why) {
    std::vector<PrinterFault> parsed;
    for (const QString& item : text.split(u',')) {
        const qsizetype colon = item.indexOf(u':');
        const QString mode = item.left(colon);
        bool ok = false;
        const int count = colon > 0 ? item.mid(colon + 1).toInt(&ok) : 0;
        if ((mode != u"refuse" && mode != u"hang" && mode != u"close-early" &&
             mode != u"read-part") ||
            !ok || count < 0) {
            why = QStringLiteral(
                      "--printer-fault %1: expected MODE:N[,MODE:N...], MODE refuse, hang,"
                      " close-early or read-part")
                      .arg(text);
            return false;
        }
        parsed.push_back({mode, count});
    }
    // Appended rather than replaced, so repeated --printer-fault options add up; the same mode may
    // appear in several entries.
    options.printerFaults.insert(options.printerFaults.end(), parsed.begin(), parsed.end());
    return true;
}

QString printerFaultSummary(const FaultOptions& options) {
    QStringList parts;
    for (const PrinterFault& f : options.printerFaults)
        parts << QStringLiteral("%1 %2").arg(f.mode).arg(f.count);
    return parts.join(QStringLiteral(", "));
}

// Printer faults are drawn first and only from shuffled good boxes not in `taken`; disconnects are
// drawn afterwards from every remaining free box, rejected ones included.
FaultPlan planFaults(const FaultOptions& options, std::vector<PlannedBox>& plan,
                     const std::set<int>& taken, std::mt19937& random) {
    FaultPlan faults;
    std::vector<int> free, freeGood;
    for (int i = 0; i < static_cast<int>(plan.size()); ++i) {
        if (taken.count(i)) continue;
        free.push_back(i);
        if (plan[static_cast<size_t>(i)].kind == BoxKind::Good) freeGood.push_back(i);
    }
    std::shuffle(freeGood.begin(), freeGood.end(), random);
    size_t next = 0;
    for (const PrinterFault& f : options.printerFaults) {
        // `next` runs across all entries, so no box gets two printer modes, and counts beyond the
        // free good boxes are cut short. Example: refuse:2,hang:1 with two free good boxes gives
        // both boxes refuse and no box hang.
        for (int k = 0; k < f.count && next < freeGood.size(); ++k, ++next) {
            const int i = freeGood[next];
            faults.printerFaultAt[i] = f.mode;
            PlannedBox& b = plan[static_cast<size_t>(i)];
            // The box stays Good, but the run now expects the label failure as its reply and 9992
            // as its code.
            b.reply = labelFailureReply();
            b.errorCode = ErrorCatalogue::ERROR_9992;
        }
    }
    // Printer-fault boxes are removed so that one box never takes two faults.
    std::erase_if(free, [&](int i) { return faults.printerFaultAt.count(i) > 0; });
    std::shuffle(free.begin(), free.end(), random);
    const size_t dropCount =
        std::min(free.size(), static_cast<size_t>(std::max(0, options.disconnects)));
    faults.disconnectAt.insert(free.begin(), free.begin() + static_cast<long>(dropCount));
    return faults;
}

QByteArray labelFailureReply() {
    // Encoded in code page 1252 so it compares byte for byte with a Torfresma reply.
    return equipment::toCp1252(
        equipment::respostaTorfresmaRejeitada(ErrorCatalogue::text(ErrorCatalogue::ERROR_9992)));
}

bool rightReplyAfterResend(const PlannedBox& b, const QByteArray& reply) {
    if (reply == b.reply) return true;
    // The dropped message may already have registered a good box, so the resend gets "already
    // used". A printer-fault box has errorCode 9992 and is not given this alternative.
    return b.kind == BoxKind::Good && b.errorCode == 0 &&
           reply == equipment::toCp1252(equipment::respostaTorfresmaRejeitada(
                        ErrorCatalogue::text(ErrorCatalogue::ERROR_0005)));
}

int replyCodeNumber(const QByteArray& reply) {
    const qsizetype at = reply.indexOf("ERROR_");
    // Reads the four characters after "ERROR_": "400: ERROR_9992: ..." gives 9992. A "200" reply
    // has no ERROR_ and gives 0, as do non-digits.
    return at >= 0 ? reply.mid(at + 6, 4).toInt() : 0;
}

}  // namespace linesim
