// The three C-ABI entry points of the station module, and the load step that
// runs when the host loads the library. Nothing else of the library is
// exported (it is built with hidden visibility).
#include "HostHandle.h"
#include "Module.h"

#include <QApplication>
#include <QCoreApplication>

#include <stdexcept>

#define STATION_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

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
    ensureApplication();
    module::InicializaModulo(QCoreApplication::applicationDirPath());
}

}  // namespace

STATION_EXPORT void DBSync(std::intptr_t, std::intptr_t databaseHandle, std::intptr_t) {
    module::HostSessionHandle* session = module::fromHandle(databaseHandle);
    if (!session || !*session)
        throw std::invalid_argument("DBSync: the database handle holds no open session");
    module::DBSync(*session);
}

STATION_EXPORT void Ex_F_ProducaoAutomatizada(std::intptr_t, std::intptr_t modal) {
    module::AbreProducaoAutomatizada((modal & 0xFF) != 0);
}

STATION_EXPORT void LibExit() {
    module::LibExit();
}
