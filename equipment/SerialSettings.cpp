/*
 * Converts serial line settings between the peripheral record, the [ComPort] INI group and
 * SerialSettings. The three name helpers give the INI texts used when saving. Loading searches the
 * same helpers in reverse, so each saved value reads back as itself. applyLine holds the
 * data-bits, stop-bits, parity and flow handling shared by the scale and reader paths.
 */
#include "equipment/SerialSettings.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <iterator>

namespace equipment {
namespace {

QString parityName(TParidadePeriferico p) {
    switch (p) {
        case ppNenhum:
            return QStringLiteral("None");
        case ppPar:
            return QStringLiteral("Even");
        case ppImpar:
            return QStringLiteral("Odd");
        case ppMarca:
            return QStringLiteral("Mark");
        case ppEspaco:
            return QStringLiteral("Space");
    }
    // Reached only for a value outside the listed enumerators; such a value is written as "None".
    return QStringLiteral("None");
}

QString flowName(TControleFluxo f) {
    switch (f) {
        case cfNenhum:
            return QStringLiteral("None");
        case cfHardware:
            return QStringLiteral("Hardware");
        case cfSoftware:
            return QStringLiteral("Software");
    }
    return QStringLiteral("None");
}

QString stopName(StopBits s) {
    switch (s) {
        case StopBits::One:
            return QStringLiteral("1");
        case StopBits::OneAndHalf:
            return QStringLiteral("1.5");
        case StopBits::Two:
            return QStringLiteral("2");
    }
    return QStringLiteral("1");
}

StopBits stopBitsOf(double bits) {
    if (bits == 1) return StopBits::One;
    if (bits == 1.5) return StopBits::OneAndHalf;
    return StopBits::Two;  // 2, and also 0 or any other value
}

void applyLine(SerialSettings& s, int dataBits, double stopBits, TParidadePeriferico parity,
               TControleFluxo flow) {
    // Data bits outside 5..8 keep the previous value. Stop bits, parity and flow control are
    // always overwritten.
    if (dataBits >= 5 && dataBits <= 8) s.dataBits = dataBits;
    s.stopBits = stopBitsOf(stopBits);
    s.parity = parity;
    s.flowControl = flow;
}

}  // namespace

// Writes the six keys under [ComPort], one INI key per member, with enums stored as their names.
void SerialSettings::saveIni(const QString& path) const {
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("ComPort"));
    ini.setValue(QStringLiteral("Port"), port);
    ini.setValue(QStringLiteral("BaudRate"), baudRate);
    ini.setValue(QStringLiteral("DataBits"), dataBits);
    ini.setValue(QStringLiteral("StopBits"), stopName(stopBits));
    ini.setValue(QStringLiteral("Parity"), parityName(parity));
    ini.setValue(QStringLiteral("FlowControl"), flowName(flowControl));
    ini.endGroup();
    ini.sync();
}

bool SerialSettings::loadIni(const QString& path) {
    // A missing file returns false and leaves every member unchanged.
    if (!QFileInfo::exists(path)) return false;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) return false;
    ini.beginGroup(QStringLiteral("ComPort"));
    // Each key defaults to the current value, so a key absent from the file keeps what the struct
    // already held.
    port = ini.value(QStringLiteral("Port"), port).toString();
    baudRate = ini.value(QStringLiteral("BaudRate"), baudRate).toInt();
    dataBits = ini.value(QStringLiteral("DataBits"), dataBits).toInt();
    const QString stop = ini.value(QStringLiteral("StopBits"), stopName(stopBits)).toString();
    // Any stop text other than "1.5" or "2" becomes One.
    stopBits = stop == u"1.5" ? StopBits::OneAndHalf : stop == u"2" ? StopBits::Two : StopBits::One;
    const QString par = ini.value(QStringLiteral("Parity"), parityName(parity)).toString();
    // The text is searched among the parity names. An unknown text, such as "Weird", matches none
    // and leaves parity unchanged; the flow control loop below works the same way.
    for (auto p : {ppNenhum, ppPar, ppImpar, ppMarca, ppEspaco})
        if (parityName(p) == par) parity = p;
    const QString flow = ini.value(QStringLiteral("FlowControl"), flowName(flowControl)).toString();
    for (auto c : {cfNenhum, cfHardware, cfSoftware})
        if (flowName(c) == flow) flowControl = c;
    // The status is read again after reading, so a file with a format error returns false even
    // though readable keys were applied.
    return ini.status() == QSettings::NoError;
}

void applyScaleSettings(SerialSettings& s, const TParametrizacaoPeriferico& r) {
    static constexpr int kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                     19200, 38400, 56000, 57600, 115200, 128000, 256000};
    s.port = r.PortaComunicacao;
    // The rate must equal a listed value exactly. For example, 9600 is taken, while 9601 keeps the
    // previous baudRate.
    if (std::find(std::begin(kRates), std::end(kRates), r.BitsSegundos) != std::end(kRates))
        s.baudRate = r.BitsSegundos;
    applyLine(s, r.BitsDados, r.BitsParada, r.Paridade, r.ControleFluxo);
}

void applyReaderSettings(SerialSettings& s, const TParametrizacaoPeriferico& r) {
    // The reader accepts fewer rates than the scale.
    static constexpr int kRates[] = {2400, 4800, 9600, 14400, 19200, 38400};
    // The port name is copied even when it is empty.
    s.port = r.PortaComunicacaoLeitor;
    if (std::find(std::begin(kRates), std::end(kRates), r.BitsSegundosLeitor) != std::end(kRates))
        s.baudRate = r.BitsSegundosLeitor;
    applyLine(s, r.BitsDadosLeitor, r.BitsParadaLeitor, r.ParidadeLeitor, r.ControleFluxoLeitor);
}

}  // namespace equipment
