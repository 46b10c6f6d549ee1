// PendingLabelsPanel: the station window's list of the boxes whose label is
// pending or failed (PendingLabelsModel), with touch-sized buttons "Imprimir
// novamente" and "Cancelar caixa". The window shows it behind a button with
// the count ("Etiquetas pendentes (N)"), which is hidden while none is pending.
// A reprint runs on a thread of its own; the list is read again after it.
//
// Window's thread.
#pragma once

#include "window/PendingLabelsModel.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <thread>

class QLabel;
class QTableWidget;

class PendingLabelsPanel : public QFrame {
    Q_OBJECT
public:
    PendingLabelsPanel(db::Database& database, const QString& estacao, QWidget* parent = nullptr);
    ~PendingLabelsPanel() override;

    // The button that opens and closes the panel (the window places it).
    QPushButton* toggleButton() const { return toggle_.data(); }
    PendingLabelsModel& model() { return model_; }

    // Reads the list again for `line` (0: every line); a failure to read is
    // shown in the panel, not raised.
    void refresh(double line);
    // Asks the operator for the motive; tests replace it. Returns the chosen
    // motive, or an empty text when the operator gave up.
    std::function<QString(const QStringList& motives)> chooseMotive;

signals:
    // A reprint ended: what the operator was told.
    void reprinted(const QString& message);

private:
    void say(const QString& message);
    // Shows the model's rows, `selectedEntry`'s chosen again (else the first).
    void fill(double selectedEntry);
    void reprintSelected();
    void cancelSelected();
    int selectedRow() const;
    QString askMotive(const QStringList& motives);

    PendingLabelsModel model_;
    double line_ = 0;
    QPointer<QPushButton> toggle_;  // placed in the window, which may delete it first
    QTableWidget* table_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* reprint_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::jthread reprinting_;
};
