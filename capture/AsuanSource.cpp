/*
 * Reads Asuan boxes by polling the PLC's DTR tag, then reading the 32 data tags as character
 * codes, and drives the DSR/DTR handshake writes. Every read or write failure goes through one
 * PlcOutage, so only the failure that opens a run yields an error box; later ones only wait. State
 * carried between calls: pendingError_ brings an outage opened by a handshake write into the next
 * CapturarLeitura; FStringAnterior, set by consumed(), marks a repeated string; lastTaken_ and
 * resetOwed_ let a box whose DTR reset was lost be acknowledged again instead of taken twice. The
 * monitor functions at the end build the outage monitoring lines.
 */
#include "capture/AsuanSource.h"

#include "capture/ErrorCatalogue.h"
#include "capture/EventLog.h"
#include "capture/OpcClientLibrary.h"
#include "capture/PlcLink.h"
#include "capture/ReadingChecks.h"
#include "equipment/ReceiveBuffers.h"

#include <QStringList>

#include <utility>

namespace capture {

namespace {

// Indices 0 to 31 inclusive, so the loop below reads 32 tags.
constexpr int kLastDataTag = 31;  // QtdeTagLeitura: tags 0..31

QString causeOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

AsuanSource::AsuanSource(const ReadingSourceContext& context)
    : c_(context), plc_(context.plc), poll_(pollInterval()) {}

std::chrono::milliseconds AsuanSource::pollInterval() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("STATION_PLC_POLL_MS", &ok);
    // An unset, unreadable or negative value gives 50 ms; 0 is kept and means no pause.
    if (!ok || ms < 0) return std::chrono::milliseconds(50);
    return std::chrono::milliseconds(ms);
}

void AsuanSource::consumed(const QString& reading) {
    if (!reading.isEmpty()) FStringAnterior = reading;
}

BoxState AsuanSource::CapturarLeitura(const std::atomic<bool>& stop) {
    BoxState box;
    c_.log.Monitoragem(monitor::inicioGetValue());
    // While nothing changes, the poll's monitoring lines are written once:
    // the log keeps a box's lines instead of thousands of identical polls.
    QString loggedDtr, loggedRepeat;
    for (;;) {
        // A stop gives a default BoxState: no reading and no error.
        if (stop) return {};
        // Checked before any read: a failed write in Sincronizar or Aguardando opened the outage,
        // and its error box is returned here, at the next call.
        if (!pendingError_.isEmpty()) {
            box.vERRO = std::exchange(pendingError_, QString());
            return box;
        }
        // During an outage, each pass first waits the outage's current wait before trying the PLC
        // again.
        if (outage_.active() && !pause(outage_.nextWait(), stop)) return {};

        // 1. Data ready.
        QString dtr;
        try {
            // A missing link is handled like a failed read, so it enters the outage path and gives
            // ERROR_9996 once.
            if (!plc_) throw OpcLibraryError("the PLC link is not set up");
            dtr = plc_->read(PlcLink::kDtr);
        } catch (const OpcLibraryError& e) {
            if (stop) return {};
            if (failure(ErrorCatalogue::ERROR_9996, causeOf(e))) {
                box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_9996);
                return box;
            }
            continue;
        }
        // An empty DTR counts as "0": it is logged and handled as not ready.
        if (dtr.isEmpty()) dtr = QStringLiteral("0");
        if (dtr != loggedDtr) {
            c_.log.Monitoragem(monitor::aguardandoDtr());
            c_.log.Monitoragem(monitor::valorDtr(dtr));
            loggedDtr = dtr;
        }
        // Clearing loggedRepeat makes the next repeated string log its lines again. In an outage,
        // a DTR read that went through ends it after DSR = 1 is written again; if that write
        // fails, the loop goes back without a poll pause, and the outage wait at the top paces it.
        if (dtr != u"1") {
            loggedRepeat.clear();
            resetOwed_ = false;  // the PLC has reset DTR itself
            if (outage_.active() && !recover(true)) continue;
            if (!pause(poll_, stop)) return {};
            continue;
        }

        // 2. The 32 data tags, in order; each a character code.
        QString text, cause;
        QStringList lines;
        for (int i = 0; i <= kLastDataTag && cause.isEmpty(); ++i) {
            QString value;
            try {
                value = plc_->read(i);
            } catch (const OpcLibraryError& e) {
                cause = causeOf(e);
                break;
            }
            lines << monitor::getValueItem(i, value);
            // Trailing empty tags make strings shorter than 32 characters.
            if (value.isEmpty()) continue;
            bool ok = false;
            const int code = value.trimmed().toInt(&ok);
            // Each code is one UTF-16 unit, from 0 to 65535 (for example "65" adds 'A'); anything
            // else stops the loop and ends in ERROR_9997.
            if (!ok || code < 0 || code > 0xFFFF)
                cause = QStringLiteral("PLC tag %1[%2] holds \"%3\", not a character code")
                            .arg(plc_->TagRead)
                            .arg(i)
                            .arg(value);
            else
                text += QChar(code);
        }
        // A string is a repeat only when every tag was read and it equals the last string
        // consumed.
        const bool repeated = cause.isEmpty() && text == FStringAnterior;
        // A repeat already logged once writes no lines on later polls.
        if (!repeated || text != loggedRepeat) {
            c_.log.Monitoragem(monitor::tryBalancaData());
            for (const QString& line : std::as_const(lines)) c_.log.Monitoragem(line);
        }
        if (!cause.isEmpty()) {
            if (stop) return {};
            if (failure(ErrorCatalogue::ERROR_9997, cause)) {
                box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_9997);
                return box;
            }
            continue;
        }
        if (!repeated || text != loggedRepeat) {
            c_.log.Monitoragem(monitor::stringLidaAtual(text));
            c_.log.Monitoragem(monitor::stringAnteriorAsuan(FStringAnterior));
            c_.log.Monitoragem(monitor::valorRetornoBalanca(repeated ? QString() : text));
        }
        // Sincronizar writes DSR 0 and then DTR 0; if the DTR write fails again, resetOwed_ stays
        // set and the next pass tries again. Once it succeeds, DSR 1 is written, and the string
        // still falls through to the repeat pause below.
        if (repeated && resetOwed_ && text == lastTaken_) {
            // The PLC presents the box taken last because the reset of DTR
            // never reached it: complete that box's handshake, without
            // taking the box again. A failure is one more attempt.
            Sincronizar();
            if (resetOwed_) continue;
            c_.log.Monitoragem(monitor::confirmacaoReenviada(text));
            Aguardando();
        }
        // A full read that went through ends the outage without announcing readiness again.
        if (outage_.active()) recover(false);
        if (repeated) {
            loggedRepeat = text;
            if (!pause(poll_, stop)) return {};
            continue;
        }
        box.FRetorno = text;
        // Kept so that a later repeat of this string can be recognised as a lost reset rather than
        // a new box.
        lastTaken_ = text;
        resetOwed_ = false;
        return box;
    }
}

// ---------------------------------------------------------------- handshake

void AsuanSource::Aguardando() {
    if (writeTag(PlcLink::kDsr, QStringLiteral("1")))
        c_.log.Monitoragem(monitor::dsr(plc_->TagWrite, QStringLiteral("1")));
}

void AsuanSource::Sincronizar() {
    if (writeTag(PlcLink::kDsr, QStringLiteral("0")))
        c_.log.Monitoragem(monitor::dsr(plc_->TagWrite, QStringLiteral("0")));
    // DSR is cleared before DTR; only the result of the DTR write decides whether a reset is owed.
    const bool reset = writeTag(PlcLink::kDtr, QStringLiteral("0"));
    // The monitoring line of the DTR reset names the base data tag (TagRead),
    // not the DTR tag written: that is the line's text.
    if (reset) c_.log.Monitoragem(monitor::dtr(plc_->TagRead, QStringLiteral("0")));
    resetOwed_ = !reset;
}

bool AsuanSource::writeTag(int tagIndex, const QString& value) {
    if (!plc_) return false;
    try {
        // A write that returns false is not a failure here; only a thrown error counts.
        // pendingError_ is set only when that error opens the outage.
        return plc_->write(tagIndex, value);
    } catch (const OpcLibraryError& e) {
        // A stopping line's writes fail once its link is closed: not an outage.
        if (plc_->stopping()) {
            c_.log.Monitoragem(monitor::falhaEscritaPlc(causeOf(e)));
            return false;
        }
        if (failure(ErrorCatalogue::ERROR_9998, causeOf(e)))
            pendingError_ = catalogueMessage(ErrorCatalogue::ERROR_9998);
        return false;
    }
}

// ---------------------------------------------------------------- outage

bool AsuanSource::failure(int code, const QString& cause) {
    // Returns true only for the first failure of a run.
    const bool opens = outage_.failed(PlcOutage::Clock::now());
    // Keeps the catalogue message up to its first ':' and appends the cause, e.g. "ERRO: x" with
    // cause c becomes "ERRO: c".
    const QString text = catalogueMessage(code).section(u':', 0, 0) + QStringLiteral(": ") + cause;
    if (opens)
        c_.log.Monitoragem(monitor::falhaPlc(text, outage_.nextWait()));
    else
        c_.log.Monitoragem(monitor::novaFalhaPlc(outage_.failures(), text, outage_.nextWait()));
    return opens;
}

bool AsuanSource::recover(bool announce) {
    // Read before recovered() sets the count back to zero.
    const int attempts = outage_.failures();
    // The PLC may have lost the station's ready flag while it was unreachable.
    if (announce) {
        const int before = outage_.failures();
        Aguardando();
        // A failed Aguardando goes through failure() and raises the count, so the outage stays
        // open; a missing or stopping link also keeps it open.
        if (!plc_ || outage_.failures() != before || plc_->stopping()) return false;
    }
    const auto length = outage_.recovered(PlcOutage::Clock::now());
    // recovered() gives a length only when a run was open.
    if (length)
        c_.log.Monitoragem(monitor::plcRestabelecido(
            std::chrono::duration_cast<std::chrono::milliseconds>(*length), attempts));
    return true;
}

bool AsuanSource::pause(std::chrono::milliseconds wait, const std::atomic<bool>& stop) {
    // A zero wait returns true at once unless the line is already stopped.
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!stop) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        const std::uint64_t seen = c_.buffers.generation();
        // A change in the buffers only wakes the wait early; the loop sleeps again until the end
        // time. Rounding up keeps a remaining time below 1 ms from becoming a zero wait that
        // spins.
        c_.buffers.waitForChange(seen, stop,
                                 std::chrono::ceil<std::chrono::milliseconds>(end - now));
    }
    return false;
}

// ---------------------------------------------------------------- texts

namespace monitor {
namespace {
QString seconds(std::chrono::milliseconds ms) {
    // Example: 1500 ms gives "1,5", with one decimal and a comma.
    return QString::number(static_cast<double>(ms.count()) / 1000.0, 'f', 1).replace(u'.', u',');
}
}  // namespace

QString falhaPlc(const QString& cause, std::chrono::milliseconds nextWait) {
    return QStringLiteral("Falha na comunicação com o PLC (%1); nova tentativa em %2 s")
        .arg(cause, seconds(nextWait));
}
QString novaFalhaPlc(int attempt, const QString& cause, std::chrono::milliseconds nextWait) {
    // `attempt` is the outage's failure count, including the failure that opened it.
    return QStringLiteral("PLC sem resposta na tentativa %1 (%2); nova tentativa em %3 s")
        .arg(attempt)
        .arg(cause, seconds(nextWait));
}
QString plcRestabelecido(std::chrono::milliseconds outage, int attempts) {
    // `attempts` is the failure count taken before the outage ended.
    return QStringLiteral("Comunicação com o PLC restabelecida após %1 s (%2 tentativas com falha)")
        .arg(seconds(outage))
        .arg(attempts);
}
QString confirmacaoReenviada(const QString& reading) {
    return QStringLiteral("Confirmação da leitura reenviada ao PLC: ") + reading;
}
QString falhaEscritaPlc(const QString& cause) {
    return QStringLiteral("Falha ao escrever no PLC: ") + cause;
}
}  // namespace monitor

}  // namespace capture
