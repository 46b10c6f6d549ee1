/*
 * Stops and restarts the plant's database server during a run. The constructor picks the outage
 * starts, beforeBox runs the stop and start commands at the planned boxes, and judge and answered
 * take each answer in turn. While the server is down, every answer must start with the
 * general-error reply; a turned-away good box makes its next planned repeat a good box. finish
 * restarts a server left down, and verify checks the event rows against what was recorded.
 */
#include "tools/linesim/DatabaseOutages.h"

#include "capture/ErrorCatalogue.h"
#include "database/Session.h"
#include "equipment/Cp1252.h"
#include "equipment/VendorLinks.h"

#include <QHash>
#include <QProcess>

namespace linesim {

namespace {

using Clock = std::chrono::steady_clock;

// The start of the reply to a box the station could not reach the database
// for: the general error followed by "-" and the failure.
QByteArray outageReplyPrefix() {
    return equipment::toCp1252(equipment::respostaTorfresmaRejeitada(
               ErrorCatalogue::text(ErrorCatalogue::ERROR_9999))) +
           '-';
}

}  // namespace

// The plan is taken by non-const reference because judge rewrites later boxes in it.
DatabaseOutages::DatabaseOutages(const OutageSettings& settings, std::vector<PlannedBox>& plan)
    : settings_(settings), plan_(plan) {
    // With 10 boxes, 2 restarts and boxesDuring 2, outages start at boxes 3 and 6. The first
    // covers boxes 3 and 4, and the server starts again before box 5. A start must be at least
    // span+1 after the previous one.
    const int boxes = static_cast<int>(plan.size());
    const int span = settings.boxesDuring;
    for (int r = 1; r <= settings.restarts; ++r) {
        const int at =
            static_cast<int>(static_cast<long long>(boxes) * r / (settings.restarts + 1));
        // Outages never overlap, and each leaves boxes after it.
        if (at > 0 && at + span < boxes &&
            (startAt_.empty() || at >= *startAt_.rbegin() + span + 1))
            startAt_.insert(at);
    }
}

// Unlike the failover runner, the command's standard output is kept, and the wait is three
// minutes.
bool DatabaseOutages::run(const QString& command, const char* what, QStringList& faults) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!p.waitForStarted() || !p.waitForFinished(180000) ||
        p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        faults << QStringLiteral("the command that %1 the database server failed (exit %2): %3")
                      .arg(QLatin1String(what))
                      .arg(p.exitCode())
                      .arg(command);
        return false;
    }
    return true;
}

bool DatabaseOutages::beforeBox(int i, QStringList& faults) {
    // The start runs before box at+boxesDuring, so exactly boxesDuring boxes are sent while the
    // server is down. It is checked before the stop because a new outage never begins at the same
    // box.
    if (down_ && i == outages_.back().at + settings_.boxesDuring) {
        if (!run(settings_.startCommand, "starts", faults)) return false;
        down_ = false;
        waitingForLine_ = true;
        outages_.back().started = Clock::now();
        outages_.back().downSeconds =
            std::chrono::duration<double>(outages_.back().started - stoppedAt_).count();
    }
    if (startAt_.count(i)) {
        if (!run(settings_.stopCommand, "stops", faults)) return false;
        stoppedAt_ = Clock::now();
        down_ = true;
        // downSeconds and backAfterMs are filled when the server comes back and the line answers.
        outages_.push_back(Outage{.at = i});
    }
    return true;
}

bool DatabaseOutages::judge(int i, const BoxAnswer& answer, QStringList& faults) {
    if (!down_) return false;
    const PlannedBox& b = plan_[static_cast<size_t>(i)];
    static const QByteArray prefix = outageReplyPrefix();
    // Any other answer while the server is down is a fault. It still returns true, so the caller
    // does not judge that box against the plan as well.
    if (answer.outcome != BoxAnswer::Reply || !answer.reply.startsWith(prefix)) {
        faults << QStringLiteral(
                      "box %1 (%2, pre-label %3) was sent while the database server was down:"
                      " expected \"%4...\", got %5")
                      .arg(i + 1)
                      .arg(kindName(b.kind))
                      .arg(b.preLabel)
                      .arg(QString::fromLatin1(prefix))
                      .arg(answer.outcome == BoxAnswer::Reply
                               ? QStringLiteral("\"%1\"").arg(QString::fromLatin1(answer.reply))
                               : QStringLiteral("no reply"));
        return true;
    }
    outageBoxes_.push_back(i);
    // Only the first later repeat of the pre-label is rewritten; it takes the good box's expected
    // reply.
    if (b.kind == BoxKind::Good) {
        // Its pre-label stays unused: the next repeat of it is a good box now.
        for (size_t j = static_cast<size_t>(i) + 1; j < plan_.size(); ++j) {
            PlannedBox& later = plan_[j];
            if (later.kind != BoxKind::Repeated || later.preLabel != b.preLabel) continue;
            later.kind = BoxKind::Good;
            later.errorCode = 0;
            later.reply = b.reply;
            break;
        }
    }
    return true;
}

// The first box answered as planned after a restart sets backAfterMs, measured from the moment the
// start command returned.
void DatabaseOutages::answered() {
    if (!waitingForLine_) return;
    waitingForLine_ = false;
    outages_.back().backAfterMs =
        std::chrono::duration<double, std::milli>(Clock::now() - outages_.back().started).count();
}

// Restarts a server that is still down at the end of the run. downSeconds stays unset for that
// outage.
bool DatabaseOutages::finish(QStringList& faults) {
    if (!down_) return true;
    down_ = false;
    return run(settings_.startCommand, "starts", faults);
}

QStringList DatabaseOutages::verify(const std::shared_ptr<db::Session>& session, double lastEvent,
                                    const std::vector<Observed>& observed) const {
    QStringList faults;
    if (outages_.empty()) return faults;
    const QString after = QString::number(lastEvent, 'f', 0);
    // Every turned-away box must have left exactly one kept event row, counted among the rows
    // after lastEvent.
    const db::ResultSet kept = session->execute(
        QStringLiteral("SELECT COUNT(*) n FROM zenir_pcp.producao_automatica"
                       " WHERE id_producao_automatica > %1 AND mensagem_erro LIKE '%2-%'")
            .arg(after, ErrorCatalogue::text(ErrorCatalogue::ERROR_9999)),
        {});
    const qint64 rows = kept.rows.empty() ? 0 : kept.rows[0][0].toInteger();
    if (rows != static_cast<qint64>(outageBoxes_.size()))
        faults << QStringLiteral(
                      "%1 boxes were turned away while the database server was down, but"
                      " %2 event rows tell the failure")
                      .arg(outageBoxes_.size())
                      .arg(rows);

    QHash<qint64, int> accepted;
    const db::ResultSet acc = session->execute(
        QStringLiteral("SELECT id_pre_etiqueta, COUNT(*) n FROM zenir_pcp.producao_automatica"
                       " WHERE id_producao_automatica > %1"
                       " AND mensagem_erro = 'Gerado Lote Entrada' GROUP BY id_pre_etiqueta")
            .arg(after),
        {});
    // Accepted rows are counted per pre-label, so duplicates show up as a count above 1.
    for (const auto& r : acc.rows) accepted[r[0].toInteger()] = static_cast<int>(r[1].toInteger());
    for (int i : outageBoxes_) {
        const PlannedBox& b = plan_[static_cast<size_t>(i)];
        if (b.kind != BoxKind::Good) continue;
        // Registered later only by a repeat of it that the line was told "200" for.
        int expected = 0;
        // At most one accepted row is expected, and only when a later box with the same pre-label
        // was observed as accepted.
        for (size_t j = static_cast<size_t>(i) + 1; j < plan_.size() && j < observed.size(); ++j)
            if (plan_[j].preLabel == b.preLabel && observed[j].kind == Observed::Accepted)
                expected = 1;
        const int got = accepted.value(b.preLabel);
        if (got != expected)
            faults << QStringLiteral(
                          "box %1 (pre-label %2) was turned away while the database server was"
                          " down, but has %3 accepted event rows (expected %4)")
                          .arg(i + 1)
                          .arg(b.preLabel)
                          .arg(got)
                          .arg(expected);
    }
    for (const Outage& o : outages_)
        if (o.backAfterMs < 0)
            faults << QStringLiteral(
                          "after the database server came back (outage at box %1) no box was"
                          " answered as planned")
                          .arg(o.at + 1);
    return faults;
}

QStringList DatabaseOutages::summary() const {
    QStringList lines;
    // The turned-away count printed is boxesDuring, the planned span of each outage.
    for (const Outage& o : outages_)
        lines << QStringLiteral(
                     "at box %1: server down %2 s, %3 boxes turned away; first box after it"
                     " answered as planned %4 ms after the server was back")
                     .arg(o.at + 1)
                     .arg(o.downSeconds, 0, 'f', 1)
                     .arg(settings_.boxesDuring)
                     .arg(o.backAfterMs, 0, 'f', 0);
    return lines;
}

}  // namespace linesim
