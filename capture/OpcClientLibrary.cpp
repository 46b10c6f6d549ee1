/*
 * Loads the station's OPC client shared library once per process and binds its C entry points into
 * a BoundLibrary, which implements OpcClientLibrary. loadOpcClientLibrary does the loading under a
 * mutex and publishes the bound instance through an atomic pointer, so loadedOpcClientLibrary can
 * read it without the lock. BoundLibrary converts item and server names from Latin-1 to UTF-8 on
 * the way in and decodes values as UTF-8 on the way out. It turns the library's failure returns
 * into OpcLibraryError carrying the library's own last-error text, or into a log line.
 */
#include "capture/OpcClientLibrary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>
#include <mutex>

namespace capture {

namespace {

// The library's C entry points (see opc/OpcClientApi.h).
using ConnectFn = std::int32_t (*)(const char*, const char*, std::int32_t);
using AddGroupFn = std::int32_t (*)(std::int32_t, const char*, const std::int32_t*, const float*);
using NumberOfItemsFn = std::int32_t (*)(std::int32_t);
using GetItemNameFn = void (*)(std::int32_t, std::int32_t, char*, std::int32_t);
using AddItemFn = std::int32_t (*)(std::int32_t, std::int32_t, const char*);
using ReadItemFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, char*, std::int32_t,
                                    std::int64_t*, std::int32_t*);
using ConvertFileTimeFn = void (*)(const std::int64_t*, double*);
using WriteItemFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, const char*,
                                     std::int32_t);
using RemoveItemFn = void (*)(std::int32_t, std::int32_t, std::int32_t);
using RemoveGroupFn = void (*)(std::int32_t, std::int32_t);
using DisconnectFn = void (*)(std::int32_t);
using LastErrorFn = std::int32_t (*)(char*, std::int32_t);

// The buffer is zero-filled, so a call that writes nothing reads back as an empty name.
constexpr int kNameBytes = 101;    // names of at most 100 characters
constexpr int kValueBytes = 4097;  // value texts

std::mutex loadMutex;
// Stored only after every entry point has resolved, so a reader sees either null or a fully bound
// library.
std::atomic<OpcClientLibrary*> loaded{nullptr};  // set once, never freed

// Calls the loaded library's entry points. Names go to the library as UTF-8
// (the callers hand 8-bit Latin-1 names) and values come back as UTF-8.
class BoundLibrary final : public OpcClientLibrary {
public:
    // Takes `l` over; it stays loaded while the process lives.
    explicit BoundLibrary(QLibrary& l)
        : library_(&l),
          connect_(resolve<ConnectFn>(l, "ConnectOPC")),
          addGroup_(resolve<AddGroupFn>(l, "AddOPCGroup")),
          numberOfItems_(resolve<NumberOfItemsFn>(l, "NumberOfOPCItems")),
          getItemName_(resolve<GetItemNameFn>(l, "GetOPCItemName")),
          addItem_(resolve<AddItemFn>(l, "AddOPCItem")),
          readItem_(resolve<ReadItemFn>(l, "ReadOPCItem")),
          convertFileTime_(resolve<ConvertFileTimeFn>(l, "ConvertFileTimeToVBDate")),
          writeItem_(resolve<WriteItemFn>(l, "WriteOPCItem")),
          removeItem_(resolve<RemoveItemFn>(l, "RemoveOPCItem")),
          removeGroup_(resolve<RemoveGroupFn>(l, "RemoveOPCGroup")),
          disconnect_(resolve<DisconnectFn>(l, "DisconnectOPC")),
          lastError_(resolve<LastErrorFn>(l, "OpcLastError")) {}

    std::int32_t ConnectOPC(const QByteArray& machine, const QByteArray& server,
                            std::int32_t buffering) override {
        const std::int32_t handle =
            connect_(utf8(machine).constData(), utf8(server).constData(), buffering);
        // A refused connection is only logged; the -1 goes back to the caller, who must check it.
        if (handle == -1) qWarning().noquote() << "OPC client library:" << lastError();
        return handle;
    }
    std::int32_t AddOPCGroup(std::int32_t connection, const QByteArray& name,
                             std::int32_t updateRate, float deadBand) override {
        // Short-circuits without calling the library, so a refused connection reaches the caller's
        // own -1 check instead of throwing here.
        if (connection == -1) return -1;
        const std::int32_t handle =
            addGroup_(connection, utf8(name).constData(), &updateRate, &deadBand);
        if (handle == -1) fail();
        return handle;
    }
    std::int32_t NumberOfOPCItems(std::int32_t connection) override {
        if (connection == -1) return 0;
        const std::int32_t count = numberOfItems_(connection);
        // A negative count from the library counts as a failed browse; it is logged and reported
        // as 0.
        if (count >= 0) return count;
        qWarning().noquote() << "OPC client library:" << lastError();
        return 0;
    }
    QByteArray GetOPCItemName(std::int32_t connection, std::int32_t index) override {
        char buffer[kNameBytes] = {};
        getItemName_(connection, index, buffer, sizeof buffer);
        // An empty name is treated as the failure signal. Characters outside Latin-1 do not
        // survive the conversion back to 8 bits.
        if (!buffer[0]) fail();
        return QString::fromUtf8(buffer).toLatin1();
    }
    std::int32_t AddOPCItem(std::int32_t connection, std::int32_t group,
                            const QByteArray& name) override {
        const std::int32_t handle = addItem_(connection, group, utf8(name).constData());
        if (handle == -1) fail();
        return handle;
    }
    QVariant ReadOPCItem(std::int32_t connection, std::int32_t group, std::int32_t item,
                         QDateTime& timeStamp, std::int32_t& quality) override {
        // A zero-filled buffer of 4097 bytes. fromUtf8(constData()) below stops at the first zero
        // byte, so only the text the library wrote is returned.
        QByteArray value(kValueBytes, '\0');
        std::int64_t fileTime = 0;
        if (readItem_(connection, group, item, value.data(), kValueBytes, &fileTime, &quality) != 0)
            fail();
        // The file time through the library's own conversion, as a date-time.
        timeStamp = QDateTime();
        // A zero file time leaves timeStamp as a null QDateTime.
        if (fileTime != 0) {
            double days = 0;
            convertFileTime_(&fileTime, &days);
            static const QDateTime oleEpoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
            // The library's value is taken as days since the OLE date epoch. For example, 1.5 days
            // becomes 129,600,000 ms, which is 1899-12-31 12:00 UTC.
            timeStamp = oleEpoch.addMSecs(qRound64(days * 86400000.0));
        }
        return QString::fromUtf8(value.constData());
    }
    void WriteOPCItem(std::int32_t connection, std::int32_t group, std::int32_t item,
                      const QString& value) override {
        if (writeItem_(connection, group, item, value.toUtf8().constData(), 0) != 0) fail();
    }
    void RemoveOPCItem(std::int32_t connection, std::int32_t group, std::int32_t item) override {
        removeItem_(connection, group, item);
        // The removals and the disconnect never throw; they log only when the library reports a
        // non-empty error text.
        logFailure();
    }
    void RemoveOPCGroup(std::int32_t connection, std::int32_t group) override {
        removeGroup_(connection, group);
        logFailure();
    }
    void DisconnectOPC(std::int32_t connection) override {
        disconnect_(connection);
        logFailure();
    }

private:
    template <typename Fn>
    static Fn resolve(QLibrary& l, const char* name) {
        // A missing entry point throws while BoundLibrary is still being built;
        // loadOpcClientLibrary catches that and unloads the file.
        auto fn = reinterpret_cast<Fn>(l.resolve(name));
        if (!fn)
            throw OpcLibraryError("the OPC client library " + l.fileName().toStdString() +
                                  " has no entry point " + name);
        return fn;
    }
    static QByteArray utf8(const QByteArray& latin1) {
        // Each byte is read as one Latin-1 character, so a byte above 0x7F becomes two UTF-8
        // bytes.
        return QString::fromLatin1(latin1).toUtf8();
    }
    QString lastError() const {
        char buffer[1024] = {};
        // The buffer is zero-filled, so a library that reports nothing yields an empty string.
        lastError_(buffer, sizeof buffer);
        return QString::fromUtf8(buffer);
    }
    // Marked noreturn so callers need no value after a failed call.
    [[noreturn]] void fail() const { throw OpcLibraryError(lastError().toStdString()); }
    void logFailure() const {
        const QString why = lastError();
        if (!why.isEmpty()) qWarning().noquote() << "OPC client library:" << why;
    }

    QLibrary* const library_;  // never unloaded
    const ConnectFn connect_;
    const AddGroupFn addGroup_;
    const NumberOfItemsFn numberOfItems_;
    const GetItemNameFn getItemName_;
    const AddItemFn addItem_;
    const ReadItemFn readItem_;
    const ConvertFileTimeFn convertFileTime_;
    const WriteItemFn writeItem_;
    const RemoveItemFn removeItem_;
    const RemoveGroupFn removeGroup_;
    const DisconnectFn disconnect_;
    const LastErrorFn lastError_;
};

}  // namespace

// A non-empty STATION_OPC_LIBRARY always wins; an empty value falls back to the executable's
// folder.
QString opcLibraryPath() {
    const QString configured = qEnvironmentVariable("STATION_OPC_LIBRARY");
    if (!configured.isEmpty()) return configured;
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("libstation-opc.so"));
}

OpcClientLibrary& loadOpcClientLibrary(const QString& path) {
    std::lock_guard lock(loadMutex);
    // The check is made under the lock, so two threads loading at the same time bind one instance.
    // Once a library is loaded, `path` is ignored.
    if (OpcClientLibrary* l = loaded.load()) return *l;
    if (!QFileInfo::exists(path))
        throw OpcLibraryError("OPC client library not found: " + path.toStdString());
    // Kept loaded for the life of the process, as the library is never unloaded.
    auto* library = new QLibrary(path);
    // On a load failure the QLibrary is deleted before throwing, so only a successful load leaves
    // it allocated.
    if (!library->load()) {
        const std::string why = library->errorString().toStdString();
        delete library;
        throw OpcLibraryError("cannot load the OPC client library " + path.toStdString() + ": " +
                              why);
    }
    try {
        auto* bound = new BoundLibrary(*library);
        loaded.store(bound);
        return *bound;
    } catch (...) {
        library->unload();
        delete library;
        throw;
    }
}

// Takes no lock and returns nullptr until a load has succeeded.
OpcClientLibrary* loadedOpcClientLibrary() {
    return loaded.load();
}

}  // namespace capture
