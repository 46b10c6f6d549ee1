#include "OpcClientLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>
#include <mutex>

namespace capture {

namespace {
// The entry points looked up by exported name.
constexpr const char* kEntryPoints[] = {
    "_ConnectOPC@12",   "_AddOPCGroup@16",   "_NumberOfOPCItems@4",        "_GetOPCItemName@16",
    "_AddOPCItem@12",   "_ReadOPCItem@24",   "_ConvertFileTimeToVBDate@8", "_WriteOPCItem@20",
    "_DisconnectOPC@4", "_RemoveOPCItem@12", "_RemoveOPCGroup@8"};

std::mutex loadMutex;
std::atomic<OpcClientLibrary*> loaded{nullptr};  // set once, never freed
}  // namespace

QString opcLibraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("WTClient.DLL"));
}

OpcClientLibrary& loadOpcClientLibrary(const QString& path) {
    std::lock_guard lock(loadMutex);
    if (OpcClientLibrary* l = loaded.load()) return *l;
    if (!QFileInfo::exists(path))
        throw OpcLibraryError("OPC client library not found: " + path.toStdString());
    // Kept loaded for the life of the process, as the library is never unloaded.
    auto* library = new QLibrary(path);
    if (!library->load()) {
        const std::string why = library->errorString().toStdString();
        delete library;
        throw OpcLibraryError("cannot load the OPC client library " + path.toStdString() + ": " +
                              why);
    }
    for (const char* name : kEntryPoints)
        if (!library->resolve(name))
            throw OpcLibraryError("the OPC client library " + path.toStdString() +
                                  " has no entry point " + name);
    throw OpcLibraryError("the OPC client library " + path.toStdString() +
                          " was loaded, but this build has no binding for its calling convention");
}

OpcClientLibrary* loadedOpcClientLibrary() {
    return loaded.load();
}

}  // namespace capture
