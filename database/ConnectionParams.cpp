#include "database/ConnectionParams.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace db {

ConnectionParams ConnectionParams::fromText(const QString& text) {
    ConnectionParams p;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            p.set(line.trimmed(), {});
        else
            p.set(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    return p;
}

ConnectionParams ConnectionParams::fromTarget(const QString& target) {
    ConnectionParams p;
    if (target.startsWith(QLatin1String("postgresql://")) ||
        target.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(target);
        p.set(QStringLiteral("BACKEND"), QStringLiteral("postgresql"));
        p.set(QStringLiteral("SERVER NAME"), url.host());
        if (url.port() > 0) p.set(QStringLiteral("PORT"), QString::number(url.port()));
        p.set(QStringLiteral("DATABASE"), url.path().mid(1));
        if (!url.userName().isEmpty()) p.set(QStringLiteral("USER NAME"), url.userName());
        if (!url.password().isEmpty()) p.set(QStringLiteral("PASSWORD"), url.password());
        const QUrlQuery query(url);
        for (const auto& [k, v] : query.queryItems(QUrl::FullyDecoded)) p.set(k, v);
    } else {
        p.set(QStringLiteral("BACKEND"), QStringLiteral("sqlite"));
        p.set(QStringLiteral("DATABASE"), target);
    }
    return p;
}

QString ConnectionParams::value(const QString& name, const QString& fallback) const {
    for (const auto& [k, v] : lines_)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return fallback;
}

bool ConnectionParams::contains(const QString& name) const {
    for (const auto& line : lines_)
        if (line.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void ConnectionParams::set(const QString& name, const QString& value) {
    for (auto& [k, v] : lines_) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    }
    lines_.emplace_back(name, value);
}

bool ConnectionParams::isPostgres() const {
    const QString b = value(QStringLiteral("BACKEND")).trimmed().toLower();
    return b == u"postgresql" || b == u"postgres" || b == u"pg";
}

QString ConnectionParams::toText() const {
    QStringList out;
    for (const auto& [k, v] : lines_) out << k + u'=' + v;
    return out.join(QStringLiteral("\r\n"));
}

QString ConnectionParams::withoutUserInfo(const QString& text) {
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/@\\s]*@"));
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1"));
    return out;
}

QString ConnectionParams::scrub(const QString& text) const {
    QString out = withoutUserInfo(text);
    const QString password = value(QStringLiteral("PASSWORD"));
    if (!password.isEmpty()) out.replace(password, QStringLiteral("***"));
    return out;
}

QString ConnectionParams::describe() const {
    if (isPostgres()) {
        QString server =
            withoutUserInfo(value(QStringLiteral("SERVER NAME"), QStringLiteral("localhost")));
        if (contains(QStringLiteral("PORT"))) server += u':' + value(QStringLiteral("PORT"));
        return QStringLiteral("PostgreSQL database '%1' on %2 as '%3'")
            .arg(value(QStringLiteral("DATABASE")), server, value(QStringLiteral("USER NAME")));
    }
    return QStringLiteral("SQLite database '%1'")
        .arg(withoutUserInfo(value(QStringLiteral("DATABASE"))));
}

}  // namespace db
