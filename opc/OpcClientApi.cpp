// The C entry points: each one catches every failure of the OpcClient below
// it, keeps its text for OpcLastError and returns the failure value.
#include "opc/OpcClientApi.h"

#include "opc/OpcClient.h"

#include <cstring>
#include <string>

namespace {

// Longest name, in bytes, that name() accepts.
constexpr std::size_t kMaxNameBytes = 4096;

opc::OpcClient& client() {
    // Lives until the process ends: the station never unloads the library.
    static opc::OpcClient* instance = new opc::OpcClient();
    // Initialised once even when first calls race, and never deleted, so ~OpcClient does not run
    // at process exit.
    return *instance;
}

// Per thread, so one thread's failure does not overwrite the text another thread is about to read.
thread_local std::string lastError;

// Cuts by bytes to size − 1 and always terminates: "abc" into size 3 gives "ab", size 1 gives "".
// A null buffer or a size of zero or less writes nothing.
void copyOut(const std::string& text, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string name(const char* text, const char* what) {
    if (!text) return {};
    // strnlen reads at most 4097 bytes, so an overlong text is refused without scanning it to its
    // end. A NULL pointer becomes an empty name.
    const std::size_t n = ::strnlen(text, kMaxNameBytes + 1);
    if (n > kMaxNameBytes)
        throw opc::OpcError(std::string(what) + " is longer than " + std::to_string(kMaxNameBytes) +
                            " bytes");
    return std::string(text, n);
}

template <typename Result, typename Call>
Result guarded(Result failure, Call&& call) {
    try {
        // Cleared first, so a successful call leaves the thread's last error empty.
        lastError.clear();
        return call();
    } catch (const std::exception& e) {
        lastError = e.what();
    } catch (...) {
        lastError = "unknown failure";
    }
    return failure;
}

}  // namespace

extern "C" {

int32_t ConnectOPC(const char* machine, const char* server, int32_t buffering) {
    return guarded<int32_t>(-1, [&] {
        return client().ConnectOPC(name(machine, "machine name"), name(server, "server name"),
                                   buffering);
    });
}

int32_t AddOPCGroup(int32_t connection, const char* groupName, const int32_t* updateRate,
                    const float* deadBand) {
    return guarded<int32_t>(-1, [&] {
        // NULL update rate or dead band become 0; both are ignored further down.
        return client().AddOPCGroup(connection, name(groupName, "group name"),
                                    updateRate ? *updateRate : 0, deadBand ? *deadBand : 0.0f);
    });
}

int32_t NumberOfOPCItems(int32_t connection) {
    return guarded<int32_t>(-1, [&] { return client().NumberOfOPCItems(connection); });
}

void GetOPCItemName(int32_t connection, int32_t index, char* buffer, int32_t size) {
    // On failure the empty failure string is copied, so the buffer still ends up terminated.
    copyOut(guarded<std::string>({}, [&] { return client().GetOPCItemName(connection, index); }),
            buffer, size);
}

int32_t AddOPCItem(int32_t connection, int32_t group, const char* itemName) {
    return guarded<int32_t>(-1, [&] {
        return client().AddOPCItem(connection, group, name(itemName, "item name"));
    });
}

int32_t ReadOPCItem(int32_t connection, int32_t group, int32_t item, char* value,
                    int32_t valueSize, int64_t* fileTime, int32_t* quality) {
    return guarded<int32_t>(-1, [&] {
        // Emptied first, so every failure path leaves the value buffer empty.
        copyOut(std::string(), value, valueSize);
        const opc::ItemReading r = client().ReadOPCItem(connection, group, item);
        // The buffer is checked after the read, so a call without one still reads from the server
        // before it fails.
        if (!value || valueSize <= 0) throw opc::OpcError("ReadOPCItem: no value buffer");
        copyOut(r.text, value, valueSize);
        if (fileTime) *fileTime = r.fileTime;
        if (quality) *quality = r.quality;
        return 0;
    });
}

void ConvertFileTimeToVBDate(const int64_t* fileTime, double* date) {
    // Not guarded: a null pointer makes it do nothing, and lastError is left untouched.
    if (fileTime && date) *date = opc::OpcClient::ConvertFileTimeToVBDate(*fileTime);
}

int32_t WriteOPCItem(int32_t connection, int32_t group, int32_t item, const char* value,
                     int32_t /*wait*/) {
    return guarded<int32_t>(-1, [&] {
        client().WriteOPCItem(connection, group, item, name(value, "value"));
        return 0;
    });
}

void RemoveOPCItem(int32_t connection, int32_t group, int32_t item) {
    // Failures only set lastError; the caller learns of them through OpcLastError.
    guarded<int>(0, [&] {
        client().RemoveOPCItem(connection, group, item);
        return 0;
    });
}

void RemoveOPCGroup(int32_t connection, int32_t group) {
    guarded<int>(0, [&] {
        client().RemoveOPCGroup(connection, group);
        return 0;
    });
}

void DisconnectOPC(int32_t connection) {
    guarded<int>(0, [&] {
        client().DisconnectOPC(connection);
        return 0;
    });
}

int32_t OpcLastError(char* buffer, int32_t size) {
    copyOut(lastError, buffer, size);
    // Returns the full length even when cut, so a caller can compare it with size: a 50-byte text
    // into size 20 copies 19 bytes and returns 50.
    return static_cast<int32_t>(lastError.size());
}

}  // extern "C"
