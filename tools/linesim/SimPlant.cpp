/*
 * Gets the plant database ready for a line-sim run and afterwards checks what the run left in it.
 * The constructor opens one session, which every query here shares. ensurePlant and lineSupplier
 * look at the plant. prepare writes the line's and station's settings, the product's weight
 * limits, room on the order items and fresh pre-labels in one transaction. It returns PlantMarks
 * holding the highest event and entry ids from before the run. pendingLabels, entries and verify
 * read only rows above those marks on the marked line, so prepare must come first. verify matches
 * those rows against the plan, the replies the line saw and the printer's jobs.
 */
#include "tools/linesim/SimPlant.h"

#include "tools/linesim/AplipackLine.h"
#include "tools/linesim/PlantSql.h"

#include "capture/ErrorCatalogue.h"
#include "capture/PendingLabels.h"
#include "database/Query.h"
#include "database/Session.h"
#include "schema/DemoPlant.h"
#include "schema/PlantSchema.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace linesim {
namespace {

// The row is one from verify's event query: [1] pre-label, [2] entry id, [3] message. A row counts
// as accepted only when it names an entry and its message starts with the entry's creation text. A
// row with an entry but another message goes to the rejects.
bool isAcceptedRow(const std::vector<db::Value>& row) {
    return !row[2].isNull() && row[3].toText().startsWith(QLatin1String("Gerado Lote Entrada"));
}

}  // namespace

// The program units are registered before the session opens. The one session is kept for the
// object's whole life.
SimPlant::SimPlant(const db::ConnectionParams& params) {
    plant::registerPlantProgramUnits();
    session_ = db::Session::open(params);
}

SimPlant::~SimPlant() = default;

// Returns false and changes nothing when plant objects already exist. Otherwise it creates the
// schema and fills it with the demo plant, stamped with the current time.
bool SimPlant::ensurePlant() {
    if (plant::holdsPlantObjects(*session_)) return false;
    plant::createPlant(*session_);
    plant::buildDemoPlant(*session_, QDateTime::currentDateTime());
    return true;
}

// The line id is bound as a number. A NULL supplier gives an empty string, and any other value is
// trimmed.
QString SimPlant::lineSupplier(double line) {
    const Rows rows = run(session_,
                          QStringLiteral("SELECT FORNECEDOR_ESTEIRA_AUTOMAT FROM"
                                         " ZENIR_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :l"),
                          {{"l", num(line)}});
    // A line id with no row is an error rather than an empty supplier, which would read as a
    // reader-and-scale line.
    if (rows.empty())
        throw std::runtime_error(
            QStringLiteral("line %1 is not in ZENIR_PCP.LINHA_PRODUCAO").arg(line).toStdString());
    return rows[0][0].isNull() ? QString() : rows[0][0].toText().trimmed();
}

// Every write below runs in one transaction that is committed only at the end, after every lookup
// and check has passed. Besides the settings, the line's open items of the product get room for
// the run: with 50 boxes, QUANTIDADE_PRODUZIR becomes the produced quantity plus 6000.
PlantMarks SimPlant::prepare(const LineSetup& s) {
    PlantMarks marks;
    marks.line = s.line;
    db::Transaction transaction(*session_);
    exec(session_,
         QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET TIMEOUT_PESAGEM = :janela"
                        " WHERE ID_LINHA_PRODUCAO = :l"),
         {{"janela", db::Value::integer(s.weighingWindowMs)}, {"l", num(s.line)}});
    // Only the two socket vendors get a port. The host is fixed to loopback, where the simulated
    // vendor server listens on vendorPort.
    if (s.channel == ChannelKind::Torfresma || s.channel == ChannelKind::Aplipack)
        exec(session_,
             QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :p,"
                            " HOST_AUTOMATIZACAO = '127.0.0.1' WHERE ID_LINHA_PRODUCAO = :l"),
             {{"p", db::Value::integer(s.vendorPort)}, {"l", num(s.line)}});
    // Error labels of rejected boxes go through the spooler, which line-sim
    // does not play: the run's line prints none, so every printer job is a box's label.
    exec(session_,
         QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET IMPRIME_ETIQUETA_ERRO = 0"
                        " WHERE ID_LINHA_PRODUCAO = :l"),
         {{"l", num(s.line)}});
    // Serial lines need both port names so the caller can attach the simulated reader and scale.
    // The scale port comes from the station's default item whose COMUNICACAO is 'S'.
    if (s.channel == ChannelKind::Serial) {
        marks.readerPort = one(session_,
                               QStringLiteral("SELECT PORTA_LEITOR FROM ZENIR_PCP.PARAMETRO_BALANCA"
                                              " WHERE ESTACAO = :estacao"),
                               {{"estacao", db::Value::text(s.station)}})
                               .toText()
                               .trimmed();
        marks.scalePort =
            one(session_,
                QStringLiteral("SELECT i.PORTA FROM ZENIR_PCP.PARAMETRO_BALANCA_ITEM i"
                               " INNER JOIN ZENIR_PCP.PARAMETRO_BALANCA p"
                               " ON p.ID_PARAMETRO_BALANCA = i.ID_PARAMETRO_BALANCA"
                               " WHERE p.ESTACAO = :estacao AND i.PADRAO = 1"
                               " AND i.COMUNICACAO = 'S'"),
                {{"estacao", db::Value::text(s.station)}})
                .toText()
                .trimmed();
        // Either port being empty stops the run before anything is committed.
        if (marks.readerPort.isEmpty() || marks.scalePort.isEmpty())
            throw std::runtime_error(
                QStringLiteral("station %1 has no serial reader port or no default serial scale")
                    .arg(s.station)
                    .toStdString());
    }
    if (s.channel == ChannelKind::Plc) {
        exec(session_,
             QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PLC_TAG_SERVER = :s"
                            " WHERE ESTACAO = :estacao"),
             {{"s", db::Value::text(QStringLiteral("opc.tcp://127.0.0.1:%1").arg(s.vendorPort))},
              {"estacao", db::Value::text(s.station)}});
        const Rows tags = run(session_,
                              QStringLiteral("SELECT PLC_TAG_WRITE_ITEM1, PLC_TAG_IDENTIFICADOR,"
                                             " PLC_TAG_READ_ITEM1 FROM ZENIR_PCP.PARAMETRO_BALANCA"
                                             " WHERE ESTACAO = :estacao"),
                              {{"estacao", db::Value::text(s.station)}});
        // With no parameter row for the station, the three tag names stay empty.
        if (!tags.empty()) {
            marks.dsrTag = tags[0][0].toText();
            marks.dtrTag = tags[0][1].toText();
            marks.dataTag = tags[0][2].toText();
        }
    }
    // exec returns the number of rows changed, so zero means the station has no parameter row.
    // Spooling is switched off so that labels go straight to printerPort.
    if (exec(session_,
             QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :porta,"
                            " USA_SPOOL_IMPRESSAO_ETIQUETA = 0 WHERE ESTACAO = :estacao"),
             {{"porta", db::Value::text(s.printerPort)},
              {"estacao", db::Value::text(s.station)}}) == 0)
        throw std::runtime_error(
            QStringLiteral("station %1 has no row in ZENIR_PCP.PARAMETRO_BALANCA")
                .arg(s.station)
                .toStdString());

    // An explicit product code takes precedence. Otherwise the code comes from the line's open
    // item with the lowest table priority, then item priority, then item id.
    QString code = s.productCode;
    if (code.isEmpty()) {
        // The product of the line's first open order item.
        code = one(session_,
                   QStringLiteral("SELECT p.CODIGO_PRODUTO FROM ZENIR_PCP.ITEM_TABELA_PCP i"
                                  " INNER JOIN ZENIR_PCP.TABELA_PCP t"
                                  " ON t.ID_TABELA_PCP = i.ID_TABELA_PCP"
                                  " INNER JOIN ZENIR_VEN.PRODUTO p"
                                  " ON p.SEQUENCIAL_PRODUTO = i.SEQUENCIAL_PRODUTO"
                                  " WHERE i.SITUACAO = 'A' AND t.SITUACAO = 'A'"
                                  " AND t.ID_LINHA_PRODUCAO = :l"
                                  " ORDER BY NVL(t.PRIORIDADE, 0), NVL(i.PRIORIDADE_PRODUCAO, 0),"
                                  " i.ID_ITEM_TABELA_PCP"),
                   {{"l", num(s.line)}})
                   .toText()
                   .trimmed();
        if (code.isEmpty())
            throw std::runtime_error(
                QStringLiteral("line %1 has no open order item").arg(s.line).toStdString());
    }
    while (code.startsWith(u'0')) code.remove(0, 1);
    // Leading zeros are stripped and the code is padded to nine digits: "00123" becomes "123" and
    // then "000000123". The stripped form is the one looked up in PRODUTO.
    marks.productCode = code.rightJustified(9, u'0');
    const Rows product = run(session_,
                             QStringLiteral("SELECT SEQUENCIAL_PRODUTO, NVL(PESO_BRUTO, 0) FROM"
                                            " ZENIR_VEN.PRODUTO WHERE CODIGO_PRODUTO = :c"),
                             {{"c", db::Value::text(code)}});
    if (product.empty())
        throw std::runtime_error(
            QStringLiteral("no product with code %1").arg(marks.productCode).toStdString());
    // The product's SEQUENCIAL_PRODUTO is used for the limits lookup, the room update and every
    // pre-label.
    const double sequencial = product[0][0].toFloat();
    // The weight limits the station applies: the order item's, else 70% and
    // 170% of the product's gross weight.
    const Rows limits =
        run(session_,
            QStringLiteral("SELECT NVL(i.LIMITE_MINIMO_PESO, 0), NVL(i.LIMITE_MAXIMO_PESO, 0)"
                           " FROM ZENIR_PCP.ITEM_TABELA_PCP i INNER JOIN ZENIR_PCP.TABELA_PCP t"
                           " ON t.ID_TABELA_PCP = i.ID_TABELA_PCP WHERE i.SITUACAO = 'A'"
                           " AND i.SEQUENCIAL_PRODUTO = :seq AND t.ID_LINHA_PRODUCAO = :l"
                           " ORDER BY NVL(t.PRIORIDADE, 0), NVL(i.PRIORIDADE_PRODUCAO, 0)"),
            {{"seq", num(sequencial)}, {"l", num(s.line)}});
    // The product must have an open item on this line. Otherwise the station would have no order
    // to register the boxes against.
    if (limits.empty())
        throw std::runtime_error(QStringLiteral("line %1 has no open order item of product %2")
                                     .arg(s.line)
                                     .arg(marks.productCode)
                                     .toStdString());
    const double bruto = product[0][1].toFloat();
    // A positive limit on the item wins; zero falls back to the gross weight. With no item limits
    // and a gross weight of 10 kg, the limits are 7 kg and 17 kg.
    marks.minKg = limits[0][0].toFloat() > 0 ? limits[0][0].toFloat() : bruto * 0.7;
    marks.maxKg = limits[0][1].toFloat() > 0 ? limits[0][1].toFloat() : bruto * 1.7;

    // Room for every box of the run on the line's open items of the product.
    exec(session_,
         QStringLiteral("UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR ="
                        " NVL(QUANTIDADE_PRODUZIDA, 0) + :room WHERE SITUACAO = 'A'"
                        " AND SEQUENCIAL_PRODUTO = :seq AND ID_TABELA_PCP IN (SELECT ID_TABELA_PCP"
                        " FROM ZENIR_PCP.TABELA_PCP WHERE ID_LINHA_PRODUCAO = :l)"),
         {{"room", num(100.0 * s.boxes + 1000)}, {"seq", num(sequencial)}, {"l", num(s.line)}});

    // High-water marks: the checks count only rows with ids above these, so rows of earlier runs
    // on the same line are ignored.
    marks.lastEvent = one(session_, QStringLiteral("SELECT NVL(MAX(ID_PRODUCAO_AUTOMATICA), 0)"
                                                   " FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"))
                          .toFloat();
    marks.lastEntry = one(session_, QStringLiteral("SELECT NVL(MAX(ID_LOTE_ENTRADA), 0)"
                                                   " FROM ZENIR_PCP.LOTE_ENTRADA"))
                          .toFloat();

    // The run's pre-labels, as the boxing step registers them.
    db::Query next(session_);
    // Each pre-label takes its id from the sequence, the same way the boxing step does. Both
    // queries are prepared once and reused for every row.
    next.setSql(QStringLiteral("SELECT ZENIR_PCP.SQ_PRE_ETIQUETA.NEXTVAL FROM DUAL"));
    db::Query insert(session_);
    // The Aplipack line names its boxes by the pre-label's alphanumeric id.
    insert.setSql(
        QStringLiteral("INSERT INTO ZENIR_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA,"
                       " ID_LINHA_PRODUCAO, SEQUENCIAL_PRODUTO, DATA_CRIACAO, AMOSTRA,"
                       " AMOSTRA_AUTOMATICA) VALUES (:id, :alfa, :l, :seq, :criacao, 'N', 0)"));
    // All the run's pre-labels share one creation time.
    const QDateTime now = QDateTime::currentDateTime();
    // The ids are stored in creation order in marks.preLabels. With preLabels at 0, none are
    // created.
    for (int i = 0; i < s.preLabels; ++i) {
        next.Open();
        const std::int64_t id = next.Fields(0).AsInteger();
        insert.ParamByName(QStringLiteral("id")).setInteger(id);
        // ID_ALFA stays NULL except on Aplipack lines, where it carries the id in the alphanumeric
        // form the line uses as the box's name.
        insert.ParamByName(QStringLiteral("alfa"))
            .setValue(s.channel == ChannelKind::Aplipack ? db::Value::text(aplipackAlfa(id))
                                                         : db::Value());
        insert.ParamByName(QStringLiteral("l")).setFloat(s.line);
        insert.ParamByName(QStringLiteral("seq")).setFloat(sequencial);
        insert.ParamByName(QStringLiteral("criacao")).setDateTime(now);
        insert.ExecSQL();
        marks.preLabels.push_back(id);
    }
    // The maximum is read after the inserts, so the run's own pre-labels are below it too.
    const double highest = one(session_, QStringLiteral("SELECT NVL(MAX(ID_PRE_ETIQUETA), 0)"
                                                        " FROM ZENIR_PCP.PRE_ETIQUETA"))
                               .toFloat();
    // The base is one million above the highest pre-label id: a highest id of 5230 gives 1005230.
    marks.unknownBase = static_cast<std::int64_t>(highest) + 1000000;
    transaction.commit();
    return marks;
}

// Counts pending rows for the run's entries on the line. Rows with a NULL MOTIVO must be tested
// explicitly, because NULL <> :interrompida is never true in SQL. Interrupted prints are left out
// of the count.
int SimPlant::pendingLabels(const PlantMarks& marks) {
    return static_cast<int>(
        one(session_,
            QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.ETIQUETA_PENDENTE"
                           " WHERE ID_LOTE_ENTRADA > :m AND ID_LINHA_PRODUCAO = :l"
                           " AND (MOTIVO IS NULL OR MOTIVO <> :interrompida)"),
            {{"m", num(marks.lastEntry)},
             {"l", num(marks.line)},
             {"interrompida", db::Value::text(QString::fromUtf8(capture::kImpressaoInterrompida))}})
            .toInteger());
}

// Counts the production entries created on the marked line since prepare.
int SimPlant::entries(const PlantMarks& marks) {
    return static_cast<int>(
        one(session_,
            QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.LOTE_ENTRADA"
                           " WHERE ID_LOTE_ENTRADA > :m AND ID_LINHA_PRODUCAO = :l"),
            {{"m", num(marks.lastEntry)}, {"l", num(marks.line)}})
            .toInteger());
}

// Collects one text line per fault; an empty list means the database matches the run. All reads
// use the marks from prepare, and labelsInDoubt_ is increased here.
QStringList SimPlant::verify(const PlantMarks& marks, const std::vector<PlannedBox>& plan,
                             const std::vector<Observed>& observed,
                             const std::vector<QByteArray>& jobs, int* entryCount,
                             const QSet<QByteArray>& lostBoxNumbers) {
    QStringList faults;
    const Rows events = run(session_,
                            QStringLiteral("SELECT ID_PRODUCAO_AUTOMATICA, ID_PRE_ETIQUETA,"
                                           " ID_LOTE_ENTRADA, MENSAGEM_ERRO FROM"
                                           " ZENIR_PCP.PRODUCAO_AUTOMATICA WHERE"
                                           " ID_PRODUCAO_AUTOMATICA > :m"
                                           " AND ID_LINHA_PRODUCAO = :l"
                                           " ORDER BY ID_PRODUCAO_AUTOMATICA"),
                            {{"m", num(marks.lastEvent)}, {"l", num(marks.line)}});
    const Rows entries =
        run(session_,
            QStringLiteral("SELECT ID_LOTE_ENTRADA, NUMERO_CAIXA FROM ZENIR_PCP.LOTE_ENTRADA"
                           " WHERE ID_LOTE_ENTRADA > :m AND ID_LINHA_PRODUCAO = :l"
                           " ORDER BY ID_LOTE_ENTRADA"),
            {{"m", num(marks.lastEntry)}, {"l", num(marks.line)}});
    // The count is reported only when the caller passes a place for it.
    if (entryCount) *entryCount = static_cast<int>(entries.size());

    // acceptedByPreLabel maps a pre-label to the entry ids of its accepted rows.
    // acceptedRowsOfEntry counts accepted rows per entry. rejectRows counts reject rows per
    // message.
    QHash<std::int64_t, QList<double>> acceptedByPreLabel;
    QHash<double, int> acceptedRowsOfEntry;
    QHash<QString, int> rejectRows;
    for (const auto& row : events) {
        if (isAcceptedRow(row)) {
            acceptedByPreLabel[row[1].toInteger()] << row[2].toFloat();
            ++acceptedRowsOfEntry[row[2].toFloat()];
        } else {
            // A label failure's row says why after the code's text.
            const QString labelFailure = ErrorCatalogue::text(ErrorCatalogue::ERROR_9992);
            const QString message = row[3].toText();
            // A message of the form "<label failure text> - <reason>" is counted under the bare
            // label failure text, so it can be matched against the code's text later.
            ++rejectRows[message.startsWith(labelFailure + QStringLiteral(" - ")) ? labelFailure
                                                                                  : message];
        }
    }
    QSet<double> entryIds;
    for (const auto& e : entries) {
        const double id = e[0].toFloat();
        entryIds.insert(id);
        const int rows = acceptedRowsOfEntry.value(id);
        // Every entry of the run must have exactly one accepted event row; zero or two are both
        // faults.
        if (rows != 1)
            faults << QStringLiteral("production entry %1 has %2 accepted event rows")
                          .arg(id, 0, 'f', 0)
                          .arg(rows);
    }
    // A pre-label accepted twice is a fault. So is any entry id that an accepted row names but
    // LOTE_ENTRADA lacks.
    for (auto it = acceptedByPreLabel.cbegin(); it != acceptedByPreLabel.cend(); ++it) {
        if (it.value().size() > 1)
            faults << QStringLiteral("pre-label %1 registered %2 times")
                          .arg(it.key())
                          .arg(it.value().size());
        for (double entry : it.value())
            if (!entryIds.contains(entry))
                faults << QStringLiteral(
                              "pre-label %1's accepted event row names entry %2,"
                              " which is not in ZENIR_PCP.LOTE_ENTRADA")
                              .arg(it.key())
                              .arg(entry, 0, 'f', 0);
    }

    // Box by box against what the line was told.
    std::map<int, std::pair<int, int>> toldAndDoubtful;  // reject code -> (told, in doubt)
    // Plan and observations are walked in step, up to the shorter of the two; box numbers in
    // faults are 1-based.
    for (size_t i = 0; i < plan.size() && i < observed.size(); ++i) {
        const PlannedBox& b = plan[i];
        const int registered = static_cast<int>(acceptedByPreLabel.value(b.preLabel).size());
        const Observed::Kind seen = observed[i].kind;
        const int code = observed[i].code;
        // For a good box, a 400 counts as "told" only for its planned label failure or for
        // ERROR_0005 on a resent message. Only those two, or a 200, require exactly one
        // registration.
        if (b.kind == BoxKind::Good) {
            // Registered whichever the reply: "200"; ERROR_9992 (its label
            // failed, the entry stays); ERROR_0005 to the message sent again
            // after the first one, on a dropped connection, registered it.
            const bool labelFailure = seen == Observed::Rejected &&
                                      b.errorCode == ErrorCatalogue::ERROR_9992 &&
                                      code == ErrorCatalogue::ERROR_9992;
            const bool alreadyUsed = seen == Observed::Rejected && observed[i].resent &&
                                     code == ErrorCatalogue::ERROR_0005;
            if (labelFailure || alreadyUsed) ++toldAndDoubtful[code].first;
            if (seen == Observed::Accepted || labelFailure || alreadyUsed) {
                if (registered != 1)
                    faults << QStringLiteral(
                                  "box %1 (pre-label %2) was told \"%3\" but has %4"
                                  " accepted event rows")
                                  .arg(i + 1)
                                  .arg(b.preLabel)
                                  .arg(code ? ErrorCatalogue::text(code) : QStringLiteral("200"))
                                  .arg(registered);
            }
        } else {
            // Rejected boxes are tallied under their planned code. A reply that never came and a
            // resent message both add to the doubtful count, since the station may or may not have
            // logged a row.
            auto& counts = toldAndDoubtful[b.errorCode];
            if (seen == Observed::Rejected) ++counts.first;
            if (seen == Observed::InDoubt) ++counts.second;
            if (observed[i].resent) ++counts.second;  // the dropped message: handled or not
            // A repeated box may be registered once, by its first send; every other bad kind must
            // not be registered at all.
            const int allowed = b.kind == BoxKind::Repeated ? 1 : 0;
            if (registered > allowed)
                faults << QStringLiteral("box %1 (%2, pre-label %3) was registered")
                              .arg(i + 1)
                              .arg(kindName(b.kind))
                              .arg(b.preLabel);
        }
    }
    for (const auto& [code, counts] : toldAndDoubtful) {
        const QString text = ErrorCatalogue::text(code);
        const int rows = rejectRows.value(text);
        // The rows carrying a code's text must fall between told and told plus doubtful. With 3
        // told and 1 doubtful, 3 or 4 rows pass, while 2 or 5 are faults.
        if (rows < counts.first || rows > counts.first + counts.second)
            faults << QStringLiteral(
                          "%1 boxes were told \"400: %2\" (%3 more had no reply), but"
                          " %4 event rows carry it")
                          .arg(counts.first)
                          .arg(text)
                          .arg(counts.second)
                          .arg(rows);
    }

    // Labels: every entry of the run gets its label exactly once: a box told
    // "200" at once; a box whose label failed, or whose station was killed
    // before its label, from its pending row once the printer took labels
    // again or the station was started again. A job cut off by a killed
    // station (no "^XZ" at its end) is no label.
    // A label whose print a killed station interrupted may or may not have
    // come out; the station lists it for the operator and does not print it
    // again by itself (no label twice): such an entry may have none.
    QSet<double> interrupted;
    // Entries whose print a killed station interrupted. An entry here with no label is counted as
    // in doubt rather than as a fault.
    for (const auto& r :
         run(session_,
             QStringLiteral("SELECT ID_LOTE_ENTRADA FROM ZENIR_PCP.ETIQUETA_PENDENTE"
                            " WHERE ID_LOTE_ENTRADA > :m AND ID_LINHA_PRODUCAO = :l"
                            " AND MOTIVO = :interrompida"),
             {{"m", num(marks.lastEntry)},
              {"l", num(marks.line)},
              {"interrompida", db::Value::text(QString::fromUtf8(capture::kImpressaoInterrompida))}}))
        interrupted.insert(r[0].toFloat());
    // Complete labels counted per entry, by position in the entries list.
    std::vector<int> labelsOf(entries.size(), 0);
    size_t e = 0;  // labels mostly come in the order of the entries
    // The search for a job's entry starts where the last match left off and wraps around. With 5
    // entries and e at 3, it tries 3, 4, 0, 1 and 2. The first entry whose non-empty box number
    // appears in the job is taken.
    for (size_t j = 0; j < jobs.size(); ++j) {
        // A job is a whole label only when its trimmed bytes end with the format's end command.
        const bool complete = jobs[j].trimmed().endsWith("^XZ");
        std::optional<size_t> found;
        for (size_t n = 0; n < entries.size() && !found; ++n) {
            const size_t k = (e + n) % entries.size();
            const QByteArray number = entries[k][1].toText().toLatin1();
            if (!number.isEmpty() && jobs[j].contains(number)) found = k;
        }
        if (!found) {
            // A label cut off by a killed station is no fault of its own; nor
            // is the label of a box lost with a failed server.
            const bool lostBox =
                std::any_of(lostBoxNumbers.cbegin(), lostBoxNumbers.cend(),
                            [&](const QByteArray& number) { return jobs[j].contains(number); });
            // An unmatched job is a fault only when it is complete and holds no lost box's number.
            if (complete && !lostBox)
                faults << QStringLiteral("printer job %1 is the label of no entry of the run")
                              .arg(j + 1);
            continue;
        }
        // A cut-off job still moves the search position forward, but it does not count as the
        // entry's label.
        if (complete) ++labelsOf[*found];
        e = *found + 1;
    }
    // Exactly one label per entry passes. Zero labels on an interrupted entry goes to
    // labelsInDoubt_, and anything else is a fault.
    for (size_t k = 0; k < entries.size(); ++k) {
        if (labelsOf[k] == 1) continue;
        if (labelsOf[k] == 0 && interrupted.contains(entries[k][0].toFloat())) {
            ++labelsInDoubt_;
            continue;
        }
        faults << (labelsOf[k] == 0
                       ? QStringLiteral("no label for entry %1 (box number %2)")
                             .arg(entries[k][0].toFloat(), 0, 'f', 0)
                             .arg(entries[k][1].toText())
                       : QStringLiteral("the label of entry %1 (box number %2) printed %3 times")
                             .arg(entries[k][0].toFloat(), 0, 'f', 0)
                             .arg(entries[k][1].toText())
                             .arg(labelsOf[k]));
    }
    // Labels still pending after the station stopped are a fault, apart from the interrupted ones
    // that pendingLabels leaves out.
    const int left = pendingLabels(marks);
    if (left > 0) faults << QStringLiteral("%1 labels of the run still pending").arg(left);
    return faults;
}

}  // namespace linesim
