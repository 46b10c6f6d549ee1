// The target line on the line panel's hour chart: the boxes per hour the
// order item in progress asks for, over the hours of its order's shift. The
// rate comes only from what the order says: the item's planned quantity over
// the length of the order's shift, in boxes (an item planned in kilograms
// through the mean net weight of the boxes packed for it so far). Without a
// shift, a planned quantity or, for kilograms, a packed box, there is no
// rate and no line.
//
// Pure functions; any thread; Qt Core only.
#pragma once

#include "window/LineFigures.h"

#include <QPointF>
#include <QTime>

#include <optional>
#include <vector>

// What the order item in progress plans, and when its order is produced.
struct OrderItemPlan {
    double planned = 0;        // quantidade_produzir, in the item's unit
    bool inKilograms = false;  // tipo_unidade_medida "P"; boxes otherwise
    double kgPerBox = 0;       // kilograms items: mean net kg of the item's boxes (0: none yet)
    QTime shiftStart;          // the order's shift ("HH:MM"); invalid: the order has none
    QTime shiftEnd;            // before shiftStart: the shift runs past midnight
};

// The boxes per hour the plan asks for; nullopt when the plan does not say.
std::optional<double> targetBoxesPerHour(const OrderItemPlan& plan);

// The target line over the hour chart, whose bar i stands at x = i: one
// polyline per run of hours within the shift, each hour at the rate times the
// part of the hour the shift covers (a shift starting at 06:30 asks half the
// rate in its first hour). Empty without a rate.
std::vector<std::vector<QPointF>> targetLines(const std::vector<LineHour>& hours,
                                              const OrderItemPlan& plan);
