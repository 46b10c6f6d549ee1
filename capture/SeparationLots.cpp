/*
 * Places an accepted box into a separation lot for its product and production day, when its
 * destination uses lots. It first keeps any lot the pre-label already has, then applies
 * order-quantity checks. It either adds the box to the latest open lot or closes that lot and
 * inserts the next one. It then decides whether the box becomes a sample and writes the result
 * onto the pre-label. lockLots must run first in the same transaction, so the lot totals read here
 * cannot change under a concurrent station. Random sample positions are derived only from the lot
 * id, so every call for the same lot and counts yields the same positions.
 */
#include "capture/SeparationLots.h"

#include "capture/CaptureStatements.h"
#include "capture/ErrorCatalogue.h"
#include "capture/ReadingChecks.h"
#include "database/QueryHelpers.h"
#include "database/Database.h"
#include "database/Session.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace capture {

using db::num;
using db::txt;
using db::when;

// Keeps references to the database and copies the line context.
SeparationLots::SeparationLots(db::Database& database, const LineContext& line)
    : database_(database), line_(line) {}

void SeparationLots::lockLots(db::Database& database) {
    auto session = database.session();
    // Any dialect other than PostgreSQL takes the second branch. There the update matches no row,
    // since no lot has id -1, so it changes nothing but still takes the write lock.
    if (session->dialect() == db::Dialect::Postgres) {
        // Blocks other stations' lot writes (not their reads) until commit.
        session->executeScript(
            QStringLiteral("LOCK TABLE zenir_pcp.lote_separacao IN SHARE ROW EXCLUSIVE MODE"));
    } else {
        // A write takes SQLite's write lock for the rest of the transaction;
        // being first, it waits (busy timeout) rather than failing an upgrade.
        execute(database,
                QStringLiteral("UPDATE zenir_pcp.lote_separacao SET situacao = situacao"
                               " WHERE id_lote_separacao = -1"),
                {});
    }
}

// The generator is seeded from the lot id alone, so repeated calls for one lot return the same
// positions. Each position is drawn from a window of step slots. The next window starts two past
// the last pick, so positions are never adjacent. For example, 20 boxes and 2 samples give a step
// of 10. With the first box collected, the first pick is in 2..11, say 5, and the second in 7..16.
std::vector<int> SeparationLots::drawPositions(double idLoteSeparacao, int expectedBoxes,
                                               int samples, bool firstBoxCollected) {
    std::vector<int> positions;
    // No samples or no expected boxes gives an empty list, and so no random sample.
    if (samples <= 0 || expectedBoxes <= 0) return positions;
    const int step = expectedBoxes / samples;
    std::mt19937 random(static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(idLoteSeparacao) * 2654435761u ^ 0x5a17u));
    int low = (firstBoxCollected ? 1 : 0) + 1;
    int high = low + step;
    for (int i = 0; i < samples; ++i) {
        int position = low;
        // When the step is 0 (more samples than boxes), the window is empty and the position is
        // simply low.
        if (high > low) position = std::uniform_int_distribution<int>(low, high - 1)(random);
        positions.push_back(position);
        low = position + 2;
        high = low + step;
    }
    return positions;
}

namespace {

// Totals of the pre-labels already in one lot; all stay zero or invalid for lot id 0.
struct LotTotals {
    double pesoLiquido = 0;  // net weight on the lot's pre-labels
    int ultimaSequencia = 0;
    int caixas = 0;
    QDateTime ultimaCriacao;
    // Average net weight per box, rounded to two decimals. For example, 100 kg over 3 boxes gives
    // 33.33, and no boxes gives 0.
    double media() const { return caixas > 0 ? std::round(pesoLiquido / caixas * 100) / 100 : 0; }
};

LotTotals totalsOf(db::Database& database, double idLote) {
    LotTotals t;
    if (idLote == 0) return t;
    const RowValues r = firstRow(
        database,
        QStringLiteral("SELECT SUM(NVL(peso_liquido, 0)) total, MAX(NVL(sequencia_etiqueta, 0))"
                       " ultima, COUNT(*) caixas, MAX(data_criacao) criacao"
                       " FROM zenir_pcp.pre_etiqueta WHERE id_lote_separacao = :id"),
        {{"id", num(idLote)}});
    t.pesoLiquido = col(r, "total").toFloat();
    t.ultimaSequencia = static_cast<int>(col(r, "ultima").toInteger());
    t.caixas = static_cast<int>(col(r, "caixas").toInteger());
    t.ultimaCriacao = col(r, "criacao").toDateTime();
    return t;
}

}  // namespace

// Returns at once for a box already in error. Rejections set vERRO and return without writing the
// pre-label. A sample still gets its pre-label written, with vERRO set to ERROR_0020.
void SeparationLots::run(BoxState& box) {
    if (!box.ok()) return;
    // 1. The destination of the box's order item.
    const RowValues destino = firstRow(
        database_, statements::Q_DestinoOP(),
        {{"id_tabela_pcp", num(box.ordemProducao)}, {"codigo_produto", txt(box.FCodigoProduto)}});
    // A destination that is missing or does not use lot separation leaves the box untouched.
    if (destino.isEmpty() || col(destino, "utiliza_separacao_lote").toInteger() != 1) return;
    const auto flag = [&](const char* name) { return col(destino, name).toInteger() == 1; };
    const double net = box.Peso_Gravar;
    const double quantidadeProduzir = col(destino, "quantidade_produzir").toFloat();
    const db::Value dia = when(box.data_producao);
    const double sequencial = box.FSequencialProduto.toDouble();

    // A pre-label already placed in a lot (a collected sample, a box read
    // again after a later failure) keeps its place and weight.
    const RowValues atual =
        firstRow(database_,
                 QStringLiteral("SELECT id_lote_separacao, sequencia_etiqueta, amostra,"
                                " NVL(amostra_automatica, 0) amostra_automatica,"
                                " data_separacao_amostra, user_separacao_amostra"
                                " FROM zenir_pcp.pre_etiqueta WHERE id_pre_etiqueta = :id"),
                 {{"id", num(box.idPreEtiqueta)}});
    // A lot id of NULL or 0 means the pre-label is not yet placed. Otherwise the box only takes
    // its stored lot and position, and nothing is written.
    if (!col(atual, "id_lote_separacao").isNull() &&
        col(atual, "id_lote_separacao").toFloat() != 0) {
        box.idLoteSeparacao = col(atual, "id_lote_separacao").toFloat();
        box.sequenciaEtiqueta = static_cast<int>(col(atual, "sequencia_etiqueta").toInteger());
        return;
    }

    // 2. The latest lot of the product and day.
    RowValues lote = firstRow(database_, statements::Q_LoteSeparacao(),
                              {{"id_lote_separacao", num(0)},
                               {"data_lote", dia},
                               {"sequencial_produto", num(sequencial)}});
    // Lot id 0 means the product and day have no lot yet, and totalsOf then returns zeros.
    double idLote = col(lote, "id_lote_separacao").toFloat();
    const LotTotals totais = totalsOf(database_, idLote);
    const double media = totais.media();

    // 3. Orders control.
    if (flag("controle_lote_por_op")) {
        // Refused when the existing lot plus this box would pass the order's planned quantity.
        if (idLote != 0 && totais.pesoLiquido + net > quantidadeProduzir) {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0021);
            return;
        }
        db::Query ativas(database_);
        ativas.setSql(statements::Q_BuscaOPAtiva());
        bindAll(ativas, {{"id_destino_abate", col(destino, "id_destino_abate")},
                         {"id_linha_producao", num(box.vLinhaProducao)},
                         {"codigo_produto", txt(box.FCodigoProduto)},
                         {"data", dia}});
        ativas.Open();
        // The first pass refuses the box when its own order's remaining quantity cannot take its
        // net weight.
        for (ativas.First(); !ativas.Eof(); ativas.Next()) {
            const double op = ativas.FieldByName(QStringLiteral("id_tabela_pcp")).AsFloat();
            const double restante = ativas.FieldByName(QStringLiteral("restante")).AsFloat();
            if (op == box.ordemProducao && restante - net < 0) {
                box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0021);
                return;
            }
        }
        // The second pass runs only when the first found nothing. It refuses the box while another
        // active order that has already produced still needs more than an average box; the message
        // names that order and its remainder.
        for (ativas.First(); !ativas.Eof(); ativas.Next()) {
            const double op = ativas.FieldByName(QStringLiteral("id_tabela_pcp")).AsFloat();
            const double restante = ativas.FieldByName(QStringLiteral("restante")).AsFloat();
            const double peso = ativas.FieldByName(QStringLiteral("peso_liquido")).AsFloat();
            if (op != box.ordemProducao && restante - media > 0 && peso > 0) {
                box.vERRO = ErrorCatalogue::error0022Text(static_cast<qint64>(op), restante);
                return;
            }
        }
    }

    // 4. Lot choice. A closed lot is full.
    const double total = totais.pesoLiquido + net;
    const double limite = col(lote, "peso_limite_lote").toFloat();
    // Days since the lot's latest pre-label was created, as a fraction: milliseconds over
    // 86,400,000. An empty lot counts as 0.
    const double parado =
        totais.ultimaCriacao.isValid() ? totais.ultimaCriacao.msecsTo(box.agora) / 86400000.0 : 0;
    int posicao = 1;
    bool ultima = false;
    double pesoLimite = limite;
    // The latest lot is reused only if it exists, is not closed ("F"), would stay under its limit
    // with this box, and has not been idle longer than the destination allows. When the lot is
    // reused, its limit is the lot's stored limit.
    if (idLote != 0 && col(lote, "situacao").toText() != u"F" && total < limite &&
        parado <= col(destino, "tempo_parada_lote").toFloat()) {
        posicao = totais.ultimaSequencia + 1;
        // The lot is closed when one more average box would pass its limit. For example, with
        // limit 500, total 480 and average 25, 505 > 500 gives "F".
        ultima = limite < total + media;
        execute(database_, statements::updateLot(),
                {{"peso", num(net)},
                 {"situacao", txt(ultima ? QStringLiteral("F") : QStringLiteral("A"))},
                 {"id_lote_separacao", num(idLote)}});
    } else {
        // Otherwise the previous lot, if any, is closed, and a new lot takes the day's next number
        // and a fresh id. Its limit is the planned quantity under order control, else the
        // destination's maximum kg. Its expected sample count is the sum of the three collection
        // settings.
        if (idLote != 0)
            execute(database_, statements::closeLot(), {{"id_lote_separacao", num(idLote)}});
        const double numero =
            col(firstRow(database_, statements::nextLotPosition(), {{"data_lote", dia}}),
                "sequencia_lote")
                .toFloat();
        idLote =
            col(firstRow(database_,
                         QStringLiteral("SELECT zenir_pcp.sq_lote_separacao.nextval id FROM dual"),
                         {}),
                "id")
                .toFloat();
        pesoLimite = flag("controle_lote_por_op") ? quantidadeProduzir
                                                  : col(destino, "qtde_maxima_kg_lote").toFloat();
        execute(database_, statements::Q_InsereLoteSeparacao(),
                {{"id_lote_separacao", num(idLote)},
                 {"codigo_empresa", num(box.vEmpresa)},
                 {"data_lote", dia},
                 {"sequencial_produto", num(sequencial)},
                 {"sequencia_lote", num(numero)},
                 {"peso_limite_lote", num(pesoLimite)},
                 {"peso_produzido", num(net)},
                 {"total_amostras", num(col(destino, "coleta_primeira_caixa_lote").toFloat() +
                                        col(destino, "coleta_ultima_caixa_lote").toFloat() +
                                        col(destino, "qtde_caixa_coleta_lote").toFloat())}});
    }
    // The lot is read again so that peso_produzido and total_amostras reflect the update or insert
    // just made.
    lote = firstRow(database_, statements::Q_LoteSeparacao(),
                    {{"id_lote_separacao", num(idLote)},
                     {"data_lote", dia},
                     {"sequencial_produto", num(sequencial)}});
    box.idLoteSeparacao = idLote;
    box.sequenciaEtiqueta = posicao;

    // 5. The pre-label's values; its sample marks are carried.
    QString amostra = QStringLiteral("N");
    // Sample marks already on the pre-label are carried over unless this box becomes a sample.
    double amostraAutomatica = col(atual, "amostra_automatica").toFloat();
    db::Value dataSeparacao = col(atual, "data_separacao_amostra");
    db::Value userSeparacao = col(atual, "user_separacao_amostra");

    // 6. Sample decision.
    const double produzido = col(lote, "peso_produzido").toFloat();
    if (flag("utiliza_coleta_lote")) {
        bool sample = false;
        // The checks run in order, and the first match wins: the first box of a lot, the box that
        // closes the lot, and a box after which one more average box would reach the planned
        // quantity. Only then is the random draw from the lot's expected box count consulted.
        if (flag("coleta_primeira_caixa_lote") && posicao == 1) {
            sample = true;
        } else if (flag("coleta_ultima_caixa_lote") && ultima) {
            sample = true;
        } else if (produzido + media >= quantidadeProduzir) {
            sample = true;
        } else if (flag("coleta_aleatoria_caixa_lote")) {
            const double liquidoProduto = col(destino, "peso_liquido_produto").toFloat();
            // Expected boxes is the lot limit over the product's net weight, truncated. For
            // example, 500 kg at 12 kg gives 41, and a product weight of 0 gives 0, so no random
            // sample.
            const int esperadas =
                liquidoProduto > 0 ? static_cast<int>(pesoLimite / liquidoProduto) : 0;
            const auto sorteadas =
                drawPositions(idLote, esperadas,
                              static_cast<int>(col(destino, "qtde_caixa_coleta_lote").toInteger()),
                              flag("coleta_primeira_caixa_lote"));
            sample = std::find(sorteadas.begin(), sorteadas.end(), posicao) != sorteadas.end();
        }
        // Without random collection an ordinary box is simply not a sample:
        // it goes on to registration.
        if (sample) {
            amostra = QStringLiteral("S");
            amostraAutomatica = 1;
            dataSeparacao = db::Value::dateTime(box.agora);
            // The sample is stamped with the current time and the database session's user.
            userSeparacao = firstRow(database_, QStringLiteral("SELECT USER usuario FROM DUAL"), {})
                                .value(QStringLiteral("USUARIO"));
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0020);
        }
    }

    // 7. Whether this pre-label may close its order's lots.
    const int amostras =
        static_cast<int>(col(firstRow(database_, statements::Q_PreEtiquetaQtdAmostra(),
                                      {{"id_lote_separacao", num(idLote)}}),
                             "qtd_amostras")
                             .toInteger());
    // The pre-label is marked as the lot's last (1) unless the lot still expects more samples than
    // it holds, another average box stays under the planned quantity, and the total is within the
    // lot limit.
    const bool aberta = col(lote, "total_amostras").toFloat() > amostras &&
                        produzido + media < quantidadeProduzir && total <= pesoLimite;

    // 8. The pre-label update.
    double pecas = 0;
    // Pieces start at 0 before the box's piece text is checked and read as a whole number.
    ReadingChecks::wholeNumber(box.FPecas, pecas);
    execute(database_, statements::Q_AlteraPreEtiqueta(),
            {{"peso_liquido", num(net)},
             {"tara", num(box.p_tara)},
             {"pecas", num(pecas)},
             {"id_lote_separacao", num(idLote)},
             {"data_criacao", db::Value::dateTime(box.agora)},
             {"sequencia_etiqueta", num(posicao)},
             {"id_tabela_pcp", num(box.ordemProducao)},
             {"amostra", txt(amostra)},
             {"amostra_automatica", num(amostraAutomatica)},
             {"data_separacao_amostra", dataSeparacao},
             {"user_separacao_amostra", userSeparacao},
             {"ultima_etiqueta_lote", num(aberta ? 0 : 1)},
             {"id_pre_etiqueta", num(box.idPreEtiqueta)}});
}

}  // namespace capture
