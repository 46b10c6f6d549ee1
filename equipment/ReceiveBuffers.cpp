#include "ReceiveBuffers.h"

#include "Cp1252.h"
#include "NumberText.h"
#include "equipment/LogText.h"

namespace equipment {

void ReceiveBuffers::DataPacketLeitorPacket(QByteArrayView packet) {
    set(ComPortLeitor, trimControl(fromCp1252(packet)));
}
void ReceiveBuffers::DataPacketBalancaPacket(QByteArrayView packet) {
    set(ComPortBalanca, trimControl(fromCp1252(packet)));
}
void ReceiveBuffers::ssClientBalancaRead(QByteArrayView data) {
    set(ssClientBalanca, fromCp1252(data));
}
void ReceiveBuffers::ssClientAutomatizacaoRead(QByteArrayView data) {
    set(ssClientAutomatizacao, trimControl(fromCp1252(data)));
}
void ReceiveBuffers::ssServerAutomatizacaoClientRead(QByteArrayView data,
                                                     std::uint64_t connection) {
    {
        std::lock_guard lock(mutex_);
        text_[ssServerAutomatizacao] = fromCp1252(data);
        connection_[ssServerAutomatizacao] = connection;
        ++generation_;
    }
    changed_.notify_all();
}

QString ReceiveBuffers::get(Channel c) const {
    std::lock_guard lock(mutex_);
    return text_[c];
}

void ReceiveBuffers::set(Channel c, const QString& text) {
    {
        std::lock_guard lock(mutex_);
        text_[c] = text;
        connection_[c] = 0;
        ++generation_;
    }
    changed_.notify_all();
}

std::uint64_t ReceiveBuffers::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool ReceiveBuffers::waitForChange(std::uint64_t seen, const std::atomic<bool>& stop,
                                   std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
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
    t.swap(text_[c]);
    return t;
}

QString ReceiveBuffers::takeVendorMessage(Channel c, std::uint64_t* connection) {
    std::lock_guard lock(mutex_);
    const QString message = trimControl(text_[c]);
    if (message.isEmpty() || message == text_[ControleValor]) return {};
    text_[ControleValor] = message;
    if (connection) *connection = connection_[c];
    return message;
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
        if (!enabled_) return;
        line = format(at, escapeDeviceText(message, kMaxLogText));
        lines_.push_back(line);
        ++added_;
        while (static_cast<int>(lines_.size()) > maxLines_) lines_.pop_front();
        listener = listener_;
    }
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
