// StationMessageBoxes: the station window's message boxes: the warnings and
// errors of the equipment code (EquipmentMessages), asked for from any thread
// and shown on the window's thread while the caller waits; the label jobs'
// messages in the standard message window; and the yes/no question before a
// start.
//
// Owned by the window, whose widget parents the boxes.
#pragma once

#include "equipment/ReceiveBuffers.h"

#include <QString>

#include <functional>

class QWidget;

class StationMessageBoxes : public equipment::EquipmentMessages {
public:
    // `monitor`: where the equipment's log lines go (any thread).
    StationMessageBoxes(QWidget& window, std::function<void(const QString&)> monitor);

    void warningBox(const QString& text) override;
    void warningDialog(const QString& text) override;
    void errorMessage(const QString& text) override;
    void monitor(const QString& text) override { monitor_(text); }

    // ExibirMensagemSincronizada: the standard message window at font size
    // `tamanhoFonte`, always with the error sound; returns when closed.
    // Window's thread.
    void labelMessage(const QString& texto, int tamanhoFonte);
    // A yes/no question under the warning caption, "Não" by default. Window's thread.
    bool question(const QString& text);

private:
    // Runs f on the window's thread and waits (boxes asked from another thread).
    void onWindowThread(const std::function<void()>& f);

    QWidget& window_;
    std::function<void(const QString&)> monitor_;
};
