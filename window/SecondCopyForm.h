// The rules of the "Segunda via" dialog, as a plain class the dialog and the
// tests drive: the motives to choose from, the box the copy is for (typed by
// its number, or the grid row's entry), what stops the copy as the operator
// reads it, and the label record once nothing does.
//
// A copy is refused for a box that is not found or not unique by its number,
// an entry that was undone, a box whose label the printer never took (that is
// not a second copy), a box without a label layout, a station without a
// printer for the box's company, and until a motive is chosen.
//
// Window's thread (or a test): the lookups run on the database given and
// throw db::DatabaseError.
#pragma once

#include "labels/SecondCopy.h"
#include "labels/TEtiqueta.h"

#include <QString>

#include <optional>
#include <vector>

namespace db {
class Database;
}

class SecondCopyForm {
public:
    SecondCopyForm(db::Database& database, QString nomeEstacao);

    // Reads the active motives; none is chosen.
    void load();
    const std::vector<labels::SecondCopyMotive>& motives() const { return motives_; }

    // The box by its number (trimmed), or by the grid row's entry; each
    // looks the box up at once and forgets the previous one.
    void setBoxNumber(const QString& numeroCaixa);
    void setEntry(const db::Value& idLoteEntrada);
    // The box number last looked up (trimmed; the entry's number after setEntry).
    const QString& typedBoxNumber() const { return typed_; }
    // Index into motives(); -1: none.
    void chooseMotive(int index);
    int chosenMotive() const { return motive_; }

    // Why the copy cannot print yet; empty when it can.
    QString problem() const;
    bool canPrint() const { return problem().isEmpty(); }
    // One line on the box found: number, product, weight and copies so far;
    // empty when no single box was found.
    QString boxSummary() const;
    const std::optional<labels::SecondCopyBox>& box() const { return box_; }

    // The copy's label record. REQUIRES: canPrint().
    labels::TEtiqueta label() const;

private:
    void found(std::vector<labels::SecondCopyBox> boxes);

    db::Database& database_;
    const QString nomeEstacao_;
    std::vector<labels::SecondCopyMotive> motives_;
    int motive_ = -1;
    QString typed_;                             // the box number asked for; empty: none
    int matches_ = 0;                           // boxes found with it
    std::optional<labels::SecondCopyBox> box_;  // the single box found
    QString printerPort_;                       // the station's port for the box's company
};
