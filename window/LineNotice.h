// LineNotice: the notice the station window shows under its progress text, so
// that the operator sees without the monitoring log why the line stopped and
// which device the running line does without.
//
// - A stop caused by the reading thread (vErroThread) gives the stop reason:
//   the configuration error of the PLC link (ERROR_9993 to ERROR_9996), or
//   "ERROR_9999: Erro geral" with the exception that ended the thread. It
//   stays until the next start press.
// - A device warning shown while the line starts or runs ("Porta de
//   Comunicação parametrizada ... não existe", "Balança não localizada!")
//   marks that device missing until the thread tells that it is back (a
//   warning that names no device goes with any device coming back), or the
//   line stops.
//
// A plain value fed by the window with the reading thread's events (window's
// thread only); the window draws text() and detail() in its progress panel.
#pragma once

#include "capture/StationWindowLink.h"

#include <QString>

#include <vector>

class LineNotice {
public:
    enum class Level {
        None,     // nothing to show
        Device,   // the line runs without a device
        Stopped,  // the thread stopped the line
    };

    // The start button was pressed to start: everything shown is forgotten.
    void startPressed();
    // The line is stopped (by the operator, the end handler or an abandoned
    // start): the device marks go, a stop reason stays.
    void lineStopped();
    // A device missing (its warning, as shown in its box) or back.
    void deviceChanged(const capture::DeviceEvent& event);
    // The reading thread ended; erroThread is vErroThread.
    void threadEnded(bool erroThread, const capture::LineStop& stop);

    Level level() const;
    // One line: what happened ("Linha parada: ERROR_9999: Erro geral",
    // "Dispositivo ausente: ..."); empty at Level::None.
    QString text() const;
    // The technical detail below it (the exception's text, its lines separated
    // by "\n"); may be empty.
    QString detail() const;

private:
    struct DeviceMark {
        QString text;    // the warning, on one line
        QString device;  // the port or endpoint it is about; empty: none named
    };
    std::vector<DeviceMark> devices_;
    QString stopReason_;
    QString stopDetail_;
};
