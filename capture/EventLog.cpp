/*
 * Turns a box's state into event rows for zenir_pcp.producao_automatica and writes them. Each row
 * builder chooses which box values its outcome records: an accepted box, a label failure, a
 * rejected box, a thread failure or a construction message. EventLogWriter draws each row's id
 * from a sequence and binds every column on a prepared insert, switching to a dated insert for
 * rows that carry their own creation time. It can also check afterwards whether an id or a
 * pre-label exists, and the monitor functions return the reading loop's fixed log lines.
 */
#include "capture/EventLog.h"

#include "capture/CaptureStatements.h"
#include "capture/ErrorCatalogue.h"
#include "database/Query.h"
#include "equipment/LogText.h"

namespace capture {

// Reads the trimmed text as a number: " 42 " gives 42, while "" or "abc" gives nullopt, so a
// missing value binds as Null rather than 0.
std::optional<double> numberOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Sets only the line and the message; every other column keeps EventRow's defaults.
EventRow constructionRow(double idLinhaProducao, const QString& mensagem) {
    EventRow r;
    r.id_linha_producao = idLinhaProducao;
    r.mensagem_erro = mensagem;
    return r;
}

namespace {
// The pre-label id, once the pre-label row was found.
std::optional<double> foundPreLabel(const BoxState& box) {
    // There is no id without a found pre-label row; otherwise idPreEtiqueta is used when positive,
    // else the box number read as a number (nullopt when it is not one).
    if (!box.preEtiquetaExiste) return std::nullopt;
    if (box.idPreEtiqueta > 0) return box.idPreEtiqueta;
    return numberOf(box.FNumeroCaixa);
}
}  // namespace

EventRow acceptedBoxRow(const BoxState& box) {
    EventRow r;
    r.id_linha_producao = box.vLinhaProducao;
    r.id_pre_etiqueta = foundPreLabel(box);
    // An accepted box always records its entry id and its order, unlike the rows built with
    // optionalBoxValues.
    r.id_lote_entrada = box.vIdLoteEntrada;
    r.data_producao = box.data_producao;
    r.string_plc = box.FRetorno;
    r.mensagem_erro = geradoLoteEntrada();
    r.id_tabela_pcp = numberOf(box.numero_op);
    return r;
}

namespace {
// The columns the label failure, the rejected box and the thread failure
// share: the production entry only when one was made, the date and the order
// only when set.
void optionalBoxValues(EventRow& r, const BoxState& box) {
    // An entry id of 0 or less means no entry was made and leaves that column Null; an empty order
    // number leaves the order Null.
    if (box.vIdLoteEntrada > 0) r.id_lote_entrada = box.vIdLoteEntrada;
    r.data_producao = box.data_producao;
    r.string_plc = box.FRetorno;
    if (!box.numero_op.isEmpty()) r.id_tabela_pcp = numberOf(box.numero_op);
}
}  // namespace

EventRow labelFailureRow(const BoxState& box) {
    EventRow r;
    r.id_linha_producao = box.vLinhaProducao;
    r.id_pre_etiqueta = foundPreLabel(box);
    optionalBoxValues(r, box);
    r.mensagem_erro = ErrorCatalogue::text(ErrorCatalogue::ERROR_9992);
    return r;
}

EventRow rejectedBoxRow(const BoxState& box, double windowLine) {
    EventRow r;
    // A box that never learned its line falls back to the window's line, so the row always names
    // one.
    r.id_linha_producao = box.vLinhaProducao != 0 ? box.vLinhaProducao : windowLine;
    r.id_pre_etiqueta = foundPreLabel(box);
    optionalBoxValues(r, box);
    r.mensagem_erro = box.vERRO;
    // A label that did not print: why, after the code's text.
    if (!box.motivoEtiqueta.isEmpty())
        r.mensagem_erro =
            (box.vERRO + QStringLiteral(" - ") + box.motivoEtiqueta).left(kMensagemErroTamanho);
    return r;
}

std::optional<double> preLabelRead(const BoxState& box) {
    // Unlike foundPreLabel, this also reads an id from the raw reading when the box number is
    // empty: characters 10 to 19 of FRetorno, e.g. the ten S characters of
    // "CCCCCCCCCSSSSSSSSSSTPP%12345g". A zero, negative or non-numeric id gives nullopt.
    if (box.preEtiquetaExiste && box.idPreEtiqueta > 0) return box.idPreEtiqueta;
    const std::optional<double> id =
        numberOf(box.FNumeroCaixa.isEmpty() ? box.FRetorno.mid(9, 10) : box.FNumeroCaixa);
    if (!id || *id <= 0) return std::nullopt;
    return id;
}

EventRow threadFailureRow(const BoxState& box, double windowLine, const QString& exceptionMessage) {
    EventRow r;
    r.id_linha_producao = box.vLinhaProducao != 0 ? box.vLinhaProducao : windowLine;
    r.id_pre_etiqueta = foundPreLabel(box);
    optionalBoxValues(r, box);
    // The text is "ERROR_9999: Erro geral" followed by '-' and the exception's message, with no
    // space.
    r.mensagem_erro =
        ErrorCatalogue::text(ErrorCatalogue::ERROR_9999) + QLatin1Char('-') + exceptionMessage;
    return r;
}

EventLogWriter::EventLogWriter(db::Database& database, const QString& insertSql)
    : database_(database), insert_(std::make_unique<db::Query>(database)) {
    insert_->setSql(insertSql);
}

EventLogWriter::~EventLogWriter() = default;

namespace {
// Binds Null for an absent value, so a parameter never keeps the previous row's number on the
// reused query.
void bindNumber(db::Query& q, const char* name, const std::optional<double>& v) {
    auto& p = q.ParamByName(QLatin1String(name));
    if (v)
        p.setFloat(*v);
    else
        p.setNull();
}
}  // namespace

// Draws the id first so that the caller gets it back and can check it later with written().
double EventLogWriter::write(const EventRow& row) {
    const double id = nextId();
    write(row, id);
    return id;
}

// Each call takes the sequence's next value, so an id that is drawn but never written leaves a
// gap.
double EventLogWriter::nextId() {
    // Q_Aux with the sequence statement, as the thread's other ad-hoc statements.
    db::Query aux(database_);
    aux.setSql(
        QStringLiteral("select zenir_pcp.sq_producao_automatica.nextval "
                       "id_producao_automatica from dual"));
    aux.Open();
    return aux.FieldByName(QStringLiteral("id_producao_automatica")).AsFloat();
}

// True when at least one row carries this id.
bool EventLogWriter::written(double id) {
    db::Query q(database_);
    q.setSql(
        QStringLiteral("select count(*) n from zenir_pcp.producao_automatica"
                       " where id_producao_automatica = :id"));
    q.ParamByName(QStringLiteral("id")).setFloat(id);
    q.Open();
    return q.FieldByName(QStringLiteral("n")).AsFloat() > 0;
}

bool EventLogWriter::preLabelExists(double id) {
    db::Query q(database_);
    q.setSql(
        QStringLiteral("select count(*) n from zenir_pcp.pre_etiqueta"
                       " where id_pre_etiqueta = :id"));
    q.ParamByName(QStringLiteral("id")).setFloat(id);
    q.Open();
    return q.FieldByName(QStringLiteral("n")).AsFloat() > 0;
}

void EventLogWriter::write(const EventRow& row, double id) {
    // A row kept during an outage names the reading's pre-label only once the
    // plant is known to have it, as any row names only a pre-label found.
    std::optional<double> preLabel = row.id_pre_etiqueta;
    if (!preLabel && row.pre_etiqueta_lida && preLabelExists(*row.pre_etiqueta_lida))
        preLabel = row.pre_etiqueta_lida;
    // The dated insert is prepared only the first time a row carries data_criacao and is reused
    // afterwards; undated rows keep using the plain insert.
    if (row.data_criacao.isValid() && !insertDated_) {
        insertDated_ = std::make_unique<db::Query>(database_);
        insertDated_->setSql(statements::insertDatedEvent());
    }
    db::Query& q = row.data_criacao.isValid() ? *insertDated_ : *insert_;
    if (row.data_criacao.isValid())
        q.ParamByName(QStringLiteral("data_criacao")).setDateTime(row.data_criacao);
    // Every parameter is set on each call, Null included, because both queries are reused across
    // rows.
    q.ParamByName(QStringLiteral("id_producao_automatica")).setFloat(id);
    q.ParamByName(QStringLiteral("id_linha_producao")).setFloat(row.id_linha_producao);
    bindNumber(q, "id_pre_etiqueta", preLabel);
    bindNumber(q, "id_lote_entrada", row.id_lote_entrada);
    q.ParamByName(QStringLiteral("data_producao")).setDateTime(row.data_producao);
    // Raw device text goes through escapeDeviceText with kMaxEventText before binding; an absent
    // reading binds Null.
    if (row.string_plc)
        q.ParamByName(QStringLiteral("string_plc"))
            .setText(equipment::escapeDeviceText(*row.string_plc, equipment::kMaxEventText));
    else
        q.ParamByName(QStringLiteral("string_plc")).setNull();
    q.ParamByName(QStringLiteral("mensagem_erro")).setText(row.mensagem_erro);
    bindNumber(q, "id_tabela_pcp", row.id_tabela_pcp);
    q.ExecSQL();
}

QString geradoLoteEntrada() {
    return QStringLiteral("Gerado Lote Entrada");
}

QString indiceCaixaAceita() {
    return QStringLiteral("ZENIR_PCP.UX_PRODUCAO_AUTOMATICA_CAIXA");
}

namespace monitor {
// Fixed log lines of the reading loop, returned exactly as the monitor shows them.
QString inicioGetValue() {
    return QStringLiteral("Inicio GetValue");
}
QString aguardandoDtr() {
    return QStringLiteral(
        "Info: Aguardando DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\"");
}
QString valorDtr(const QString& value) {
    return QStringLiteral("Valor DTR = ") + value;
}
QString tryBalancaData() {
    return QStringLiteral("Try Balança DATA");
}
QString getValueItem(int index, const QString& value) {
    return QStringLiteral("\"GetValue myitemdata%1\" : valor retornado ").arg(index) + value;
}
QString stringLidaAtual(const QString& text) {
    return QStringLiteral("String Lida Atual = ") + text;
}
// stringAnteriorAsuan and stringAnteriorTorfresma differ only in the spaces before '=', so each
// keeps its own spacing.
QString stringAnteriorAsuan(const QString& text) {
    return QStringLiteral("FStringAnterior = ") + text;
}
QString stringAnteriorTorfresma(const QString& text) {
    return QStringLiteral("FStringAnterior   = ") + text;
}
QString valorRetornoBalanca(const QString& text) {
    return QStringLiteral("Valor Retorno Balanca: ") + text;
}
QString retornoPlc(const QString& text) {
    return QStringLiteral("Retorno PLC: ") + text;
}
QString valorRetornoValido(const QString& readingString) {
    return QStringLiteral("Valor Retorno GetValue(PLC) valido: ") + readingString;
}
QString gerandoNumeroCaixa() {
    return QStringLiteral("Gerando Numero Caixa");
}
QString geradoNumeroCaixa(const QString& number) {
    return QStringLiteral("Gerado Numero Caixa:") + number;
}
QString inicioCriarEtq() {
    return QStringLiteral("Inicio TGeraEtiquetaTesteira.CriarEtq(etq)");
}
QString fimCriarEtq() {
    return QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)");
}
// The exception's message follows the fixed text directly, with no separator.
QString excecao(const QString& message) {
    return QStringLiteral("ERRO: \"except on E : Exception do\"") + message;
}
QString finallyLiberaQuerys() {
    return QStringLiteral("Finally do execute \"LiberaQuerys\"");
}
QString finallyTerminate() {
    return QStringLiteral("Finally do execute \"Terminate\"");
}
QString dsr(const QString& tag, const QString& value) {
    return QStringLiteral("DSR: ") + tag + QStringLiteral(" = ") + value;
}
QString dtr(const QString& tag, const QString& value) {
    return QStringLiteral("DTR: ") + tag + QStringLiteral(" = ") + value;
}
QString finalizandoProcesso() {
    return QStringLiteral("Finalizando Processo");
}
}  // namespace monitor

}  // namespace capture
