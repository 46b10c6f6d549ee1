#include "database/ConnectionParams.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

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

namespace {

const QRegularExpression& schemePattern() {
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    return scheme;
}

bool isPostgresScheme(QStringView scheme) {
    return scheme.compare(u"postgresql", Qt::CaseInsensitive) == 0 ||
           scheme.compare(u"postgres", Qt::CaseInsensitive) == 0;
}

// The port text of "host:port" (host possibly "[v6 address]"); nullopt when
// no ":" gives one.
std::optional<QString> portOfHost(const QString& hostPort) {
    qsizetype colon = -1;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close >= 0 && close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != u':') return hostPort.mid(close + 1);
            colon = close + 1;
        }
    } else {
        colon = hostPort.indexOf(u':');
    }
    if (colon < 0) return std::nullopt;
    return hostPort.mid(colon + 1);
}

// The host of "host:port" without the port ("[v6 address]" without its brackets).
QString hostOf(const QString& hostPort) {
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        return close < 0 ? hostPort.mid(1) : hostPort.mid(1, close - 1);
    }
    return hostPort.left(hostPort.indexOf(u':'));
}

// Query keys of a postgresql:// target: spelled with "_" or a space, any case.
QString queryKeyName(const QString& key) {
    return key.trimmed().toUpper().replace(u'_', u' ');
}

// The port number of `port` (as written after a host), or TargetError.
int portNumberOf(const QString& port, const QString& shown) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const int number = digits.match(port).hasMatch() ? port.toInt() : 0;
    if (number < 1 || number > 65535)
        throw TargetError(QStringLiteral("A porta \"%1\" do endereço %2 não é válida: a porta "
                                         "é um número de 1 a 65535 (a do PostgreSQL costuma "
                                         "ser 5432).")
                              .arg(port, shown)
                              .toStdString());
    return number;
}

}  // namespace

ConnectionParams ConnectionParams::fromTarget(const QString& target) {
    ConnectionParams p;
    const QRegularExpressionMatch scheme = schemePattern().match(target);
    if (!scheme.hasMatch()) {
        p.set(QStringLiteral("BACKEND"), QStringLiteral("sqlite"));
        p.set(QStringLiteral("DATABASE"), target);
        return p;
    }
    const QString shown = withoutUserInfo(target);
    if (!isPostgresScheme(scheme.capturedView(1)))
        throw TargetError(QStringLiteral("O endereço %1 não é de um banco PostgreSQL: escreva "
                                         "postgresql://usuario@servidor:porta/banco, ou o caminho "
                                         "de um arquivo SQLite.")
                              .arg(shown)
                              .toStdString());

    // The servers: "host:port", or libpq's list "host1:port1,host2:port2" of
    // a primary and its standbys (the connection takes the first that
    // answers, or the first that takes writes with target_session_attrs).
    const qsizetype start = scheme.capturedEnd();
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    qsizetype end = target.indexOf(authorityEnd, start);
    if (end < 0) end = target.size();
    const QString authority = target.mid(start, end - start);
    const qsizetype at = authority.lastIndexOf(u'@');
    const QStringList servers = authority.mid(at + 1).split(u',');
    QStringList hosts, ports;
    bool anyPort = false;
    for (const QString& server : servers) {
        const std::optional<QString> port = portOfHost(server);
        if (port) {
            ports << QString::number(portNumberOf(*port, shown));
            anyPort = true;
        } else {
            ports << QString();
        }
        hosts << (port ? hostOf(server) : server.startsWith(u'[') ? hostOf(server) : server);
    }
    if (servers.size() > 1 && hosts.contains(QString()))
        throw TargetError(QStringLiteral("O endereço %1 tem um servidor vazio na lista: escreva "
                                         "postgresql://usuario@servidor1:porta1,servidor2:porta2/"
                                         "banco.")
                              .arg(shown)
                              .toStdString());

    // QUrl reads one server only: the rest of the address is read with the first.
    const QUrl url(target.left(start) + authority.left(at + 1) + servers.front() + target.mid(end));
    if (!url.isValid())
        throw TargetError(
            QStringLiteral("O endereço %1 não é válido: escreva "
                           "postgresql://usuario@servidor:porta/banco (caracteres especiais do "
                           "usuário, da senha ou do banco escritos como %XX).")
                .arg(shown)
                .toStdString());
    p.set(QStringLiteral("BACKEND"), QStringLiteral("postgresql"));
    p.set(QStringLiteral("SERVER NAME"), servers.size() == 1 ? url.host() : hosts.join(u','));
    if (anyPort) p.set(QStringLiteral("PORT"), ports.join(u','));
    p.set(QStringLiteral("DATABASE"), url.path().mid(1));
    if (!url.userName().isEmpty()) p.set(QStringLiteral("USER NAME"), url.userName());
    if (!url.password().isEmpty()) p.set(QStringLiteral("PASSWORD"), url.password());

    // The query may add time limits (and, discouraged, the password); what the
    // address itself says (backend, server, port, database, user) it may not
    // change, and a key this program does not know is a typing mistake.
    static const QStringList taken = {
        QStringLiteral("CONNECT TIMEOUT"), QStringLiteral("STATEMENT TIMEOUT"),
        QStringLiteral("LOCK TIMEOUT"), QStringLiteral("TARGET SESSION ATTRS"),
        QStringLiteral("PASSWORD")};
    static const QStringList sessionKinds = {
        QStringLiteral("any"),     QStringLiteral("read-write"), QStringLiteral("read-only"),
        QStringLiteral("primary"), QStringLiteral("standby"),    QStringLiteral("prefer-standby")};
    static const QStringList fixed = {QStringLiteral("BACKEND"), QStringLiteral("DATABASE"),
                                      QStringLiteral("DBNAME"),  QStringLiteral("SERVER NAME"),
                                      QStringLiteral("HOST"),    QStringLiteral("HOSTADDR"),
                                      QStringLiteral("PORT"),    QStringLiteral("USER NAME"),
                                      QStringLiteral("USER"),    QStringLiteral("CREATE")};
    QStringList seen;
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        const QString name = queryKeyName(key);
        if (fixed.contains(name))
            throw TargetError(QStringLiteral("O parâmetro \"%1\" não pode vir depois do \"?\" no "
                                             "endereço %2: o tipo de banco, o servidor, a porta, o "
                                             "banco e o usuário são os do próprio endereço "
                                             "(postgresql://usuario@servidor:porta/banco).")
                                  .arg(key, shown)
                                  .toStdString());
        if (!taken.contains(name))
            throw TargetError(
                QStringLiteral("O parâmetro \"%1\" do endereço %2 é desconhecido; depois do \"?\" "
                               "são aceitos somente CONNECT_TIMEOUT, STATEMENT_TIMEOUT, "
                               "LOCK_TIMEOUT e TARGET_SESSION_ATTRS.")
                    .arg(key, shown)
                    .toStdString());
        if (seen.contains(name) || (name == u"PASSWORD" && !url.password().isEmpty()))
            throw TargetError(QStringLiteral("O parâmetro \"%1\" aparece mais de uma vez no "
                                             "endereço %2.")
                                  .arg(key, shown)
                                  .toStdString());
        if (name == u"TARGET SESSION ATTRS" && !sessionKinds.contains(value.trimmed()))
            throw TargetError(QStringLiteral("O valor \"%1\" de \"%2\" no endereço %3 não é "
                                             "válido: use read-write para o servidor que aceita "
                                             "gravações (%4).")
                                  .arg(value, key, shown, sessionKinds.join(QStringLiteral(", ")))
                                  .toStdString());
        seen << name;
        p.set(name, value.trimmed());
    }
    return p;
}

void ConnectionParams::blankPasswords(char* text) {
    if (!text) return;
    const std::string_view all(text);
    const auto endOf = [&](size_t from, std::string_view stops) {
        const size_t at = all.find_first_of(stops, from);
        return at == std::string_view::npos ? all.size() : at;
    };
    const auto blank = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) text[i] = '*';
    };
    for (size_t mark = all.find("://"); mark != std::string_view::npos;
         mark = all.find("://", mark + 3)) {
        size_t schemeStart = mark;
        while (schemeStart > 0 &&
               (std::isalnum(static_cast<unsigned char>(text[schemeStart - 1])) ||
                std::string_view("+.-").find(text[schemeStart - 1]) != std::string_view::npos))
            --schemeStart;
        if (!isPostgresScheme(
                QString::fromLatin1(all.substr(schemeStart, mark - schemeStart).data(),
                                    static_cast<qsizetype>(mark - schemeStart))))
            continue;
        const size_t start = mark + 3;
        const size_t end = endOf(start, " \t\n/?#");
        const size_t at = all.substr(start, end - start).rfind('@');
        if (at != std::string_view::npos) {
            const size_t colon = all.substr(start, at).find(':');
            if (colon != std::string_view::npos) blank(start + colon + 1, start + at);
        }
        if (end >= all.size() || text[end] == ' ' || text[end] == '\t' || text[end] == '\n')
            continue;
        const size_t queryStart = all.find('?', end);
        const size_t queryEnd = endOf(end, " \t\n#");
        if (queryStart == std::string_view::npos || queryStart >= queryEnd) continue;
        for (size_t item = queryStart + 1; item < queryEnd;) {
            const size_t itemEnd = std::min(endOf(item, "&"), queryEnd);
            const size_t eq = all.substr(item, itemEnd - item).find('=');
            if (eq != std::string_view::npos &&
                QUrl::fromPercentEncoding(
                    QByteArray(all.substr(item, eq).data(), static_cast<qsizetype>(eq)))
                        .trimmed()
                        .compare(u"PASSWORD", Qt::CaseInsensitive) == 0)
                blank(item + eq + 1, itemEnd);
            item = itemEnd + 1;
        }
    }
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
    static const QRegularExpression queryPassword(
        QStringLiteral("([?&]\\s*password\\s*=)[^&#\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1"));
    out.replace(queryPassword, QStringLiteral("\\1***"));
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
        // Each server with its port: "db01:5432,db02:5432".
        const QStringList hosts =
            withoutUserInfo(value(QStringLiteral("SERVER NAME"), QStringLiteral("localhost")))
                .split(u',');
        const QStringList ports = value(QStringLiteral("PORT")).split(u',');
        QStringList servers;
        for (qsizetype i = 0; i < hosts.size(); ++i) {
            const QString port = ports.size() == 1 ? ports.front() : ports.value(i);
            servers << (port.isEmpty() ? hosts[i] : hosts[i] + u':' + port);
        }
        return QStringLiteral("PostgreSQL database '%1' on %2 as '%3'")
            .arg(value(QStringLiteral("DATABASE")), servers.join(u','),
                 value(QStringLiteral("USER NAME")));
    }
    return QStringLiteral("SQLite database '%1'")
        .arg(withoutUserInfo(value(QStringLiteral("DATABASE"))));
}

}  // namespace db
