#include "tools/linesim/ConfigExplorer.h"

#include "tools/linesim/BoxPlan.h"
#include "tools/linesim/EventWatch.h"
#include "tools/linesim/LineChannel.h"
#include "tools/linesim/PlantConfiguration.h"
#include "tools/linesim/PlantSql.h"
#include "tools/linesim/PrinterWatch.h"
#include "tools/linesim/SimPlant.h"
#include "tools/linesim/StationProcesses.h"

#include "capture/ErrorCatalogue.h"
#include "capture/EventLog.h"
#include "database/ConnectionParams.h"
#include "database/Session.h"
#include "equipment/Cp1252.h"
#include "schema/DemoPlant.h"
#include "schema/PlantSchema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace linesim {
namespace {

using namespace std::chrono;

constexpr double kCheckLayout = 90;

// The check layout: the label prints the values the station handed it (the
// label record's slaughter date, net weight, production and expiry dates)
// beside the entry's id and box number, so the run can hold them against the entry.
const char* const kCheckLayoutSql =
    "SELECT L.NUMERO_CAIXA, L.ID_LOTE_ENTRADA,\n"
    "       TO_CHAR(:DATA_ABATE, 'DD/MM/YYYY') ETQ_ABATE,\n"
    "       TO_CHAR(:DATA_PRODUCAO, 'DD/MM/YYYY') ETQ_PRODUCAO,\n"
    "       TO_CHAR(:DATA_VALIDADE, 'DD/MM/YYYY') ETQ_VALIDADE,\n"
    "       TO_CHAR(:PESO, 'FM999990.000') ETQ_PESO\n"
    "  FROM ZENIR_PCP.LOTE_ENTRADA L\n"
    " WHERE L.ID_LOTE_ENTRADA = :ID_LOTE_ENTRADA";
const char* const kCheckLayoutZpl =
    "^XA^CI28\n"
    "^FO20,20^A0N,24,24^FDCAIXA <<NUMERO_CAIXA>>^FS\n"
    "^FO20,60^A0N,24,24^FDENTRADA <<ID_LOTE_ENTRADA>>^FS\n"
    "^FO20,100^A0N,24,24^FDABATE [<<ETQ_ABATE>>]^FS\n"
    "^FO20,140^A0N,24,24^FDPESO [<<ETQ_PESO>>]^FS\n"
    "^FO20,180^A0N,24,24^FDPRODUCAO [<<ETQ_PRODUCAO>>] VALIDADE [<<ETQ_VALIDADE>>]^FS\n"
    "^XZ\n";

// What the configuration makes of the played line and product, read from the
// plant once the configuration is applied.
struct Rules {
    double product = 0;
    qint64 goodMinGrams = 0, goodMaxGrams = 0, overGrams = 0;
    bool standardWeight = false;
    QSet<int> goodMayGet;    // codes a good box may be rejected with
    QSet<int> beforeWeight;  // codes checked before the weight, any box may get
    bool labelFails = false;
    bool errorLabels = false;  // the line's IMPRIME_ETIQUETA_ERRO
    QString processType;       // the line's TIPO_PROCESSO
};

QString day(const db::Value& v) {
    return v.isNull() ? QString() : v.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

// The weights the line's good boxes must have: the product's standard-weight
// rule or its limits, plus the tare the station takes off, computed here from
// the order item, packaging and product as the plant holds them.
Rules readRules(const std::shared_ptr<db::Session>& s, int line, const QString& productCode,
                int pieces, const PlantConfiguration& c) {
    Rules r;
    const Rows item = run(
        s,
        QStringLiteral(
            "SELECT p.SEQUENCIAL_PRODUTO, NVL(i.TARA_EMBALAGEM, 0), NVL(i.TARA_ORDEM_PRODUCAO, 0),"
            " NVL(i.QUANTIDADE_EMBALAGEM, 1), NVL(i.LIMITE_MINIMO_PESO, 0),"
            " NVL(i.LIMITE_MAXIMO_PESO, 0), NVL(i.ID_EMBALAGEM, p.ID_EMBALAGEM),"
            " NVL(p.PERMITE_PESO_PADRAO, 0), p.TIPO_PESO_PADRAO, NVL(p.PESO_LIQUIDO, 0),"
            " NVL(p.VARIACAO_PESO_PADRAO_MINIMO, 0), NVL(p.VARIACAO_PESO_PADRAO_MAXIMO, 0),"
            " NVL(p.PESO_BRUTO, 0), p.TIPO_CLASSIFICACAO, NVL(i.QTD_MINIMA_PECAS, 0),"
            " NVL(i.QTD_MAXIMA_PECAS, 0)"
            " FROM ZENIR_PCP.ITEM_TABELA_PCP i INNER JOIN ZENIR_PCP.TABELA_PCP t"
            " ON t.ID_TABELA_PCP = i.ID_TABELA_PCP INNER JOIN ZENIR_VEN.PRODUTO p"
            " ON p.SEQUENCIAL_PRODUTO = i.SEQUENCIAL_PRODUTO WHERE i.SITUACAO = 'A'"
            " AND t.ID_LINHA_PRODUCAO = :l AND p.CODIGO_PRODUTO = :c"
            " ORDER BY NVL(t.PRIORIDADE, 0), NVL(i.PRIORIDADE_PRODUCAO, 0)"),
        {{"l", num(line)}, {"c", db::Value::text(productCode)}});
    if (item.empty())
        throw std::runtime_error(QStringLiteral("line %1 has no open item of product %2")
                                     .arg(line)
                                     .arg(productCode)
                                     .toStdString());
    const auto& i = item[0];
    r.product = i[0].toFloat();
    if (i[13].toText().trimmed() == u"CCO")
        throw std::runtime_error("line-sim plans no boxes of a carcass product (CCO)");
    const double packagingTare = i[1].toFloat(), orderTare = i[2].toFloat();
    const Rows packaging =
        run(s,
            QStringLiteral("SELECT NVL(UTILIZA_EMBALAGEM_PLASTICA, 0),"
                           " NVL(PESO_EMBALAGEM, 0), NVL(PESO_EMBALAGEM_PLASTICA, 0)"
                           " FROM ZENIR_VEN.EMBALAGEM WHERE ID_EMBALAGEM = :e"),
            {{"e", i[6].isNull() ? db::Value() : num(i[6].toFloat())}});
    double deduction = 0;
    double packagingWeight = packaging.empty() ? 0 : packaging[0][1].toFloat();
    if (!packaging.empty() && packaging[0][0].toFloat() == 1) {
        const double outer = orderTare != 0 ? orderTare : packagingWeight;
        deduction = outer - packaging[0][2].toFloat();
    }
    double tare = packagingTare + orderTare;
    if (tare <= 0)
        tare = one(s,
                   QStringLiteral("SELECT NVL(ZENIR_VEN.PESO_BRUTO_PRODUTO(:seq, 0, :pecas, :emb,"
                                  " :ordem), 0) FROM DUAL"),
                   {{"seq", num(r.product)},
                    {"pecas", num(pieces)},
                    {"emb", num(i[3].toFloat())},
                    {"ordem", num(orderTare)}})
                   .toFloat();
    tare -= deduction;

    r.standardWeight = i[7].toFloat() == 1 && i[8].toText().trimmed() == u"V";
    double minKg, maxKg;
    if (r.standardWeight) {
        minKg = i[9].toFloat() - i[10].toFloat();
        maxKg = i[9].toFloat() + i[11].toFloat();
    } else {
        minKg = i[4].toFloat() > 0 ? i[4].toFloat() : i[12].toFloat() * 0.7;
        maxKg = i[5].toFloat() > 0 ? i[5].toFloat() : i[12].toFloat() * 1.7;
    }
    const double span = maxKg - minKg;
    r.goodMinGrams = std::llround((tare + minKg + 0.3 * span) * 1000);
    r.goodMaxGrams = std::llround((tare + minKg + 0.7 * span) * 1000);
    r.overGrams = std::llround((tare + maxKg + 5) * 1000);
    if (r.goodMinGrams <= 0) r.goodMinGrams = 10;
    if (r.goodMaxGrams < r.goodMinGrams) r.goodMaxGrams = r.goodMinGrams;

    // Codes the configuration explains. Pieces: below the item's minimum, or
    // above its maximum (0 when it has none, so every box is above it).
    if (pieces < i[14].toFloat()) r.beforeWeight << ErrorCatalogue::ERROR_0011;
    if (pieces > i[15].toFloat()) r.beforeWeight << ErrorCatalogue::ERROR_0012;
    const Rows lineRow = run(s,
                             QStringLiteral("SELECT TIPO_PROCESSO, NVL(IMPRIME_ETIQUETA_ERRO, 0)"
                                            " FROM ZENIR_PCP.LINHA_PRODUCAO"
                                            " WHERE ID_LINHA_PRODUCAO = :l"),
                             {{"l", num(line)}});
    r.processType = lineRow.at(0)[0].toText().trimmed();
    r.errorLabels = lineRow.at(0)[1].toFloat() == 1;
    // No order for the box: a line of process "RE" searches none; a line whose
    // origin none of its orders has finds no product row for them.
    const QString origin = r.processType == u"D" ? QStringLiteral("P") : r.processType;
    const double matching =
        one(s,
            QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.TABELA_PCP t INNER JOIN"
                           " ZENIR_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = :seq"
                           " WHERE t.ID_LINHA_PRODUCAO = :l AND NVL(t.ORIGEM, p.ORIGEM) = :o"),
            {{"seq", num(r.product)}, {"l", num(line)}, {"o", db::Value::text(origin)}})
            .toFloat();
    if (r.processType == u"RE" || matching == 0) r.beforeWeight << ErrorCatalogue::ERROR_0006;
    r.goodMayGet = r.beforeWeight;
    if (one(s, QStringLiteral("SELECT COUNT(*) FROM ZENIR_PEC.DESTINO_ABATE"
                              " WHERE UTILIZA_CONTROLE_PECA = 1"))
            .toFloat() > 0)
        r.goodMayGet << ErrorCatalogue::ERROR_0017;
    const double lots =
        one(s,
            QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.ITEM_TABELA_PCP i INNER JOIN"
                           " ZENIR_PCP.TABELA_PCP t ON t.ID_TABELA_PCP = i.ID_TABELA_PCP"
                           " INNER JOIN ZENIR_VEN.ORDEM_VENDA ov ON ov.ID_ORDEM_VENDA ="
                           " i.ID_ORDEM_VENDA INNER JOIN ZENIR_PEC.DESTINO_ABATE d"
                           " ON d.ID_DESTINO_ABATE = ov.ID_DESTINO_ABATE"
                           " WHERE t.ID_LINHA_PRODUCAO = :l AND i.SEQUENCIAL_PRODUTO = :seq"
                           " AND d.UTILIZA_SEPARACAO_LOTE = 1"),
            {{"l", num(line)}, {"seq", num(r.product)}})
            .toFloat();
    if (lots > 0)
        r.goodMayGet << ErrorCatalogue::ERROR_0018 << ErrorCatalogue::ERROR_0020
                     << ErrorCatalogue::ERROR_0021 << ErrorCatalogue::ERROR_0022;
    // The label cannot print: the layout is inactive, or it has no template
    // for the station's resolution.
    const QString resolution = c.value(
        QStringLiteral("PARAMETRO_BALANCA.RESOLUCAO_IMPRESSORA_ZEBRA"), QStringLiteral("1"));
    r.labelFails = c.value(QStringLiteral("LAYOUT.ATIVO"), QStringLiteral("1")) == u"0" ||
                   (c.value(QStringLiteral("LAYOUT.ZPL")) == u"SO_203" && resolution != u"1");
    if (r.labelFails) r.goodMayGet << ErrorCatalogue::ERROR_9992;
    return r;
}

void installCheckLayout(const std::shared_ptr<db::Session>& s, const PlantConfiguration& c,
                        int line, double product) {
    const bool all = c.value(QStringLiteral("LAYOUT.ZPL"), QStringLiteral("TODAS")) == u"TODAS";
    const db::Value zpl = db::Value::text(QString::fromLatin1(kCheckLayoutZpl));
    exec(s,
         QStringLiteral("INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, TIPO,"
                        " ID_IDIOMA, SQL, ATIVO, NOVO_LAYOUT, LAYOUT_ETIQUETA,"
                        " LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI) VALUES (:id,"
                        " 'CONFERENCIA DA ETIQUETA', 'E', 1, :sql, :ativo, 1, :z, :z300, :z600)"),
         {{"id", num(kCheckLayout)},
          {"sql", db::Value::text(QString::fromLatin1(kCheckLayoutSql))},
          {"ativo", db::Value::integer(c.value(QStringLiteral("LAYOUT.ATIVO"), "1").toInt())},
          {"z", zpl},
          {"z300", all ? zpl : db::Value()},
          {"z600", all ? zpl : db::Value()}});
    exec(s,
         QStringLiteral("UPDATE ZENIR_MAT.MATERIAL SET ID_LAYOUT_EXP = :id WHERE CODIGO_MATERIAL"
                        " = (SELECT CODIGO_MATERIAL FROM ZENIR_VEN.PRODUTO"
                        " WHERE SEQUENCIAL_PRODUTO = :seq)"),
         {{"id", num(kCheckLayout)}, {"seq", num(product)}});
    const bool onItem = c.value(QStringLiteral("LAYOUT.NIVEL")) == u"ITEM";
    exec(s,
         QStringLiteral("UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET ID_LAYOUT_EXP = :id"
                        " WHERE SEQUENCIAL_PRODUTO = :seq AND ID_TABELA_PCP IN (SELECT"
                        " ID_TABELA_PCP FROM ZENIR_PCP.TABELA_PCP WHERE ID_LINHA_PRODUCAO = :l)"),
         {{"id", onItem ? num(kCheckLayout) : db::Value()},
          {"seq", num(product)},
          {"l", num(line)}});
}

// One box's answer as the explorer reads it.
struct Outcome {
    bool answered = false;  // exactly one answer came
    bool accepted = false;
    int code = 0;       // the ERROR_ code of a rejection
    QString text;       // the answer as it came
    QString fault;      // what is wrong with the answer itself
    bool stop = false;  // the line stopped: "500", ERROR_9999, no answer, channel gone
};

Outcome readAnswer(ChannelKind kind, const BoxAnswer& a) {
    Outcome o;
    o.text = kind == ChannelKind::Torfresma ? equipment::fromCp1252(a.reply)
                                            : QString::fromUtf8(a.reply);
    if (a.outcome == BoxAnswer::Closed) {
        o.stop = true;
        o.fault = QStringLiteral("the station left the line's channel");
        return o;
    }
    if (a.outcome == BoxAnswer::NoReply) {
        o.stop = true;
        o.fault = QStringLiteral("no answer (%1)").arg(o.text);
        return o;
    }
    o.answered = true;
    QString message = o.text;
    if (kind == ChannelKind::Torfresma) {
        const QString ok =
            equipment::fromCp1252(equipment::toCp1252(QStringLiteral("200: Transação OK")));
        if (message == ok) {
            o.accepted = true;
            return o;
        }
        if (message.startsWith(u"500")) {
            o.stop = true;
            o.fault = QStringLiteral("answered \"%1\"").arg(message);
            return o;
        }
        if (!message.startsWith(u"400: ")) {
            o.fault =
                QStringLiteral("answered \"%1\", not one \"200\" or \"400\" reply").arg(message);
            return o;
        }
        message = message.mid(5);
        if (message.contains(QStringLiteral("400: ")) ||
            message.contains(QStringLiteral("200: "))) {
            o.fault = QStringLiteral("two replies for one box: \"%1\"").arg(o.text);
            return o;
        }
    } else if (a.accepted) {
        o.accepted = true;
        return o;
    }
    o.code = ErrorCatalogue::messageCode(message);
    if (o.code == ErrorCatalogue::ERROR_9999) {
        o.stop = true;
        o.fault = QStringLiteral("answered \"%1\" with the database in reach").arg(o.text);
        return o;
    }
    const bool catalogued = ErrorCatalogue::contains(o.code) &&
                            (o.code == ErrorCatalogue::ERROR_0022
                                 ? message.startsWith(ErrorCatalogue::codeName(o.code) + u':')
                                 : message.startsWith(ErrorCatalogue::text(o.code)));
    if (!catalogued)
        o.fault =
            QStringLiteral("answered \"%1\", which is not in the error catalogue").arg(o.text);
    return o;
}

QString codeList(const QSet<int>& codes) {
    std::set<int> sorted(codes.begin(), codes.end());
    QStringList out{QStringLiteral("200")};
    for (int c : sorted) out << ErrorCatalogue::codeName(c);
    return out.join(QStringLiteral(", "));
}

struct ConfigurationResult {
    int boxes = 0;
    bool lineStopped = false;
    QStringList faults;
};

class Explorer {
public:
    explicit Explorer(const ExplorerOptions& o) : o_(o) {
        params_ = db::ConnectionParams::fromTarget(o.database);
        if (!params_.isPostgres()) params_.set(QStringLiteral("CREATE"), QStringLiteral("1"));
        work_ = o.workDir.isEmpty() ? temporary_.path() : o.workDir;
        QDir().mkpath(work_);
        plant::registerPlantProgramUnits();
        const QString peer =
            qEnvironmentVariable("STATION_PLC_PEER_DIR", o.binDir + QStringLiteral("/../plc-peer"));
        plc_ = QFileInfo::exists(peer + QStringLiteral("/node_modules/node-opcua/package.json"));
    }

    bool plcPlayable() const { return plc_; }
    QString work() const { return work_; }
    void keepWork() { temporary_.setAutoRemove(false); }

    // A fresh demo plant: SQLite, a copy of the one made at the start; on
    // PostgreSQL, the plant's schemas made again.
    void freshPlant() {
        if (params_.isPostgres()) {
            auto s = db::Session::open(params_);
            s->executeScript(QStringLiteral(
                "DROP SCHEMA IF EXISTS zenir, zenir_pcp, zenir_fis, zenir_ven, zenir_mat,"
                " zenir_pec CASCADE"));
            plant::createPlant(*s);
            plant::buildDemoPlant(*s, QDateTime::currentDateTime());
            return;
        }
        const QString pristine = work_ + QStringLiteral("/demo-plant.db");
        if (!QFileInfo::exists(pristine)) {
            db::ConnectionParams p = db::ConnectionParams::fromTarget(pristine);
            p.set(QStringLiteral("CREATE"), QStringLiteral("1"));
            SimPlant plant(p);
            plant.ensurePlant();
        }
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(o_.database + QLatin1String(suffix));
        if (!QFile::copy(pristine, o_.database))
            throw std::runtime_error(
                QStringLiteral("cannot copy the demo plant to %1").arg(o_.database).toStdString());
    }

    ConfigurationResult play(const PlantConfiguration& c, int index);

private:
    ExplorerOptions o_;
    db::ConnectionParams params_;
    QTemporaryDir temporary_;
    QString work_;
    bool plc_ = false;
};

ConfigurationResult Explorer::play(const PlantConfiguration& c, int index) {
    ConfigurationResult result;
    freshPlant();
    const QString dir = work_ + QStringLiteral("/configuration-%1").arg(index + 1);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + QStringLiteral("/printer"));

    const int line = c.line();
    PrinterPeer printer(o_.binDir, dir + QStringLiteral("/printer"));
    PrinterWatch printed(dir + QStringLiteral("/printer"));
    const quint16 vendorPort = freePort();
    PlanSettings settings;
    settings.boxes = o_.boxes;
    settings.badShare = 0.4;
    settings.seed = o_.seed * 7919u + static_cast<std::uint32_t>(index);
    PlantMarks marks;
    Rules rules;
    ChannelKind kind;
    {
        SimPlant plant(params_);
        kind = channelOfSupplier(plant.lineSupplier(line));
        LineSetup setup;
        setup.line = line;
        setup.channel = kind;
        setup.station = o_.station;
        setup.vendorPort = vendorPort;
        setup.printerPort = QStringLiteral("127.0.0.1:%1").arg(printer.port());
        setup.weighingWindowMs = kind == ChannelKind::Serial ? 200 : 0;
        setup.boxes = 100;  // room on the order items for far more than the run's boxes
        setup.preLabels = preLabelsNeeded(settings);
        marks = plant.prepare(setup);
    }
    {
        auto s = db::Session::open(params_);
        db::Transaction t(*s);
        const double product =
            one(s,
                QStringLiteral("SELECT SEQUENCIAL_PRODUTO FROM ZENIR_VEN.PRODUTO WHERE"
                               " CODIGO_PRODUTO = :c"),
                {{"c", db::Value::text(QString::number(marks.productCode.toLongLong()))}})
                .toFloat();
        applyConfiguration(s, c, {line, product, o_.station, kCheckLayout});
        installCheckLayout(s, c, line, product);
        t.commit();
        rules =
            readRules(s, line, QString::number(marks.productCode.toLongLong()), settings.pieces, c);
    }
    settings.productCode = marks.productCode;
    settings.unknownBase = marks.unknownBase;
    settings.goodMinGrams = rules.goodMinGrams;
    settings.goodMaxGrams = rules.goodMaxGrams;
    settings.overGrams = rules.overGrams;
    std::vector<PlannedBox> plan = planBoxes(settings, marks.preLabels);

    EventWatch events(params_, marks.lastEvent);
    ChannelContext context;
    context.binDir = o_.binDir;
    context.workDir = dir;
    context.port = vendorPort;
    context.readerPort = marks.readerPort;
    context.scalePort = marks.scalePort;
    context.dsrTag = marks.dsrTag;
    context.dtrTag = marks.dtrTag;
    context.dataTag = marks.dataTag;
    context.events = &events;
    context.printer = &printed;
    context.errorLabels = rules.errorLabels;
    std::unique_ptr<LineChannel> channel = makeChannel(kind, context);
    for (PlannedBox& b : plan) b.reading = channel->reading(b, marks.productCode);
    channel->open(plan);

    Station station(o_.binDir, o_.database, line, o_.station, dir + QStringLiteral("/station.log"));
    station.setEnvironment(channel->stationEnvironment());
    station.start();
    if (!channel->attach(station.pid(), milliseconds(o_.startTimeoutMs)) || !station.alive()) {
        result.lineStopped = true;
        result.faults << QStringLiteral("the station did not start line %1 (%2)")
                             .arg(line)
                             .arg(channel->lastError());
        station.stop();
        return result;
    }

    std::vector<Outcome> outcomes;
    // Accepted: told "200". Registered: its entry committed, accepted or told
    // ERROR_9992 (its label failed after the entry was written).
    QSet<std::int64_t> acceptedPreLabels, registeredPreLabels;
    for (size_t i = 0; i < plan.size(); ++i) {
        const PlannedBox& b = plan[i];
        const BoxAnswer a = channel->play(static_cast<int>(i), b, milliseconds(o_.replyTimeoutMs));
        Outcome out = readAnswer(kind, a);
        ++result.boxes;
        const QString name = QStringLiteral("box %1 (%2, pre-label %3, %4 g)")
                                 .arg(i + 1)
                                 .arg(kindName(b.kind))
                                 .arg(b.preLabel)
                                 .arg(b.grams);
        if (!out.fault.isEmpty()) result.faults << name + QStringLiteral(": ") + out.fault;
        if (out.stop) {
            result.lineStopped = true;
            outcomes.push_back(out);
            break;
        }
        if (out.fault.isEmpty()) {
            // What the box may be told, by its kind and the configuration.
            QSet<int> may;
            bool mayAccept = false;
            const bool repeatsAccepted =
                b.kind == BoxKind::Repeated && registeredPreLabels.contains(b.preLabel);
            switch (b.kind) {
                case BoxKind::Good:
                    may = rules.goodMayGet;
                    mayAccept = true;
                    break;
                case BoxKind::Repeated:
                    if (repeatsAccepted) {
                        may << ErrorCatalogue::ERROR_0005;
                    } else {
                        may = rules.goodMayGet;  // its first box was not registered
                        mayAccept = true;
                    }
                    break;
                case BoxKind::UnknownPreLabel:
                    may << ErrorCatalogue::ERROR_0004;
                    break;
                case BoxKind::OverWeight:
                    may = rules.beforeWeight;
                    may << (rules.standardWeight ? ErrorCatalogue::ERROR_0015
                                                 : ErrorCatalogue::ERROR_0009);
                    break;
            }
            if ((out.accepted && !mayAccept) || (!out.accepted && !may.contains(out.code)))
                result.faults << QStringLiteral(
                                     "%1: answered \"%2\"; this configuration"
                                     " explains only %3")
                                     .arg(name, out.accepted ? QStringLiteral("200") : out.text,
                                          mayAccept ? codeList(may) : codeList(may).mid(5));
        }
        if (out.accepted) acceptedPreLabels.insert(b.preLabel);
        if (out.accepted || out.code == ErrorCatalogue::ERROR_9992)
            registeredPreLabels.insert(b.preLabel);
        outcomes.push_back(out);
        if (!station.alive()) {
            result.lineStopped = true;
            result.faults << name + QStringLiteral(": the station ended after it");
            break;
        }
    }
    // The printer keeps a job once its sender closed: let the last ones land.
    for (int tries = 0; tries < 30 && static_cast<int>(printer.jobCount()) <
                                          static_cast<int>(acceptedPreLabels.size());
         ++tries)
        std::this_thread::sleep_for(milliseconds(100));
    // Row channels: a box has one row (or its accepted row and its label's
    // ERROR_9992); any row left over is a second outcome.
    if (kind != ChannelKind::Torfresma && !result.lineStopped)
        while (std::optional<EventWatch::Row> extra = events.next(steady_clock::now())) {
            result.faults << QStringLiteral(
                                 "an event row no box accounts for: \"%1\" (pre-label %2)")
                                 .arg(extra->message)
                                 .arg(extra->preLabel);
        }
    station.stop();
    channel->detach();
    channel.reset();
    const std::vector<QByteArray> jobs = printer.jobs();

    // The database after the run.
    auto s = db::Session::open(params_);
    const Rows rows = run(s,
                          QStringLiteral("SELECT ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, MENSAGEM_ERRO"
                                         " FROM ZENIR_PCP.PRODUCAO_AUTOMATICA WHERE"
                                         " ID_PRODUCAO_AUTOMATICA > :m ORDER BY"
                                         " ID_PRODUCAO_AUTOMATICA"),
                          {{"m", num(marks.lastEvent)}});
    std::map<std::int64_t, std::vector<double>> acceptedRows;
    for (const auto& r : rows) {
        const QString message = r[2].toText();
        if (ErrorCatalogue::messageCode(message) == ErrorCatalogue::ERROR_9999) {
            result.lineStopped = true;
            result.faults << QStringLiteral("event row \"%1\": the reading thread ended")
                                 .arg(message.left(200));
        }
        if (!r[1].isNull() && message.startsWith(capture::geradoLoteEntrada()))
            acceptedRows[r[0].isNull() ? 0 : r[0].toInteger()].push_back(r[1].toFloat());
    }
    QSet<std::int64_t> checked;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const PlannedBox& b = plan[i];
        const Outcome& out = outcomes[i];
        if (!out.answered || checked.contains(b.preLabel)) continue;
        const auto& entries = acceptedRows[b.preLabel];
        const bool registered =
            out.accepted || out.code == ErrorCatalogue::ERROR_9992 ||
            (out.code == ErrorCatalogue::ERROR_0005 && registeredPreLabels.contains(b.preLabel));
        if (!registered) {
            if (!entries.empty() && !registeredPreLabels.contains(b.preLabel))
                result.faults << QStringLiteral(
                                     "box %1 was told \"%2\" but has an accepted event row")
                                     .arg(i + 1)
                                     .arg(out.text);
            continue;
        }
        checked.insert(b.preLabel);
        if (entries.size() != 1) {
            result.faults << QStringLiteral(
                                 "box %1 (pre-label %2) was accepted but has %3 accepted"
                                 " event rows")
                                 .arg(i + 1)
                                 .arg(b.preLabel)
                                 .arg(entries.size());
            continue;
        }
        const Rows entry =
            run(s,
                QStringLiteral("SELECT e.NUMERO_CAIXA, e.PESO, e.DATA_PRODUCAO, e.DATA_VALIDADE,"
                               " e.DATA_ABATE, e.SEXO, i.DATA_ABATE, i.SEXO FROM"
                               " ZENIR_PCP.LOTE_ENTRADA e LEFT JOIN ZENIR_PCP.ITEM_TABELA_PCP i"
                               " ON i.ID_ITEM_TABELA_PCP = e.ID_ITEM_TABELA_PCP"
                               " WHERE e.ID_LOTE_ENTRADA = :id"),
                {{"id", num(entries[0])}});
        if (entry.empty()) {
            result.faults << QStringLiteral(
                                 "box %1: its accepted event row names entry %2, which"
                                 " is not in ZENIR_PCP.LOTE_ENTRADA")
                                 .arg(i + 1)
                                 .arg(entries[0], 0, 'f', 0);
            continue;
        }
        const auto& e = entry[0];
        const QString number = e[0].toText().trimmed();
        // The entry's slaughter date and sex are the item's (the date the
        // server's when the item has none).
        if (!e[6].isNull() && day(e[4]) != day(e[6]))
            result.faults << QStringLiteral("box %1: entry %2 has slaughter date %3, its item %4")
                                 .arg(i + 1)
                                 .arg(entries[0], 0, 'f', 0)
                                 .arg(day(e[4]), day(e[6]));
        if (e[5].toText().trimmed() != e[7].toText().trimmed())
            result.faults << QStringLiteral("box %1: entry %2 has sex \"%3\", its item \"%4\"")
                                 .arg(i + 1)
                                 .arg(entries[0], 0, 'f', 0)
                                 .arg(e[5].toText(), e[7].toText());
        if (out.code == ErrorCatalogue::ERROR_9992) continue;  // told its label failed
        if (!out.accepted) continue;
        // Its label: the job that names the entry.
        const QRegularExpression entryField(QStringLiteral("\\^FDENTRADA ([0-9.]+)\\^FS"));
        const QByteArray* label = nullptr;
        int labels = 0;
        for (const QByteArray& job : jobs) {
            const auto m = entryField.match(QString::fromUtf8(job));
            if (m.hasMatch() && std::fabs(m.captured(1).toDouble() - entries[0]) < 0.5) {
                label = &job;
                ++labels;
            }
        }
        if (labels != 1) {
            result.faults << QStringLiteral("box %1: %2 labels name entry %3")
                                 .arg(i + 1)
                                 .arg(labels)
                                 .arg(entries[0], 0, 'f', 0);
            continue;
        }
        const QString text = QString::fromUtf8(*label);
        auto field = [&](const char* name) {
            const auto m =
                QRegularExpression(QStringLiteral("%1 \\[([^\\]]*)\\]").arg(QLatin1String(name)))
                    .match(text);
            return m.hasMatch() ? m.captured(1) : QStringLiteral("(missing)");
        };
        const bool itemData = rules.processType != u"RE" && rules.processType != u"T";
        const QString slaughter = itemData ? day(e[6]) : QString();
        QStringList wrong;
        if (!text.contains(QStringLiteral("CAIXA ") + number))
            wrong << QStringLiteral("box number (entry %1)").arg(number);
        if (field("ABATE") != slaughter)
            wrong << QStringLiteral("slaughter date \"%1\" (expected \"%2\")")
                         .arg(field("ABATE"), slaughter);
        if (std::fabs(field("PESO").toDouble() - e[1].toFloat()) > 0.0005)
            wrong << QStringLiteral("net weight %1 (entry %2)")
                         .arg(field("PESO"))
                         .arg(e[1].toFloat());
        if (field("PRODUCAO") != day(e[2]))
            wrong << QStringLiteral("production date %1 (entry %2)")
                         .arg(field("PRODUCAO"), day(e[2]));
        if (field("VALIDADE") != day(e[3]))
            wrong << QStringLiteral("expiry date %1 (entry %2)").arg(field("VALIDADE"), day(e[3]));
        if (!wrong.isEmpty())
            result.faults << QStringLiteral("box %1: the label of entry %2 has the wrong %3")
                                 .arg(i + 1)
                                 .arg(entries[0], 0, 'f', 0)
                                 .arg(wrong.join(QStringLiteral(", ")));
    }
    return result;
}

}  // namespace

int exploreConfigurations(const ExplorerOptions& o) {
    std::unique_ptr<Explorer> explorer;
    std::vector<PlantConfiguration> configurations;
    try {
        explorer = std::make_unique<Explorer>(o);
        if (!o.replayFile.isEmpty()) {
            QFile f(o.replayFile);
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error(
                    QStringLiteral("cannot read %1").arg(o.replayFile).toStdString());
            configurations.push_back(PlantConfiguration::parse(QString::fromUtf8(f.readAll())));
        } else {
            std::vector<int> lines{1, 2, 3};
            if (explorer->plcPlayable())
                lines.push_back(4);
            else
                std::printf(
                    "line-sim: node-opcua is not installed for plc-peer: the PLC line"
                    " (4) is left out\n");
            for (int i = 0; i < o.configurations; ++i)
                configurations.push_back(PlantConfiguration::draw(o.seed, i, lines));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "line-sim: %s\n", e.what());
        return 3;
    }
    std::printf("line-sim: %zu plant configurations, %d boxes each, on %s\n", configurations.size(),
                o.boxes, qPrintable(db::ConnectionParams::fromTarget(o.database).describe()));
    std::fflush(stdout);
    int boxes = 0, stops = 0, faults = 0;
    const auto begin = steady_clock::now();
    for (size_t i = 0; i < configurations.size(); ++i) {
        const PlantConfiguration& c = configurations[i];
        ConfigurationResult r;
        try {
            r = explorer->play(c, static_cast<int>(i));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "line-sim: configuration %zu could not be played: %s\n", i + 1,
                         e.what());
            explorer->keepWork();
            return 3;
        }
        boxes += r.boxes;
        stops += r.lineStopped ? 1 : 0;
        faults += static_cast<int>(r.faults.size());
        if (!r.faults.isEmpty()) {
            std::printf(
                "\nconfiguration %zu: %s%lld fault(s); replay with --replay and this text:\n%s",
                i + 1, r.lineStopped ? "LINE STOPPED, " : "",
                static_cast<long long>(r.faults.size()), qPrintable(c.text()));
            for (QString f : r.faults)
                std::printf("  # %s\n", qPrintable(f.replace(u'\n', QStringLiteral("\\n"))));
            const QString file =
                explorer->work() + QStringLiteral("/configuration-%1.txt").arg(i + 1);
            QFile out(file);
            if (out.open(QIODevice::WriteOnly)) out.write(c.text().toUtf8());
            std::printf("  (saved as %s)\n", qPrintable(file));
            explorer->keepWork();
        }
        std::fflush(stdout);
    }
    std::printf("line-sim: %.1f s\n", duration<double>(steady_clock::now() - begin).count());
    std::printf("configurations: %zu, boxes: %d, line stops: %d, faults: %d\n",
                configurations.size(), boxes, stops, faults);
    return stops == 0 && faults == 0 ? 0 : 1;
}

}  // namespace linesim
