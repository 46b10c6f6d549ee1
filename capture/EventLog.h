// The station's event log: one zenir_pcp.producao_automatica row per handled
// box or thread failure, and the texts of the monitoring lines the reading
// thread writes.
//
// The row builders (constructionRow ... threadFailureRow) turn the thread's
// box state into the values of one row, with each writer's rules for which
// columns stay null. Every row must show in the station's event grid under
// its line and under "TODAS": a row always names a line (the window's line
// while the box's own is not known) and names a pre-label only once that
// pre-label was found. EventLogWriter draws the next id from the sequence and
// runs the insert statement (the window's Q_InsereProducao_Automatica
// template, copied by the thread).
//
// Threads: the builders are pure. An EventLogWriter belongs to the thread that
// made it (its queries are not locked); the session it runs on is shared.
// Writing takes no Transaction: the insert commits as the connection does.
#pragma once

#include "capture/BoxState.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace db {
class Database;
class Query;
}  // namespace db

namespace capture {

// The values of one event row that are bound (usuario_criacao is the session
// user, filled by the statement; data_criacao too, as sysdate, unless the row
// carries its own).
struct EventRow {
    double id_linha_producao = 0;
    std::optional<double> id_pre_etiqueta;  // null when absent
    // A row kept while the database was out of reach: the reading's pre-label,
    // not looked up yet. Written as id_pre_etiqueta when the plant has that
    // pre-label (and id_pre_etiqueta is null), else not at all.
    std::optional<double> pre_etiqueta_lida;
    // A row kept while the database was out of reach: the station's clock when
    // its box was handled. Invalid = the time of the write (sysdate).
    QDateTime data_criacao;
    std::optional<double> id_lote_entrada;
    QDateTime data_producao;            // invalid = null
    std::optional<QString> string_plc;  // nullopt = null (an empty text is null too)
    QString mensagem_erro;
    std::optional<double> id_tabela_pcp;
};

// A text read as a number the way the row binds it ("0000004711" -> 4711);
// nullopt when it is empty or not a number.
std::optional<double> numberOf(const QString& text);

// Writer "construction" (ERROR_9994 / ERROR_9993 while the PLC link is set
// up) and the OPC item registration (ERROR_9996): only the line and the
// message; every other column null.
EventRow constructionRow(double idLinhaProducao, const QString& mensagem);
// Writer "accepted box": "Gerado Lote Entrada" with every value of the box.
EventRow acceptedBoxRow(const BoxState& box);
// Writer "label failure": ERROR_9992 after an accepted box.
EventRow labelFailureRow(const BoxState& box);
// What MENSAGEM_ERRO holds at most (the plant's column is 4000 characters).
inline constexpr qsizetype kMensagemErroTamanho = 4000;

// Writer "rejected box": vERRO, then, for a box whose label did not print,
// " - " and why (motivoEtiqueta), within kMensagemErroTamanho. The line falls back to the window's
// chosen line while the box's line is not known; the pre-label stays null until it was found (so
// also for ERROR_0004).
EventRow rejectedBoxRow(const BoxState& box, double windowLine);
// The pre-label id the reading names (positions 10-19), found or not;
// nullopt when the reading names none.
std::optional<double> preLabelRead(const BoxState& box);

// Writer "thread failure": "ERROR_9999: Erro geral" + "-" + the exception's
// message; the line and pre-label follow the rejected box's rules.
EventRow threadFailureRow(const BoxState& box, double windowLine, const QString& exceptionMessage);

class EventLogWriter {
public:
    // `insertSql`: the text of Q_InsereProducao_Automatica.
    EventLogWriter(db::Database& database, const QString& insertSql);
    ~EventLogWriter();
    EventLogWriter(const EventLogWriter&) = delete;
    EventLogWriter& operator=(const EventLogWriter&) = delete;

    // Writes the row with the next value of zenir_pcp.sq_producao_automatica,
    // which it returns. Throws db::DatabaseError.
    double write(const EventRow& row);
    // The next value of zenir_pcp.sq_producao_automatica. Throws db::DatabaseError.
    double nextId();
    // Writes the row with id `id` (drawn by nextId), looking its read
    // pre-label up first when it has one. Throws db::DatabaseError.
    void write(const EventRow& row, double id);
    // True when the event row `id` exists. Throws db::DatabaseError.
    bool written(double id);
    // True when the plant has pre-label `id`. Throws db::DatabaseError.
    bool preLabelExists(double id);

private:
    db::Database& database_;
    std::unique_ptr<db::Query> insert_;
    std::unique_ptr<db::Query> insertDated_;  // made with the first row that carries its time
};

// The monitoring lines the reading thread writes, exactly as the log shows
// them after the time stamp.
namespace monitor {
QString inicioGetValue();                // "Inicio GetValue"
QString aguardandoDtr();                 // Asuan, before polling DTR
QString valorDtr(const QString& value);  // "Valor DTR = " + value
QString tryBalancaData();                // "Try Balança DATA"
QString getValueItem(
    int index, const QString& value);  // "\"GetValue myitemdataN\" : valor retornado " + value
QString stringLidaAtual(const QString& text);          // "String Lida Atual = " + text
QString stringAnteriorAsuan(const QString& text);      // "FStringAnterior = " + text
QString stringAnteriorTorfresma(const QString& text);  // "FStringAnterior   = " + text
QString valorRetornoBalanca(const QString& text);      // "Valor Retorno Balanca: " + text
QString retornoPlc(const QString& text);               // "Retorno PLC: " + text
QString valorRetornoValido(
    const QString& readingString);                 // "Valor Retorno GetValue(PLC) valido: " + text
QString gerandoNumeroCaixa();                      // "Gerando Numero Caixa"
QString geradoNumeroCaixa(const QString& number);  // "Gerado Numero Caixa:" + number
QString inicioCriarEtq();                          // "Inicio TGeraEtiquetaTesteira.CriarEtq(etq)"
QString fimCriarEtq();                             // "Fim TGeraEtiquetaTesteira.CriarEtq(etq)"
QString excecao(const QString& message);           // ERRO: "except on E : Exception do" + message
QString finallyLiberaQuerys();                     // Finally do execute "LiberaQuerys"
QString finallyTerminate();                        // Finally do execute "Terminate"
QString dsr(const QString& tag, const QString& value);  // "DSR: " + tag + " = " + value
QString dtr(const QString& tag, const QString& value);  // "DTR: " + tag + " = " + value
QString finalizandoProcesso();  // "Finalizando Processo" (the window's stop)
}  // namespace monitor

// The accepted box's message.
QString geradoLoteEntrada();  // "Gerado Lote Entrada"
// The unique index that keeps one accepted row per pre-label, as
// db::DatabaseError::uniqueIndex() names it.
QString indiceCaixaAceita();

}  // namespace capture
