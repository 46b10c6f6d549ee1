// The station module's life: what happens when the host loads it, hands it
// its database session, opens station windows and releases it. The three
// C-ABI exports (Exports.cpp) call these; tests call them directly.
//
// All functions run on the host's user-interface thread, never re-entrantly.
// Errors are not caught here: they leave the call and reach the host.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TF_Erro;
class TF_PesquisaGlobal;
class TF_PesquisaGlobal2;
class TF_PesquisaGlobal5;
class TF_PesquisaGlobal5Report;
class TF_ProducaoAutomatizada;

namespace db {
class Database;
class Session;
}  // namespace db
namespace zenir {
class TDataModule_Library;
}

namespace module {

// Module-wide objects: from library load to LibExit.
extern TF_PesquisaGlobal* F_PesquisaGlobal;
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
extern TF_Erro* F_Erro;
extern zenir::TDataModule_Library* DataModule_Library;
// The most recently created station window (null once it is gone).
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
// The module's short date format, set at load.
extern QString ShortDateFormat;

// The database component every query of the module names (alias Data_Base).
// REQUIRES: the module is loaded (InicializaModulo ran, LibExit did not).
db::Database& Data_Base();

// Load steps: the four search dialogs, the error window, then the data module (its creation handler
// reads the grid localisation beside the host executable), the short date format.
void InicializaModulo(const QString& hostExecutableFolder);

// DBSync's steps with the host's open session (see HostHandle.h).
void DBSync(const std::shared_ptr<db::Session>& hostSession);

// Ex_F_ProducaoAutomatizada: a new station window, modal (with the clock
// check, destroyed before returning) or not (it frees itself on close).
void AbreProducaoAutomatizada(bool modal);

// LibExit's release order.
void LibExit();

// True when the server's and the local clock differ by more than 0.125 day
// (3 hours) either way; exactly 3 hours is still accepted.
bool clockDiffersTooMuch(const QDateTime& server, const QDateTime& local);

// The LANGUAGE parameter as the active language: 1, 2 or 3; 1 when the value
// is missing, empty, not a whole number or not one of the three languages.
int languageFromParameter(const QString& value);

// The local clock the modal opening compares with the server's; tests set it.
void setLocalClock(std::function<QDateTime()> clock);

// How the modal opening shows the clock warning and the window; tests set it
// to answer them without an operator.
struct ModalHooks {
    std::function<void(const QString& text)> warning;
    std::function<void(TF_ProducaoAutomatizada&)> showModal;
};
void setModalHooks(ModalHooks hooks);

inline constexpr const char* kClockWarning =
    "Data/hora do servidor é muito diferente do computador local.";

}  // namespace module
