// TThreadLeitura: the reading thread that runs one automated packing line box
// by box. The window holds its threads in ReadingThreads (ReadingThreads.h).
//
// Life of a thread:
//   - built on the window's thread by ReadingThreads::create() (the start
//     press): takes the window's line (LineContext), clears the monitoring
//     log, and sets up the line's devices (PeripheralSetup) or, for "Asuan",
//     the OPC library and the PLC tags; then its reading source and capture
//     cycle;
//   - Start() (window's thread, once) runs Execute() on a worker thread: for
//     each box the source's reading goes through the CaptureCycle (which
//     registers an accepted box through RegistroCaixa and commits it); an
//     accepted box then gets its label from a label job (BoxLabelJobs) the
//     worker waits for (woken by its end or the stop), and one outcome: label printed ->
//     Torfresma's "200: Transação OK"; not printed, or a rejected box -> the
//     reject path (event row, error label where the line asks for one,
//     Torfresma's "400: "), each reply on the box's own connection;
//   - while the plant database takes no writes (out of reach, locked by
//     another program, read-only, full), boxes are rejected with ERROR_9999
//     and the reason, and their event rows kept, then written in order once
//     it takes them again (OutagePolicy); the line goes on by itself;
//   - a network label printer is asked its state before each box is
//     registered and, while the line waits, every few seconds
//     (PrinterReadiness); one that cannot take a label refuses the box before
//     anything is written, and the window hears of every change;
//   - Terminate() (any thread) asks it to stop; a wait for a reading ends at
//     once;
//   - when Execute() has returned, the devices are closed and the window's end
//     handler runs on the window's thread, queued; then ReadingThreads drops
//     the thread.
//
// Threads and ownership: the public methods name their thread. The box state
// belongs to the worker once started; before that the window may call
// LimparLeitura and set utiliza_rendimento/idioma. The thread's devices are
// QObjects of the window's thread: they are opened, closed and released there
// only. ReadingThreads owns the threads (shared, so queued work can keep one
// alive).
#pragma once

#include "capture/BoxState.h"
#include "capture/DeviceReport.h"
#include "capture/EventLog.h"
#include "capture/LineContext.h"
#include "capture/OutagePolicy.h"
#include "capture/StationWindowLink.h"
#include "capture/Supplier.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <stop_token>
#include <thread>

class QObject;

namespace equipment {
class PeripheralSetup;
}

namespace capture {

class BoxLabelJobs;
class CaptureCycle;
class PrinterReadiness;
class PendingLabelRetry;
class RegistroCaixa;

// How a reading thread comes to be built.
struct ThreadStart {
    // The station's own restart (the periodic one, or after a thread ended by
    // itself), not the operator's start: a PLC out of reach is then tried
    // again later (the thread ends at once, asking to be restarted), without
    // a warning box.
    bool restart = false;
    // A restart after restarts that failed: the failure's event row was
    // written by the first of them.
    bool retry = false;
};
class PlcLink;
class ReadingSource;
class ReadingThreads;

class TThreadLeitura : public std::enable_shared_from_this<TThreadLeitura> {
public:
    ~TThreadLeitura();
    TThreadLeitura(const TThreadLeitura&) = delete;
    TThreadLeitura& operator=(const TThreadLeitura&) = delete;

    // Window's thread. Starts Execute() once; later calls do nothing (a
    // thread object is never started twice).
    void Start();
    bool Started() const { return started_; }
    // Any thread: the terminate flag; wakes a waiting Execute().
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // Window's thread: blocks until Execute() has returned (not the end handler).
    void WaitFor();

    // Window's thread: closes the line's links (the window's stop).
    void DesconectarThread();
    // Starts the next box from a clean state. Window's thread before Start();
    // the worker afterwards.
    void LimparLeitura();
    // Window's thread, "Asuan" lines: writes a value to a registered PLC tag
    // (98 = station ready, 99 = data ready). Nothing when not connected; a
    // failure is written to the monitoring log.
    void EscreveItemOPC(int tagIndex, const QString& value);

    // Set by the window before Start().
    QVariant utiliza_rendimento;
    double idioma = 0;

    // The line, fixed at construction.
    const LineContext& line() const { return line_; }
    const QString& vEsteira() const { return line_.vEsteira; }
    Supplier supplier() const { return line_.supplier; }
    int vImprimiEtiquetaErro() const { return line_.vImprimiEtiquetaErro; }
    // True when the PLC link could not be set up (ERROR_9993 to ERROR_9996):
    // the thread then ends as soon as it is started.
    bool configurationFailed() const { return configurationFailed_; }
    // Its event text (ERROR_9993 to ERROR_9996); empty when the set-up succeeded.
    const QString& configurationError() const { return configurationError_; }
    // Why the thread ended, for its end handler: the PLC set-up's failure or
    // the exception that ended the loop. Read once Execute() has returned.
    LineStop stopReason() const {
        return {.configurationError = configurationError_, .exception = failure_};
    }
    // The port the line's Torfresma server listens on, 0 when it has none (a
    // line set to port 0 listens on one the system chose). Window's thread.
    quint16 vendorListeningPort() const;
    // OPC state ("Asuan"): -1 while not connected.
    int myconnectionhandle() const;

    // The status texts of the queued methods, per supplier.
    static QString textoAguardando(Supplier supplier);
    static QString textoSincronizar(Supplier supplier);

private:
    friend class ReadingThreads;
    TThreadLeitura(const StationServices& station, std::weak_ptr<ReadingThreads*> holder,
                   ThreadStart start);
    void construct();  // the construction steps (window's thread)

    // The thread's own statement: the event row writer.
    void CriaQuerys();
    void setUpPlc();  // "Asuan": library, PLC parameters, tags
    void ConectaServidorOPC(const QString& serverName);
    // Registers one tag; false (the cause in `why`) when it failed.
    bool AdicionaItemOPC(const QString& tagName, int tagIndex, QString& why);
    // A PLC set-up failure (ERROR_9993 to ERROR_9996): its one event row,
    // the cause in the monitoring log, and the line stopped for good (or,
    // `retryable`, started again later by the window).
    void plcSetUpFailed(int code, const QString& cause, bool retryable = false);
    double writeEvent(const EventRow& row);

    void Execute();  // worker
    void mainLoop();
    // A rejected box: its event row, its error label where the line prints
    // them, Torfresma's "400: " reply.
    void rejectBox();
    // Before a box is registered: a label printer that cannot take its label
    // refuses it (ERROR_9992 with the printer's reason), nothing written.
    void checkPrinter(BoxState& box);
    // The accepted box's label; on return box_.vERRO is ERROR_9992 when no
    // label was printed for it.
    void GerarEtiqueta();
    // The error label of a rejected box (window ImpressaoErro); best effort.
    bool ImpressaoErro(int quantidade, const QString& numeroCaixa, double idioma);
    // The loop ended with an exception: `message` is its text (event row and
    // log), `cause` the same on one line without the statement (the reply).
    void loopFailed(const QString& message, const QString& cause);
    // Database out of reach (OutagePolicy): before a box, waits for the
    // next attempt's turn (unless `waitForTurn` is false) and writes the rows
    // kept so far; false (the box's vERRO set) while the database is still
    // out of reach.
    bool databaseReachable(bool waitForTurn = true);
    // After the loop: a last attempt for the kept rows, the end's monitoring lines.
    void cleanUpAtEnd();

    // Queued to the window's thread.
    void Aguardando();
    void Sincronizar();
    // The box is done: the window refreshes its grid.
    void ExecutaBotaoAtualizar(const BoxOutcome& outcome);
    // On the connection the box's message came from (the latest one when not known).
    void replyToTorfresma(const QString& reply, std::uint64_t conexao);

    const StationServices station_;
    // The device set-up's messages, passed on to the window (outlives devices_).
    DeviceReport deviceReport_{station_};
    std::weak_ptr<ReadingThreads*> holder_;  // expires when the window's holder is gone

    std::thread worker_;
    bool started_ = false;  // window's thread
    std::atomic<bool> terminated_{false};
    // Requested with terminated_: ends a wait for a label job or for the
    // database's next attempt.
    std::stop_source stop_;
    const ThreadStart start_;
    bool configurationFailed_ = false;  // written at construction only
    bool retryConfiguration_ = false;   // the failure may pass: the window starts a new thread
    QString configurationError_;        // the PLC set-up's event text
    QString failure_;                   // the exception that ended the loop (worker)

    LineContext line_;  // fixed at construction
    std::unique_ptr<BoxLabelJobs> labelJobs_;
    // Prints the station's pending labels beside the boxes (worker's run).
    std::unique_ptr<PendingLabelRetry> pendingRetry_;

    std::unique_ptr<EventLogWriter> eventLog_;             // the thread's own statement
    std::unique_ptr<equipment::PeripheralSetup> devices_;  // not "Asuan"
    std::unique_ptr<ReadingSource> source_;
    std::unique_ptr<CaptureCycle> cycle_;
    std::unique_ptr<RegistroCaixa> registration_;  // the cycle's registration step
    // Asked before each box is registered and while the line is idle.
    std::unique_ptr<PrinterReadiness> printer_;

    // PLC link ("Asuan"): built at construction; the reading source uses it.
    std::shared_ptr<PlcLink> plc_;
    int QtdeTagLeitura = 0;
    QString TagServer, TagIdent, TagRead, TagWrite;
    int mynumselecteditems = 0;  // tags registered (window's thread)

    // The box in hand (worker).
    BoxState box_;
    // While the database is out of reach: the rows to write once it is back (worker).
    OutagePolicy outage_;
};

}  // namespace capture
