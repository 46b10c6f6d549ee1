// LineNotice: the notice the station window shows under its progress text, so
// that the operator sees without the monitoring log why the line stopped and
// which device the running line does without.
//
// - A stop caused by the reading thread (vErroThread) gives the stop reason:
//   the configuration error of the PLC link (ERROR_9993 to ERROR_9996), or
//   "ERROR_9999: Erro geral" with the exception the thread logged. It stays
//   until the next start press.
// - A device warning shown while the line starts or runs ("Porta de
//   Comunicação parametrizada ... não existe", "Balança não localizada!")
//   marks that device missing until the monitoring log tells that a port was
//   reopened or a connection restored, or the line stops.
//
// A plain value fed by the window (window's thread only); the window draws
// text() and detail() in its progress panel.
#pragma once

#include <QString>
#include <QStringList>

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
    // A warning of the device set-up or the equipment links, as shown in its box.
    void deviceWarning(const QString& text);
    // A line of the monitoring log ("dd/mm/yyyy hh:mm:ss:zzz: message").
    void monitoringLine(const QString& line);
    // The reading thread ended; erroThread is vErroThread, configurationError
    // the event text of a PLC link that could not be set up (empty otherwise).
    void threadEnded(bool erroThread, const QString& configurationError);

    Level level() const;
    // One line: what happened ("Linha parada: ERROR_9999: Erro geral",
    // "Dispositivo ausente: ..."); empty at Level::None.
    QString text() const;
    // The technical detail below it (the exception's text, its lines separated
    // by "\n"); may be empty.
    QString detail() const;

private:
    struct DeviceMark {
        QString text;   // the warning, on one line
        QString token;  // the quoted port or endpoint it names, if any
    };
    std::vector<DeviceMark> devices_;
    QString stopReason_;
    QString stopDetail_;
    QString lastException_;  // of the running thread, from its log line
};
