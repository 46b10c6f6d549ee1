// PendingLabelsModel: what the pending-labels panel shows and does, as a plain
// class the tests drive: this station's boxes whose label the printer has not
// taken (of the line shown, or of every line for "TODAS"), oldest first, each
// with its box number, registration time, failed prints and reason; and the
// operator's two answers for a box: print its label again (the original
// label, through PendingLabelPrinter) or cancel the box with a cancellation
// motive, so that it can be read again.
//
// Window's thread for refresh() and the reads; reprint() waits for the label
// job, so the panel runs it on a thread of its own. Throws db::DatabaseError
// from the statements.
#pragma once

#include "capture/PendingLabels.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace db {
class Database;
}

class PendingLabelsModel {
public:
    struct Row {
        capture::PendingLabel label;
        // Older than the setting, or its print was interrupted: printed only
        // when the operator asks.
        bool waitsForOperator = false;
    };

    PendingLabelsModel(db::Database& database, QString estacao);

    // The line whose boxes are shown; 0 = every line ("TODAS").
    void setLine(double line) { line_ = line; }
    // Reads the pending labels again.
    void refresh();

    const std::vector<Row>& rows() const { return rows_; }
    db::Database& database() const { return database_; }
    int count() const { return static_cast<int>(rows_.size()); }
    // The caption of the window's button: "Etiquetas pendentes (N)".
    QString caption() const;
    // The row's cells: "Caixa", "Registrada", "Tentativas", "Situação".
    static QStringList headers();
    QStringList cells(int row) const;

    // Prints the row's label again. Returns what the operator is told:
    // "Etiqueta da caixa N impressa." or "Etiqueta da caixa N não impressa: why".
    QString reprint(int row);
    // The same for a pending label read before: any thread (it touches no row
    // of a model).
    static QString reprint(db::Database& database, const capture::PendingLabel& label);
    // The cancellation motives for the row's box, as the entry's cancellation
    // keeps them: those of the steps that can fail a registered box's label,
    // "04-Falha na impressão" first, then "02-" and "03-" with the box's reason.
    QStringList cancellationMotives(int row) const;
    // Cancels the row's box with `motivo` (one of cancellationMotives); false,
    // with nothing done, while its label is being printed.
    bool cancel(int row, const QString& motivo);

private:
    const Row& at(int row) const;

    db::Database& database_;
    const QString estacao_;
    double line_ = 0;
    std::vector<Row> rows_;
};
