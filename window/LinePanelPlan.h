// Reads what the order item in progress plans (OrderItemPlan): its planned
// quantity and unit, its order's shift and, for an item planned in
// kilograms, the mean net weight of the boxes packed for it (entries not
// cancelled). Throws db::DatabaseError.
//
// Any thread that owns the session.
#pragma once

#include "window/LinePanelTarget.h"

#include <memory>
#include <optional>

namespace db {
class Session;
}

// nullopt when the item is not found.
std::optional<OrderItemPlan> readOrderItemPlan(const std::shared_ptr<db::Session>& session,
                                               const db::Value& idItemTabelaPcp);
