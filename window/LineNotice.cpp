/*
 * Holds the station window's notice: a stop reason with its detail, and the missing-device
 * warnings, fed by the reading thread's events; level() picks which one text() and detail() show.
 */
#include "window/LineNotice.h"

#include "capture/ErrorCatalogue.h"

#include <QStringList>

#include <algorithm>

namespace {

// Puts the warning on one line with whitespace collapsed, so repeats of it compare equal.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// The exception's lines, each ended by "\n" whatever the platform wrote.
QString lines(QString text) {
    // "\r\n" goes first, so it becomes one "\n" rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.trimmed();
}

}  // namespace

void LineNotice::startPressed() {
    devices_.clear();
    stopReason_.clear();
    stopDetail_.clear();
}

void LineNotice::lineStopped() {
    devices_.clear();
}

void LineNotice::deviceChanged(const capture::DeviceEvent& event) {
    if (event.kind == capture::DeviceEvent::Kind::Restored) {
        // A restored device removes its own marks and every mark that names no device.
        std::erase_if(devices_, [&](const DeviceMark& d) {
            return d.device.isEmpty() || d.device == event.device;
        });
        return;
    }
    // A blank warning adds no mark; a warning already held by text is kept once.
    DeviceMark mark{oneLine(event.warning), event.device};
    if (mark.text.isEmpty()) return;
    const bool known = std::any_of(devices_.begin(), devices_.end(),
                                   [&](const DeviceMark& d) { return d.text == mark.text; });
    if (!known) devices_.push_back(std::move(mark));
}

void LineNotice::threadEnded(bool erroThread, const capture::LineStop& stop) {
    // A thread that ended without the error flag leaves the notice as it is.
    if (!erroThread) return;
    if (!stop.configurationError.isEmpty()) {
        stopReason_ = stop.configurationError;
        stopDetail_.clear();
    } else {
        // Without a configuration error, the generic catalogue text, with the exception as detail.
        stopReason_ = ErrorCatalogue::text(ErrorCatalogue::ERROR_9999);
        stopDetail_ = lines(stop.exception);
    }
}

LineNotice::Level LineNotice::level() const {
    // A stop outranks missing devices.
    if (!stopReason_.isEmpty()) return Level::Stopped;
    if (!devices_.empty()) return Level::Device;
    return Level::None;
}

QString LineNotice::text() const {
    switch (level()) {
        case Level::Stopped:
            return QStringLiteral("Linha parada: ") + stopReason_;
        case Level::Device: {
            QStringList texts;
            for (const DeviceMark& d : devices_) texts << d.text;
            return QStringLiteral("Dispositivo ausente: ") + texts.join(QStringLiteral(" | "));
        }
        case Level::None:
            break;
    }
    return {};
}

QString LineNotice::detail() const {
    return level() == Level::Stopped ? stopDetail_ : QString();
}
