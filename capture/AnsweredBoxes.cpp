/*
 * Keeps a mutex-guarded deque, oldest first, of the boxes answered as registered, each with its
 * answer time and the connection number its statements began on. answered() appends one entry and
 * trims those older than the window before its time. takeAtLoss() trims against the newest answer
 * rather than the current time, moves every remaining box out and empties the deque.
 * answeredOnAnotherConnection() looks only at the newest entry.
 */
#include "capture/AnsweredBoxes.h"

#include "capture/EventLog.h"

#include <QDebug>

namespace capture {

AnsweredBoxes::AnsweredBoxes(std::chrono::milliseconds window) : window_(window) {}

std::chrono::milliseconds AnsweredBoxes::windowFromEnvironment() {
    const QString text = qEnvironmentVariable("STATION_FAILOVER_CHECK_SECONDS").trimmed();
    if (text.isEmpty()) return kDefaultWindow;
    bool ok = false;
    const int seconds = text.toInt(&ok);
    // Example: "45" gives 45 s; "1.5", "-1" or "90000" logs a warning and gives kDefaultWindow (30
    // s).
    if (!ok || seconds < 0 || seconds > 86400) {
        qWarning().noquote() << "STATION_FAILOVER_CHECK_SECONDS=" + text +
                                    ": expected whole seconds from 0 to 86400; using"
                             << kDefaultWindow.count();
        return kDefaultWindow;
    }
    return std::chrono::seconds(seconds);
}

void AnsweredBoxes::answered(const BoxState& box, Clock::time_point now, std::uint64_t connection) {
    // A zero window turns the check off, and a box without a production entry has nothing to look
    // for after a loss.
    if (window_.count() <= 0 || box.vIdLoteEntrada <= 0) return;
    KeptRowsSpool::AnsweredBox answer;
    answer.idLoteEntrada = box.vIdLoteEntrada;
    answer.numeroCaixa = box.numeroCaixa;
    // The row tells what the entry held, without naming the entry that is gone.
    answer.missingRow = acceptedBoxRow(box);
    answer.missingRow.id_lote_entrada.reset();
    answer.missingRow.mensagem_erro =
        missingText(box.numeroCaixa, answer.missingRow.id_pre_etiqueta.value_or(0));
    std::lock_guard lock(mutex_);
    answers_.push_back({now, connection, std::move(answer)});
    // Example: with a 30 s window, an answer at 100 s drops entries before 70 s; one at exactly 70
    // s stays, since the test is strict.
    forgetBefore(now - window_);
}

std::vector<KeptRowsSpool::AnsweredBox> AnsweredBoxes::takeAtLoss() {
    std::lock_guard lock(mutex_);
    std::vector<KeptRowsSpool::AnsweredBox> boxes;
    if (answers_.empty()) return boxes;
    // Example: answers at 10, 35 and 50 s with a 30 s window give a cutoff of 20 s, so the boxes
    // at 35 and 50 s are returned.
    forgetBefore(answers_.back().at - window_);
    for (Answer& a : answers_) boxes.push_back(std::move(a.box));
    answers_.clear();
    return boxes;
}

bool AnsweredBoxes::answeredOnAnotherConnection(std::uint64_t connection) const {
    std::lock_guard lock(mutex_);
    // An empty deque gives false: there is no box to check.
    return !answers_.empty() && answers_.back().connection != connection;
}

std::size_t AnsweredBoxes::size() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
}

void AnsweredBoxes::forgetBefore(Clock::time_point at) {
    while (!answers_.empty() && answers_.front().at < at) answers_.pop_front();
}

QString AnsweredBoxes::missingText(const QString& numeroCaixa, double idPreEtiqueta) {
    return QStringLiteral(
               "Caixa %1 (pré-etiqueta %2) registrada no servidor anterior e ausente após a"
               " troca do banco de dados")
        .arg(numeroCaixa.trimmed())
        .arg(idPreEtiqueta, 0, 'f', 0);
}

}  // namespace capture
