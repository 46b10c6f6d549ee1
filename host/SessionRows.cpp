/*
 * Writes, clears and counts the "*BDE*" rows of zenir.zenir_session through db::Query on the given
 * session. writeSessionRows replaces the earlier rows inside one transaction; the other two
 * functions run a single statement each, without one.
 */
#include "host/SessionRows.h"

#include "database/Query.h"

namespace host {

void writeSessionRows(db::Session& session, const db::ConnectionParams& params, int language,
                      int defaultCompany) {
    // Query takes a shared_ptr, so the session must already be held by one for shared_from_this to
    // succeed.
    auto shared = session.shared_from_this();
    db::Transaction t(session);
    db::Query q(shared);
    // Deleting first means a second call leaves one set of rows, not two.
    q.setSql(QStringLiteral("delete zenir.zenir_session where name like '*BDE*%'"));
    q.ExecSQL();
    q.setSql(QStringLiteral(
        "insert into zenir.zenir_session (name, c_value, n_value) values (:name, :valor, :ordem)"));
    int order = 0;
    auto write = [&](const QString& name, const QString& value) {
        q.ParamByName(QStringLiteral("name")).setText(QStringLiteral("*BDE*") + name);
        q.ParamByName(QStringLiteral("valor")).setText(value);
        // ++order numbers the rows 1, 2, 3 in insert order. Parameters USER NAME and SERVER NAME
        // get 1 and 2, then LANGUAGE gets 3 and DEFAULT COMPANY gets 4.
        q.ParamByName(QStringLiteral("ordem")).setInteger(++order);
        q.ExecSQL();
    };
    for (const auto& [name, value] : params.lines()) {
        // Any LANGUAGE or DEFAULT COMPANY line of params, in any letter case, is skipped, so only
        // the arguments' values are written, always last.
        if (name.compare(QLatin1String("LANGUAGE"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("DEFAULT COMPANY"), Qt::CaseInsensitive) == 0)
            continue;
        write(name, value);
    }
    write(QStringLiteral("LANGUAGE"), QString::number(language));
    write(QStringLiteral("DEFAULT COMPANY"), QString::number(defaultCompany));
    t.commit();
}

void clearSessionRows(db::Session& session) {
    db::Query q(session.shared_from_this());
    q.setSql(QStringLiteral("delete zenir.zenir_session where name like '*BDE*%'"));
    q.ExecSQL();
}

int countSessionRows(db::Session& session) {
    db::Query q(session.shared_from_this());
    q.setSql(QStringLiteral("select count(*) n from zenir.zenir_session where name like '*BDE*%'"));
    q.Open();
    // count(*) is named n so the field can be read by name.
    return static_cast<int>(q.FieldByName(QStringLiteral("n")).AsInteger());
}

}  // namespace host
