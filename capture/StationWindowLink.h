// StationWindowLink: what a reading thread (TThreadLeitura) tells its station
// window, as a few structured events; and StationServices, the objects and
// services the window hands each thread once, when it builds it. The station
// window implements the link; tests implement it with a plain object.
//
// Threads: every call on the link is made on the window's thread (the thread
// queues it there through StationServices::queue, or makes it while it is
// built, inside the start press). StationFlags, the receive buffers and the
// monitoring log may be used from any thread (they do their own locking);
// the rest of StationServices on the window's thread only.
//
// Ownership and lifetime: the window owns the link and everything
// StationServices refers to. It must outlive every reading thread it
// created: the window's ReadingThreads (ReadingThreads.h) stops and waits for
// its threads when it is destroyed, so the window declares it after them.
#pragma once

#include "capture/LineContext.h"
#include "equipment/LinkThread.h"
#include "equipment/ReceiveBuffers.h"
#include "equipment/SerialPortNames.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class QObject;

namespace db {
class Database;
}

namespace capture {

class TThreadLeitura;

// The fields the window shares with its reading thread, all under this
// object's lock: vErroThread and vReiniciaThread (written by the thread
// before it ends, read by the end handler and written by the window's start
// and stop), the state of the check box cbReiniciaThread (mirrored here by the
// window whenever it changes, since the thread may not read a widget), and
// codigoSIF (written and read by the thread's box steps).
class StationFlags {
public:
    bool vErroThread() const { return get(erroThread_); }
    void setErroThread(bool v) { set(erroThread_, v); }
    bool vReiniciaThread() const { return get(reiniciaThread_); }
    void setReiniciaThread(bool v) { set(reiniciaThread_, v); }
    bool cbReiniciaThreadChecked() const { return get(reiniciaChecked_); }
    void setCbReiniciaThreadChecked(bool v) { set(reiniciaChecked_, v); }
    std::int32_t codigoSIF() const {
        std::lock_guard lock(mutex_);
        return codigoSIF_;
    }
    void setCodigoSIF(std::int32_t v) {
        std::lock_guard lock(mutex_);
        codigoSIF_ = v;
    }

private:
    bool get(const bool& f) const {
        std::lock_guard lock(mutex_);
        return f;
    }
    void set(bool& f, bool v) {
        std::lock_guard lock(mutex_);
        f = v;
    }
    mutable std::mutex mutex_;
    bool erroThread_ = false;       // guarded by mutex_
    bool reiniciaThread_ = false;   // guarded by mutex_
    bool reiniciaChecked_ = false;  // guarded by mutex_
    std::int32_t codigoSIF_ = 0;    // guarded by mutex_
};

// A device the running line goes without, or that is back.
struct DeviceEvent {
    enum class Kind { Missing, Restored };
    Kind kind = Kind::Missing;
    // Its port or endpoint as configured ("COM3", "10.0.0.5:4001"); empty for
    // a warning that names no device (no scale found, an unknown device).
    QString device;
    // Missing: the warning as the operator was shown it.
    QString warning;
};

// The label printer could not take a label when it was last asked, or can
// again (PrinterReadiness.h).
struct PrinterEvent {
    // Why not, as the operator reads it ("sem etiqueta", "cabeça aberta",
    // "sem resposta", ...); empty: ready again, or no longer asked (the line stopped).
    QString notReadyReason;
    bool ready() const { return notReadyReason.isEmpty(); }
};

// A box the thread has finished with (or what stands for one): its event row
// is in the database, or kept while the database is out of reach.
struct BoxOutcome {
    enum class Kind {
        Accepted,     // registered, labelled, answered
        Rejected,     // the reject path (refused readings included)
        Failure,      // the thread's loop failed on it; the thread ends
        RowsWritten,  // the rows kept while the database was out of reach were written
    };
    Kind kind = Kind::Accepted;
    QString vERRO;  // Rejected, Failure: the event text
};

// The plant database as the reading thread finds it: out of reach (or
// taking no writes) since the first failed attempt, the boxes refused for it
// since, and the event rows kept on disk waiting for it.
struct DatabaseState {
    QDateTime outSince;  // the station's clock at the first failure; invalid = reachable
    int refusedBoxes = 0;
    std::size_t rowsWaiting = 0;
};

// Why a reading thread ended, as far as the thread knows it.
struct LineStop {
    // The PLC link could not be set up: its event text (ERROR_9993 to
    // ERROR_9996); empty otherwise.
    QString configurationError;
    // The loop ended with an exception: its text, line breaks kept; empty otherwise.
    QString exception;
};

class StationWindowLink {
public:
    virtual ~StationWindowLink() = default;

    // The progress text edtprogresso (the thread's FEdit).
    virtual void setProgressText(const QString& text) = 0;
    // A box is done: the grid shows its row (a window may space these
    // refreshes out: a fast line asks far more often than anyone can look).
    virtual void boxHandled(const BoxOutcome& outcome) = 0;
    // The device set-up or a link found a device missing (before its warning
    // box shows), or a device is back.
    virtual void deviceChanged(const DeviceEvent& event) = 0;
    // The label printer became not ready (or gave another reason), or is ready again.
    virtual void printerChanged(const PrinterEvent& event) = 0;
    // ExibirMensagemSincronizada: a message of a label job (an inactive or
    // missing layout, a printer port that does not open, ...) in the standard
    // message window with the error sound, at font size `tamanhoFonte`;
    // returns when the operator has closed it.
    virtual void ExibirMensagemSincronizada(const QString& texto, int tamanhoFonte) = 0;
    // Boxes the line was told were registered that the plant database did
    // not hold once it came back after a lost connection (another server
    // took over without them): one text per box, their event rows written.
    // The operator is told, so the plant can register them again.
    virtual void boxesMissing(const QStringList& texts) = 0;
    // The end handler: runs once per thread after its Execute has returned
    // and its devices were closed, with why it ended. `ended` may no longer
    // be the window's current thread (periodic restart).
    virtual void ExecutarDepoisThread(TThreadLeitura& ended, const LineStop& stop) = 0;
    // The database's state changed (an outage began or ended, a box was
    // refused for it, the rows waiting changed). A window that shows none of
    // it need not listen.
    virtual void databaseChanged(const DatabaseState& state) { (void)state; }
};

// What the window hands each reading thread when it builds it.
struct StationServices {
    // The module's database component (Data_Base); every statement of the
    // thread runs on its session.
    db::Database& database;
    StationFlags& flags;
    // The window's receive buffers and vControleValor.
    equipment::ReceiveBuffers& buffers;
    // Monitoragem: the log keeps a line only while "Monitorar" is on.
    equipment::MonitoringLog& log;
    // The warning boxes of the device set-up (and its log lines).
    equipment::EquipmentMessages& messages;
    // The owner, living on the window's thread, of the ports and sockets the
    // device set-up creates; label jobs run their window work there.
    QObject* deviceOwner = nullptr;
    // The thread the vendor links are handed to once set up (LinkThread.h);
    // null: they stay on the device owner's thread.
    equipment::LinkThread* links = nullptr;
    // What the serial port names (COM1, ...) lead to on this machine.
    const equipment::SerialPortNames& portNames;
    // Runs `work` later on the window's thread, after the work queued before
    // it, without waiting. Work queued after the window has begun to close
    // is dropped. Any thread.
    std::function<void(std::function<void()> work)> queue;
    // The line chosen in the window, read each time a thread is built.
    std::function<LineContext()> chosenLine;
    // Where the thread's events go.
    StationWindowLink& window;
};

}  // namespace capture
