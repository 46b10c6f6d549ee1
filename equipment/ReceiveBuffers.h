// The station window's receive buffers: what each equipment channel
// delivered, written by the port and socket event handlers (window's thread),
// read and taken by the reading thread; and vControleValor, the last vendor
// message the capture cycle took. One lock guards every field, so a reader
// always sees a whole text.
//
// Readings queue: the reader's codes and the vendor messages (Aplipack,
// Torfresma) are kept in arrival order, each taken once, so a code read or a
// message received while the previous box is weighed or printed waits for
// its turn instead of replacing the one before. A channel holds at most
// kReadingQueueCapacity readings; an arrival beyond that is not queued but
// counted as lost (with its text and connection), and the capture reports
// the loss as a box of its own (an event row) in its place among the
// readings. The scale channels keep only what arrived last: a weighing
// window wants the scale's current frames, not old ones.
//
// Also MonitoringLog, the window's monitoring log, and EquipmentMessages,
// through which the equipment code shows its operator messages.
//
// ReceiveBuffers and MonitoringLog: every method may be called from any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace equipment {

class ReceiveBuffers {
public:
    // Event handlers (window's thread). Packets and socket text arrive as
    // code page 1252 bytes.
    void DataPacketLeitorPacket(QByteArrayView packet);   // trimmed
    void DataPacketBalancaPacket(QByteArrayView packet);  // trimmed
    void ssClientBalancaRead(QByteArrayView data);        // as received
    void ssClientAutomatizacaoRead(QByteArrayView data);  // trimmed
    // As received; `connection` is the server connection it came from (0 = not known).
    void ssServerAutomatizacaoClientRead(QByteArrayView data, std::uint64_t connection = 0);
    // Socket errors are swallowed: the sockets' error handlers keep nothing here.

    enum Channel {
        ComPortLeitor,
        ComPortBalanca,
        ssClientBalanca,
        BalancaIP,
        ssClientAutomatizacao,
        ssServerAutomatizacao,
        ControleValor,
        ChannelCount
    };
    // Readings a queued channel keeps waiting for the capture.
    static constexpr int kReadingQueueCapacity = 32;
    // The reader and vendor channels queue their readings.
    static bool queued(Channel c);

    // A queued channel: the oldest reading waiting (empty when none); any
    // other: its text.
    QString get(Channel c) const;
    // A queued channel: `text` becomes its only reading (empty: none left);
    // any other: replaces its text.
    void set(Channel c, const QString& text);
    // A queued channel: the oldest reading, removed from the queue; any
    // other: the text, leaving the buffer empty.
    QString take(Channel c);
    // Readings waiting on a queued channel.
    int pending(Channel c) const;

    // Readings a full queue could not keep since the last call: how many,
    // the first one's text and connection. Given only once the readings
    // queued before them have been taken (count 0 until then), so the loss
    // is reported where it happened in the order of arrival. Taking it
    // resets the count.
    struct Lost {
        int count = 0;
        QString first;
        std::uint64_t connection = 0;
    };
    Lost takeLost(Channel c);

    // Readings a vendor link refused before queueing them (a connection
    // beyond its readings per second): `count` of them, from `source` (who
    // and why, in words). Counts from the same source add up until taken, so
    // the capture writes one event row per summary at most, and replies to none.
    struct Refused {
        int count = 0;
        QString source;
    };
    void vendorReadingsRefused(Channel c, int count, const QString& source);
    // The oldest summary not taken yet (count 0 when none).
    Refused takeRefused(Channel c);

    QString vRetornoComPortLeitor() const { return get(ComPortLeitor); }
    QString vRetornoComPortBalanca() const { return get(ComPortBalanca); }
    QString vRetornossClientBalanca() const { return get(ssClientBalanca); }
    QString vRetornoBalancaIP() const { return get(BalancaIP); }
    QString vRetornossClientAutomatizacao() const { return get(ssClientAutomatizacao); }
    QString vRetornossServerAutomatizacao() const { return get(ssServerAutomatizacao); }
    QString vControleValor() const { return get(ControleValor); }

    // The vendor message rule: a message is taken when its trimmed text is not
    // empty and differs from vControleValor; the taken message becomes
    // vControleValor. Messages are taken oldest first; one equal to
    // vControleValor (the vendor repeating itself) is passed over and
    // removed, unless both came from known connections that differ: that is
    // the vendor sending a box again on a new connection after the old one
    // dropped before its reply, and it is taken, so the box gets an answer.
    // Returns the trimmed message, or empty when none is waiting;
    // `connection`, when given, receives the connection it came from (0 = not known).
    QString takeVendorMessage(Channel c, std::uint64_t* connection = nullptr);

    // Waiting for a reading without spinning. generation() rises on every
    // write of a channel (set() and the event handlers). waitForChange()
    // sleeps until the generation differs from `seen`, `stop` is true, or the
    // timeout passes; true when a write came. Whoever sets a stop flag calls
    // wakeAll() so that a waiting thread sees it at once.
    std::uint64_t generation() const;
    bool waitForChange(std::uint64_t seen, const std::atomic<bool>& stop,
                       std::chrono::milliseconds timeout);
    void wakeAll();

private:
    struct Reading {
        QString text;
        std::uint64_t connection = 0;  // where it came from (0 = not known)
    };
    // Queues the reading of a queued channel, or replaces the text of another.
    void arrive(Channel c, QString text, std::uint64_t connection);

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // signalled on every write and by wakeAll()
    QString text_[ChannelCount];       // guarded by mutex_; the channels not queued
    std::uint64_t controleConexao_ =
        0;  // guarded by mutex_; vControleValor's connection (0: not known)
    std::deque<Reading> queue_[ChannelCount];    // guarded by mutex_; the queued channels
    Lost lost_[ChannelCount];                    // guarded by mutex_
    std::deque<Refused> refused_[ChannelCount];  // guarded by mutex_
    std::uint64_t generation_ = 0;               // guarded by mutex_
};

// Lines "dd/mm/yyyy hh:mm:ss:zzz: message", kept while monitoring is on. At
// most maxLines are kept (the oldest go first); the window shows them. The
// message's control characters are escaped and it is cut at kMaxLogText
// characters (escapeDeviceText), so every line is one line of bounded size.
class MonitoringLog {
public:
    static constexpr int kDefaultMaxLines = 5000;

    void setEnabled(bool on);
    bool enabled() const;
    void clear();
    void setMaxLines(int n);
    // Adds the line when monitoring is on; optional listener gets it too (the window's view).
    void Monitoragem(const QString& message, const QDateTime& at = QDateTime::currentDateTime());
    QStringList lines() const;
    // The lines added since `cursor` (0 = all kept) and, in `cursor`, where
    // the next call starts: a view appends these instead of redrawing.
    QStringList linesSince(std::uint64_t& cursor) const;
    void setListener(std::function<void(const QString& line)> listener);

    static QString format(const QDateTime& at, const QString& message);

private:
    mutable std::mutex mutex_;
    bool enabled_ = true;
    int maxLines_ = kDefaultMaxLines;
    std::deque<QString> lines_;
    std::uint64_t added_ = 0;  // lines added since construction (the last one's number)
    std::function<void(const QString&)> listener_;
};

// Caption of the station's warning boxes.
inline constexpr char16_t kCaptionAdvertencia[] = u".:: Advertência ::.";

// How the equipment code reaches the operator; the station window implements
// it (message boxes on its thread, lines in its monitoring log).
class EquipmentMessages {
public:
    virtual ~EquipmentMessages() = default;
    // Box with the caption ".:: Advertência ::.", a warning icon and OK.
    virtual void warningBox(const QString& text) = 0;
    // The platform's warning dialog with OK.
    virtual void warningDialog(const QString& text) = 0;
    // Error message with OK (shown on the window's thread).
    virtual void errorMessage(const QString& text) = 0;
    // A monitoring log line.
    virtual void monitor(const QString& text) = 0;
    // The warning box about one device the line goes on without: `device` is
    // its port or endpoint as configured ("COM3", "10.0.0.5:4001"). Shown as
    // warningBox unless the receiver keeps track of devices.
    virtual void deviceWarning(const QString& device, const QString& text) {
        (void)device;
        warningBox(text);
    }
    // A device is back (a serial port reopened, a connection restored after
    // a drop); `device` names it as deviceWarning does. The log line is
    // written as well, through monitor().
    virtual void deviceRestored(const QString& device) { (void)device; }
};

}  // namespace equipment
