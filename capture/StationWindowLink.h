// StationWindowLink: everything the reading thread (TThreadLeitura) reaches of
// its station window, and nothing more. The station window implements it;
// tests implement it with a plain object.
//
// Threads, method by method:
//   - "construction" methods are called only while the thread is being built,
//     on the window's thread (inside the start press), and never afterwards;
//   - flags(), receiveBuffers(), monitoringLog() and queue() may be called from
//     any thread (the objects they return do their own locking);
//   - "window's thread" methods are called only from work the thread hands to
//     queue(), i.e. on the window's thread, in the order queued.
//
// Ownership and lifetime: the window owns the link, the flags, the receive
// buffers and the monitoring log. It must outlive every reading thread it
// created: the window's ReadingThreads (ReadingThreads.h) stops and waits for
// its threads when it is destroyed, so the window declares it after the
// objects returned here.
#pragma once

#include "equipment/LinkThread.h"
#include "equipment/PeripheralSetup.h"  // equipment::StationLine
#include "equipment/ReceiveBuffers.h"
#include "equipment/SerialPortNames.h"
#include "database/Value.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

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

class StationWindowLink {
public:
    virtual ~StationWindowLink() = default;

    // --- construction (window's thread) ---------------------------------
    // The module's database component (Data_Base); every statement of the
    // thread runs on its session.
    virtual db::Database& database() = 0;
    // A column of the line row chosen in the line list (Q_Empresa's current
    // row): FORNECEDOR_ESTEIRA_AUTOMAT, imprime_etiqueta_erro, codigo_empresa,
    // id_linha_producao, descricao, timeout_pesagem, host_automatizacao,
    // port_automatizacao. Null for a column the row leaves empty (the
    // "TODAS" row). Unknown column: throws db::DatabaseError.
    virtual db::Value lineValue(const QString& column) const = 0;
    // The first row of Q_ValidaTodasLinhasAplipack ("Aplipack") or
    // Q_ValidaTodasLinhasTorfresma ("Torfresma"); nullopt when it has none.
    // The device set-up uses it when the chosen row is "TODAS".
    virtual std::optional<equipment::StationLine> firstActiveLine(
        const QString& fornecedor) const = 0;
    // The SQL text of the window's statement template of that name
    // (Q_InsereProducao_Automatica, Q_ParametrosPLC, Q_Aux, ...), which the
    // thread copies into its own query. Unknown name: throws
    // std::invalid_argument naming it.
    virtual QString statementText(const QString& queryName) const = 0;
    // Whether the window has a template of that name (the per-box templates
    // join the window as the box steps are built; the thread copies those
    // that exist).
    virtual bool hasStatement(const QString& queryName) const {
        try {
            statementText(queryName);
            return true;
        } catch (const std::invalid_argument&) {
            return false;
        }
    }
    // The station name shown in edtestacao.
    virtual QString nomeEstacao() const = 0;
    // Where the device set-up shows its messages, and the owner (living on
    // the window's thread) of the ports and sockets it creates.
    virtual equipment::EquipmentMessages& equipmentMessages() = 0;
    virtual QObject* deviceOwner() = 0;
    // Where the station's serial port names lead (the ports the set-up creates get a copy).
    virtual const equipment::SerialPortNames& serialPortNames() const = 0;
    // The thread the vendor links are handed to once set up (LinkThread.h);
    // null: they stay on the device owner's thread.
    virtual equipment::LinkThread* linkThread() { return nullptr; }
    // Clears the monitoring log and its memo (mmMonitorar).
    virtual void clearMonitoringLog() = 0;

    // --- any thread -------------------------------------------------------
    virtual StationFlags& flags() = 0;
    // The window's receive buffers and vControleValor.
    virtual equipment::ReceiveBuffers& receiveBuffers() = 0;
    // Monitoragem: the log keeps a line only while "Monitorar" is on.
    virtual equipment::MonitoringLog& monitoringLog() = 0;
    // Runs `work` later on the window's thread, after the work queued before
    // it, without waiting (the thread's Queue). Work queued after the window
    // has begun to close is dropped.
    virtual void queue(std::function<void()> work) = 0;

    // --- window's thread (from queued work only) -------------------------
    // Writes the progress text edtprogresso (the thread's FEdit).
    virtual void setProgressText(const QString& text) = 0;
    // The grid refresh of the button btnatualizar (btnatualizarClick).
    virtual void btnatualizarClick() = 0;
    // The grid refresh the thread asks for after each box. A window may space
    // these out (a fast line asks far more often than anyone can look).
    virtual void refreshGridAfterBox() { btnatualizarClick(); }
    // ExibirMensagemSincronizada: a message of a label job (an inactive or
    // missing layout, a printer port that does not open, ...) in the standard
    // message window with the error sound, at font size `tamanhoFonte`;
    // returns when the operator has closed it. The label job waits meanwhile
    // (a stop or the window's close releases that wait).
    virtual void ExibirMensagemSincronizada(const QString& texto, int tamanhoFonte) = 0;
    // The end handler: runs once per thread after its Execute has returned
    // and its devices were closed. `ended` may no longer be the window's
    // current thread (periodic restart).
    virtual void ExecutarDepoisThread(TThreadLeitura& ended) = 0;
};

}  // namespace capture
