// "PORT.INI": the settings of the serial port closed last, kept in the
// temporary folder (PastaTemporaria). Written whenever an open port is
// closed; read back when a port is opened from a record that was not found.
// Window's thread (where the ports live).
#pragma once

#include "equipment/SerialSettings.h"

#include <QString>

namespace equipment {

class SerialPort;

// The file's name in the temporary folder.
inline constexpr char16_t kPortIniName[] = u"PORT.INI";

// Writes the port's settings to folder + fileName (an INI file of the serial
// component); an empty or blank folder is PastaTemporaria. A failure to
// write is ignored: the file only helps a later open of an unconfigured port.
void GravaConfiguracaoPorta(const SerialPort& port, const QString& folder, const QString& fileName);

// Reads PORT.INI of the temporary folder over `settings` (keys missing keep
// their value). False when there is no such file or folder.
bool readPortIni(SerialSettings& settings);

}  // namespace equipment
