/*
 * Runs the checks a label must pass before it is registered, recording the outcome on the run
 * instead of returning it. ValidarEtiqueta builds a Checks object holding the run and its label.
 * run() reads the server time once, then calls each check in a fixed order, most of them only
 * while no earlier check has failed. A failing check clears run.validouEtq and shows its message;
 * an exception is logged and, in most checks, also fails the label with the error text. One step
 * writes to the database, closing a generic order's item.
 */
#include "labels/ValidarEtiqueta.h"

#include "labels/LabelDatabase.h"
#include "labels/ValidationMessages.h"

#include "plant/SharedRoutines.h"

namespace labels {

namespace {

// Lives for one validation only: e_ is a reference to run.etiqueta, so the run must outlive it,
// and ValidarEtiqueta keeps it to a single statement.
class Checks {
public:
    explicit Checks(LabelRun& run) : run_(run), e_(run.etiqueta) {}

    void run();

private:
    bool ok() const { return run_.validouEtq; }
    // fail does not test ok(), so a step reached after an earlier failure can add a second
    // message.
    void fail(const LabelMessage& m) {
        run_.validouEtq = false;
        run_.showMessage(m.text, m.fontSize);
    }
    void log(const QString& check, const std::exception& ex) {
        run_.logMonitoring(QStringLiteral("Validação da etiqueta (%1, caixa %2): %3")
                               .arg(check, e_.numeroCaixa, failureMessage(ex)));
    }
    // A check that cannot be made fails: the operator sees why.
    void failOnError(const QString& check, const std::exception& ex) {
        log(check, ex);
        fail({failureMessage(ex), 12});
    }
    // Any exception from opening the connection or from the lookup is logged and returned as a
    // null value, so the caller treats it as a missing row and fails with that check's own
    // message.
    db::Value lookup(const QString& tabela, const QString& coluna, const QString& chave,
                     const db::Value& valor, const QString& extra, const QString& check) {
        try {
            auto d = labelDatabase(run_);
            return zenir::BuscaValor(*d, tabela, coluna, chave, valor, extra);
        } catch (const std::exception& ex) {
            log(check, ex);
            return db::Value();
        }
    }
    double idTabelaPcp() const { return numberValue(e_.idTabelaPcp).toFloat(); }
    bool isRetorno() const { return e_.etiquetaRetornoMateriaPrima; }

    void traceabilityPieces();    // 1
    void orderChecks();           // 3 to 14
    void orderItemState();        // 11
    void genericOrderClosing();   // 12
    void futureProductionDate();  // 15
    void orderStarted();          // 17 and 20
    void yieldParameter();        // 18
    void receivedItemBalance();   // 19
    void returnBalance();         // 21

    LabelRun& run_;
    TEtiqueta& e_;
    // Server time read once at the start of run(); the expiry check and the future production-date
    // check both compare against this same instant.
    QDateTime agora_;
};

// The server time must come first because the date checks read it. orderChecks runs only when the
// line origin is not 'T' and the screen operation is neither RE nor RP. Later steps test ok(), so
// most stop once a check has failed.
void Checks::run() {
    try {
        auto d = labelDatabase(run_);
        agora_ = zenir::DataHoraServidor(*d);
    } catch (const std::exception& ex) {
        failOnError(QStringLiteral("data do servidor"), ex);
        return;
    }
    if (e_.validaPcPrdRastreabilidade) traceabilityPieces();
    // On 'T' lines the factory-code requirement is the only order-level check; the lot, product,
    // quantity and weight checks are skipped.
    if (e_.origemProcessoLinha == QStringLiteral("T")) {
        if (ok() && e_.imprimeCodigoFabricaCodBar && e_.codigoFabricaCodBar.isEmpty())
            fail(validationText::noFactoryCode(static_cast<double>(e_.idLinhaProducao)));
    } else if (e_.operacaoProcessoTela != QStringLiteral("RE") &&
               e_.operacaoProcessoTela != QStringLiteral("RP")) {
        orderChecks();
    }
    if (ok() && e_.validarDataValidade) futureProductionDate();
    if (ok() && e_.dataValidade < agora_)
        fail(validationText::invalidExpiryDate(e_.dataValidade.date()));
    // The yield checks need the yield flag and origin 'D'. The started-order check then skips RE
    // operations, and the yield-parameter check needs producao equal to 1.
    const bool rendimento = e_.utilizaRendimento && e_.origemProcessoLinha == QStringLiteral("D");
    if (ok() && rendimento && e_.operacaoProcessoTela != QStringLiteral("RE")) orderStarted();
    if (ok() && rendimento && e_.producao == 1) yieldParameter();
    if (ok() && !e_.idRastreioOrigem.isNull()) receivedItemBalance();
    if (ok() && isRetorno()) orderStarted();
    if (isRetorno()) returnBalance();
}

// A return label is measured by its label count, and any other label by the pieces in the box.
// With 8 pieces remaining, a 10-piece box fails showing 10 and 8, while a return of 3 labels
// passes.
void Checks::traceabilityPieces() {
    double restante = 0;
    try {
        restante = remainingTraceablePieces(run_, e_.codigoProduto, e_.idItemTabelaPcp);
    } catch (const std::exception& ex) {
        failOnError(QStringLiteral("rastreabilidade de peças"), ex);
        return;
    }
    if (isRetorno()) {
        if (restante < e_.qtdEtiquetas)
            fail(validationText::tracedPiecesExceeded(e_.qtdEtiquetas, restante));
        return;
    }
    if (restante < e_.qtdPC) fail(validationText::tracedPiecesExceeded(e_.qtdPC, restante));
}

// Stops at the first failure so the operator sees one message. Both lookups run before any test,
// so the order and the lot are queried even when the order turns out to be missing.
void Checks::orderChecks() {
    if (!ok()) return;
    const db::Value ordem =
        lookup(QStringLiteral("ZENIR_PCP.TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"),
               QStringLiteral("ID_TABELA_PCP"), numberValue(e_.idTabelaPcp), {},
               QStringLiteral("ordem de produção"));
    const db::Value lote = lookup(QStringLiteral("ZENIR_PCP.PARAMETRO_LOTE"),
                                  QStringLiteral("Numero_Lote"), QStringLiteral("Numero_Lote"),
                                  db::Value::real(e_.numeroLote), {}, QStringLiteral("lote"));
    if (ordem.isNull()) return fail(validationText::orderNotGiven());
    if (lote.isNull()) return fail(validationText::lotMissing());
    if (e_.codigoProduto.trimmed().isEmpty()) return fail(validationText::productMissing());
    // Zero pieces fails before the minimum and maximum tests; with a minimum of 4, a 3-piece box
    // fails as too few.
    if (e_.qtdPC == 0) return fail(validationText::quantityMissing());
    if (e_.validaTara && e_.tara < 0) return fail(validationText::negativeTare());
    if (e_.validaPeso && e_.pesoLiquido == 0) return fail(validationText::zeroWeight());
    if (e_.validaQtdMinima && e_.qtdPC < e_.qtdPcMinima)
        return fail(validationText::tooFewPieces(e_.qtdPcMinima));
    if (e_.validaQtdMaxima && e_.qtdPC > e_.qtdPcMaxima)
        return fail(validationText::tooManyPieces(e_.qtdPcMaxima));
    orderItemState();
    if (!ok()) return;
    if (e_.OrdemProducaoGenerica) genericOrderClosing();
    if (!ok()) return;
    if (e_.validaIdiomaProduto) {
        const db::Value idioma = numberValue(e_.idIdioma);
        // The language filter is SQL text appended to the lookup's condition. A null language
        // becomes ID_IDIOMA = NULL, which no row satisfies in SQL, so the check fails as not
        // registered.
        const QString extra =
            QStringLiteral("ID_IDIOMA = ") +
            (idioma.isNull() ? QStringLiteral("NULL") : decimalText(idioma.toFloat()));
        if (lookup(QStringLiteral("ZENIR_VEN.PRODUTO_PCP"), QStringLiteral("DESCRICAO"),
                   QStringLiteral("SEQUENCIAL_PRODUTO"), db::Value::real(e_.sequencialProduto),
                   extra, QStringLiteral("idioma do produto"))
                .isNull())
            return fail(validationText::languageNotRegistered());
    }
    if (e_.validaPesoMinimoMaximo &&
        (e_.pesoLiquido > e_.pesoMaximo || e_.pesoLiquido < e_.pesoMinimo))
        fail(validationText::weightOutOfRange(static_cast<double>(e_.pesoMinimo),
                                              static_cast<double>(e_.pesoMaximo)));
}

// Situations 'P' and 'C' fail at once; any other situation still fails when the item already
// carries a produced quantity above zero.
void Checks::orderItemState() {
    try {
        db::Query q =
            labelQuery(run_, QStringLiteral("select i.situacao, i.quantidade_produzida"
                                            " from zenir_pcp.item_tabela_pcp i"
                                            " join zenir_ven.produto p on p.sequencial_produto = "
                                            "i.sequencial_produto"
                                            " where i.id_item_tabela_pcp = :id_item_tabela_pcp"
                                            " and p.codigo_produto = :codigo_produto"));
        q.ParamByName(QStringLiteral("id_item_tabela_pcp"))
            .setValue(numberValue(e_.idItemTabelaPcp));
        q.ParamByName(QStringLiteral("codigo_produto")).setText(e_.codigoProduto);
        q.Open();
        const QString situacao = q.FieldByName(QStringLiteral("situacao")).AsString();
        if (situacao == QStringLiteral("P")) return fail(validationText::itemPaused());
        if (situacao == QStringLiteral("C")) return fail(validationText::itemConcluded());
        if (q.FieldByName(QStringLiteral("quantidade_produzida")).AsFloat() > 0)
            fail(validationText::manualProductionOnly(e_.codigoProduto, idTabelaPcp()));
    } catch (const std::exception& ex) {
        failOnError(QStringLiteral("situação do item"), ex);
    }
}

void Checks::genericOrderClosing() {
    // Closing the item is a side effect of the box, not a condition of it: a
    // failure is logged and the box goes on.
    try {
        db::Query q = labelQuery(
            run_,
            QStringLiteral(
                "select count(1) quantidade, sum(l.peso) peso, i.situacao,"
                " i.quantidade_produzir + ((i.quantidade_produzir * nvl(i.tolerancia,0))/100)"
                " quantidade_produzir"
                " from zenir_ven.produto p, zenir_pcp.lote_entrada l, zenir_pcp.item_tabela_pcp i"
                " where l.id_tabela_pcp = i.id_tabela_pcp"
                " and l.sequencial_produto = p.sequencial_produto"
                " and i.sequencial_produto = p.sequencial_produto"
                " and l.id_tabela_pcp = :id_tabela_pcp"
                " and p.codigo_produto = :codigo_produto"
                " and l.id_item_tabela_pcp = :id_item_tabela_pcp"
                " and i.id_item_tabela_pcp = :id_item_tabela_pcp"
                " group by i.situacao, i.quantidade_produzir, i.tolerancia"));
        q.ParamByName(QStringLiteral("id_tabela_pcp")).setValue(numberValue(e_.idTabelaPcp));
        q.ParamByName(QStringLiteral("codigo_produto")).setText(e_.codigoProduto);
        q.ParamByName(QStringLiteral("id_item_tabela_pcp"))
            .setValue(numberValue(e_.idItemTabelaPcp));
        q.Open();
        // No entry yet, or a situation other than 'A', leaves the item as it is.
        if (q.Eof() || q.FieldByName(QStringLiteral("situacao")).AsString() != QStringLiteral("A"))
            return;
        double total = 0;
        // The new box is counted before it is written: unit 'U' adds one entry (or the label count
        // for a return), and other units add its weight. Example: a target of 100 with 10%
        // tolerance gives 110, and 108 entered plus a 5 kg box makes 113, which closes the item.
        if (e_.unidadeMedidaProduto == QStringLiteral("U"))
            total = q.FieldByName(QStringLiteral("quantidade")).AsFloat() +
                    (isRetorno() ? e_.qtdEtiquetas : 1);
        else
            total =
                q.FieldByName(QStringLiteral("peso")).AsFloat() +
                (isRetorno() ? e_.pesoRetornoMateriaPrima : static_cast<double>(e_.pesoLiquido));
        if (total <= q.FieldByName(QStringLiteral("quantidade_produzir")).AsFloat()) return;
        db::Query u =
            labelQuery(run_, QStringLiteral("update zenir_pcp.item_tabela_pcp set situacao = 'C'"
                                            " where id_item_tabela_pcp = :id_item_tabela_pcp"
                                            " and sequencial_produto = :sequencial_produto"));
        u.ParamByName(QStringLiteral("id_item_tabela_pcp"))
            .setValue(numberValue(e_.idItemTabelaPcp));
        u.ParamByName(QStringLiteral("sequencial_produto")).setFloat(e_.sequencialProduto);
        u.ExecSQL();
        // A return label that pushes the item past its target fails, after the item has already
        // been closed.
        if (isRetorno()) fail(validationText::returnExceeded());
    } catch (const std::exception& ex) {
        log(QStringLiteral("conclusão do item da ordem genérica"), ex);
    }
}

void Checks::futureProductionDate() {
    try {
        db::Query q = labelQuery(
            run_, QStringLiteral("select nvl(p.dias_futuros_estoque,0) dias"
                                 " from zenir_ven.produto pr, zenir_mat.material m,"
                                 " zenir_mat.almoxarifado a, zenir_mat.parametro_materiais p"
                                 " where pr.codigo_produto = :codigo_produto"
                                 " and m.codigo_material = pr.codigo_material"
                                 " and a.codigo_almoxarifado = m.codigo_almoxarifado"
                                 " and p.codigo_empresa = a.codigo_empresa"));
        q.ParamByName(QStringLiteral("codigo_produto")).setText(e_.codigoProduto);
        q.Open();
        if (q.Eof()) return;
        // The day count is truncated to whole days. With 0 days, any production date after the
        // server's today fails, and with no matching row the check passes.
        const QDate maior = agora_.date().addDays(
            static_cast<qint64>(q.FieldByName(QStringLiteral("dias")).AsFloat()));
        if (e_.dataProducao.date() > maior)
            fail(validationText::invalidProductionDate(e_.dataProducao.date(), maior));
    } catch (const std::exception& ex) {
        failOnError(QStringLiteral("dias futuros de estoque"), ex);
    }
}

// The package function's text, cut to 30 characters, must be exactly Iniciada; any other text
// fails the label.
void Checks::orderStarted() {
    try {
        db::Query q = labelQuery(
            run_, QStringLiteral("select substr(zenir_pcp.pkg_historico_horas_tabela_pcp."
                                 "situacao_tabela_pcp(:id_tabela_pcp),1,30) situacao from dual"));
        q.ParamByName(QStringLiteral("id_tabela_pcp")).setValue(numberValue(e_.idTabelaPcp));
        q.Open();
        if (q.FieldByName(QStringLiteral("situacao")).AsString() != QStringLiteral("Iniciada"))
            fail(validationText::orderNotStarted());
    } catch (const std::exception& ex) {
        failOnError(QStringLiteral("situação da ordem"), ex);
    }
}

// Only existence is tested: the product must reach at least one product of a raw material through
// its group, its family and the family's raw materials. A break anywhere in that chain gives no
// row and fails.
void Checks::yieldParameter() {
    try {
        db::Query q = labelQuery(
            run_, QStringLiteral("select 1 existe from zenir_ven.produto p"
                                 " join zenir_pcp.grupo g on g.id_grupo = p.id_grupo"
                                 " join zenir_pcp.familia f on f.id_familia = g.id_familia"
                                 " join zenir_pcp.familia_materia_prima mp on mp.id_familia = "
                                 "f.id_familia"
                                 " join zenir_mat.material m on m.codigo_material = "
                                 "mp.codigo_material"
                                 " join zenir_ven.produto pmp on pmp.codigo_material = "
                                 "m.codigo_material"
                                 " where p.sequencial_produto = :sequencial_produto"));
        q.ParamByName(QStringLiteral("sequencial_produto")).setFloat(e_.sequencialProduto);
        q.Open();
        if (q.Eof()) fail(validationText::noYieldParameter(e_.codigoProduto));
    } catch (const std::exception& ex) {
        failOnError(QStringLiteral("parâmetro de rendimento"), ex);
    }
}

// Only items weighed in KG, in any letter case, are tested; a received item without traced entries
// comes back with an empty unit and passes. Return labels need the balance to cover the returned
// weight, and other labels the net weight: 180 left and a 200 kg box fails.
void Checks::receivedItemBalance() {
    const double id = numberValue(e_.idRastreioOrigem).toFloat();
    TRastreioOrigem r;
    try {
        r = BuscarSaldoRastreio(run_, id);
    } catch (const std::exception& ex) {
        failOnError(QStringLiteral("saldo do rastreio"), ex);
        return;
    }
    const bool kg = r.unidadeMedida.toUpper() == QStringLiteral("KG");
    const bool insuficiente = isRetorno() ? r.saldoProduzir < e_.pesoRetornoMateriaPrima
                                          : e_.pesoLiquido > r.saldoProduzir;
    if (kg && insuficiente)
        fail(validationText::traceBalanceInsufficient(r.pesoRecepcionado, r.pesoProduzido,
                                                      r.idOrdemRecebimento, r.dataRecebimento, id));
}

// Example: a largest balance of 30 and a return of 45 fail with 15 short; returning exactly 30
// passes.
void Checks::returnBalance() {
    try {
        const std::optional<double> saldo =
            largestReturnBalance(run_, e_.idTabelaPcp, e_.sequencialProduto);
        // Without a return balance row the balance is 0.
        const double s = saldo.value_or(0);
        if (s - e_.pesoRetornoMateriaPrima < 0)
            fail(validationText::noReturnBalance(e_.pesoRetornoMateriaPrima - s));
    } catch (const std::exception& ex) {
        failOnError(QStringLiteral("saldo de retorno"), ex);
    }
}

}  // namespace

void ValidarEtiqueta(LabelRun& run) {
    Checks(run).run();
}

}  // namespace labels
