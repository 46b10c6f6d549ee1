// The demo plant: two companies, five automated lines (one per conveyor
// supplier plus a reader-and-IP-scale line), the station LINHA01, products,
// orders programmed for the current production day, a few hundred
// pre-labels, layouts and a day of event rows, so that every behaviour of the
// station can be seen on real data: among them a standard-weight product
// (100102), a concluded order item (100104 on lines 1 to 3), a product
// ordered on another company's line only (200101), sample pre-labels without
// a collection date (every 25th), and an export product (100105, pre-labels
// 301-340 on line 1) whose destination groups boxes into separation lots with
// first, last and random samples. Dates follow the day it is built.
//
// Runs on the caller's thread on the session given, in one transaction.
#pragma once

#include "database/Session.h"

#include <QDateTime>
#include <QString>

namespace plant {

// Fills a freshly created plant (createPlant) with the demo data. `now` is
// the moment the demo is built for (the server's time). The session's
// database user gets the demo lines. Throws DatabaseError; nothing stays on
// failure.
void buildDemoPlant(db::Session& session, const QDateTime& now);

// The station name the demo's peripheral parameters are written for.
inline constexpr const char* kDemoStation = "LINHA01";

// The demo station's label printer port: a file in the user's data folder
// (~/.local/share/station/etiqueta-demo.zpl), rewritten by every label.
QString demoLabelPort();
// The demo's GS1-128 case label (a ZPL template layout).
inline constexpr int kDemoCaseLabelLayout = 10;

}  // namespace plant
