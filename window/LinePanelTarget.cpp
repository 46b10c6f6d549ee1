#include "window/LinePanelTarget.h"

#include <algorithm>

namespace {

constexpr int kDayMinutes = 24 * 60;

int minuteOfDay(const QTime& t) {
    return t.hour() * 60 + t.minute();
}

// The shift's length in minutes (0: none or empty).
int shiftMinutes(const OrderItemPlan& plan) {
    if (!plan.shiftStart.isValid() || !plan.shiftEnd.isValid()) return 0;
    const int start = minuteOfDay(plan.shiftStart), end = minuteOfDay(plan.shiftEnd);
    return end >= start ? end - start : kDayMinutes - start + end;
}

// Minutes of [from, from + 60) that lie within the shift, `from` a minute of the day.
int minutesInShift(int from, const OrderItemPlan& plan) {
    const int start = minuteOfDay(plan.shiftStart), end = minuteOfDay(plan.shiftEnd);
    auto overlap = [from](int a, int b) {
        return std::max(0, std::min(from + 60, b) - std::max(from, a));
    };
    if (start <= end) return overlap(start, end) + overlap(start + kDayMinutes, end + kDayMinutes);
    // Past midnight: the evening part, and the morning part of the same day
    // and (for an hour running past midnight) of the next.
    return overlap(start, kDayMinutes) + overlap(0, end) + overlap(kDayMinutes, kDayMinutes + end);
}

}  // namespace

std::optional<double> targetBoxesPerHour(const OrderItemPlan& plan) {
    const int minutes = shiftMinutes(plan);
    if (minutes <= 0 || plan.planned <= 0) return std::nullopt;
    double boxes = plan.planned;
    if (plan.inKilograms) {
        if (plan.kgPerBox <= 0) return std::nullopt;
        boxes = plan.planned / plan.kgPerBox;
    }
    return boxes * 60.0 / minutes;
}

std::vector<std::vector<QPointF>> targetLines(const std::vector<LineHour>& hours,
                                              const OrderItemPlan& plan) {
    std::vector<std::vector<QPointF>> lines;
    const std::optional<double> rate = targetBoxesPerHour(plan);
    if (!rate) return lines;
    bool open = false;  // the last hour was within the shift
    for (size_t i = 0; i < hours.size(); ++i) {
        const int within = minutesInShift(minuteOfDay(hours[i].start.time()), plan);
        if (within == 0) {
            open = false;
            continue;
        }
        if (!open) lines.emplace_back();
        open = true;
        const double target = *rate * within / 60.0;
        const double x = static_cast<double>(i);
        std::vector<QPointF>& line = lines.back();
        // A level held from the hour before goes on; a new one steps at the bars' border.
        if (!line.empty() && line.back().y() == target) {
            line.back().setX(x + 0.5);
        } else {
            line.emplace_back(x - 0.5, target);
            line.emplace_back(x + 0.5, target);
        }
    }
    return lines;
}
