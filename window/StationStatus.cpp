/*
 * Holds three independent conditions: database outage, printer not ready, and rows waiting on
 * disk. Each setter records `text()` and `stopColour()`, changes only its own field, then
 * `changed` compares. `onChanged` fires only when the shown text or colour actually differs.
 * `text` lists the present conditions in a fixed order, joined by "  |  ".
 */
#include "window/StationStatus.h"

#include <QLocale>
#include <QStringList>

void StationStatus::databaseOut(const QDateTime& since, int refusedBoxes) {
    const QString before = text();
    const bool beforeStop = stopColour();
    // Only the first failure time is kept. Out at 10:00:00 and reported again at 10:05 with 3
    // boxes, it shows "desde 10:00:00 — 3 caixas recusadas".
    if (!databaseSince_) databaseSince_ = since;
    refusedBoxes_ = refusedBoxes;
    changed(before, beforeStop);
}

void StationStatus::databaseBack() {
    const QString before = text();
    const bool beforeStop = stopColour();
    databaseSince_.reset();
    refusedBoxes_ = 0;
    changed(before, beforeStop);
}

void StationStatus::printerNotReady(const QString& reason) {
    // An empty reason means ready, so it clears the condition rather than storing an empty text.
    if (reason.isEmpty()) return printerReady();
    const QString before = text();
    const bool beforeStop = stopColour();
    printerReason_ = reason;
    changed(before, beforeStop);
}

void StationStatus::printerReady() {
    const QString before = text();
    const bool beforeStop = stopColour();
    printerReason_.clear();
    changed(before, beforeStop);
}

void StationStatus::rowsWaiting(int count) {
    const QString before = text();
    const bool beforeStop = stopColour();
    // Negative counts clamp to 0, which hides this part.
    rowsWaiting_ = count < 0 ? 0 : count;
    changed(before, beforeStop);
}

bool StationStatus::empty() const {
    return !databaseSince_ && printerReason_.isEmpty() && rowsWaiting_ == 0;
}

QString StationStatus::text() const {
    QStringList parts;
    if (databaseSince_) {
        // The singular form is used only for exactly 1; 0 reads "0 caixas recusadas".
        const QString boxes = refusedBoxes_ == 1
                                  ? QStringLiteral("1 caixa recusada")
                                  : QStringLiteral("%1 caixas recusadas").arg(refusedBoxes_);
        parts << QStringLiteral("Banco de dados fora do ar desde %1 — %2")
                     .arg(databaseSince_->toString(QStringLiteral("HH:mm:ss")), boxes);
    }
    if (!printerReason_.isEmpty()) parts << QStringLiteral("Impressora: ") + printerReason_;
    // The Brazilian locale groups thousands, so 1500 shows as "1.500".
    if (rowsWaiting_ > 0)
        parts << (rowsWaiting_ == 1 ? QStringLiteral("1 registro aguardando o banco de dados")
                                    : QStringLiteral("%1 registros aguardando o banco de dados")
                                          .arg(QLocale(QLocale::Portuguese, QLocale::Brazil)
                                                   .toString(rowsWaiting_)));
    return parts.join(QStringLiteral("  |  "));
}

bool StationStatus::stopColour() const {
    // Rows waiting alone never turn the line to the stop colour.
    return databaseSince_.has_value() || !printerReason_.isEmpty();
}

void StationStatus::changed(const QString& before, bool beforeStop) {
    // Repeating an unchanged value, or having no listener, triggers no call.
    if ((text() != before || stopColour() != beforeStop) && onChanged) onChanged();
}
