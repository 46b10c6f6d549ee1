/*
 * Turns a port name into a device path. A name starting with "/" is returned as it is. A "COMn"
 * name uses its own entry when there is one, otherwise the numbered pattern. Any other plain name
 * goes under /dev. Empty names, names containing "/" and dot names give an empty path.
 */
#include "equipment/SerialPortNames.h"

#include <QRegularExpression>

namespace equipment {

namespace {
QString defaultPattern() {
    return QStringLiteral("/dev/ttyS{n-1}");
}
}  // namespace

SerialPortNames::SerialPortNames() : pattern_(defaultPattern()) {}

SerialPortNames::SerialPortNames(QString pattern, const std::map<QString, QString>& entries)
    : pattern_(std::move(pattern)) {
    // Keys are trimmed and upper-cased so that " com3" and "COM3" land on the same entry, which is
    // how devicePath looks them up. Device values are stored untrimmed.
    for (const auto& [name, device] : entries) entries_[name.trimmed().toUpper()] = device;
}

SerialPortNames SerialPortNames::fromEnvironment() {
    std::map<QString, QString> entries;
    for (const QString& item :
         qEnvironmentVariable("STATION_SERIAL_PORTS").split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        // eq > 0 skips items with no "=" and items with nothing before it. For example,
        // "COM3=/dev/ttyUSB0" gives key "COM3" and device "/dev/ttyUSB0".
        if (eq > 0) entries[item.left(eq)] = item.mid(eq + 1).trimmed();
    }
    return SerialPortNames(qEnvironmentVariable("STATION_COM_PATTERN", defaultPattern()), entries);
}

QString SerialPortNames::devicePath(const QString& portName) const {
    const QString name = portName.trimmed();
    if (name.startsWith(u'/')) return name;
    // The pattern is anchored and allows 1 to 3 digits, so "com12" matches. "COM1234" does not
    // match and falls through to the plain-name branch as "/dev/COM1234".
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(name);
    if (!m.hasMatch()) {
        // A plain device name under /dev; a name that climbs out of it is no port.
        if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..") return {};
        return QStringLiteral("/dev/") + name;
    }
    // An explicit entry takes precedence over the pattern.
    if (auto it = entries_.find(name.toUpper()); it != entries_.end()) return it->second;
    const int n = m.captured(1).toInt();
    QString path = pattern_;
    // With the default pattern, "COM3" gives n = 3 and the path "/dev/ttyS2".
    path.replace(QStringLiteral("{n-1}"), QString::number(n - 1));
    path.replace(QStringLiteral("{n}"), QString::number(n));
    return path;
}

}  // namespace equipment
