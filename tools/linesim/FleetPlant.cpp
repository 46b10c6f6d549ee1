/*
 * Prepares a plant for several stations played at once and checks what they wrote. ensureStations
 * makes, in one transaction, a line for each extra station (a copy with its users, processes and
 * open orders) and a copy of the station's scale parameters, and reuses the copies an earlier run
 * left. separateLots points every station's order items of the product at a destination that
 * separates lots, and closes the product's open lots. mark() takes the highest entry, event and
 * lot ids before the run, and verify() checks only the rows above those marks. Every copy goes
 * through copyRow, which reads a table's columns and re-inserts one row with chosen columns
 * replaced.
 */
#include "tools/linesim/FleetPlant.h"

#include "tools/linesim/PlantSql.h"

#include "database/Query.h"
#include "database/Session.h"
#include "schema/PlantSchema.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace linesim {
namespace {

// Weights are compared to the gram's half: SQLite sums them as doubles.
constexpr double kWeightTolerance = 0.0005;

db::Value txt(const QString& v) {
    return db::Value::text(v);
}

// Formats an id held as a double as a whole number with no decimals, for messages and
// descriptions.
QString whole(double v) {
    return QString::number(v, 'f', 0);
}

// The next id is the column's maximum plus one, or 1 for an empty table. It is read again for each
// row copied, on the same session, so it counts the rows just inserted: a maximum of 41 gives 42,
// then 43 for the next copy.
double nextId(const std::shared_ptr<db::Session>& session, const QString& table,
              const QString& column) {
    return one(session, QStringLiteral("SELECT NVL(MAX(%1), 0) + 1 FROM %2").arg(column, table))
        .toFloat();
}

// Takes the first column of each row as a double, in the query's own order.
std::vector<double> ids(const std::shared_ptr<db::Session>& session, const QString& sql,
                        const Bindings& bindings) {
    std::vector<double> out;
    for (const auto& row : run(session, sql, bindings)) out.push_back(row[0].toFloat());
    return out;
}

// Copies the row of `table` whose `key` is `id`, with the columns named in
// `changes` (upper case) set to their values; every other column as it is.
void copyRow(const std::shared_ptr<db::Session>& session, const QString& table, const QString& key,
             double id, const std::map<QString, db::Value>& changes) {
    // The always-false WHERE returns no rows, only the table's column names.
    db::Query columns(session);
    columns.setSql(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    columns.Open();
    QStringList names, values;
    Bindings bindings{{QStringLiteral("copied_key"), num(id)}};
    for (const QString& column : columns.FieldNames()) {
        const QString name = column.toUpper();
        names << name;
        const auto change = changes.find(name);
        if (change == changes.end()) {
            // An unchanged column names itself in the SELECT, so its value is copied from the
            // source row.
            values << name;
        } else {
            // The parameters are named v1, v2 and so on, after the bindings so far. These start
            // with copied_key, so no name is used twice.
            const QString parameter = QStringLiteral("v%1").arg(bindings.size());
            values << QLatin1Char(':') + parameter;
            bindings.emplace_back(parameter, change->second);
        }
    }
    // Each change must have matched a column. That gives one binding per change plus the key, so a
    // change naming no column, or one not written in upper case, leaves the count short and
    // throws.
    if (static_cast<size_t>(bindings.size()) != changes.size() + 1)
        throw std::runtime_error(QStringLiteral("%1 lacks a column line-sim sets when copying")
                                     .arg(table)
                                     .toStdString());
    // The copy is a single INSERT … SELECT from the same table. Exactly one row must be inserted,
    // so a key that matches no row, or more than one, throws.
    if (exec(session,
             QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4 = :copied_key")
                 .arg(table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                      key),
             bindings) != 1)
        throw std::runtime_error(QStringLiteral("%1 has no row %2 = %3 to copy")
                                     .arg(table, key, whole(id))
                                     .toStdString());
}

// A copy of the line's open orders (with their history and items) for `copy`.
void copyOrders(const std::shared_ptr<db::Session>& session, double line, double copy) {
    // Only the open orders (SITUACAO 'A') are copied, in id order.
    const auto orders = ids(session,
                            QStringLiteral("SELECT ID_TABELA_PCP FROM ZENIR_PCP.TABELA_PCP"
                                           " WHERE ID_LINHA_PRODUCAO = :l AND SITUACAO = 'A'"
                                           " ORDER BY ID_TABELA_PCP"),
                            {{QStringLiteral("l"), num(line)}});
    for (double order : orders) {
        const QString orders = QStringLiteral("ZENIR_PCP.TABELA_PCP");
        // Each order gets the next order id and the copied line. Its history rows and items then
        // get new ids of their own and point at the new order.
        const double newOrder = nextId(session, orders, QStringLiteral("ID_TABELA_PCP"));
        copyRow(session, orders, QStringLiteral("ID_TABELA_PCP"), order,
                {{QStringLiteral("ID_TABELA_PCP"), num(newOrder)},
                 {QStringLiteral("ID_LINHA_PRODUCAO"), num(copy)}});
        const Bindings ofOrder{{QStringLiteral("o"), num(order)}};
        const QString history = QStringLiteral("ZENIR_PCP.HISTORICO_HORAS_TABELA_PCP");
        for (double h : ids(session,
                            QStringLiteral("SELECT ID_HISTORICO_HORAS_TABELA_PCP FROM %1"
                                           " WHERE ID_TABELA_PCP = :o")
                                .arg(history),
                            ofOrder))
            copyRow(
                session, history, QStringLiteral("ID_HISTORICO_HORAS_TABELA_PCP"), h,
                {{QStringLiteral("ID_HISTORICO_HORAS_TABELA_PCP"),
                  num(nextId(session, history, QStringLiteral("ID_HISTORICO_HORAS_TABELA_PCP")))},
                 {QStringLiteral("ID_TABELA_PCP"), num(newOrder)}});
        const QString items = QStringLiteral("ZENIR_PCP.ITEM_TABELA_PCP");
        // The items are copied in id order, so their new ids keep the source items' relative
        // order.
        for (double item : ids(session,
                               QStringLiteral("SELECT ID_ITEM_TABELA_PCP FROM %1"
                                              " WHERE ID_TABELA_PCP = :o ORDER BY"
                                              " ID_ITEM_TABELA_PCP")
                                   .arg(items),
                               ofOrder))
            copyRow(session, items, QStringLiteral("ID_ITEM_TABELA_PCP"), item,
                    {{QStringLiteral("ID_ITEM_TABELA_PCP"),
                      num(nextId(session, items, QStringLiteral("ID_ITEM_TABELA_PCP")))},
                     {QStringLiteral("ID_TABELA_PCP"), num(newOrder)}});
    }
}

double copyLine(const std::shared_ptr<db::Session>& session, double line,
                const QString& description) {
    // The copy takes the next line id and the given description; ensureStations finds it by that
    // description in later runs.
    const QString lines = QStringLiteral("ZENIR_PCP.LINHA_PRODUCAO");
    const double copy = nextId(session, lines, QStringLiteral("ID_LINHA_PRODUCAO"));
    copyRow(session, lines, QStringLiteral("ID_LINHA_PRODUCAO"), line,
            {{QStringLiteral("ID_LINHA_PRODUCAO"), num(copy)},
             {QStringLiteral("DESCRICAO"), txt(description)}});
    const Bindings both{{QStringLiteral("c"), num(copy)}, {QStringLiteral("l"), num(line)}};
    // The copy gets the same users as the line.
    exec(session,
         QStringLiteral("INSERT INTO ZENIR_PCP.USUARIO_LINHA_PRODUCAO (USUARIO, ID_LINHA_PRODUCAO)"
                        " SELECT USUARIO, :c FROM ZENIR_PCP.USUARIO_LINHA_PRODUCAO"
                        " WHERE ID_LINHA_PRODUCAO = :l"),
         both);
    const QString processes = QStringLiteral("ZENIR_PCP.LINHA_PRODUCAO_PROCESSO");
    // Each process row of the line is copied onto the new line before the orders are copied.
    for (double p : ids(session,
                        QStringLiteral("SELECT ID_LINHA_PRODUCAO_PROCESSO FROM %1"
                                       " WHERE ID_LINHA_PRODUCAO = :l")
                            .arg(processes),
                        {{QStringLiteral("l"), num(line)}}))
        copyRow(session, processes, QStringLiteral("ID_LINHA_PRODUCAO_PROCESSO"), p,
                {{QStringLiteral("ID_LINHA_PRODUCAO_PROCESSO"),
                  num(nextId(session, processes, QStringLiteral("ID_LINHA_PRODUCAO_PROCESSO")))},
                 {QStringLiteral("ID_LINHA_PRODUCAO"), num(copy)}});
    copyOrders(session, line, copy);
    return copy;
}

void copyStation(const std::shared_ptr<db::Session>& session, const QString& station,
                 const QString& name) {
    const QString parameters = QStringLiteral("ZENIR_PCP.PARAMETRO_BALANCA");
    // The station's parameter row is looked up by ESTACAO, and a null result is taken to mean
    // there is none.
    const db::Value source = one(
        session,
        QStringLiteral("SELECT ID_PARAMETRO_BALANCA FROM %1 WHERE ESTACAO = :e").arg(parameters),
        {{QStringLiteral("e"), txt(station)}});
    if (source.isNull())
        throw std::runtime_error(
            QStringLiteral("station %1 has no row in %2").arg(station, parameters).toStdString());
    // The copy gets the next id and the new station name, and each item of the source parameters
    // is copied onto it with an id of its own.
    const double copy = nextId(session, parameters, QStringLiteral("ID_PARAMETRO_BALANCA"));
    copyRow(session, parameters, QStringLiteral("ID_PARAMETRO_BALANCA"), source.toFloat(),
            {{QStringLiteral("ID_PARAMETRO_BALANCA"), num(copy)},
             {QStringLiteral("ESTACAO"), txt(name)}});
    const QString items = QStringLiteral("ZENIR_PCP.PARAMETRO_BALANCA_ITEM");
    for (double item : ids(session,
                           QStringLiteral("SELECT ID_PARAMETRO_BALANCA_ITEM FROM %1"
                                          " WHERE ID_PARAMETRO_BALANCA = :p")
                               .arg(items),
                           {{QStringLiteral("p"), source}}))
        copyRow(session, items, QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"), item,
                {{QStringLiteral("ID_PARAMETRO_BALANCA_ITEM"),
                  num(nextId(session, items, QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")))},
                 {QStringLiteral("ID_PARAMETRO_BALANCA"), num(copy)}});
}

}  // namespace

FleetPlant::FleetPlant(const db::ConnectionParams& params) {
    plant::registerPlantProgramUnits();
    session_ = db::Session::open(params);
}

FleetPlant::~FleetPlant() = default;

std::vector<FleetStation> FleetPlant::ensureStations(double line, const QString& station,
                                                     int count) {
    // The first station is the given one on the given line. Stations 2 to count are copies named
    // "station-2", "station-3" and so on, so a count below 2 gives only the first.
    std::vector<FleetStation> stations{{station, line}};
    // Every copy is made inside this one transaction, which is committed only after the loop, once
    // each station has its line and parameters.
    db::Transaction transaction(*session_);
    for (int k = 2; k <= count; ++k) {
        const QString name = QStringLiteral("%1-%2").arg(station).arg(k);
        // A copy is known by its description, so a later run plays it again.
        const QString description =
            QStringLiteral("CÓPIA DA LINHA %1 PARA %2").arg(whole(line), name);
        // A line whose description matches exactly is reused; only when there is none is the line
        // copied.
        const db::Value known =
            one(session_,
                QStringLiteral("SELECT ID_LINHA_PRODUCAO FROM"
                               " ZENIR_PCP.LINHA_PRODUCAO WHERE DESCRICAO = :d"),
                {{QStringLiteral("d"), txt(description)}});
        const double copy =
            known.isNull() ? copyLine(session_, line, description) : known.toFloat();
        // Parameters are copied only when no row has the name yet, so a station's parameters from
        // an earlier run are kept as they are, whatever the source holds now.
        if (one(session_,
                QStringLiteral(
                    "SELECT COUNT(*) FROM ZENIR_PCP.PARAMETRO_BALANCA WHERE ESTACAO = :e"),
                {{QStringLiteral("e"), txt(name)}})
                .toInteger() == 0)
            copyStation(session_, station, name);
        stations.push_back({name, copy});
    }
    transaction.commit();
    return stations;
}

void FleetPlant::separateLots(const std::vector<FleetStation>& stations, const QString& productCode,
                              double lotKg) {
    // Leading zeros are dropped before the lookup: "000123" looks up product code "123". The
    // original code is still used in messages.
    QString code = productCode;
    while (code.startsWith(u'0')) code.remove(0, 1);
    db::Transaction transaction(*session_);
    const db::Value product = one(session_,
                                  QStringLiteral("SELECT SEQUENCIAL_PRODUTO FROM ZENIR_VEN.PRODUTO"
                                                 " WHERE CODIGO_PRODUTO = :c"),
                                  {{QStringLiteral("c"), txt(code)}});
    if (product.isNull())
        throw std::runtime_error(
            QStringLiteral("no product with code %1").arg(productCode).toStdString());

    // The destination: lots of lotKg, the line standing still up to a day,
    // no samples and no per-order control, so every good box is registered.
    const QString destinations = QStringLiteral("ZENIR_PEC.DESTINO_ABATE");
    const QString name = QStringLiteral("SEPARAÇÃO DE LOTES (SIMULAÇÃO DE LINHA)");
    // The destination is found by its fixed description and created with the next id when missing.
    // It is updated on every call, so an existing destination also takes this run's lotKg and
    // settings.
    db::Value destination = one(
        session_,
        QStringLiteral("SELECT ID_DESTINO_ABATE FROM %1 WHERE DESCRICAO = :d").arg(destinations),
        {{QStringLiteral("d"), txt(name)}});
    if (destination.isNull()) {
        destination = num(nextId(session_, destinations, QStringLiteral("ID_DESTINO_ABATE")));
        exec(session_,
             QStringLiteral("INSERT INTO %1 (ID_DESTINO_ABATE, DESCRICAO, MERCADO_INTERNO,"
                            " TIPO_DESTINO, MODELO_RASTREABILIDADE) VALUES (:id, :d, 0, 'E', 'N')")
                 .arg(destinations),
             {{QStringLiteral("id"), destination}, {QStringLiteral("d"), txt(name)}});
    }
    exec(session_,
         QStringLiteral("UPDATE %1 SET UTILIZA_SEPARACAO_LOTE = 1, QTDE_MAXIMA_KG_LOTE = :kg,"
                        " TEMPO_PARADA_LOTE = 1, UTILIZA_COLETA_LOTE = 0,"
                        " COLETA_PRIMEIRA_CAIXA_LOTE = 0, COLETA_ULTIMA_CAIXA_LOTE = 0,"
                        " COLETA_ALEATORIA_CAIXA_LOTE = 0, QTDE_CAIXA_COLETA_LOTE = 0,"
                        " CONTROLE_LOTE_POR_OP = 0 WHERE ID_DESTINO_ABATE = :id")
             .arg(destinations),
         {{QStringLiteral("kg"), num(lotKg)}, {QStringLiteral("id"), destination}});

    const QString salesOrders = QStringLiteral("ZENIR_VEN.ORDEM_VENDA");
    // The destination's lowest sales order is used. When it has none, one is inserted that takes
    // its company from the first station's line and is issued now.
    db::Value salesOrder =
        one(session_,
            QStringLiteral("SELECT MIN(ID_ORDEM_VENDA) FROM %1 WHERE ID_DESTINO_ABATE = :d")
                .arg(salesOrders),
            {{QStringLiteral("d"), destination}});
    if (salesOrder.isNull()) {
        salesOrder = num(nextId(session_, salesOrders, QStringLiteral("ID_ORDEM_VENDA")));
        exec(session_,
             QStringLiteral("INSERT INTO %1 (ID_ORDEM_VENDA, CODIGO_EMPRESA, CODIGO_CLIENTE,"
                            " ID_DESTINO_ABATE, DATA_EMISSAO) SELECT :id, CODIGO_EMPRESA, 501, :d,"
                            " :emissao FROM ZENIR_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :l")
                 .arg(salesOrders),
             {{QStringLiteral("id"), salesOrder},
              {QStringLiteral("d"), destination},
              {QStringLiteral("emissao"), db::Value::dateTime(QDateTime::currentDateTime())},
              {QStringLiteral("l"), num(stations.front().line)}});
    }
    // Every station's line must have at least one open item of the product, each moved onto the
    // sales order. The first line with none throws before the commit.
    for (const FleetStation& s : stations)
        if (exec(session_,
                 QStringLiteral("UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET ID_ORDEM_VENDA = :ov"
                                " WHERE SITUACAO = 'A' AND SEQUENCIAL_PRODUTO = :seq AND"
                                " ID_TABELA_PCP IN (SELECT ID_TABELA_PCP FROM ZENIR_PCP.TABELA_PCP"
                                " WHERE ID_LINHA_PRODUCAO = :l)"),
                 {{QStringLiteral("ov"), salesOrder},
                  {QStringLiteral("seq"), product},
                  {QStringLiteral("l"), num(s.line)}}) == 0)
            throw std::runtime_error(QStringLiteral("line %1 has no open order item of product %2")
                                         .arg(whole(s.line), productCode)
                                         .toStdString());
    // The run fills lots of its own: the product's open lots are closed.
    exec(session_,
         QStringLiteral("UPDATE ZENIR_PCP.LOTE_SEPARACAO SET SITUACAO = 'F'"
                        " WHERE SEQUENCIAL_PRODUTO = :seq AND SITUACAO = 'A'"),
         {{QStringLiteral("seq"), product}});
    // The destination, sales order, item moves and lot closing are committed together, and only
    // when every step has passed.
    transaction.commit();
}

// Each mark is the table's highest id, or 0 when the table is empty; verify then looks only at
// rows with larger ids.
FleetMarks FleetPlant::mark() {
    FleetMarks m;
    m.lastEntry = one(session_, QStringLiteral("SELECT NVL(MAX(ID_LOTE_ENTRADA), 0)"
                                               " FROM ZENIR_PCP.LOTE_ENTRADA"))
                      .toFloat();
    m.lastEvent = one(session_, QStringLiteral("SELECT NVL(MAX(ID_PRODUCAO_AUTOMATICA), 0)"
                                               " FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"))
                      .toFloat();
    m.lastLot = one(session_, QStringLiteral("SELECT NVL(MAX(ID_LOTE_SEPARACAO), 0)"
                                             " FROM ZENIR_PCP.LOTE_SEPARACAO"))
                    .toFloat();
    return m;
}

QStringList FleetPlant::verify(const FleetMarks& marks, const std::vector<FleetStation>& stations,
                               bool lotsOn, LotFigures* figures) {
    QStringList faults;
    // An accepted event has an entry and a message starting "Gerado Lote Entrada". Only such
    // events count in the duplicate checks below.
    const QString accepted =
        QStringLiteral("ID_LOTE_ENTRADA IS NOT NULL AND MENSAGEM_ERRO LIKE 'Gerado Lote Entrada%'");
    const Bindings event{{QStringLiteral("m"), num(marks.lastEvent)}};
    const Bindings entry{{QStringLiteral("m"), num(marks.lastEntry)}};
    const Bindings lot{{QStringLiteral("m"), num(marks.lastLot)}};

    // Entries: one per box across all stations.
    for (const auto& r : run(session_,
                             QStringLiteral("SELECT ID_PRE_ETIQUETA, COUNT(*) FROM"
                                            " ZENIR_PCP.PRODUCAO_AUTOMATICA WHERE"
                                            " ID_PRODUCAO_AUTOMATICA > :m AND %1"
                                            " GROUP BY ID_PRE_ETIQUETA HAVING COUNT(*) > 1")
                                 .arg(accepted),
                             event))
        faults << QStringLiteral("pre-label %1 registered %2 times across the stations")
                      .arg(whole(r[0].toFloat()))
                      .arg(r[1].toInteger());
    // Each entry must be named by one accepted event at most; the grouping reports each entry
    // named more than once, with its count.
    for (const auto& r : run(session_,
                             QStringLiteral("SELECT ID_LOTE_ENTRADA, COUNT(*) FROM"
                                            " ZENIR_PCP.PRODUCAO_AUTOMATICA WHERE"
                                            " ID_PRODUCAO_AUTOMATICA > :m AND %1"
                                            " GROUP BY ID_LOTE_ENTRADA HAVING COUNT(*) > 1")
                                 .arg(accepted),
                             event))
        faults << QStringLiteral("production entry %1 is named by %2 accepted boxes")
                      .arg(whole(r[0].toFloat()))
                      .arg(r[1].toInteger());
    // The run's entries must name one of the stations' lines, and a null line is read as 0.
    QStringList lines;
    for (const FleetStation& s : stations) lines << whole(s.line);
    const db::Value stray =
        one(session_,
            QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA > :m"
                           " AND NVL(ID_LINHA_PRODUCAO, 0) NOT IN (%1)")
                .arg(lines.join(QStringLiteral(", "))),
            entry);
    if (stray.toInteger() > 0)
        faults << QStringLiteral("%1 production entries of the run name none of its lines")
                      .arg(stray.toInteger());

    // Box numbers: none empty, none twice (also against earlier entries).
    const db::Value unnumbered =
        one(session_,
            QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA > :m"
                           " AND NUMERO_CAIXA IS NULL"),
            entry);
    if (unnumbered.toInteger() > 0)
        faults << QStringLiteral("%1 production entries have no box number")
                      .arg(unnumbered.toInteger());
    // The subquery picks the run's box numbers, while the outer count spans every entry in the
    // table.
    for (const auto& r : run(session_,
                             QStringLiteral("SELECT NUMERO_CAIXA, COUNT(*) FROM"
                                            " ZENIR_PCP.LOTE_ENTRADA WHERE NUMERO_CAIXA IN"
                                            " (SELECT NUMERO_CAIXA FROM ZENIR_PCP.LOTE_ENTRADA"
                                            " WHERE ID_LOTE_ENTRADA > :m) GROUP BY"
                                            " NUMERO_CAIXA HAVING COUNT(*) > 1"),
                             entry))
        faults << QStringLiteral("box number %1 is on %2 production entries")
                      .arg(r[0].toText())
                      .arg(r[1].toInteger());

    // Separation lots: numbers unique in their day, one open lot per product
    // and day, each lot within its limit and holding what its boxes weigh.
    for (const auto& r : run(session_,
                             QStringLiteral("SELECT DATA_LOTE, SEQUENCIA_LOTE, COUNT(*) FROM"
                                            " ZENIR_PCP.LOTE_SEPARACAO WHERE DATA_LOTE IN"
                                            " (SELECT DATA_LOTE FROM ZENIR_PCP.LOTE_SEPARACAO"
                                            " WHERE ID_LOTE_SEPARACAO > :m) GROUP BY"
                                            " DATA_LOTE, SEQUENCIA_LOTE HAVING COUNT(*) > 1"),
                             lot))
        faults << QStringLiteral("lot number %1 of %2 is on %3 separation lots")
                      .arg(whole(r[1].toFloat()))
                      .arg(r[0].toDateTime().date().toString(Qt::ISODate))
                      .arg(r[2].toInteger());
    // Open lots of the run are grouped by day and product, and any group of more than one is
    // reported.
    for (const auto& r : run(session_,
                             QStringLiteral("SELECT DATA_LOTE, SEQUENCIAL_PRODUTO, COUNT(*)"
                                            " FROM ZENIR_PCP.LOTE_SEPARACAO WHERE"
                                            " ID_LOTE_SEPARACAO > :m AND SITUACAO = 'A'"
                                            " GROUP BY DATA_LOTE, SEQUENCIAL_PRODUTO"
                                            " HAVING COUNT(*) > 1"),
                             lot))
        faults << QStringLiteral("product %1 has %2 open separation lots on %3")
                      .arg(whole(r[1].toFloat()))
                      .arg(r[2].toInteger())
                      .arg(r[0].toDateTime().date().toString(Qt::ISODate));
    // Each run lot is joined to its pre-labels. The LEFT JOIN keeps a lot with no pre-label, which
    // then shows a count of 0 and a weight of 0.
    LotFigures f;
    for (const auto& r :
         run(session_,
             QStringLiteral(
                 "SELECT ls.ID_LOTE_SEPARACAO, ls.SEQUENCIA_LOTE, NVL(ls.PESO_LIMITE_LOTE, 0),"
                 " NVL(ls.PESO_PRODUZIDO, 0), COUNT(pe.ID_PRE_ETIQUETA),"
                 " NVL(SUM(pe.PESO_LIQUIDO), 0), COUNT(DISTINCT pe.SEQUENCIA_ETIQUETA),"
                 " NVL(MAX(pe.SEQUENCIA_ETIQUETA), 0)"
                 " FROM ZENIR_PCP.LOTE_SEPARACAO ls LEFT JOIN ZENIR_PCP.PRE_ETIQUETA pe"
                 " ON pe.ID_LOTE_SEPARACAO = ls.ID_LOTE_SEPARACAO"
                 " WHERE ls.ID_LOTE_SEPARACAO > :m"
                 " GROUP BY ls.ID_LOTE_SEPARACAO, ls.SEQUENCIA_LOTE, ls.PESO_LIMITE_LOTE,"
                 " ls.PESO_PRODUZIDO ORDER BY ls.ID_LOTE_SEPARACAO"),
             lot)) {
        const QString which = QStringLiteral("separation lot %1 (number %2)")
                                  .arg(whole(r[0].toFloat()), whole(r[1].toFloat()));
        // Limit, recorded and held weights are columns 2, 3 and 5 of the row, and the box count is
        // column 4.
        const double limit = r[2].toFloat(), recorded = r[3].toFloat(), held = r[5].toFloat();
        const std::int64_t boxes = r[4].toInteger();
        if (boxes == 0) faults << which + QStringLiteral(" holds no box");
        // The held weight may pass the limit by half a gram at most. Example: with a 500 kg limit,
        // 500.0004 kg passes and 500.001 kg is a fault.
        if (held > limit + kWeightTolerance)
            faults << which + QStringLiteral(" holds %1 kg, over its limit of %2 kg")
                                  .arg(held, 0, 'f', 3)
                                  .arg(limit, 0, 'f', 3);
        if (std::abs(recorded - held) > kWeightTolerance)
            faults << which + QStringLiteral(" records %1 kg produced but its boxes weigh %2 kg")
                                  .arg(recorded, 0, 'f', 3)
                                  .arg(held, 0, 'f', 3);
        // The positions must have no gaps or repeats: n boxes need n distinct SEQUENCIA_ETIQUETA
        // values whose highest is n. Example: 3 boxes at 1, 2 and 4 have 3 distinct positions but
        // a highest of 4, so this is a fault.
        if (r[6].toInteger() != boxes || r[7].toInteger() != boxes)
            faults << which + QStringLiteral(" has %1 boxes at %2 positions up to %3")
                                  .arg(boxes)
                                  .arg(r[6].toInteger())
                                  .arg(r[7].toInteger());
        ++f.lots;
        f.boxes += static_cast<int>(boxes);
        f.kilograms += held;
        // fullest is the highest ratio of held weight to limit among the lots that have a limit;
        // lots with a limit of 0 are left out. Example: 450 kg in a 500 kg lot gives 0.9.
        if (limit > 0) f.fullest = std::max(f.fullest, held / limit);
    }
    // With lots on, every accepted box of the run must carry a lot above lastLot, that is, one
    // made during the run. A box with no lot is read as 0 and counted.
    if (lotsOn) {
        const db::Value outside =
            one(session_,
                QStringLiteral(
                    "SELECT COUNT(*) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA pa"
                    " INNER JOIN ZENIR_PCP.PRE_ETIQUETA pe"
                    " ON pe.ID_PRE_ETIQUETA = pa.ID_PRE_ETIQUETA"
                    " WHERE pa.ID_PRODUCAO_AUTOMATICA > :m AND pa.ID_LOTE_ENTRADA IS NOT NULL"
                    " AND pa.MENSAGEM_ERRO LIKE 'Gerado Lote Entrada%'"
                    " AND NVL(pe.ID_LOTE_SEPARACAO, 0) <= :lot"),
                {{QStringLiteral("m"), num(marks.lastEvent)},
                 {QStringLiteral("lot"), num(marks.lastLot)}});
        if (outside.toInteger() > 0)
            faults << QStringLiteral("%1 accepted boxes are in no separation lot of the run")
                          .arg(outside.toInteger());
    }
    // figures is optional; the counts are filled in either way, and the faults are always
    // returned.
    if (figures) *figures = f;
    return faults;
}

}  // namespace linesim
