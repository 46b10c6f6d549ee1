#include "equipment/SerialPortRoutines.h"

#include "equipment/Cp1252.h"
#include "equipment/DeviceTexts.h"
#include "equipment/LinuxSerial.h"
#include "equipment/PortIni.h"
#include "equipment/SerialPort.h"

namespace equipment {

bool PortaSerialExiste(const QString& portName, const SerialPortNames& names) {
    if (portName.trimmed().isEmpty()) return false;
    return linuxserial::deviceFreeForExclusiveUse(names.devicePath(portName));
}

bool AbrePortaBalanca(SerialPort& port, const TParametrizacaoPeriferico& r,
                      EquipmentMessages& messages) {
    FecharPeriferico(&port);
    if (r.Parametrizado)
        applyScaleSettings(port.settings, r);
    else
        readPortIni(port.settings);
    // A record not found names no port: the settings are loaded, nothing opens.
    if (r.PortaComunicacao.isEmpty()) return false;
    if (!PortaSerialExiste(r.PortaComunicacao, port.portNames())) {
        messages.deviceWarning(r.PortaComunicacao, textoPortaNaoExiste(r.PortaComunicacao));
        return false;
    }
    try {
        port.open();
        port.clearBuffers();
        return true;
    } catch (const SerialPortError& e) {
        // Settings the device refuses show no box; the log keeps the reason.
        messages.monitor(e.message());
        return false;
    }
}

bool AbrePortaLeitor(SerialPort& port, PacketSplitter& splitter, const TParametrizacaoPeriferico& r,
                     EquipmentMessages& messages) {
    FecharPeriferico(&port);
    QString portName = r.PortaComunicacaoLeitor;
    if (!r.Parametrizado) {
        readPortIni(port.settings);
        portName = port.settings.port;
    }
    if (!PortaSerialExiste(portName, port.portNames())) {
        messages.deviceWarning(portName, textoPortaNaoExiste(portName));
        return false;
    }
    try {
        if (r.Parametrizado) applyReaderSettings(port.settings, r);
        port.setSplitter(&splitter);
        // The reader's markers are texts (the scale's are character codes).
        splitter.setStartText(toCp1252(r.StringInicioLeitor));
        splitter.setStopText(toCp1252(r.StringFimLeitor));
        port.open();
        port.clearBuffers();
        return true;
    } catch (const SerialPortError& e) {
        messages.monitor(e.message());
        return false;
    }
}

void FecharPeriferico(SerialPort* port) {
    if (!port) return;
    if (port->isOpen()) {
        GravaConfiguracaoPorta(*port, QString(), QString::fromUtf16(kPortIniName));
        port->clearBuffers();
    }
    port->close();  // also ends the retries of a port whose device went away
}

}  // namespace equipment
