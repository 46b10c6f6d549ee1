// The reading source of "Asuan" lines: the box's reading comes from the PLC's
// tags through the thread's PlcLink, under the two-flag handshake.
//
// One box: the station has announced itself ready (Aguardando: DSR = 1); the
// source polls the data-ready tag DTR; when it reads "1" it reads the 32 data
// tags in order, each holding one character code (an empty tag adds
// nothing), and takes the string unless it equals the last one consumed
// (FStringAnterior). The thread then calls Sincronizar (DSR = 0, DTR = 0),
// handles the box and calls Aguardando again.
//
// A PLC that stops answering: the first failed read or write opens an outage
// (PlcOutage) and gives one box with its code (ERROR_9996 for DTR, ERROR_9997
// for the data tags, also when a tag holds no character code, ERROR_9998 for
// a handshake write), i.e. one event row; further failures only wait, longer
// each time, with a monitoring line per attempt. The attempt that goes
// through ends the outage, announces the station ready again and logs the
// recovery. If the DTR reset of the last box taken was lost, the box is not
// taken again when the PLC presents it again: the reset is written then.
//
// Threads: everything runs on the reading thread.
#pragma once

#include "capture/PlcOutage.h"
#include "capture/ReadingSources.h"

#include <chrono>

namespace capture {

class PlcLink;

class AsuanSource : public ReadingSource {
public:
    // `context.plc` may be null (the link could not be set up): every read
    // then fails.
    explicit AsuanSource(const ReadingSourceContext& context);

    BoxState CapturarLeitura(const std::atomic<bool>& stop) override;
    // An empty reading (a box that failed before its data was read) keeps the
    // last string: it is still what the PLC may present again.
    void consumed(const QString& reading) override;
    void Aguardando() override;
    void Sincronizar() override;

    // The pause between two reads of DTR: STATION_PLC_POLL_MS (milliseconds;
    // 0 = read again at once), default 50.
    static std::chrono::milliseconds pollInterval();

private:
    // A failed read or write with its code: opens the outage (true: the
    // caller returns a box with that code) or counts as one more attempt.
    bool failure(int code, const QString& cause);
    // Writes the value; a failure goes to the outage handling with ERROR_9998.
    bool writeTag(int tagIndex, const QString& value);
    // An attempt went through: the outage ends, with the station announced
    // ready again first when `announce` (false when that announcement fails).
    bool recover(bool announce);
    // Sleeps `wait`, or less when the line stops; false when stopped.
    bool pause(std::chrono::milliseconds wait, const std::atomic<bool>& stop);

    ReadingSourceContext c_;
    PlcLink* plc_;
    const std::chrono::milliseconds poll_;
    PlcOutage outage_;
    QString pendingError_;    // an outage opened by a write: its box is still to be returned
    QString FStringAnterior;  // the last string consumed
    QString lastTaken_;       // the last string this source returned
    bool resetOwed_ = false;  // the DTR reset of lastTaken_ did not reach the PLC
};

namespace monitor {
// The monitoring lines of a PLC outage (Asuan lines).
QString falhaPlc(const QString& cause, std::chrono::milliseconds nextWait);
QString novaFalhaPlc(int attempt, const QString& cause, std::chrono::milliseconds nextWait);
QString plcRestabelecido(std::chrono::milliseconds outage, int attempts);
QString confirmacaoReenviada(const QString& reading);
QString falhaEscritaPlc(const QString& cause);
}  // namespace monitor

}  // namespace capture
