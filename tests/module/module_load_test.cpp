// Loading the station module into a host whose Qt application object has no
// widgets (a QCoreApplication) must not end the host: the load fails quietly
// and the exports report why when they are called. Argument: the module's path.
#include <QCoreApplication>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: module_load_test MODULE\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "FAIL: dlopen: %s\n", dlerror());
        return 1;
    }
    using DBSync = void (*)(std::intptr_t, std::intptr_t, std::intptr_t);
    using Open = void (*)(std::intptr_t, std::intptr_t);
    using LibExit = void (*)();
    auto dbSync = reinterpret_cast<DBSync>(dlsym(module, "DBSync"));
    auto open = reinterpret_cast<Open>(dlsym(module, "Ex_F_ProducaoAutomatizada"));
    auto libExit = reinterpret_cast<LibExit>(dlsym(module, "LibExit"));
    if (!dbSync || !open || !libExit) {
        std::fprintf(stderr, "FAIL: an export is missing\n");
        return 1;
    }
    int failures = 0;
    auto expectLoadFailure = [&](const char* name, auto call) {
        try {
            call();
            std::fprintf(stderr, "FAIL: %s succeeded on a module that could not load\n", name);
            ++failures;
        } catch (const std::exception& e) {
            if (!std::strstr(e.what(), "QApplication")) {
                std::fprintf(stderr, "FAIL: %s did not name the reason: %s\n", name, e.what());
                ++failures;
            }
        }
    };
    expectLoadFailure("DBSync", [&] { dbSync(0, 0, 0); });
    expectLoadFailure("Ex_F_ProducaoAutomatizada", [&] { open(0, 0); });
    libExit();  // releases what the failed load created; must not fail
    dlclose(module);
    if (failures == 0) std::printf("module_load_test: passed\n");
    return failures == 0 ? 0 : 1;
}
