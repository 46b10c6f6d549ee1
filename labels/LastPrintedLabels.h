// LastPrintedLabels: the last label each production line printed, as its
// label jobs sent it to the printer, for the station window's picture of it.
//
// A label counts once its text has gone to the printer (port, network
// printer or spooler); labels that were never sent do not. Of several, the
// one sent last is the line's last label, whichever job sent it. A line of
// 0 asks for the last label of any line (the window's "TODAS").
//
// Threads: every member may be called from any thread. Listeners run on the
// thread that records the label, after the record is made; they must be
// quick (hand the label to their own thread) and must not call subscribe or
// unsubscribe. unsubscribe returns only once the listener is no longer
// running, so an owner may go away right after it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace labels {

struct PrintedLabel {
    std::int64_t idLinhaProducao = 0;
    QString numeroCaixa;
    QByteArray zpl;              // as the printer received it
    int dpi = 0;                 // the printer's resolution, 0 when not known
    std::uint64_t sequence = 0;  // order of sending in the process, from 1
};

class LastPrintedLabels {
public:
    using Listener = std::function<void(const PrintedLabel&)>;

    // Records a label sent to the printer. A blank text (nothing was sent) is
    // not recorded.
    void record(std::int64_t idLinhaProducao, const QString& numeroCaixa, const QByteArray& zpl,
                int dpi);
    // The last label of the line (0: of any line); nullopt when none.
    std::optional<PrintedLabel> last(std::int64_t idLinhaProducao) const;

    // Listeners hear every recorded label. subscribe returns the id unsubscribe takes.
    int subscribe(Listener listener);
    void unsubscribe(int id);

    // The process's record, which the label jobs report to.
    static LastPrintedLabels& process();

private:
    mutable std::mutex mutex_;
    std::map<std::int64_t, PrintedLabel> byLine_;  // guarded by mutex_
    std::uint64_t sequence_ = 0;                   // guarded by mutex_

    std::mutex listenersMutex_;          // held while listeners run
    std::map<int, Listener> listeners_;  // guarded by listenersMutex_
    int nextListener_ = 1;               // guarded by listenersMutex_
};

// The printer resolution of a station's ZPL resolution code ("1" 203 dpi,
// "2" 300, "3" 600); 0 for any other code.
int dpiOfResolutionCode(const QString& code);

}  // namespace labels
