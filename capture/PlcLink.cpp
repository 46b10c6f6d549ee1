/*
 * Wraps the OPC client library for one PLC connection. connect() opens the connection and its
 * group, and addItem() maps tag indexes to item handles. read() and write() turn an index into its
 * handle through itemOf(). Writes and disconnect() share writeMutex_, and the flags checked under
 * it mean no write reaches the library after disconnect(), and a DSR = 1 is dropped after stop().
 */
#include "capture/PlcLink.h"

#include "capture/OpcClientLibrary.h"

#include <QDateTime>
#include <QList>

#include <algorithm>

namespace capture {

PlcLink::PlcLink(OpcClientLibrary& library, QString tagWrite, QString tagIdent, QString tagRead)
    : TagWrite(std::move(tagWrite)),
      TagIdent(std::move(tagIdent)),
      TagRead(std::move(tagRead)),
      library_(library) {}

PlcLink::~PlcLink() {
    disconnect();
}

std::int32_t PlcLink::connect(const QByteArray& server) {
    // The server name is cut to 100 bytes. The handle is stored even when it is -1, which read()
    // and write() then treat as not connected.
    const std::int32_t connection = library_.ConnectOPC(QByteArray(), server.left(100), -1);
    myconnectionhandle_ = connection;
    mygrouphandle = library_.AddOPCGroup(connection, QByteArray(), 0, 0.0f);
    // At most 100 names are read, whatever count the server reports.
    const int count = std::min(library_.NumberOfOPCItems(connection), 100);
    QList<QByteArray> names;  // read as the server offers them; nothing else uses them
    for (int i = 0; i < count; ++i) names.append(library_.GetOPCItemName(connection, i));
    return connection;
}

void PlcLink::addItem(int tagIndex, const QByteArray& name) {
    myitemhandle[tagIndex] =
        library_.AddOPCItem(myconnectionhandle_, mygrouphandle, name.left(100));
}

std::int32_t PlcLink::itemOf(int tagIndex) const {
    const auto item = myitemhandle.find(tagIndex);
    if (item == myitemhandle.end())
        throw OpcLibraryError("PLC tag " + std::to_string(tagIndex) + " is not registered");
    return item->second;
}

QString PlcLink::read(int tagIndex) {
    const std::int32_t connection = myconnectionhandle_;
    if (connection == -1)
        throw OpcLibraryError("PLC tag " + std::to_string(tagIndex) + ": not connected");
    QDateTime stamp;
    std::int32_t quality = 0;
    return library_.ReadOPCItem(connection, mygrouphandle, itemOf(tagIndex), stamp, quality)
        .toString();
}

bool PlcLink::write(int tagIndex, const QString& value) {
    std::lock_guard lock(writeMutex_);
    if (disconnected_ || myconnectionhandle_ == -1) return false;
    // Only the exact text "1" on the DSR tag is blocked, so the stop's DSR = 0 still goes out.
    if (stopping_ && tagIndex == kDsr && value == u"1") return false;
    library_.WriteOPCItem(myconnectionhandle_, mygrouphandle, itemOf(tagIndex), value);
    return true;
}

void PlcLink::disconnect() {
    std::lock_guard lock(writeMutex_);
    const std::int32_t connection = myconnectionhandle_;
    // A second call returns here, so the destructor's call after an explicit disconnect() does
    // nothing.
    if (disconnected_ || connection == -1) return;
    disconnected_ = true;
    stopping_ = true;
    for (const auto& [index, item] : myitemhandle)
        library_.RemoveOPCItem(connection, mygrouphandle, item);
    library_.RemoveOPCGroup(connection, mygrouphandle);
    library_.DisconnectOPC(connection);
    myconnectionhandle_ = -1;
}

}  // namespace capture
