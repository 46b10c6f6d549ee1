/*
 * Reads station.conf, a text of key = value lines, into a StationConfig, lets the options given on
 * the command line override it, and builds the serial-port variable. parseStationConfig refuses
 * the whole text at its first bad line with a ConfigError that names the file and the line.
 * readStationConfig only opens the file and decodes it as UTF-8 for that parser. withCommandLine
 * is applied afterwards, to the parsed result.
 */
#include "host/StationConfig.h"

#include "host/HostOptions.h"
#include "window/ScreenScale.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace host {

namespace {

// The message reads "file, linha N: why", with N counted from 1.
[[noreturn]] void refuse(const QString& fileName, int line, const QString& why) {
    throw ConfigError(
        QStringLiteral("%1, linha %2: %3").arg(fileName).arg(line).arg(why).toStdString());
}

QString zoomMistake(const QString& value) {
    return QStringLiteral("o zoom \"%1\" não é um número de 0,5 a 3 (por exemplo 1,25)").arg(value);
}

}  // namespace

// Accepts a whole number of zero or more after trimming: " 10 " and "0" pass, while "-1", "1.5"
// and "" fail.
bool wholeMinutes(const QString& text) {
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok);
    return ok && minutes >= 0;
}

StationConfig parseStationConfig(const QString& text, const QString& fileName) {
    StationConfig config;
    // Each recognised key maps to the QString field it fills; every value is kept as text.
    const std::pair<const char*, QString StationConfig::*> keys[] = {
        {"station", &StationConfig::station},
        {"database", &StationConfig::database},
        {"password-file", &StationConfig::passwordFile},
        {"company", &StationConfig::company},
        {"language", &StationConfig::language},
        {"start-line", &StationConfig::startLine},
        {"zoom", &StationConfig::zoom},
        {"pending-label-age", &StationConfig::pendingLabelAge},
    };
    // COM followed by a number with no leading zero, in any case: COM1 and com12 match, COM0 and
    // COM01 do not.
    static const QRegularExpression serialKey(QStringLiteral("^COM[1-9][0-9]*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QSet<QString> seen;
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        // Trimming drops indentation and a trailing carriage return; blank lines and lines
        // starting with # are skipped.
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) refuse(fileName, n + 1, QStringLiteral("falta \"=\" entre chave e valor"));
        // Only the first = splits, so a value may itself contain =. Keys are lowered, so Database
        // and database are the same key.
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        // Checked before the serial-port branch, so a COM key given twice is refused too, and COM1
        // and com1 count as one key.
        if (seen.contains(key))
            refuse(fileName, n + 1, QStringLiteral("a chave \"%1\" já foi dada").arg(key));
        seen.insert(key);
        if (value.isEmpty())
            refuse(fileName, n + 1, QStringLiteral("a chave \"%1\" não tem valor").arg(key));
        // Ports keep file order and are stored with the key upper-cased: "com3 = /dev/ttyUSB0"
        // gives (COM3, /dev/ttyUSB0).
        if (serialKey.match(key).hasMatch()) {
            config.serialPorts.emplace_back(key.toUpper(), value);
            continue;
        }
        QString StationConfig::*field = nullptr;
        // No match leaves field null, which the next line refuses as an unknown key.
        for (const auto& [name, member] : keys)
            if (key == QLatin1String(name)) field = member;
        if (!field) refuse(fileName, n + 1, QStringLiteral("chave desconhecida \"%1\"").arg(key));
        if (field == &StationConfig::zoom && !ScreenScale::parseZoom(value))
            refuse(fileName, n + 1, zoomMistake(value));
        if (field == &StationConfig::pendingLabelAge && !wholeMinutes(value))
            refuse(fileName, n + 1,
                   QStringLiteral("\"pending-label-age\" deve ser um número inteiro de minutos"));
        // Writes through the member pointer into the field the key chose.
        config.*field = value;
    }
    return config;
}

StationConfig readStationConfig(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ConfigError(QStringLiteral("Não foi possível ler o arquivo de configuração \"%1\" "
                                         "(%2).")
                              .arg(path, file.errorString())
                              .toStdString());
    return parseStationConfig(QString::fromUtf8(file.readAll()), path);
}

StationConfig withCommandLine(StationConfig file, const HostOptions& options) {
    const QCommandLineParser& p = options.parser;
    const std::pair<const QCommandLineOption*, QString StationConfig::*> overrides[] = {
        {&options.station, &StationConfig::station},
        {&options.database, &StationConfig::database},
        {&options.passwordFile, &StationConfig::passwordFile},
        {&options.company, &StationConfig::company},
        {&options.language, &StationConfig::language},
        {&options.startLine, &StationConfig::startLine},
        {&options.zoom, &StationConfig::zoom},
        {&options.pendingLabelAge, &StationConfig::pendingLabelAge},
    };
    for (const auto& [option, field] : overrides)
        if (p.isSet(*option)) file.*field = p.value(*option);
    // The file's zoom was already checked while parsing, so only a value from --zoom needs
    // checking here.
    if (p.isSet(options.zoom) && !ScreenScale::parseZoom(file.zoom))
        throw ConfigError(QStringLiteral("--zoom: %1").arg(zoomMistake(file.zoom)).toStdString());
    return file;
}

// Config entries come first as NAME=device in file order, then the environment text unchanged, all
// joined by ';'. COM1=/dev/ttyS0 with an environment of COM2=/dev/ttyUSB0 gives
// "COM1=/dev/ttyS0;COM2=/dev/ttyUSB0". No ports and an empty environment give an empty string.
QString serialPortsVariable(const StationConfig& config, const QString& environment) {
    QStringList entries;
    for (const auto& [name, device] : config.serialPorts)
        entries << QStringLiteral("%1=%2").arg(name, device);
    if (!environment.isEmpty()) entries << environment;
    return entries.join(u';');
}

}  // namespace host
