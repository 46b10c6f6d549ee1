/*
 * Keeps the newest label per production line under one mutex and stamps each with a process-wide
 * sequence, which last(0) uses to pick the newest across lines. Listeners are called under a
 * separate mutex that unsubscribe also takes.
 */
#include "labels/LastPrintedLabels.h"

namespace labels {

void LastPrintedLabels::record(std::int64_t idLinhaProducao, const QString& numeroCaixa,
                               const QByteArray& zpl, int dpi) {
    // A blank text neither replaces the line's label nor uses up a sequence number.
    if (zpl.trimmed().isEmpty()) return;
    PrintedLabel label{idLinhaProducao, numeroCaixa, zpl, dpi, 0};
    {
        std::lock_guard lock(mutex_);
        label.sequence = ++sequence_;
        byLine_[idLinhaProducao] = label;
    }
    // mutex_ is already released here, so a listener may call last() without blocking on it.
    std::lock_guard lock(listenersMutex_);
    for (const auto& [id, listener] : listeners_) listener(label);
}

std::optional<PrintedLabel> LastPrintedLabels::last(std::int64_t idLinhaProducao) const {
    std::lock_guard lock(mutex_);
    if (idLinhaProducao != 0) {
        const auto it = byLine_.find(idLinhaProducao);
        if (it == byLine_.end()) return std::nullopt;
        return it->second;
    }
    const PrintedLabel* newest = nullptr;
    for (const auto& [line, label] : byLine_)
        if (!newest || label.sequence > newest->sequence) newest = &label;
    if (!newest) return std::nullopt;
    return *newest;
}

int LastPrintedLabels::subscribe(Listener listener) {
    std::lock_guard lock(listenersMutex_);
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void LastPrintedLabels::unsubscribe(int id) {
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

LastPrintedLabels& LastPrintedLabels::process() {
    static LastPrintedLabels labels;
    return labels;
}

int dpiOfResolutionCode(const QString& code) {
    const QString c = code.trimmed();
    return c == u"1" ? 203 : c == u"2" ? 300 : c == u"3" ? 600 : 0;
}

}  // namespace labels
