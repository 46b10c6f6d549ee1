/*
 * Writes a serial port's settings to an INI file and reads the temporary folder's PORT.INI back
 * into given settings.
 */
#include "equipment/PortIni.h"

#include "equipment/SerialPort.h"
#include "equipment/TemporaryFolder.h"

namespace equipment {

void GravaConfiguracaoPorta(const SerialPort& port, const QString& folder,
                            const QString& fileName) {
    // A blank folder falls back to the temporary folder; if that is empty too, nothing is written.
    QString dir = folder.trimmed().isEmpty() ? PastaTemporaria() : folder;
    if (dir.isEmpty()) return;
    if (!dir.endsWith(u'/')) dir += u'/';
    port.settings.saveIni(dir + fileName);
}

bool readPortIni(SerialSettings& settings) {
    const QString folder = PastaTemporaria();
    if (folder.isEmpty()) return false;
    return settings.loadIni(folder + QString::fromUtf16(kPortIniName));
}

}  // namespace equipment
