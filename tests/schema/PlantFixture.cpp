/*
 * Supplies the plant fixtures and the statement helpers they wrap. run binds each named value on a
 * db::Query, then either executes the statement or opens it and copies every row, field by field,
 * into vectors of db::Value. one keeps just the first field of the first row. PlantTest registers
 * the plant's program units, runs the backend fixture's SetUp and then creates the plant on the
 * resulting session, and DemoPlantTest adds the demo plant on top. addEvent draws its id from the
 * event sequence through one and inserts the row through run.
 */
#include "tests/schema/PlantFixture.h"

#include "schema/DemoPlant.h"
#include "schema/PlantSchema.h"
#include "database/Query.h"

namespace testsupport {

std::vector<std::vector<db::Value>> run(const std::shared_ptr<db::Session>& session,
                                        const QString& sql, const Bindings& bindings) {
    db::Query q(session);
    q.setSql(sql);
    for (const auto& [name, value] : bindings) q.ParamByName(QLatin1String(name)).setValue(value);
    std::vector<std::vector<db::Value>> rows;
    // A query begins with SELECT or WITH after any leading comments.
    QString text = sql.trimmed();
    while (text.startsWith(u"/*") && text.contains(u"*/"))
        text = text.mid(text.indexOf(u"*/") + 2).trimmed();
    // Six characters hold all of SELECT, while WITH only needs to be a prefix, so "WITH X" still
    // passes. Anything else, including BEGIN blocks, goes to ExecSQL and returns no rows.
    const QString head = text.left(6).toUpper();
    if (head != u"SELECT" && !head.startsWith(u"WITH")) {
        q.ExecSQL();
        return rows;
    }
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        std::vector<db::Value> row;
        for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Fields(i).value());
        rows.push_back(std::move(row));
    }
    return rows;
}

db::Value one(const std::shared_ptr<db::Session>& session, const QString& sql,
              const Bindings& bindings) {
    const auto rows = run(session, sql, bindings);
    // A statement that gives no rows yields a default, null Value rather than failing.
    return rows.empty() ? db::Value() : rows.front().front();
}

void PlantTest::SetUp() {
    plant::registerPlantProgramUnits();
    BackendTest::SetUp();
    plant::createPlant(*session);
}

void DemoPlantTest::SetUp() {
    PlantTest::SetUp();
    plant::buildDemoPlant(*session, QDateTime::currentDateTime());
}

qint64 addEvent(const std::shared_ptr<db::Session>& session, const db::Value& line,
                const QDateTime& at, const QString& message) {
    const qint64 id =
        one(session, QStringLiteral("SELECT ZENIR_PCP.SQ_PRODUCAO_AUTOMATICA.NEXTVAL FROM DUAL"))
            .toInteger();
    run(session,
        QStringLiteral("INSERT INTO ZENIR_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA,"
                       " ID_LINHA_PRODUCAO, DATA_CRIACAO, MENSAGEM_ERRO) VALUES (:id, :l, :d, :m)"),
        {{"id", db::Value::integer(id)},
         {"l", line},
         {"d", db::Value::dateTime(at)},
         {"m", db::Value::text(message)}});
    return id;
}

}  // namespace testsupport
