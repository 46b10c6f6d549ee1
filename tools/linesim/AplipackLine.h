// The Aplipack side of the line: line-sim plays the vendor's server, which the
// station connects to as a client, and sends each box's message on that
// connection (one write, code page 1252, no terminator): "AB", the
// pre-label's 7-character alphanumeric id, "X", the product's last 6 digits,
// "0" and the two digits of the pieces, a blank and the kilograms as "dd.dd". There is no reply: a
// box is done when its event row is written and, when accepted, its label printed.
//
// Main thread only.
#pragma once

#include "tools/linesim/LineChannel.h"

#include <cstdint>

namespace linesim {

// The alphanumeric id (ID_ALFA) line-sim gives the run's pre-label `id`, and
// the one of an id that names no pre-label (`known` false). Throws when the
// id does not fit its 6 digits.
QString aplipackAlfa(std::int64_t id, bool known = true);

class AplipackLine : public LineChannel {
public:
    explicit AplipackLine(const ChannelContext& context);
    ~AplipackLine() override;

    void open(const std::vector<PlannedBox>& plan) override;
    bool attach(pid_t station, std::chrono::milliseconds timeout) override;
    bool attached() const override { return connection_ >= 0; }
    void detach() override;
    BoxAnswer play(int index, const PlannedBox& box, std::chrono::milliseconds timeout) override;
    QByteArray expected(const PlannedBox& box) const override { return expectedRowMessage(box); }
    QString timeEnd() const override {
        return QStringLiteral("the event row (rejected) or the label at the printer (accepted)");
    }

    // The box's message as the vendor's server sends it.
    QByteArray reading(const PlannedBox& box, const QString& productCode) const override;

private:
    ChannelContext context_;
    int listener_ = -1;
    int connection_ = -1;
};

}  // namespace linesim
