// The station's OPC client library (libstation-opc.so, our OPC UA client,
// loaded at run time from the host executable's folder): its operations as
// the reading thread uses them, and the module-wide loader.
//
// The library is loaded at most once per process and never unloaded; the
// loaded instance is shared by every reading thread. Its operations may be
// called from the window's thread (connection, registration, writes, the
// stop) and from the reading thread (reads) at the same time; the library
// serialises the requests of one connection itself.
//
// Failures: ConnectOPC returns -1; AddOPCGroup on connection -1 returns -1
// and NumberOfOPCItems 0, so that a refused connection reaches the caller's
// -1 check. Every other failure throws OpcLibraryError with the library's
// own text (what failed, on which item and server), except the removals and
// the disconnect, which only log theirs, and NumberOfOPCItems, which logs a
// failed browse and counts 0 (nothing relies on the names).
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

// The library's file: STATION_OPC_LIBRARY when set, else the host
// executable's folder followed by "libstation-opc.so".
QString opcLibraryPath();

// Loads the library at `path` once for the process (later calls return the
// same instance whatever the path). Throws OpcLibraryError naming the path
// and what failed.
OpcClientLibrary& loadOpcClientLibrary(const QString& path);

// The loaded library, or nullptr when none was loaded.
OpcClientLibrary* loadedOpcClientLibrary();

}  // namespace capture
