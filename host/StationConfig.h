// The station's configuration file (/etc/station/station.conf, or the file
// of --config): one "key = value" per line, "#" starts a comment line, blank
// lines are skipped. Keys (case-insensitive):
//   station        the station's name (the host's ClientName)
//   database       the plant: a SQLite file or a postgresql:// URI
//   password-file  the PostgreSQL password's file (only its owner may read it)
//   company        session parameter DEFAULT COMPANY
//   language       session parameter LANGUAGE (1 to 3)
//   start-line     the line the station starts once its window shows
//   zoom           multiplies the window's text, grid rows and buttons (0.5 to 3)
//   pending-label-age  minutes a pending label is printed by itself (10);
//                  older ones are only listed for the operator
//   COMn           the device of serial port COMn (/dev/serial/by-id/...)
// Each key but COMn is also a station-host option of the same name, which
// overrides the file's value.
//
// Plain code of the host's main thread.
#pragma once

#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>

namespace host {

struct HostOptions;

// The file read when --config names none (and only when it exists).
inline constexpr char kDefaultConfigFile[] = "/etc/station/station.conf";

// A configuration file that cannot be used: a sentence in Portuguese naming
// the file, the line and the mistake.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The settings of one configuration; an empty text is a setting not given.
struct StationConfig {
    QString station, database, passwordFile, company, language, startLine, zoom, pendingLabelAge;
    std::vector<std::pair<QString, QString>> serialPorts;  // "COM3" -> device, in file order

    bool operator==(const StationConfig&) const = default;
};

// Reads the text of a configuration file named `fileName` (for messages).
// Throws ConfigError for a line without "=", an unknown key, a key given
// twice, an empty value a zoom that is not a number from 0.5 to 3 or a
// pending-label-age that is not a whole number.
StationConfig parseStationConfig(const QString& text, const QString& fileName);

// True for a whole number of minutes, 0 or more ("10").
bool wholeMinutes(const QString& text);

// Reads the file at `path`. Throws ConfigError when it cannot be read or
// parseStationConfig refuses it.
StationConfig readStationConfig(const QString& path);

// `file` with every setting given on the parsed command line of `options`
// in place of the file's. Throws ConfigError for a --zoom the window cannot use.
StationConfig withCommandLine(StationConfig file, const HostOptions& options);

// The value of STATION_SERIAL_PORTS that maps the configured serial ports,
// with the entries of `environment` (the variable as it was) after them, so
// that they win.
QString serialPortsVariable(const StationConfig& config, const QString& environment);

}  // namespace host
