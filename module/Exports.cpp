// The three C-ABI entry points of the station module, and the load step that
// runs when the host loads the library. Nothing else of the library is
// exported (it is built with hidden visibility).
//
// The load step runs inside the host's dlopen, where an exception would end
// the host's process: a load that fails is remembered instead, and DBSync and
// Ex_F_ProducaoAutomatizada then fail with its reason (an exception the host
// sees as the failure of that call, like any other failure of an export).
// LibExit still releases whatever the failed load had created.
#include "module/HostHandle.h"
#include "module/Module.h"
#include "support/PortugueseLocale.h"

#include <QApplication>
#include <QCoreApplication>

#include <stdexcept>
#include <string>

#define STATION_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Empty while the module loaded; else why it did not.
std::string& loadFailure() {
    static std::string failure;
    return failure;
}

// A host without a Qt application object gets one of the module's own; a
// host with one lends it.
void ensureApplication() {
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw std::runtime_error(
                "the host's Qt application object has no widgets (QApplication needed)");
        return;
    }
    static int argc = 1;
    static char name[] = "station-module";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

__attribute__((constructor)) void libraryLoaded() {
    try {
        ensureApplication();
        module::usePortuguese();
        module::InicializaModulo(QCoreApplication::applicationDirPath());
    } catch (const std::exception& e) {
        loadFailure() = e.what();
    } catch (...) {
        loadFailure() = "unknown error";
    }
    if (loadFailure().empty()) return;
    loadFailure() = "O módulo da estação não pôde ser carregado: " + loadFailure();
}

void requireLoaded() {
    if (!loadFailure().empty()) throw std::runtime_error(loadFailure());
}

}  // namespace

STATION_EXPORT void DBSync(std::intptr_t, std::intptr_t databaseHandle, std::intptr_t) {
    requireLoaded();
    module::HostSessionHandle* session = module::fromHandle(databaseHandle);
    if (!session || !*session)
        throw std::invalid_argument("DBSync: the database handle holds no open session");
    module::DBSync(*session);
}

STATION_EXPORT void Ex_F_ProducaoAutomatizada(std::intptr_t, std::intptr_t modal) {
    requireLoaded();
    module::AbreProducaoAutomatizada((modal & 0xFF) != 0);
}

STATION_EXPORT void LibExit() {
    module::LibExit();
}
