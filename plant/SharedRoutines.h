// The shared routines of U_ZENIR: small lookups every part of the module uses
// (server time, database user, current company, company name and logo, a
// one-value lookup, the configuration row, sequence numbers, the key table
// for long IN lists, the station name, the layout-use marker, the session
// synchronisation of the host's parameters and a hexadecimal text decoder).
//
// Each routine takes the database component it runs on (the data module's
// Database1, alias Data_Base, or another alias a caller names), builds its own
// query, runs it and lets it go before returning; nothing is cached. They may
// be called from any thread: the session serialises the statements.
//
// Errors: database errors reach the caller unchanged (db::DatabaseError),
// except where a routine says otherwise; the routines' own refusals are
// RoutineError, whose what() is exactly the operator's text.
#pragma once

#include "database/Database.h"
#include "database/Value.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

namespace zenir {

class RoutineError : public std::runtime_error {
public:
    explicit RoutineError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// SYSDATE of the server.
QDateTime DataHoraServidor(db::Database& database);
// The session's database user.
QString UsuarioBanco(db::Database& database);
// The session's current company (an integer), Null when none is set.
db::Value EmpresaAtual(db::Database& database);
// Company name in upper case; "<Todas>" for a code of 0 or less (no query);
// empty when the company has no row.
QString NomeEmpresa(db::Database& database, double codigoEmpresa);
// The current company's logo as stored (image file bytes); nothing when the
// company has no row or no logo, or on any error. Never throws.
std::optional<QByteArray> LogotipoEmpresaBytes(db::Database& database) noexcept;
// First column of the first row of
//   SELECT coluna FROM tabela WHERE colunaChave = :1 [AND (condicaoExtra)]
// with :1 bound as the text form of the key; Null when there is no row.
db::Value BuscaValor(db::Database& database, const QString& tabela, const QString& coluna,
                     const QString& colunaChave, const db::Value& valorChave,
                     const QString& condicaoExtra);
// A column of ZENIR.CONFIG_ZENIR; Null when the table has no row.
db::Value ValorConfiguracao(db::Database& database, const QString& coluna);
// Next value of the sequence; any failure becomes
// RoutineError("Sequence " + name trimmed + " não existe!").
double ProximoSequencial(db::Database& database, const QString& nomeSequencia);
// Adds a value under a key of ZENIR.CLAUSULA_IN, in the column its kind
// selects: 16/32-bit integers, float, double and byte -> NUMERO; date-time and
// date -> DATA; 8-bit and UTF-16 strings -> CARACTER. Every other kind
// (invalid, bool, 64-bit or unsigned integers, lists, ...) raises
// RoutineError("Tipo de dado inválido!") before any statement runs. The value
// is bound as its text form (dates "dd/mm/yyyy[ hh:mm:ss]"). A QVariant is
// taken because it keeps the kinds apart that the rule tells apart.
void InsereClausulaIn(db::Database& database, int chave, const QVariant& valor);
// Removes every value under the key.
void ExcluiClausulaIn(db::Database& database, int chave);
// The station name: ClientName from the environment, or the computer name
// when that is unusable; upper case.
QString NomeEstacao();
// The rule itself: clientName is the environment value (nullopt when unset).
QString NomeEstacaoDe(const std::optional<QString>& clientName, const QString& computerName);
// Records that a layout was used (block on the component given).
void MarcaUtilizacaoLayout(db::Database& database, double idLayoutExp);
// Reads the host's "*BDE*" session rows as "name=value" lines (CR LF
// separated, ordered by N_VALUE, "*BDE*" removed from the names) and deletes
// them: a second call finds none.
QString SincronizaSessao(db::Database& database);
// Decodes hexadecimal digits to bytes (an odd last digit is ignored; decoding
// stops at a pair that is not hexadecimal, leaving zero bytes) and reads the
// bytes as UTF-16 little-endian.
QString HexParaTexto(const QByteArray& hex);

}  // namespace zenir
