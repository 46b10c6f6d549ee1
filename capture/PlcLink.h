// PlcLink: one reading thread's link to its line's PLC ("Asuan" lines): the
// OPC library, the connection and its item group, the items of the 34 tags
// (index 98 = station ready DSR, 99 = data ready DTR, 0..31 = the data tags),
// and the reads and handshake writes made on them.
//
// Threads and order:
//   - connect() and addItem() run on the window's thread while the reading
//     thread is built, before it starts;
//   - read() and write() run on the reading thread; the window's stop calls
//     stop(), write() (DSR = 0) and disconnect() on the window's thread;
//   - writes and disconnect() are serialised by one lock, and once stop()
//     has been called the station-ready announcement (DSR = 1) is no longer
//     written: a stop's DSR = 0 is never followed by a late DSR = 1 of its
//     thread, and nothing is written after disconnect().
// The item handles are fixed once the reading thread starts.
//
// Failures: read() and write() throw OpcLibraryError saying what failed on
// which tag. The link disconnects itself when it is destroyed.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace capture {

class OpcClientLibrary;

class PlcLink {
public:
    static constexpr int kDsr = 98;  // station ready, TagWrite
    static constexpr int kDtr = 99;  // data ready, TagIdent

    // The tag names are those of the station's PLC parameters: TagWrite (DSR),
    // TagIdent (DTR) and TagRead, the base name of the data tags.
    PlcLink(OpcClientLibrary& library, QString tagWrite, QString tagIdent, QString tagRead);
    ~PlcLink();
    PlcLink(const PlcLink&) = delete;
    PlcLink& operator=(const PlcLink&) = delete;

    const QString TagWrite, TagIdent, TagRead;

    // --- set-up (window's thread, before the reading thread starts) --------
    // Connects to the server, adds the item group and reads the server's
    // item names, the library's connection sequence (nothing uses the names).
    // The connection handle, -1 when the server refused.
    std::int32_t connect(const QByteArray& server);
    // Registers the tag under its index. Throws OpcLibraryError.
    void addItem(int tagIndex, const QByteArray& name);
    std::int32_t myconnectionhandle() const { return myconnectionhandle_.load(); }

    // --- reading thread ---------------------------------------------------------
    // The tag's value as text ("" when the tag holds no value).
    QString read(int tagIndex);

    // --- either thread ------------------------------------------------------------
    // Writes the value; false when it was not written because the link is
    // stopping (DSR = 1 only) or disconnected.
    bool write(int tagIndex, const QString& value);
    // The line is stopping: no DSR = 1 from now on. Any thread.
    void stop() { stopping_ = true; }
    bool stopping() const { return stopping_.load(); }
    // Removes the items and the group and disconnects; later reads and writes
    // fail or are skipped. Does nothing when not connected.
    void disconnect();

private:
    std::int32_t itemOf(int tagIndex) const;

    OpcClientLibrary& library_;
    std::atomic<std::int32_t> myconnectionhandle_{-1};
    std::int32_t mygrouphandle = 0;            // fixed once connected
    std::map<int, std::int32_t> myitemhandle;  // tag index -> item; fixed once the thread starts
    std::atomic<bool> stopping_{false};
    std::mutex writeMutex_;      // held across each write and the disconnect
    bool disconnected_ = false;  // guarded by writeMutex_
};

}  // namespace capture
