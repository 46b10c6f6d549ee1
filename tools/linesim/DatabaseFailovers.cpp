/*
 * Drives database failovers during a run and checks their effects: the constructor picks box
 * indices, beforeBox runs the failover command before each of them (and, from the second on, the
 * rejoin command first), and judge, repeatOfLostBox and answered take each box's answer in turn.
 * From a failover until the next accepted answer, waitingForLine_ is set; replies carrying the
 * general error count as turned away, and the time to that answer is measured. After the run,
 * verify compares the event rows on the surviving server with what was recorded, and summary
 * prints the times.
 */
#include "tools/linesim/DatabaseFailovers.h"

#include "capture/AnsweredBoxes.h"
#include "capture/ErrorCatalogue.h"
#include "database/Session.h"
#include "equipment/Cp1252.h"
#include "equipment/VendorLinks.h"

#include <QHash>
#include <QProcess>
#include <QRegularExpression>

namespace linesim {

namespace {

using Clock = std::chrono::steady_clock;

// The leading bytes of the reply to a box the station could not store: the general error's
// rejection text in CP1252, then "-", after which the failure's own text follows.
QByteArray outageReplyPrefix() {
    return equipment::toCp1252(equipment::respostaTorfresmaRejeitada(
               ErrorCatalogue::text(ErrorCatalogue::ERROR_9999))) +
           '-';
}

}  // namespace

DatabaseFailovers::DatabaseFailovers(const FailoverSettings& settings,
                                     const std::vector<PlannedBox>& plan)
    : settings_(settings), plan_(plan) {
    // Failovers go at boxes·r/(N+1); with 10 boxes and N=2 they land at boxes 3 and 6. With N=3
    // the points are 2, 5 and 7, and 7 is dropped because it is closer than 3 to 5, so fewer
    // failovers than asked can result.
    const int boxes = static_cast<int>(plan.size());
    for (int r = 1; r <= settings.failovers; ++r) {
        const int at =
            static_cast<int>(static_cast<long long>(boxes) * r / (settings.failovers + 1));
        // Each failover leaves boxes after it before the next one.
        if (at > 0 && at + 2 < boxes && (at_.empty() || at >= *at_.rbegin() + 3)) at_.insert(at);
    }
}

// Runs a command through /bin/sh, waiting up to five minutes. Its standard output is discarded and
// its standard error goes to line-sim's. A timeout, crash or non-zero exit adds a fault naming the
// command and returns false.
bool DatabaseFailovers::run(const QString& command, const char* what, QStringList& faults) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!p.waitForStarted() || !p.waitForFinished(300000) ||
        p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        faults << QStringLiteral("the command that %1 failed (exit %2): %3")
                      .arg(QLatin1String(what))
                      .arg(p.exitCode())
                      .arg(command);
        return false;
    }
    return true;
}

bool DatabaseFailovers::beforeBox(int i, QStringList& faults) {
    if (!at_.count(i)) return true;
    // Still set when no accepted answer came since the previous failover, so a new failover would
    // mix two outages.
    if (waitingForLine_) {
        faults << QStringLiteral(
                      "failover at box %1: no box was answered as planned after the"
                      " one before it")
                      .arg(i + 1);
        return false;
    }
    // Set by every failover, so the rejoin runs only before the second and later ones.
    if (rejoinDue_) {
        if (!run(settings_.rejoinCommand, "brings the old primary back as a standby", faults))
            return false;
        rejoinDue_ = false;
    }
    Failover f;
    f.at = i;
    // Taken before the command starts, so firstOkMs counts the whole failover command as part of
    // the outage.
    f.lost = Clock::now();
    if (!run(settings_.command, "fails the primary over", faults)) return false;
    f.commandSeconds = std::chrono::duration<double>(Clock::now() - f.lost).count();
    failovers_.push_back(f);
    waitingForLine_ = true;
    rejoinDue_ = true;
    return true;
}

bool DatabaseFailovers::judge(int i, const BoxAnswer& answer, QStringList& faults) {
    // Outside a failover window nothing is judged here.
    if (!waitingForLine_) return false;
    // Built once, on the first call.
    static const QByteArray prefix = outageReplyPrefix();
    if (answer.outcome != BoxAnswer::Reply || !answer.reply.startsWith(prefix)) return false;
    const PlannedBox& b = plan_[static_cast<size_t>(i)];
    // Unlike the outage run, the plan is const here and cannot turn the repeat into a good box, so
    // the seed has to be changed instead.
    if (b.kind == BoxKind::Good) {
        // Its pre-label stays unused: a later repeat of it would be accepted,
        // which this run does not foresee.
        for (size_t j = static_cast<size_t>(i) + 1; j < plan_.size(); ++j)
            if (plan_[j].kind == BoxKind::Repeated && plan_[j].preLabel == b.preLabel) {
                faults << QStringLiteral(
                              "box %1 (pre-label %2) was turned away during a failover and"
                              " box %3 repeats it: choose another --seed")
                              .arg(i + 1)
                              .arg(b.preLabel)
                              .arg(j + 1);
                break;
            }
    }
    // failovers_ is never empty here, because waitingForLine_ is only set after a push_back.
    outageBoxes_.push_back(i);
    ++failovers_.back().turnedAway;
    return true;
}

bool DatabaseFailovers::repeatOfLostBox(int i, const BoxAnswer& answer) {
    const PlannedBox& b = plan_[static_cast<size_t>(i)];
    // Only accepted repeats count, and only once any failover has happened; verify later requires
    // their pre-label to have been reported lost.
    if (failovers_.empty() || b.kind != BoxKind::Repeated || answer.outcome != BoxAnswer::Reply ||
        !answer.accepted)
        return false;
    acceptedRepeats_.push_back(i);
    return true;
}

void DatabaseFailovers::answered(int, const BoxAnswer& answer) {
    // The first accepted answer after a failover closes its window. A rejection given as planned
    // does not close it.
    if (!waitingForLine_ || !answer.accepted) return;
    waitingForLine_ = false;
    failovers_.back().firstOkMs =
        std::chrono::duration<double, std::milli>(Clock::now() - failovers_.back().lost).count();
}

QStringList DatabaseFailovers::verify(const std::shared_ptr<db::Session>& session, double lastEvent,
                                      std::vector<Observed>& observed,
                                      QSet<QByteArray>& lostBoxNumbers) {
    QStringList faults;
    if (failovers_.empty()) return faults;
    const QString after = QString::number(lastEvent, 'f', 0);

    // The boxes turned away: one kept row each, written once.
    const db::ResultSet kept = session->execute(
        QStringLiteral("SELECT COUNT(*) n FROM zenir_pcp.producao_automatica"
                       " WHERE id_producao_automatica > %1 AND mensagem_erro LIKE '%2-%'")
            .arg(after, ErrorCatalogue::text(ErrorCatalogue::ERROR_9999)),
        {});
    // The kept rows are told apart by the general error's text followed by "-", the same form as
    // the reply prefix.
    const qint64 rows = kept.rows.empty() ? 0 : kept.rows[0][0].toInteger();
    if (rows != static_cast<qint64>(outageBoxes_.size()))
        faults << QStringLiteral(
                      "%1 boxes were turned away during the failovers, but %2 event rows tell"
                      " the failure")
                      .arg(outageBoxes_.size())
                      .arg(rows);

    // The boxes the station reported lost with the old primary: each was
    // told "200" before a failover, and is reported once.
    // The station's text with the box number and the pre-label left open.
    QString pattern = QRegularExpression::escape(
        capture::AnsweredBoxes::missingText(QStringLiteral("@@"), 9876543));
    // QRegularExpression::escape turns each "@" into "\@", so the escaped placeholder is replaced
    // here. Group 1 is the box number and group 2 the pre-label, so the "@@" slot must come before
    // the number in the station's text.
    pattern.replace(QStringLiteral("\\@\\@"), QStringLiteral("(\\S+)"));
    pattern.replace(QStringLiteral("9876543"), QStringLiteral("(\\d+)"));
    const QRegularExpression missing(QLatin1Char('^') + pattern + QLatin1Char('$'));
    const db::ResultSet reported = session->execute(
        QStringLiteral("SELECT mensagem_erro, id_pre_etiqueta, id_lote_entrada"
                       " FROM zenir_pcp.producao_automatica"
                       " WHERE id_producao_automatica > %1 AND mensagem_erro LIKE 'Caixa %'"
                       " ORDER BY id_producao_automatica")
            .arg(after),
        {});
    QHash<qint64, int> reports;
    for (const auto& r : reported.rows) {
        const QRegularExpressionMatch m = missing.match(r[0].toText());
        if (!m.hasMatch()) continue;
        const qint64 preLabel = m.captured(2).toLongLong();
        // A lost-box report must name its pre-label and must have no entry lot, since its
        // production entry went with the old primary.
        if (r[1].isNull() || r[1].toInteger() != preLabel || !r[2].isNull())
            faults << QStringLiteral(
                          "the lost box's event row \"%1\" names pre-label %2 and"
                          " entry %3")
                          .arg(r[0].toText(), r[1].toText(), r[2].toText());
        // A repeated report is a fault and is not matched again, so one report frees only one
        // accepted box.
        if (++reports[preLabel] > 1) {
            faults << QStringLiteral("pre-label %1 was reported lost %2 times")
                          .arg(preLabel)
                          .arg(reports[preLabel]);
            continue;
        }
        lostBoxNumbers.insert(m.captured(1).toLatin1());
        // The first box told "200" for it before a failover.
        const int lastFailover = *at_.rbegin();
        bool found = false;
        for (int i = 0; i < lastFailover && i < static_cast<int>(observed.size()); ++i) {
            if (plan_[static_cast<size_t>(i)].preLabel != preLabel ||
                observed[static_cast<size_t>(i)].kind != Observed::Accepted)
                continue;
            // Marked InDoubt so the caller no longer expects its production entry and label values
            // on the surviving server.
            observed[static_cast<size_t>(i)].kind = Observed::InDoubt;
            found = true;
            ++lost_;
            break;
        }
        if (!found)
            faults << QStringLiteral(
                          "the station reported pre-label %1 lost, but no box of it"
                          " was told \"200\" before a failover")
                          .arg(preLabel);
    }
    // With a synchronous pair, no commit may be lost.
    if (settings_.noLoss && lost_ > 0)
        faults << QStringLiteral("%1 boxes told \"200\" were lost with the old primary").arg(lost_);
    // A repeat is accepted only when the box it repeats was lost.
    for (int i : acceptedRepeats_) {
        const qint64 preLabel = plan_[static_cast<size_t>(i)].preLabel;
        if (!reports.contains(preLabel))
            faults << QStringLiteral(
                          "box %1 repeats pre-label %2, which was not lost, and was accepted")
                          .arg(i + 1)
                          .arg(preLabel);
    }
    // A firstOkMs still at -1 means no box after that failover was accepted.
    for (const Failover& f : failovers_)
        if (f.firstOkMs < 0)
            faults << QStringLiteral("after the failover at box %1 no box was told \"200\"")
                          .arg(f.at + 1);
    return faults;
}

QStringList DatabaseFailovers::summary() const {
    QStringList lines;
    // Times are in seconds for the command and milliseconds from the loss to the first accepted
    // answer.
    for (const Failover& f : failovers_)
        lines << QStringLiteral(
                     "at box %1: primary lost, standby promoted in %2 s; next \"200\" %3 ms"
                     " after the primary's loss; %4 boxes turned away")
                     .arg(f.at + 1)
                     .arg(f.commandSeconds, 0, 'f', 2)
                     .arg(f.firstOkMs, 0, 'f', 0)
                     .arg(f.turnedAway);
    if (!failovers_.empty())
        lines << QStringLiteral(
                     "boxes told \"200\" and lost with the old primary: %1 (each reported by the"
                     " station)")
                     .arg(lost_);
    return lines;
}

}  // namespace linesim
