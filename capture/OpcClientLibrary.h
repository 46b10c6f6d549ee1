// The outside OPC client library of "Asuan" lines ("WTClient.DLL", loaded from
// the host executable's folder): its operations as the reading thread uses
// them, and the module-wide loader.
//
// The library is loaded at most once per process and never unloaded; the
// loaded instance is shared by every reading thread. Its operations may be
// called from the window's thread (connection, registration, writes, the
// stop) and from the reading thread (reads) at the same time, so an
// implementation must accept concurrent calls.
//
// No implementation of the library's calling convention exists in this
// build yet: loadOpcClientLibrary() fails for a missing file, for a file that
// cannot be loaded or lacks an entry point, and for a loadable file too (with
// a message saying the binding is missing). The reading thread treats all of
// these as "the library could not be loaded".
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <stdexcept>

namespace capture {

class OpcClientLibrary {
public:
    virtual ~OpcClientLibrary() = default;
    // Connection handle; -1 when the connection failed.
    virtual std::int32_t ConnectOPC(const QByteArray& machine, const QByteArray& server,
                                    std::int32_t buffering) = 0;
    virtual std::int32_t AddOPCGroup(std::int32_t connection, const QByteArray& name,
                                     std::int32_t updateRate, float deadBand) = 0;
    virtual std::int32_t NumberOfOPCItems(std::int32_t connection) = 0;
    virtual QByteArray GetOPCItemName(std::int32_t connection, std::int32_t index) = 0;
    virtual std::int32_t AddOPCItem(std::int32_t connection, std::int32_t group,
                                    const QByteArray& name) = 0;
    virtual QVariant ReadOPCItem(std::int32_t connection, std::int32_t group, std::int32_t item,
                                 QDateTime& timeStamp, std::int32_t& quality) = 0;
    virtual void WriteOPCItem(std::int32_t connection, std::int32_t group, std::int32_t item,
                              const QString& value) = 0;
    virtual void RemoveOPCItem(std::int32_t connection, std::int32_t group, std::int32_t item) = 0;
    virtual void RemoveOPCGroup(std::int32_t connection, std::int32_t group) = 0;
    virtual void DisconnectOPC(std::int32_t connection) = 0;
};

class OpcLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library's file: the host executable's folder followed by "WTClient.DLL".
QString opcLibraryPath();

// Loads the library at `path` once for the process (later calls return the
// same instance whatever the path). Throws OpcLibraryError naming the path
// and what failed.
OpcClientLibrary& loadOpcClientLibrary(const QString& path);

// The loaded library, or nullptr when none was loaded.
OpcClientLibrary* loadedOpcClientLibrary();

}  // namespace capture
