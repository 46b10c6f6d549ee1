// TThreadLeitura: the reading thread that runs one automated packing line box
// by box, and ReadingThreads, the window's holder of its reading threads
// (one current thread per window).
//
// Life of a thread:
//   - built on the window's thread by ReadingThreads::create() (the start
//     press): copies the window's statements and line values, clears the
//     monitoring log, and sets up the line's devices (PeripheralSetup) or,
//     for "Asuan", the OPC library and the PLC tags;
//   - Start() (window's thread, once) runs Execute() on a worker thread;
//   - Terminate() (any thread) asks it to stop; a wait for a reading ends at
//     once;
//   - when Execute() has returned, the devices are closed and the window's end
//     handler runs on the window's thread, queued; then ReadingThreads drops
//     the thread.
//
// Threads and ownership: the public methods name their thread. The box state
// (FRetorno, vERRO, ...) belongs to the worker once started; before that the
// window may call LimparLeitura and set utiliza_rendimento/idioma. The
// thread's devices are QObjects of the window's thread: they are opened,
// closed and released there only. ReadingThreads owns the threads (shared,
// so queued work can keep one alive); the window owns ReadingThreads and the
// link, and destroying ReadingThreads stops and waits for every thread it
// still holds.
#pragma once

#include "EventLog.h"
#include "StationWindowLink.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace db {
class Query;
}
namespace equipment {
class PeripheralSetup;
}

namespace capture {

class OpcClientLibrary;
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
    // Clears the box state and the reader and scale receive buffers. Window's
    // thread before Start(); the worker afterwards.
    void LimparLeitura();
    // Window's thread, "Asuan" lines: writes a value to a registered PLC tag
    // (98 = station ready, 99 = data ready). Nothing when not connected.
    void EscreveItemOPC(int tagIndex, const QString& value);

    // Set by the window before Start().
    QVariant utiliza_rendimento;
    double idioma = 0;

    // Line configuration, fixed at construction (vLimite and
    // vImprimiEtiquetaErro are refreshed per box by the capture steps).
    const QString& vEsteira() const { return vEsteira_; }
    int vImprimiEtiquetaErro() const { return vImprimiEtiquetaErro_; }
    // True when the PLC link could not be set up (ERROR_9993 to ERROR_9996):
    // the thread then ends as soon as it is started.
    bool configurationFailed() const { return configurationFailed_; }
    // OPC state ("Asuan"): -1 while not connected.
    int myconnectionhandle() const { return myconnectionhandle_; }

    // The status texts of the queued methods, per supplier.
    static QString textoAguardando(const QString& vEsteira);
    static QString textoSincronizar(const QString& vEsteira);

private:
    friend class ReadingThreads;
    TThreadLeitura(StationWindowLink& link, std::weak_ptr<ReadingThreads*> holder);
    void construct();  // the construction steps (window's thread)

    void CriaQuerys();
    void LiberaQuerys();
    void configurarPlc();  // "Asuan": library, PLC parameters, tags
    void ConectaServidorOPC(const QString& serverName);
    void AdicionaItemOPC(const QString& tagName, int tagIndex);
    void writeEvent(const EventRow& row);
    BoxState boxState() const;

    void Execute();  // worker
    void mainLoop();
    QString CapturarLeitura();
    void ProcessarLeitura();
    void decodificarLeitura();
    void caminhoRejeicao();
    void falha(const QString& message);
    void limpezaFinal();

    // Queued to the window's thread.
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();
    void enviarTorfresma(const QString& reply);

    StationWindowLink& link_;
    std::weak_ptr<ReadingThreads*> holder_;  // expires when the window's holder is gone

    std::thread worker_;
    bool started_ = false;  // window's thread
    std::atomic<bool> terminated_{false};
    std::atomic<bool> pesagemAtiva{false};
    bool configurationFailed_ = false;  // written at construction only

    // Line configuration.
    QString vEsteira_;
    int vImprimiEtiquetaErro_ = 0;
    int vLimite = 0;
    double windowLine_ = 0;  // id_linha_producao of the window's chosen row
    double codigoEmpresa_ = 0;

    // The thread's own queries (copies of the window's templates) and the event row writer.
    std::map<QString, std::unique_ptr<db::Query>> queries_;
    std::unique_ptr<EventLogWriter> eventLog_;
    std::unique_ptr<equipment::PeripheralSetup> devices_;  // not "Asuan"

    // PLC link ("Asuan").
    OpcClientLibrary* opc_ = nullptr;
    int QtdeTagLeitura = 0;
    QString TagServer, TagIdent, TagRead, TagWrite;
    std::atomic<int> myconnectionhandle_{-1};
    int mygrouphandle = 0;
    int mynumselecteditems = 0;
    std::map<int, int> myitemhandle;  // tag index -> item handle

    // Per-box reading and state.
    QString FRetorno, FStringAnterior, FCodigoProduto, FSequencialProduto, FNumeroCaixa,
        FTemperatura, FTipoLinha, FPecas, FPeso, FPesoUN;
    QString vERRO;
    double Peso_Gravar = 0, vPesoPadraoReal = 0, vIdLoteEntrada = 0, vIdProcesso = 0;
    double vLinhaProducao = 0, vEmpresa = 0;
    QString numero_op;
    QDateTime data_producao, data_Validade, data_abate;
    bool layout_padrao = true;
    std::mt19937 random_;
};

// The window's reading threads: the current one (valid from the start press
// until its end handler has run) and any older one still ending (replaced by
// the periodic restart or forgotten when the window closed). Window's thread
// only.
class ReadingThreads {
public:
    explicit ReadingThreads(StationWindowLink& link);
    // Asks every thread still held to stop and waits for it, then releases
    // its devices, so nothing runs against the window afterwards.
    ~ReadingThreads();
    ReadingThreads(const ReadingThreads&) = delete;
    ReadingThreads& operator=(const ReadingThreads&) = delete;

    // Builds a new thread (its construction runs here) and makes it current.
    // Throws what the device set-up throws (equipment::SetupAbandoned,
    // db::DatabaseError, ...); the previous current thread is then kept.
    TThreadLeitura& create();
    TThreadLeitura* current() const { return current_.get(); }
    // The window forgets its current thread (close); the thread goes on
    // ending by itself.
    void forget() { current_.reset(); }
    // Threads not yet ended, the current one included.
    int alive() const { return static_cast<int>(threads_.size()); }

private:
    friend class TThreadLeitura;
    void ended(const std::shared_ptr<TThreadLeitura>& thread);

    StationWindowLink& link_;
    std::shared_ptr<ReadingThreads*> self_;  // threads hold it weakly
    std::shared_ptr<TThreadLeitura> current_;
    std::vector<std::shared_ptr<TThreadLeitura>> threads_;
};

}  // namespace capture
