// SerialSettings: the line settings of one serial port (port name, rate,
// data bits, stop bits, parity, flow control), where they come from: the
// station's peripheral record (scale or reader fields) or an INI file in the
// serial component's format ([ComPort] Port, BaudRate, ...).
//
// A plain value; the functions touch only what they are given.
#pragma once

#include "equipment/PeripheralParameters.h"

#include <QString>

namespace equipment {

enum class StopBits { One, OneAndHalf, Two };

struct SerialSettings {
    QString port;
    int baudRate = 9600;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;
    TParidadePeriferico parity = ppNenhum;
    TControleFluxo flowControl = cfNenhum;

    // Writes the settings as an INI file at `path`.
    void saveIni(const QString& path) const;
    // Reads the keys present; the others keep their value. False when the file cannot be read.
    bool loadIni(const QString& path);
};

// The scale's and the reader's settings from the record, over the settings
// given: a rate outside the device's list and data bits outside 5..8 keep the
// value there. Stop bits 1 is one, 1.5 one and a half, anything else two.
void applyScaleSettings(SerialSettings& s, const TParametrizacaoPeriferico& r);
void applyReaderSettings(SerialSettings& s, const TParametrizacaoPeriferico& r);

}  // namespace equipment
