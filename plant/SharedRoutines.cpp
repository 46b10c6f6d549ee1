/*
 * Small plant database routines, each building one db::Query on the given Database, running one
 * statement and returning a field of the first row or nothing. Most let query errors propagate;
 * LogotipoEmpresaBytes swallows them and ProximoSequencial rewraps them as RoutineError.
 * InsereClausulaIn and ExcluiClausulaIn write and clear CLAUSULA_IN rows grouped by an integer
 * key, and the station-name routines pick a client or computer name without touching the database.
 */
#include "plant/SharedRoutines.h"

#include "database/Query.h"

#include <QMetaType>
#include <QSysInfo>

namespace zenir {

QDateTime DataHoraServidor(db::Database& database) {
    db::Query q(database);
    // The time comes from the database server's clock, not the local one.
    q.setSql(QStringLiteral("SELECT SYSDATE Data FROM DUAL"));
    q.Open();
    return q.FieldByName(QStringLiteral("Data")).AsDateTime();
}

QString UsuarioBanco(db::Database& database) {
    db::Query q(database);
    // The quoted alias keeps the field name exactly "USER" for FieldByName.
    q.setSql(QStringLiteral("select user \"USER\" from dual"));
    q.Open();
    return q.FieldByName(QStringLiteral("USER")).AsString();
}

db::Value EmpresaAtual(db::Database& database) {
    db::Query q(database);
    q.setSql(QStringLiteral("select ZENIR.PKG_ZENIR.Get_Empresa EMPRESA from dual"));
    q.Open();
    const db::Field f = q.FieldByName(QStringLiteral("EMPRESA"));
    // A null company yields an empty Value instead of an error.
    return f.IsNull() ? db::Value() : db::Value::integer(f.AsInteger());
}

QString NomeEmpresa(db::Database& database, double codigoEmpresa) {
    // Codes of zero or below stand for all companies and skip the query.
    if (codigoEmpresa <= 0) return QStringLiteral("<Todas>");
    db::Query q(database);
    q.setSql(QStringLiteral(
        "select RAZAO_SOCIAL NOME from ZENIR_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.ParamByName(QStringLiteral("empresa")).setFloat(codigoEmpresa);
    q.Open();
    return q.FieldByName(QStringLiteral("NOME")).AsString().toUpper();
}

std::optional<QByteArray> LogotipoEmpresaBytes(db::Database& database) noexcept {
    try {
        db::Query q(database);
        q.setSql(QStringLiteral("SELECT LOGOTIPO FROM ZENIR_FIS.EMPRESA") +
                 QStringLiteral(" WHERE CODIGO_EMPRESA = ZENIR.PKG_ZENIR.GET_EMPRESA"));
        q.Open();
        // No row or a null logo gives nullopt, as does any exception, since the function is
        // noexcept.
        if (q.Eof() || q.Fields(0).IsNull()) return std::nullopt;
        return q.Fields(0).AsBytes();
    } catch (...) {
        return std::nullopt;
    }
}

db::Value BuscaValor(db::Database& database, const QString& tabela, const QString& coluna,
                     const QString& colunaChave, const db::Value& valorChave,
                     const QString& condicaoExtra) {
    // Table and column names are pasted into the statement as given; only the key is a parameter,
    // bound as text. ("T", "C", "K") gives "SELECT C FROM T WHERE K = :1".
    QString sql = QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM ") + tabela +
                  QStringLiteral(" WHERE ") + colunaChave + QStringLiteral(" = :1");
    if (!condicaoExtra.isEmpty())
        sql += QStringLiteral("\nAND (") + condicaoExtra + QStringLiteral(")");
    db::Query q(database);
    q.setSql(sql);
    q.ParamByName(QStringLiteral("1")).setText(valorChave.toText());
    q.Open();
    // Only the first row is read; no row gives an empty Value.
    return q.Eof() ? db::Value() : q.Fields(0).value();
}

db::Value ValorConfiguracao(db::Database& database, const QString& coluna) {
    db::Query q(database);
    q.setSql(QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM ZENIR.CONFIG_ZENIR"));
    q.Open();
    return q.Eof() ? db::Value() : q.FieldByName(coluna).value();
}

double ProximoSequencial(db::Database& database, const QString& nomeSequencia) {
    const QString name = nomeSequencia.trimmed();
    // Any std::exception from the query, whatever its cause, is reported as the sequence not
    // existing.
    try {
        db::Query q(database);
        q.setSql(QStringLiteral("SELECT ") + name +
                 QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL"));
        q.Open();
        return q.FieldByName(QStringLiteral("SEQUENCIAL")).AsFloat();
    } catch (const std::exception&) {
        throw RoutineError(QStringLiteral("Sequence ") + name + QStringLiteral(" não existe!"));
    }
}

void InsereClausulaIn(db::Database& database, int chave, const QVariant& valor) {
    QString column;
    QString text;
    switch (valor.typeId()) {
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::UChar:
        case QMetaType::Float:
        case QMetaType::Double:
            // The column text also closes the column list, so the statement reads "INSERT INTO
            // ZENIR.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS )".
            column = QStringLiteral("NUMERO ) ");
            // Floating types keep their shortest round-trip text, e.g. 2.5 as "2.5"; integral ones
            // go through toInt.
            text = valor.typeId() == QMetaType::Float || valor.typeId() == QMetaType::Double
                       ? db::Value::shortestText(valor.toDouble())
                       : QString::number(valor.toInt());
            break;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            column = QStringLiteral("DATA )");
            text = db::Value::dateTime(valor.toDateTime()).toText();
            break;
        case QMetaType::QByteArray:
            column = QStringLiteral("CARACTER ) ");
            text = QString::fromLatin1(valor.toByteArray());
            break;
        case QMetaType::QString:
            column = QStringLiteral("CARACTER ) ");
            text = valor.toString();
            break;
        default:
            // Any other type, a 64-bit integer for instance, is refused before a statement runs.
            throw RoutineError(QStringLiteral("Tipo de dado inválido!"));
    }
    db::Query q(database);
    q.setSql(QStringLiteral("INSERT INTO ZENIR.CLAUSULA_IN ( CHAVE , ") + column +
             QStringLiteral("VALUES ( :CHAVE , :DADOS )"));
    q.ParamByName(QStringLiteral("CHAVE")).setInteger(chave);
    // Every kind is bound as text; the chosen column decides how the value is stored.
    q.ParamByName(QStringLiteral("DADOS")).setText(text);
    q.ExecSQL();
}

void ExcluiClausulaIn(db::Database& database, int chave) {
    db::Query q(database);
    q.setSql(QStringLiteral("DELETE ZENIR.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.ParamByName(QStringLiteral("Chave")).setInteger(chave);
    q.ExecSQL();
}

QString NomeEstacaoDe(const std::optional<QString>& clientName, const QString& computerName) {
    if (clientName) {
        const QString trimmed = clientName->trimmed();
        // Blank names, names of three characters or fewer and the two listed placeholder values
        // fall back to the computer name, as does a '?' or U+00FF anywhere; " AB " trims to two
        // characters and is rejected.
        const bool unusable = trimmed.isEmpty() || trimmed == u"Console" ||
                              trimmed == u"MS Sans Serif" || trimmed.size() <= 3 ||
                              clientName->contains(u'?') || clientName->contains(QChar(0xFF));
        // The untrimmed name is returned, uppercased.
        if (!unusable) return clientName->toUpper();
    }
    return computerName.toUpper();
}

QString NomeEstacao() {
    const QByteArray client = qgetenv("ClientName");
    // A ClientName that is set but empty still becomes a value, which NomeEstacaoDe rejects as
    // blank.
    const std::optional<QString> clientName =
        qEnvironmentVariableIsSet("ClientName")
            ? std::optional<QString>(QString::fromLocal8Bit(client))
            : std::nullopt;
    // The system call gives the computer name in a 16-character buffer: 15
    // characters and the terminator.
    return NomeEstacaoDe(clientName, QSysInfo::machineHostName().section(u'.', 0, 0).left(15));
}

void MarcaUtilizacaoLayout(db::Database& database, double idLayoutExp) {
    db::Query q(database);
    q.setSql(QStringLiteral(
        " begin \n   zenir_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; "));
    q.ParamByName(QStringLiteral("ID_LAYOUT_EXP")).setFloat(idLayoutExp);
    q.ExecSQL();
}

QString SincronizaSessao(db::Database& database) {
    db::Query q(database);
    q.setSql(QStringLiteral(
        "select * from zenir.zenir_session where name like '*BDE*%' order by n_value"));
    q.Open();
    QStringList lines;
    for (q.First(); !q.Eof(); q.Next())
        lines << q.FieldByName(QStringLiteral("name")).AsString().remove(QStringLiteral("*BDE*")) +
                     u'=' + q.FieldByName(QStringLiteral("c_value")).AsString();
    // The matching rows are deleted once read; with no rows the result is an empty string.
    q.setSql(QStringLiteral("delete zenir.zenir_session where name like '*BDE*%'"));
    q.ExecSQL();
    return lines.join(QStringLiteral("\r\n"));
}

// Decodes hex digit pairs into bytes, then reads each two bytes as one little-endian UTF-16 unit:
// "41004200" gives bytes 41 00 42 00 and the text "AB".
QString HexParaTexto(const QByteArray& hex) {
    const qsizetype bytes = hex.size() / 2;
    QByteArray buffer(bytes, '\0');
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < bytes; ++i) {
        const int high = digit(hex[2 * i]), low = digit(hex[2 * i + 1]);
        // Decoding stops at the first invalid pair; the remaining bytes stay zero and become
        // U+0000 characters.
        if (high < 0 || low < 0) break;
        buffer[i] = static_cast<char>(high * 16 + low);
    }
    // The length comes from the byte count, so an odd trailing hex digit or byte is ignored.
    QString text(bytes / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes / 2; ++i)
        text[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(buffer[2 * i]) |
                                              static_cast<unsigned char>(buffer[2 * i + 1]) << 8));
    return text;
}

}  // namespace zenir
