/*
 * Turns each port and socket arrival into text under one mutex. The reader and vendor channels
 * append to bounded queues and count overflow as lost; the scale channels keep only their latest
 * text. Every write raises a generation counter and notifies a condition variable, so the reading
 * thread sleeps in waitForChange instead of polling. takeVendorMessage drains a vendor queue into
 * the ControleValor text and skips repeats. MonitoringLog keeps a bounded, numbered list of
 * timestamped lines.
 */
#include "equipment/ReceiveBuffers.h"

#include "equipment/Cp1252.h"
#include "equipment/NumberText.h"
#include "equipment/LogText.h"

#include <algorithm>

namespace equipment {

void ReceiveBuffers::DataPacketLeitorPacket(QByteArrayView packet) {
    // Serial packets are trimmed of control characters before arriving; connection 0 marks their
    // source as not known.
    arrive(ComPortLeitor, trimControl(fromCp1252(packet)), 0);
}
void ReceiveBuffers::DataPacketBalancaPacket(QByteArrayView packet) {
    arrive(ComPortBalanca, trimControl(fromCp1252(packet)), 0);
}
void ReceiveBuffers::ssClientBalancaRead(QByteArrayView data) {
    arrive(ssClientBalanca, fromCp1252(data), 0);
}
void ReceiveBuffers::ssClientAutomatizacaoRead(QByteArrayView data) {
    arrive(ssClientAutomatizacao, trimControl(fromCp1252(data)), 0);
}
void ReceiveBuffers::ssServerAutomatizacaoClientRead(QByteArrayView data,
                                                     std::uint64_t connection) {
    // Server text keeps its control characters here; takeVendorMessage trims it when taken, and
    // the connection goes along for its repeat rule.
    arrive(ssServerAutomatizacao, fromCp1252(data), connection);
}

bool ReceiveBuffers::queued(Channel c) {
    return c == ComPortLeitor || c == ssClientAutomatizacao || c == ssServerAutomatizacao;
}

void ReceiveBuffers::arrive(Channel c, QString text, std::uint64_t connection) {
    {
        std::lock_guard lock(mutex_);
        // Not queued: the new text replaces the old even when empty, so an empty scale frame
        // clears the channel.
        if (!queued(c)) {
            text_[c] = std::move(text);
        } else if (text.isEmpty()) {
            // An empty packet is no reading (a reader sending only its start and stop texts).
        } else if (static_cast<int>(queue_[c].size()) < kReadingQueueCapacity) {
            queue_[c].push_back({std::move(text), connection});
        } else {
            Lost& lost = lost_[c];
            // Only the first lost reading's text and connection are kept; later ones only raise
            // the count, e.g. three overflows give count 3 with the first one's text.
            if (lost.count++ == 0) {
                lost.first = std::move(text);
                lost.connection = connection;
            }
        }
        // Raised even for an ignored empty reading, so a waiter wakes and checks again.
        ++generation_;
    }
    changed_.notify_all();
}

QString ReceiveBuffers::get(Channel c) const {
    std::lock_guard lock(mutex_);
    if (queued(c)) return queue_[c].empty() ? QString() : queue_[c].front().text;
    return text_[c];
}

void ReceiveBuffers::set(Channel c, const QString& text) {
    {
        std::lock_guard lock(mutex_);
        if (queued(c)) {
            queue_[c].clear();
            if (!text.isEmpty()) queue_[c].push_back({text, 0});
        } else {
            text_[c] = text;
            // A direct set of ControleValor forgets its connection, so the next message equal to
            // it is skipped whatever connection it comes from.
            if (c == ControleValor) controleConexao_ = 0;
        }
        ++generation_;
    }
    changed_.notify_all();
}

int ReceiveBuffers::pending(Channel c) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_[c].size());
}

ReceiveBuffers::Lost ReceiveBuffers::takeLost(Channel c) {
    std::lock_guard lock(mutex_);
    Lost lost;
    // Handed over only while the queue is empty; the swap leaves a zeroed Lost behind, which
    // resets the count.
    if (queue_[c].empty()) std::swap(lost, lost_[c]);
    return lost;
}

void ReceiveBuffers::vendorReadingsRefused(Channel c, int count, const QString& source) {
    // A few sources at most: a capture held up (the database out of reach)
    // finds one summary per source, not one per second.
    constexpr std::size_t kMaxSources = 8;
    if (count <= 0) return;
    {
        std::lock_guard lock(mutex_);
        std::deque<Refused>& waiting = refused_[c];
        auto same = std::find_if(waiting.begin(), waiting.end(),
                                 [&](const Refused& r) { return r.source == source; });
        // Full and the source is new: the count is merged into the newest summary under that
        // summary's source, e.g. with eight sources waiting, a ninth adds to the eighth.
        if (same == waiting.end() && waiting.size() >= kMaxSources) same = waiting.end() - 1;
        if (same != waiting.end())
            same->count += count;
        else
            waiting.push_back({count, source});
        ++generation_;
    }
    changed_.notify_all();
}

ReceiveBuffers::Refused ReceiveBuffers::takeRefused(Channel c) {
    std::lock_guard lock(mutex_);
    Refused r;
    if (!refused_[c].empty()) {
        r = std::move(refused_[c].front());
        refused_[c].pop_front();
    }
    return r;
}

std::uint64_t ReceiveBuffers::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool ReceiveBuffers::waitForChange(std::uint64_t seen, const std::atomic<bool>& stop,
                                   std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wake-ups; a stop alone ends the wait, but the result
    // is false unless a write also came.
    changed_.wait_for(lock, timeout, [&] { return generation_ != seen || stop.load(); });
    return generation_ != seen;
}

void ReceiveBuffers::wakeAll() {
    // Taking the lock orders the caller's stop flag before the waiter's check.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

QString ReceiveBuffers::take(Channel c) {
    std::lock_guard lock(mutex_);
    QString t;
    if (queued(c)) {
        if (!queue_[c].empty()) {
            t = std::move(queue_[c].front().text);
            queue_[c].pop_front();
        }
    } else {
        t.swap(text_[c]);
    }
    return t;
}

QString ReceiveBuffers::takeVendorMessage(Channel c, std::uint64_t* connection) {
    std::lock_guard lock(mutex_);
    std::deque<Reading>& queue = queue_[c];
    while (!queue.empty()) {
        Reading r = std::move(queue.front());
        queue.pop_front();
        const QString message = trimControl(r.text);
        // Blank after trimming: dropped from the queue without becoming the control value.
        if (message.isEmpty()) continue;
        const bool otherConnection =
            r.connection != 0 && controleConexao_ != 0 && r.connection != controleConexao_;
        // A repeat from the same or an unknown connection is dropped; e.g. with control "A" from
        // connection 5, an "A" from 7 is taken, while one from 5 or 0 is not.
        if (message == text_[ControleValor] && !otherConnection) continue;
        text_[ControleValor] = message;
        controleConexao_ = r.connection;
        if (connection) *connection = r.connection;
        return message;
    }
    return {};
}

void MonitoringLog::setEnabled(bool on) {
    std::lock_guard lock(mutex_);
    enabled_ = on;
}

bool MonitoringLog::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void MonitoringLog::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void MonitoringLog::setMaxLines(int n) {
    std::lock_guard lock(mutex_);
    // At least one line is kept; a lower limit trims the kept lines at once.
    maxLines_ = std::max(1, n);
    while (static_cast<int>(lines_.size()) > maxLines_) lines_.pop_front();
}

QString MonitoringLog::format(const QDateTime& at, const QString& message) {
    return at.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss:zzz")) + QStringLiteral(": ") + message;
}

void MonitoringLog::Monitoragem(const QString& message, const QDateTime& at) {
    std::function<void(const QString&)> listener;
    QString line;
    {
        std::lock_guard lock(mutex_);
        // With monitoring off the message is neither kept nor counted, so linesSince cursors do
        // not move.
        if (!enabled_) return;
        line = format(at, escapeDeviceText(message, kMaxLogText));
        lines_.push_back(line);
        ++added_;
        while (static_cast<int>(lines_.size()) > maxLines_) lines_.pop_front();
        listener = listener_;
    }
    // The listener is called outside the lock from a copy, so it may call back into the log
    // without deadlock.
    if (listener) listener(line);
}

QStringList MonitoringLog::lines() const {
    std::lock_guard lock(mutex_);
    return QStringList(lines_.begin(), lines_.end());
}

QStringList MonitoringLog::linesSince(std::uint64_t& cursor) const {
    std::lock_guard lock(mutex_);
    // lines_ holds the lines numbered added_ - size + 1 .. added_.
    const std::uint64_t kept = lines_.size();
    // E.g. added_ 120, cursor 100, 10 lines kept: 20 wanted, 10 returned, cursor set to 120; lines
    // already dropped by the limit are skipped.
    const std::uint64_t wanted = added_ > cursor ? added_ - cursor : 0;
    const auto count = static_cast<qsizetype>(std::min(wanted, kept));
    cursor = added_;
    return QStringList(lines_.end() - count, lines_.end());
}

void MonitoringLog::setListener(std::function<void(const QString&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

}  // namespace equipment
