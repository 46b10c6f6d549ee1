/*
 * Plans a run's boxes in two passes over one seed: kinds() draws each box's kind from an mt19937
 * seeded with the run's seed, and planBoxes() then gives every kind a pre-label, a weight, the
 * reading the line sends and the reply the station must give. preLabelsNeeded() replays the same
 * kinds() sequence, so the count it returns matches what planBoxes() takes from `fresh` for the
 * same settings. The caller creates that many pre-labels and passes their ids in.
 */
#include "tools/linesim/BoxPlan.h"

#include "capture/ErrorCatalogue.h"
#include "equipment/Cp1252.h"
#include "equipment/VendorLinks.h"

#include <random>
#include <stdexcept>

namespace linesim {
namespace {

// The kinds of the run's boxes in order; a repeated box needs an accepted
// one before it, else it becomes an unknown pre-label.
std::vector<BoxKind> kinds(const PlanSettings& s) {
    // Each call builds the same generator from s.seed, so planBoxes() and preLabelsNeeded() see
    // the same kinds in the same order for equal settings.
    std::mt19937 random(s.seed);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::vector<BoxKind> out;
    out.reserve(static_cast<size_t>(s.boxes));
    int bad = 0;
    bool anyGood = false;
    for (int i = 0; i < s.boxes; ++i) {
        if (share(random) >= s.badShare) {
            out.push_back(BoxKind::Good);
            anyGood = true;
            continue;
        }
        static constexpr BoxKind cycle[] = {BoxKind::UnknownPreLabel, BoxKind::OverWeight,
                                            BoxKind::Repeated};
        // Bad boxes take the three kinds in turn, counted over bad boxes only. `bad` advances even
        // when a Repeated is turned into an unknown pre-label, so the cycle keeps its place. For
        // example, a first bad box drawn before any good one is UnknownPreLabel, and a third bad
        // box at that point is also UnknownPreLabel.
        BoxKind k = cycle[bad++ % 3];
        if (k == BoxKind::Repeated && !anyGood) k = BoxKind::UnknownPreLabel;
        out.push_back(k);
    }
    return out;
}

// Weights in steps of 10 g, which every line's readings can carry (the
// Aplipack message's "dd.dd" kilograms, the scale's 4 digits of 10 g).
qint64 tenGrams(qint64 grams) {
    // Rounds down by integer division, e.g. 18237 g becomes 18230 g.
    return grams / 10 * 10;
}

QByteArray reading(const QString& product, std::int64_t preLabel, int pieces, qint64 grams) {
    return QStringLiteral("%1%2R10%3%%4g")
        .arg(product)
        .arg(static_cast<qlonglong>(preLabel), 10, 10, QLatin1Char('0'))
        .arg(pieces, 2, 10, QLatin1Char('0'))
        .arg(grams)
        .toLatin1();
}

QByteArray rejected(int code) {
    return equipment::toCp1252(equipment::respostaTorfresmaRejeitada(ErrorCatalogue::text(code)));
}

}  // namespace

int preLabelsNeeded(const PlanSettings& settings) {
    int n = 0;
    for (BoxKind k : kinds(settings))
        if (k == BoxKind::Good || k == BoxKind::OverWeight) ++n;
    return n;
}

std::vector<PlannedBox> planBoxes(const PlanSettings& s, const std::vector<std::int64_t>& fresh) {
    if (s.pieces < 0 || s.pieces > 99)
        throw std::invalid_argument("line-sim: a reading holds 0 to 99 pieces");
    // This is a second generator, seeded from the same seed, for weights and picks. kinds() keeps
    // its own stream and is not disturbed by how many weights are drawn here.
    std::mt19937 random(s.seed ^ 0x5bd1e995u);
    std::uniform_int_distribution<qint64> weight(s.goodMinGrams, s.goodMaxGrams);
    std::uniform_int_distribution<size_t> pick;
    std::vector<PlannedBox> plan;
    std::vector<size_t> accepted;  // indexes of good boxes so far
    size_t nextFresh = 0;
    std::int64_t nextUnknown = s.unknownBase;
    const QByteArray ok = equipment::toCp1252(equipment::respostaTorfresmaOk());
    for (BoxKind k : kinds(s)) {
        PlannedBox b;
        b.kind = k;
        switch (k) {
            case BoxKind::Good:
            case BoxKind::OverWeight:
                if (nextFresh >= fresh.size())
                    throw std::logic_error("line-sim: fewer fresh pre-labels than planned boxes");
                b.preLabel = fresh[nextFresh++];
                b.grams = k == BoxKind::Good ? tenGrams(weight(random)) : tenGrams(s.overGrams);
                b.errorCode = k == BoxKind::Good ? 0 : ErrorCatalogue::ERROR_0009;
                break;
            case BoxKind::UnknownPreLabel:
                b.preLabel = nextUnknown++;
                b.grams = tenGrams(weight(random));
                b.errorCode = ErrorCatalogue::ERROR_0004;
                break;
            case BoxKind::Repeated: {
                // `accepted` is not empty here, because kinds() turns a Repeated with no earlier
                // Good box into an unknown pre-label. The box copies the pre-label of a uniformly
                // chosen earlier good box.
                const PlannedBox& first = plan[accepted[pick(
                    random, decltype(pick)::param_type(0, accepted.size() - 1))]];
                b.preLabel = first.preLabel;
                // Another weight: the same message twice in a row is no box at all.
                b.grams = first.grams + 10 * (1 + static_cast<qint64>(plan.size() % 7));
                b.errorCode = ErrorCatalogue::ERROR_0005;
                break;
            }
        }
        b.reading = reading(s.productCode, b.preLabel, s.pieces, b.grams);
        b.reply = b.errorCode == 0 ? ok : rejected(b.errorCode);
        // Only Good boxes can be repeated later. Over-weight boxes also use fresh pre-labels, but
        // they are rejected, so they never enter `accepted`.
        if (k == BoxKind::Good) accepted.push_back(plan.size());
        plan.push_back(std::move(b));
    }
    return plan;
}

QString kindName(BoxKind kind) {
    switch (kind) {
        case BoxKind::Good:
            return QStringLiteral("good");
        case BoxKind::UnknownPreLabel:
            return QStringLiteral("unknown pre-label");
        case BoxKind::OverWeight:
            return QStringLiteral("over weight");
        case BoxKind::Repeated:
            return QStringLiteral("repeated box");
    }
    return {};
}

}  // namespace linesim
