// StationStatus: the station's status line, under the progress text: the
// conditions that keep boxes from being registered or written, each set and
// cleared by its own source, shown together in a fixed order:
//   - the plant database out of reach: "Banco de dados fora do ar desde
//     HH:MM:SS — N caixas recusadas" (stop colour);
//   - the label printer not ready: "Impressora: sem etiqueta" (stop colour);
//   - rows kept on disk waiting for the database: "N registros aguardando o
//     banco de dados".
// Nothing set: the line is empty (the window hides it).
//
// A plain value, window's thread only; the window draws text() in the stop
// colour when stopColour() and listens for changes through onChanged.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class StationStatus {
public:
    // The database went out of reach at `since` (the first failure); while it
    // lasts, refusedBoxes counts the boxes refused for it.
    void databaseOut(const QDateTime& since, int refusedBoxes);
    void databaseBack();
    // The printer is not ready: `reason` as the operator reads it
    // ("sem etiqueta", "cabeça aberta", ...); empty reason: ready again.
    void printerNotReady(const QString& reason);
    void printerReady();
    // How many rows wait on disk for the database (0: none).
    void rowsWaiting(int count);

    bool empty() const;
    QString text() const;
    bool stopColour() const;

    // Called after every change that alters text() or stopColour().
    std::function<void()> onChanged;

private:
    void changed(const QString& before, bool beforeStop);

    std::optional<QDateTime> databaseSince_;
    int refusedBoxes_ = 0;
    QString printerReason_;
    int rowsWaiting_ = 0;
};
