// The plant's program units for the SQLite backend: C++ functions with the
// results the PostgreSQL functions of postgres/002_program_units.sql give.
// Session state (current company, NLS settings, package variables, pending
// accounting inconsistencies) is kept per connection, as a server keeps it
// per session.
#include "database/DatabaseError.h"
#include "schema/PlantSchema.h"
#include "database/SqliteConnection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <mutex>

namespace plant {
namespace {

using db::SqliteConnection;
using db::Value;
using Args = std::vector<Value>;

// These are the keys of per-connection session values read and written by the get/set units and by
// cancelarImpressao.
const QString kEmpresa = QStringLiteral("ZENIR.EMPRESA");
const QString kCancelando = QStringLiteral("ZENIR_PCP.V_CANCELANDO_IMPRESSAO");
const QString kMotivo = QStringLiteral("ZENIR_PCP.V_MOTIVO_NAO_IMPRESSAO");
const QString kInconsistencias = QStringLiteral("ZENIR_FIS.INCONSISTENCIAS");

// Runs a statement on the calling unit's connection. Args fill the placeholders in the order they
// appear, which is why setarPortaSerialBalanca passes a[1] for :porta before a[0] for :id.
db::ResultSet run(SqliteConnection& c, const char* sql, const Args& args = {}) {
    return c.executeNested(QString::fromUtf8(sql), args);
}

// Returns the first column of the first row, or null when the query found no row.
Value firstValue(const db::ResultSet& r) {
    return r.rows.empty() ? Value() : r.rows.front().front();
}

// Null counts as 0, so missing weights and counts drop out of the sums below.
double number(const Value& v) {
    return v.isNull() ? 0.0 : v.toFloat();
}

Value getEmpresa(SqliteConnection& c, const Args&) {
    return c.sessionValue(kEmpresa);
}

Value setEmpresa(SqliteConnection& c, const Args& a) {
    // Stores the company as an integer, or clears it when the argument is null.
    c.setSessionValue(kEmpresa, a[0].isNull() ? Value() : Value::integer(a[0].toInteger()));
    return {};
}

Value setNlsParameters(SqliteConnection& c, const Args&) {
    c.setSessionValue(QStringLiteral("NLS_LANGUAGE"),
                      Value::text(QStringLiteral("BRAZILIAN PORTUGUESE")));
    c.setSessionValue(QStringLiteral("NLS_DATE_FORMAT"), Value::text(QStringLiteral("DD/MM/YYYY")));
    c.setSessionValue(QStringLiteral("NLS_NUMERIC_CHARACTERS"), Value::text(QStringLiteral(",.")));
    return {};
}

Value mensagemErro(SqliteConnection& c, const Args& a) {
    // Null input gives null. Otherwise the longest fragment found in the message, ignoring case,
    // wins; ties go to the lowest ID_ERRO_MENSAGEM, since only a strictly longer fragment replaces
    // the current best. If fragments of 6 and 9 characters both match, the MENSAGEM of the
    // 9-character one is returned; with no match the message itself comes back.
    if (a[0].isNull()) return {};
    const QString message = a[0].toText();
    const auto rows =
        run(c, "SELECT TRECHO, MENSAGEM FROM ZENIR.ERRO_MENSAGEM ORDER BY ID_ERRO_MENSAGEM").rows;
    const std::vector<Value>* best = nullptr;
    for (const auto& row : rows) {
        const QString fragment = row[0].toText();
        if (!message.contains(fragment, Qt::CaseInsensitive)) continue;
        if (!best || fragment.size() > (*best)[0].toText().size()) best = &row;
    }
    return best ? (*best)[1] : Value::text(message);
}

QJsonArray pendingInconsistencies(SqliteConnection& c) {
    // The list is stored as JSON text in a session value. A null or unparsable value yields an
    // empty array, so the first registration starts a new list.
    return QJsonDocument::fromJson(c.sessionValue(kInconsistencias).toText().toUtf8()).array();
}

Value registraInconsistencia(SqliteConnection& c, const Args& a) {
    QJsonArray list = pendingInconsistencies(c);
    QJsonObject item;
    const char* const names[] = {"codigo_empresa", "data",      "chave",
                                 "especie",        "documento", "descricao_erro"};
    for (size_t i = 0; i < 6; ++i) {
        // Null arguments are left out of the object. The company is stored as a number, the date
        // as ISO text and the rest as text.
        if (a[i].isNull()) continue;
        item.insert(QLatin1String(names[i]), i == 0 ? QJsonValue(a[i].toFloat())
                                             : i == 1
                                                 ? QJsonValue(Value::isoText(a[i].toDateTime()))
                                                 : QJsonValue(a[i].toText()));
    }
    // Each call appends one entry and rewrites the whole list, so entries pile up until
    // zeraInconsistencia clears them.
    list.append(item);
    c.setSessionValue(kInconsistencias,
                      Value::text(QString::fromUtf8(QJsonDocument(list).toJson())));
    return {};
}

Value gravaInconsistencia(SqliteConnection& c, const Args&) {
    // Inserts one row per pending entry, turning absent keys back into nulls and the ISO date back
    // into a date-time. The list is not emptied here, so a second call made before
    // zeraInconsistencia inserts the same rows again.
    for (const QJsonValue& v : pendingInconsistencies(c)) {
        const QJsonObject o = v.toObject();
        const auto text = [&](const char* k) {
            return o.contains(QLatin1String(k)) ? Value::text(o.value(QLatin1String(k)).toString())
                                                : Value();
        };
        run(c,
            "INSERT INTO ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO"
            " (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO)"
            " VALUES (:empresa, :data, :chave, :especie, :documento, :descricao)",
            {o.contains(QLatin1String("codigo_empresa"))
                 ? Value::real(o.value(QLatin1String("codigo_empresa")).toDouble())
                 : Value(),
             o.contains(QLatin1String("data"))
                 ? Value::dateTime(Value::fromIsoText(o.value(QLatin1String("data")).toString()))
                 : Value(),
             text("chave"), text("especie"), text("documento"), text("descricao_erro")});
    }
    return {};
}

Value zeraInconsistencia(SqliteConnection& c, const Args&) {
    c.setSessionValue(kInconsistencias, Value());
    return {};
}

Value setarDataUtilizacao(SqliteConnection& c, const Args& a) {
    // NVL makes the count of a never-used layout go from null to 1.
    run(c,
        "UPDATE ZENIR_VEN.LAYOUT_EXP SET DATA_ULTIMA_UTILIZACAO = SYSDATE,"
        " QTDE_UTILIZACOES = NVL(QTDE_UTILIZACOES, 0) + 1 WHERE ID_LAYOUT_EXP = :id",
        {a[0]});
    return {};
}

Value visualizaOpTurno(SqliteConnection& c, const Args& a) {
    const auto r =
        run(c,
            "SELECT T.HORA_INICIO, T.HORA_FIM FROM ZENIR_PCP.TABELA_PCP O"
            " JOIN ZENIR_PCP.TURNO T ON T.ID_TURNO = O.ID_TURNO WHERE O.ID_TABELA_PCP = :op",
            {a[0]});
    // With no order or no shift, the unit answers 1.
    if (r.rows.empty()) return Value::integer(1);
    const QString inicio = r.rows[0][0].toText(), fim = r.rows[0][1].toText();
    const QString agora = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    // This compares HH:mm texts, so it follows time order only when the stored hours use the same
    // zero-padded form. The end is exclusive. When inicio is after fim the shift crosses midnight:
    // for 22:00 to 06:00, 23:30 and 05:59 are inside and 06:00 is not. Equal start and end are
    // never inside.
    const bool inside =
        inicio <= fim ? (agora >= inicio && agora < fim) : (agora >= inicio || agora < fim);
    return Value::integer(inside ? 1 : 0);
}

Value pesoBrutoProduto(SqliteConnection& c, const Args& a) {
    const auto r = run(c,
                       "SELECT E.PESO_EMBALAGEM, P.TARA_PECA FROM ZENIR_VEN.PRODUTO P"
                       " LEFT JOIN ZENIR_VEN.EMBALAGEM E ON E.ID_EMBALAGEM = P.ID_EMBALAGEM"
                       " WHERE P.SEQUENCIAL_PRODUTO = :seq",
                       {a[0]});
    // An unknown product gives null. A product without packaging still counts: through the LEFT
    // JOIN its PESO_EMBALAGEM reads as 0.
    if (r.rows.empty()) return {};
    // The packaging weight is a[4] when it is positive; otherwise it is PESO_EMBALAGEM times a[3],
    // or times 1 when a[3] is null. With a[1]=10, a[2]=4, a[4]=0, a[3] null, PESO_EMBALAGEM 0.5
    // and TARA_PECA 0.02, the result is 10 + 0.5 + 0.08 = 10.58.
    const double embalagem =
        number(a[4]) > 0 ? number(a[4]) : number(r.rows[0][0]) * (a[3].isNull() ? 1 : number(a[3]));
    const double peso = number(a[1]) + embalagem + number(r.rows[0][1]) * number(a[2]);
    // The result is rounded to three decimals.
    return Value::real(std::round(peso * 1000.0) / 1000.0);
}

Value etiquetaLote(SqliteConnection& c, const Args& a) {
    // Builds 'L', the lot date as DDMMYY, '-', and the sequence padded to three digits (7 becomes
    // 007). The result is null when the lot does not exist.
    return firstValue(
        run(c,
            "SELECT 'L' || TO_CHAR(DATA_LOTE, 'DDMMYY') || '-' || LPAD(SEQUENCIA_LOTE, 3, '0')"
            " FROM ZENIR_PCP.LOTE_SEPARACAO WHERE ID_LOTE_SEPARACAO = :id",
            {a[0]}));
}

Value situacaoTabelaPcp(SqliteConnection& c, const Args& a) {
    // The latest history row wins, and ties on DATA_HORA go to the higher ID. When there is no
    // row, the null value matches none of the codes and the answer is Não Iniciada.
    const Value s = firstValue(run(c,
                                   "SELECT SITUACAO FROM ZENIR_PCP.HISTORICO_HORAS_TABELA_PCP"
                                   " WHERE ID_TABELA_PCP = :id ORDER BY DATA_HORA DESC,"
                                   " ID_HISTORICO_HORAS_TABELA_PCP DESC",
                                   {a[0]}));
    const QString code = s.toText();
    if (code == u"S" || code == u"A") return Value::text(QStringLiteral("Iniciada"));
    if (code == u"P") return Value::text(QStringLiteral("Pausada"));
    if (code == u"F") return Value::text(QStringLiteral("Finalizada"));
    return Value::text(QStringLiteral("Não Iniciada"));
}

Value setarPortaSerialBalanca(SqliteConnection& c, const Args& a) {
    const auto r = run(c,
                       "UPDATE ZENIR_PCP.PARAMETRO_BALANCA_ITEM SET PORTA = :porta"
                       " WHERE ID_PARAMETRO_BALANCA_ITEM = :id",
                       {a[1], a[0]});
    // Zero rows updated means the item is not registered, and this is raised as a statement error.
    if (r.rowsAffected == 0)
        throw db::DatabaseError(
            db::DatabaseError::Kind::Statement,
            QStringLiteral("item de balança %1 não cadastrado").arg(a[0].toText()));
    return {};
}

Value incluirContaCorrente(SqliteConnection& c, const Args& a) {
    Args values = a;
    // The new key from the sequence goes first, so it binds :p0 and the 17 arguments bind :p1 to
    // :p17. The statement itself fills in USER and SYSDATE.
    values.insert(
        values.begin(),
        Value::integer(c.nextSequenceValue(QStringLiteral("ZENIR_PCP.SQ_CONTA_CORRENTE_LOTE"))));
    run(c,
        "INSERT INTO ZENIR_PCP.CONTA_CORRENTE_LOTE (ID_CONTA_CORRENTE_LOTE, ID_LOTE_ENTRADA,"
        " ID_ITEM_NOTA_FISCAL, ID_ITEM_REQUISICAO, ID_PALLET, ID_CARGA, ID_ORDEM_VENDA,"
        " SEQUENCIAL_PRODUTO, CODIGO_ALMOXARIFADO, NUMERO_CAIXA, DATA_PRODUCAO, PESO, "
        "ID_LOTE_ORIGEM,"
        " TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, OBSERVACAO, ENTRADA_SAIDA, QUANTIDADE, "
        "USUARIO_CRIACAO,"
        " DATA_CRIACAO) VALUES (:p0, :p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12,"
        " :p13, :p14, :p15, :p16, :p17, USER, SYSDATE)",
        values);
    return {};
}

Value setCancelando(SqliteConnection& c, const Args& a) {
    c.setSessionValue(kCancelando, a[0].isNull() ? Value() : Value::integer(a[0].toInteger()));
    return {};
}
Value getCancelando(SqliteConnection& c, const Args&) {
    const Value v = c.sessionValue(kCancelando);
    // The answer is never null: an unset flag reads as 0.
    return Value::integer(v.isNull() ? 0 : v.toInteger());
}
Value setMotivo(SqliteConnection& c, const Args& a) {
    c.setSessionValue(kMotivo, a[0]);
    return {};
}
Value getMotivo(SqliteConnection& c, const Args&) {
    return c.sessionValue(kMotivo);
}

Value cancelarImpressao(SqliteConnection& c, const Args& a) {
    // The flag and the motive are set before the DELETE, so anything run on this connection during
    // the delete reads them through the get units. The flag returns to 0 whether the delete
    // succeeds or throws, while the motive stays set.
    c.setSessionValue(kCancelando, Value::integer(1));
    c.setSessionValue(kMotivo, a[1]);
    try {
        run(c, "DELETE FROM ZENIR_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :id", {a[0]});
    } catch (...) {
        c.setSessionValue(kCancelando, Value::integer(0));
        throw;
    }
    c.setSessionValue(kCancelando, Value::integer(0));
    return {};
}

}  // namespace

void registerPlantProgramUnits() {
    static std::once_flag once;
    // call_once makes repeated or concurrent calls register the units a single time. Each entry
    // passes on its name, argument count and function. Some units take arguments they do not read;
    // VISUALIZAOPTURNO, for example, reads only the first of its 3.
    std::call_once(once, [] {
        const struct {
            const char* name;
            int args;
            Value (*unit)(SqliteConnection&, const Args&);
        } units[] = {
            {"ZENIR.PKG_ZENIR.GET_EMPRESA", 0, getEmpresa},
            {"ZENIR.PKG_ZENIR.SET_EMPRESA", 1, setEmpresa},
            {"ZENIR.SET_NLS_PARAMETERS", 0, setNlsParameters},
            {"ZENIR.PKG_ERRO.MENSAGEM_ERRO", 1, mensagemErro},
            {"ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA", 6,
             registraInconsistencia},
            {"ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA", 0, gravaInconsistencia},
            {"ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA", 0, zeraInconsistencia},
            {"ZENIR_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO", 1, setarDataUtilizacao},
            {"ZENIR_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO", 3, visualizaOpTurno},
            {"ZENIR_VEN.PESO_BRUTO_PRODUTO", 5, pesoBrutoProduto},
            {"ZENIR_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE", 1, etiquetaLote},
            {"ZENIR_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP", 1, situacaoTabelaPcp},
            {"ZENIR_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA", 2,
             setarPortaSerialBalanca},
            {"ZENIR_PCP.PKG_CONTA_CORRENTE_LOTE.INCLUIR", 17, incluirContaCorrente},
            {"ZENIR_PCP.PKG_LOTE_ENTRADA.SET_CANCELANDO_IMPRESSAO", 1, setCancelando},
            {"ZENIR_PCP.PKG_LOTE_ENTRADA.GET_CANCELANDO_IMPRESSAO", 0, getCancelando},
            {"ZENIR_PCP.PKG_LOTE_ENTRADA.SET_MOTIVO_NAO_IMPRESSAO", 1, setMotivo},
            {"ZENIR_PCP.PKG_LOTE_ENTRADA.GET_MOTIVO_NAO_IMPRESSAO", 0, getMotivo},
            {"ZENIR_PCP.PKG_LOTE_ENTRADA.CANCELAR_IMPRESSAO", 2, cancelarImpressao},
        };
        for (const auto& u : units)
            db::registerSqliteProgramUnit(QString::fromLatin1(u.name), u.args, u.unit);
    });
}

}  // namespace plant
