#include "tools/linesim/LineChannel.h"

#include "tools/linesim/AplipackLine.h"
#include "tools/linesim/PlcLine.h"
#include "tools/linesim/SerialLine.h"
#include "tools/linesim/EventWatch.h"
#include "tools/linesim/PrinterWatch.h"
#include "tools/linesim/TorfresmaLine.h"

#include "capture/ErrorCatalogue.h"
#include "capture/EventLog.h"

#include <algorithm>
#include <stdexcept>

namespace linesim {

ChannelKind channelOfSupplier(const QString& supplier) {
    if (supplier.isEmpty()) return ChannelKind::Serial;
    if (supplier == u"Torfresma") return ChannelKind::Torfresma;
    if (supplier == u"Aplipack") return ChannelKind::Aplipack;
    if (supplier == u"Asuan") return ChannelKind::Plc;
    throw std::runtime_error(
        QStringLiteral("line-sim plays no \"%1\" line (Torfresma, Aplipack, Asuan, or a serial"
                       " reader and scale)")
            .arg(supplier)
            .toStdString());
}

QString channelName(ChannelKind kind) {
    switch (kind) {
        case ChannelKind::Torfresma:
            return QStringLiteral("Torfresma socket");
        case ChannelKind::Aplipack:
            return QStringLiteral("Aplipack server");
        case ChannelKind::Serial:
            return QStringLiteral("serial reader and scale");
        case ChannelKind::Plc:
            return QStringLiteral("PLC (OPC UA)");
    }
    return {};
}

std::unique_ptr<LineChannel> makeChannel(ChannelKind kind, const ChannelContext& context) {
    switch (kind) {
        case ChannelKind::Torfresma:
            return std::make_unique<TorfresmaChannel>(context);
        case ChannelKind::Aplipack:
            return std::make_unique<AplipackLine>(context);
        case ChannelKind::Serial:
            return std::make_unique<SerialLine>(context);
        case ChannelKind::Plc:
            return std::make_unique<PlcLine>(context);
    }
    return nullptr;
}

QByteArray expectedRowMessage(const PlannedBox& box) {
    return (box.errorCode == 0 ? capture::geradoLoteEntrada() : ErrorCatalogue::text(box.errorCode))
        .toUtf8();
}

BoxAnswer awaitRowAndLabel(const ChannelContext& context,
                           std::chrono::steady_clock::time_point handed,
                           std::chrono::milliseconds timeout) {
    BoxAnswer answer;
    const auto deadline = handed + timeout;
    const std::optional<EventWatch::Row> row = context.events->next(deadline);
    if (!row) return answer;
    answer.outcome = BoxAnswer::Reply;
    answer.reply = row->message.toUtf8();
    answer.accepted = row->entry > 0 && row->message == capture::geradoLoteEntrada();
    // An accepted box is done once its label is at the printer; a label that
    // failed shows as the box's ERROR_9992 row written after the accepted one,
    // which then is the box's answer.
    // The box's later rows are looked at before and after each printer job: an
    // ERROR_9992 row is written before the error label of that failure prints,
    // so a job taken while that row is there is the error label, not the box's.
    bool errorLabelTaken = false;
    if (answer.accepted) {
        const QString labelFailure = ErrorCatalogue::text(ErrorCatalogue::ERROR_9992);
        bool printed = false, rowsWatched = true;
        const auto failureRow = [&] {
            if (!rowsWatched) return false;
            std::optional<EventWatch::Row> later =
                context.events->next(std::chrono::steady_clock::now());
            if (!later) return false;
            if (later->message.startsWith(labelFailure)) {
                answer.reply = later->message.toUtf8();
                answer.accepted = false;
                return true;
            }
            // Another box's row: left for it, and the label awaited alone.
            context.events->putBack(std::move(*later));
            rowsWatched = false;
            return false;
        };
        while (!printed && std::chrono::steady_clock::now() < deadline) {
            if (failureRow()) break;
            printed = context.printer->takeJob(std::min(
                deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
            if (printed && failureRow()) {
                errorLabelTaken = true;
                break;
            }
        }
        if (!printed && answer.accepted) {
            answer.reply += " (no label at the printer)";
            answer.outcome = BoxAnswer::NoReply;
        }
    }
    // The reject path writes the row, then prints the error label before the
    // line's next box is read.
    if (!answer.accepted && context.errorLabels && !errorLabelTaken &&
        !context.printer->takeJob(deadline)) {
        answer.reply += " (no error label at the printer)";
        answer.outcome = BoxAnswer::NoReply;
    }
    answer.nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - handed)
                             .count();
    return answer;
}

}  // namespace linesim
