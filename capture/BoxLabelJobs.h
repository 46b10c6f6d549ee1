// BoxLabelJobs: the label jobs of one reading thread. Builds the label of an
// accepted box or the error label of a rejected one, runs it as a label job
// on the window's device owner and waits for its end or the line's stop.
#pragma once

#include "capture/BoxState.h"
#include "capture/LineContext.h"

#include <QString>

#include <atomic>
#include <memory>
#include <stop_token>

class QObject;

namespace labels {
struct TEtiqueta;
class TGeraEtiquetaTesteira;
}  // namespace labels

namespace capture {

struct StationServices;

class BoxLabelJobs {
public:
    // The jobs print through the devices of `station.deviceOwner`; `stop` is the line's stop.
    BoxLabelJobs(const StationServices& station, std::stop_token stop);

    // The accepted (registered) box's label, from the record kept with its
    // pending row when it has one: the row goes once the printer took the
    // label, or keeps the reason it did not (also in box.motivoEtiqueta).
    // False when none was printed. Throws db::DatabaseError when the row
    // could not be updated after a failed print.
    bool printBoxLabel(const LineContext& line, BoxState& box);
    // The rejected box's error label (the window's ImpressaoErro), best
    // effort: false, with the cause in the monitoring log, when not printed.
    bool printErrorLabel(const LineContext& line, const BoxState& box, int quantidade,
                         const QString& numeroCaixa, double idioma);

private:
    // Starts a label job for `etq` and waits for its end or the line's stop;
    // null when the job could not be started. `pendingEntry` > 0: the entry
    // whose pending row is marked just before the label goes to the printer.
    std::shared_ptr<labels::TGeraEtiquetaTesteira> run(const labels::TEtiqueta& etq,
                                                       double pendingEntry = 0);

    const StationServices& station_;
    QObject* janela_;
    std::stop_token stop_;
    // Set while a label message of this line is open in the window; shared with
    // the queued call that shows it, which may run after the thread ended.
    const std::shared_ptr<std::atomic<bool>> labelMessageOpen_ =
        std::make_shared<std::atomic<bool>>(false);
};

}  // namespace capture
