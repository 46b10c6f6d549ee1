#include "module/Module.h"

#include "plant/DataModule.h"
#include "database/Database.h"
#include "support/ExceptionHandler.h"
#include "plant/SharedRoutines.h"
#include "module/TF_Erro.h"
#include "window/TF_ProducaoAutomatizada.h"
#include "dialogs/TF_PesquisaGlobal.h"
#include "dialogs/TF_PesquisaGlobal2.h"
#include "dialogs/TF_PesquisaGlobal5Report.h"

#include <QMessageBox>

#include <utility>

namespace module {

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;
TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;
TF_Erro* F_Erro = nullptr;
zenir::TDataModule_Library* DataModule_Library = nullptr;
QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
QString ShortDateFormat;

namespace {

std::function<QDateTime()>& localClock() {
    static std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

ModalHooks& modalHooks() {
    static ModalHooks hooks{[](const QString& text) {
                                QMessageBox box(QMessageBox::Warning,
                                                QStringLiteral(".:: Advertência ::."), text,
                                                QMessageBox::Ok);
                                box.exec();
                            },
                            [](TF_ProducaoAutomatizada& window) { window.exec(); }};
    return hooks;
}

}  // namespace

db::Database& Data_Base() {
    return DataModule_Library->Database1;
}

void setLocalClock(std::function<QDateTime()> clock) {
    localClock() = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

void setModalHooks(ModalHooks hooks) {
    modalHooks() = std::move(hooks);
}

void InicializaModulo(const QString& hostExecutableFolder) {
    // The grid pack needs no initialise step of its own with Qt's widgets.
    // The windows reach Data_Base when they run, after the data module exists.
    const auto database = []() -> db::Database& { return Data_Base(); };
    F_PesquisaGlobal = new TF_PesquisaGlobal(database);
    F_PesquisaGlobal2 = new TF_PesquisaGlobal2(database);
    F_PesquisaGlobal5 = new TF_PesquisaGlobal5(database);
    F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report(database);
    F_Erro = new TF_Erro(database);
    DataModule_Library = new zenir::TDataModule_Library(hostExecutableFolder);
    ShortDateFormat = QStringLiteral("dd/MM/yyyy");
}

int languageFromParameter(const QString& value) {
    bool ok = false;
    const int language = value.trimmed().toInt(&ok);
    return ok && language >= 1 && language <= 3 ? language : 1;
}

void DBSync(const std::shared_ptr<db::Session>& hostSession) {
    db::Database& database = Data_Base();
    // 1-2. The error window becomes the application exception handler.
    setApplicationExceptionHandler([](std::exception_ptr e) { F_Erro->Translate(nullptr, e); });
    // 3-4. Close Database1 and adopt the host's session (no connect steps run).
    database.Close();
    database.adopt(hostSession);
    // 5. The host's parameters; the rows are consumed.
    const QString parameters = zenir::SincronizaSessao(database);
    // 6. Release, take the parameters, adopt again.
    database.release();
    database.setParams(db::ConnectionParams::fromText(parameters));
    database.adopt(hostSession);
    // 7. Active language.
    DataModule_Library->setActiveLanguage(
        languageFromParameter(database.params().value(QStringLiteral("LANGUAGE"))));
}

bool clockDiffersTooMuch(const QDateTime& server, const QDateTime& local) {
    constexpr qint64 kLimitSeconds = 3 * 60 * 60;  // 0.125 day
    return server.addSecs(-kLimitSeconds) > local || local > server.addSecs(kLimitSeconds);
}

void AbreProducaoAutomatizada(bool modal) {
    auto* window = new TF_ProducaoAutomatizada(*DataModule_Library);
    F_ProducaoAutomatizada = window;
    std::unique_ptr<TF_ProducaoAutomatizada> owned(modal ? window : nullptr);
    if (!modal) window->setAttribute(Qt::WA_DeleteOnClose);
    QDateTime server, local;
    try {
        server = zenir::DataHoraServidor(Data_Base());
        local = localClock()();
    } catch (...) {
        if (!modal) delete window;
        throw;
    }
    if (!modal) {
        window->show();
        return;
    }
    if (clockDiffersTooMuch(server, local))
        modalHooks().warning(QString::fromUtf8(kClockWarning));
    else
        modalHooks().showModal(*window);
}

// Clears the module-wide reference, then destroys the object.
template <class Object>
void release(Object*& reference) {
    Object* object = std::exchange(reference, nullptr);
    delete object;
}

void LibExit() {
    release(F_PesquisaGlobal);
    release(F_PesquisaGlobal2);
    release(F_PesquisaGlobal5);
    release(F_PesquisaGlobal5Report);
    setApplicationExceptionHandler({});
    delete F_Erro;
    F_Erro = nullptr;
    delete DataModule_Library;
    DataModule_Library = nullptr;
    // The grid pack needs no finalise step of its own with Qt's widgets.
}

}  // namespace module
