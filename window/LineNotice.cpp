#include "window/LineNotice.h"

#include "capture/ErrorCatalogue.h"
#include "capture/EventLog.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The message of a monitoring line: what follows the time stamp's ": ".
QString messageOf(const QString& line) {
    const qsizetype at = line.indexOf(QLatin1String(": "));
    return at < 0 ? line : line.mid(at + 2);
}

QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// The first double-quoted name in a warning: the port or endpoint it is
// about (some warnings never close the quote: the name ends at the line's end).
QString quotedName(const QString& text) {
    static const QRegularExpression quoted(QStringLiteral("\"([^\"\r\n]+)"));
    const auto m = quoted.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The equipment's monitoring lines for a device that is back.
bool deviceIsBack(const QString& message) {
    return message.contains(QLatin1String(" reaberta")) ||
           message.contains(QLatin1String(" restabelecida"));
}

}  // namespace

void LineNotice::startPressed() {
    devices_.clear();
    stopReason_.clear();
    stopDetail_.clear();
    lastException_.clear();
}

void LineNotice::lineStopped() {
    devices_.clear();
}

void LineNotice::deviceWarning(const QString& text) {
    DeviceMark mark{oneLine(text), quotedName(text)};
    if (mark.text.isEmpty()) return;
    const bool known = std::any_of(devices_.begin(), devices_.end(),
                                   [&](const DeviceMark& d) { return d.text == mark.text; });
    if (!known) devices_.push_back(std::move(mark));
}

void LineNotice::monitoringLine(const QString& line) {
    const QString message = messageOf(line);
    static const QString exceptionPrefix = capture::monitor::excecao(QString());
    if (message.startsWith(exceptionPrefix)) {
        // The log wrote the exception's line breaks as "\n" (and "\r"): they are
        // line breaks again for the operator.
        QString text = message.mid(exceptionPrefix.size());
        text.replace(QLatin1String("\\r\\n"), QLatin1String("\n"));
        text.replace(QLatin1String("\\n"), QLatin1String("\n"));
        text.replace(QLatin1String("\\r"), QLatin1String("\n"));
        lastException_ = text.trimmed();
        return;
    }
    if (deviceIsBack(message)) {
        // The device named in the line is back; a warning that names none
        // ("Balança não localizada!") goes with any device coming back.
        devices_.erase(std::remove_if(devices_.begin(), devices_.end(),
                                      [&](const DeviceMark& d) {
                                          return d.token.isEmpty() || message.contains(d.token);
                                      }),
                       devices_.end());
    }
}

void LineNotice::threadEnded(bool erroThread, const QString& configurationError) {
    if (!erroThread) return;
    if (!configurationError.isEmpty()) {
        stopReason_ = configurationError;
        stopDetail_.clear();
    } else {
        stopReason_ = ErrorCatalogue::text(ErrorCatalogue::ERROR_9999);
        stopDetail_ = lastException_;
    }
}

LineNotice::Level LineNotice::level() const {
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
