/*
 * Finds the serial port a scale is on by reopening the port under each candidate name and reading
 * briefly, then stores a newly found name for the record's scale item.
 */
#include "equipment/ScalePortSearch.h"

#include "equipment/Cp1252.h"
#include "equipment/DeviceTexts.h"
#include "equipment/SerialPort.h"

namespace equipment {

QString LePortaSerial(SerialPort& port, const QString& name) {
    port.close();
    port.settings.port = name;
    try {
        port.open();
    } catch (const SerialPortError&) {
        return {};
    }
    // Each of the 31 waits lasts up to 4 ms and returns early when data is ready; a ready wait
    // whose read yields nothing continues to the next.
    for (int i = 0; i < 31; ++i) {
        if (port.waitForData(4)) {
            const QByteArray data = port.readNow(1024);
            if (!data.isEmpty()) return fromCp1252(data);
        }
    }
    return {};
}

void DetectaPortaBalanca(db::Database& database, const TParametrizacaoPeriferico& r,
                         SerialPort& port, EquipmentMessages& messages, QStringList* probed) {
    if (r.detectar_porta_serial != 1) return;
    auto probe = [&](const QString& name) {
        if (probed) *probed << name;
        return LePortaSerial(port, name);
    };
    QString text = probe(port.settings.port);
    QString found;
    // The current port is probed first, and a hit there leaves found empty, so nothing is stored;
    // only a name from COM1..COM20 can be written.
    for (int n = 1; text.isEmpty() && n <= 20; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        text = probe(name);
        if (!text.isEmpty()) found = name;
    }
    if (text.isEmpty()) {
        messages.warningDialog(QString::fromUtf16(kTextoBalancaNaoLocalizada));
        return;
    }
    // Text on the current port stores nothing; a port found by the search follows the scale.
    if (!found.isEmpty() && found != r.PortaComunicacao)
        GravaPortaSerialBalanca(database, r, found);
}

}  // namespace equipment
