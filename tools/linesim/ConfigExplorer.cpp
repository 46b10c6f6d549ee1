/*
 * Explores plant configurations one after another. For each one it rebuilds a fresh demo plant,
 * applies the configuration's changes, plans boxes, starts a station on the configuration's line
 * and plays the boxes through that line's channel. Each answer is checked against what the
 * configuration allows, as read by readRules(). The database and the printer's jobs are then
 * checked box by box: one accepted event row per registered pre-label, its entry's dates and sex
 * against its item, and exactly one label naming the entry with matching fields.
 * exploreConfigurations() draws the configurations or reads the one to replay, sums the results
 * and returns 0, 1 or 3 like a normal run.
 */
#include "tools/linesim/ConfigExplorer.h"

#include "tools/linesim/BoxPlan.h"
#include "tools/linesim/EventWatch.h"
#include "tools/linesim/ExplorerAnswers.h"
#include "tools/linesim/ExplorerRules.h"
#include "tools/linesim/LineChannel.h"
#include "tools/linesim/PlantConfiguration.h"
#include "tools/linesim/PlantSql.h"
#include "tools/linesim/PrinterWatch.h"
#include "tools/linesim/RunSteps.h"
#include "tools/linesim/SimPlant.h"
#include "tools/linesim/StationProcesses.h"

#include "capture/ErrorCatalogue.h"
#include "capture/EventLog.h"
#include "database/ConnectionParams.h"
#include "database/Session.h"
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

// Formats a database date as dd/MM/yyyy. A null value gives an empty string, so a missing date
// compares equal only to another missing one.
QString day(const db::Value& v) {
    return v.isNull() ? QString() : v.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

// Holds what one configuration produced. `boxes` counts the boxes played before any stop, and
// `faults` collects one line per mismatch found.
struct ConfigurationResult {
    int boxes = 0;
    bool lineStopped = false;
    QStringList faults;
};

// Holds what every configuration shares: the connection parameters, the work folder (a temporary
// one unless --work is given), and whether the PLC line can be played.
class Explorer {
public:
    explicit Explorer(const ExplorerOptions& o) : o_(o) {
        params_ = db::ConnectionParams::fromTarget(o.database);
        // For a SQLite target, the CREATE parameter lets the file be created when it is missing.
        if (!params_.isPostgres()) params_.set(QStringLiteral("CREATE"), QStringLiteral("1"));
        // QTemporaryDir removes its folder when destroyed unless keepWork() was called. A folder
        // given with --work is never removed here.
        work_ = o.workDir.isEmpty() ? temporary_.path() : o.workDir;
        QDir().mkpath(work_);
        plant::registerPlantProgramUnits();
        // The PLC line needs plc-peer's node-opcua package. Its presence is tested on disk, in the
        // folder named by STATION_PLC_PEER_DIR or next to the binaries.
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
        // PostgreSQL has no file to copy, so the plant's schemas are dropped together with
        // everything in them, then created and filled again.
        if (params_.isPostgres()) {
            auto s = db::Session::open(params_);
            s->executeScript(QStringLiteral(
                "DROP SCHEMA IF EXISTS zenir, zenir_pcp, zenir_fis, zenir_ven, zenir_mat,"
                " zenir_pec CASCADE"));
            plant::createPlant(*s);
            plant::buildDemoPlant(*s, QDateTime::currentDateTime());
            return;
        }
        // The pristine demo plant is built once per work folder and copied for every
        // configuration. This keeps each configuration from inheriting the previous one's changes
        // without building the plant again.
        const QString pristine = work_ + QStringLiteral("/demo-plant.db");
        if (!QFileInfo::exists(pristine)) {
            db::ConnectionParams p = db::ConnectionParams::fromTarget(pristine);
            p.set(QStringLiteral("CREATE"), QStringLiteral("1"));
            SimPlant plant(p);
            plant.ensurePlant();
        }
        // Removes the target and its SQLite sidecar files before copying. A leftover WAL or
        // journal from the previous configuration could otherwise be applied to the fresh copy.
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

// Plays one configuration from start to finish and returns its result. A problem in the
// configuration's behaviour is reported in `faults`. A failure to set the run up is thrown
// instead, and the caller turns it into exit status 3.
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
    // The share of bad boxes is fixed at 40%. The seed mixes the run's --seed with the
    // configuration index, so each configuration plans different boxes while the same --seed gives
    // the same plan again.
    settings.badShare = 0.4;
    settings.seed = o_.seed * 7919u + static_cast<std::uint32_t>(index);
    PlantMarks marks;
    Rules rules;
    ChannelKind kind;
    {
        SimPlant plant(params_);
        // The channel follows from the line's supplier, read from the fresh plant before it is
        // prepared.
        kind = channelOfSupplier(plant.lineSupplier(line));
        LineSetup setup = lineSetup(line, kind, o_.station, vendorPort, printer);
        setup.boxes = 100;  // room on the order items for far more than the run's boxes
        setup.preLabels = preLabelsNeeded(settings);
        marks = plant.prepare(setup);
    }
    {
        auto s = db::Session::open(params_);
        db::Transaction t(*s);
        // The product's key is looked up by its code without leading zeros, e.g. "000100101"
        // becomes "100101".
        const double product =
            one(s,
                QStringLiteral("SELECT SEQUENCIAL_PRODUTO FROM ZENIR_VEN.PRODUTO WHERE"
                               " CODIGO_PRODUTO = :c"),
                {{"c", db::Value::text(QString::number(marks.productCode.toLongLong()))}})
                .toFloat();
        // The configuration's changes and the check layout are written in one transaction.
        // readRules() runs only after the commit, so it sees the plant the station will read.
        applyConfiguration(s, c, {line, product, o_.station, kCheckLayout});
        installCheckLayout(s, c, line, product);
        t.commit();
        rules =
            readRules(s, line, QString::number(marks.productCode.toLongLong()), settings.pieces, c);
    }
    // The plan uses the prepared product, unknown ids above every existing pre-label, and the good
    // and over-weight limits that this configuration makes true.
    settings.productCode = marks.productCode;
    settings.unknownBase = marks.unknownBase;
    settings.goodMinGrams = rules.goodMinGrams;
    settings.goodMaxGrams = rules.goodMaxGrams;
    settings.overGrams = rules.overGrams;
    std::vector<PlannedBox> plan = planBoxes(settings, marks.preLabels);

    EventWatch events(params_, marks.lastEvent);
    ChannelContext context = channelContext(marks, o_.binDir, dir, vendorPort, &events, &printed);
    context.errorLabels = rules.errorLabels;
    std::unique_ptr<LineChannel> channel = makeChannel(kind, context);
    // planBoxes() builds readings in one fixed format. Each box's reading is replaced here with
    // the played channel's own format, before open() receives the plan.
    for (PlannedBox& b : plan) b.reading = channel->reading(b, marks.productCode);
    channel->open(plan);

    Station station(o_.binDir, o_.database, line, o_.station, dir + QStringLiteral("/station.log"));
    station.setEnvironment(channel->stationEnvironment());
    station.start();
    // attach() waits for the station to take up the line's channel. If it fails, or the station
    // has died, nothing can be played, and the configuration counts as a stopped line.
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
    // Boxes are played strictly in order. Each play() waits for its answer, up to the reply
    // timeout, before the next box is sent.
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
        // A box with a channel fault skips the code check. A stop also ends the loop; its outcome
        // is still kept so that outcomes and plan stay aligned by index.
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
            // A repeated box is judged as a repeat only if its first box was registered. Otherwise
            // the station has never seen the pre-label used, and the box may be told anything a
            // good box may.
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
            // The answer is a fault if the box was accepted when acceptance is not allowed, or
            // rejected with a code outside the allowed set.
            if ((out.accepted && !mayAccept) || (!out.accepted && !may.contains(out.code)))
                result.faults << QStringLiteral(
                                     "%1: answered \"%2\"; this configuration"
                                     " explains only %3")
                                     .arg(name, out.accepted ? QStringLiteral("200") : out.text,
                                          mayAccept ? codeList(may) : codeList(may).mid(5));
        }
        if (out.accepted) acceptedPreLabels.insert(b.preLabel);
        // ERROR_9992 also counts as registered, because the entry was already written when the
        // label failed. A later repeat of that pre-label must therefore get ERROR_0005.
        if (out.accepted || out.code == ErrorCatalogue::ERROR_9992)
            registeredPreLabels.insert(b.preLabel);
        outcomes.push_back(out);
        // The station's liveness is checked after every box, so a crash is blamed on the last box
        // played.
        if (!station.alive()) {
            result.lineStopped = true;
            result.faults << name + QStringLiteral(": the station ended after it");
            break;
        }
    }
    // The printer keeps a job once its sender closed: let the last ones land.
    awaitPrinterJobs(printer, static_cast<int>(acceptedPreLabels.size()), milliseconds(3000));
    // Row channels: a box has one row (or its accepted row and its label's
    // ERROR_9992); any row left over is a second outcome.
    if (kind != ChannelKind::Torfresma && !result.lineStopped)
        while (std::optional<EventWatch::Row> extra = events.next(steady_clock::now())) {
            result.faults << QStringLiteral(
                                 "an event row no box accounts for: \"%1\" (pre-label %2)")
                                 .arg(extra->message)
                                 .arg(extra->preLabel);
        }
    // The station is stopped before the channel is detached and destroyed, and only then are the
    // printer's jobs collected.
    station.stop();
    channel->detach();
    channel.reset();
    const std::vector<QByteArray> jobs = printer.jobs();

    // The database after the run.
    auto s = db::Session::open(params_);
    // Only rows after marks.lastEvent belong to this run; rows from preparing the plant are older.
    const Rows rows = run(s,
                          QStringLiteral("SELECT ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, MENSAGEM_ERRO"
                                         " FROM ZENIR_PCP.PRODUCAO_AUTOMATICA WHERE"
                                         " ID_PRODUCAO_AUTOMATICA > :m ORDER BY"
                                         " ID_PRODUCAO_AUTOMATICA"),
                          {{"m", num(marks.lastEvent)}});
    std::map<std::int64_t, std::vector<double>> acceptedRows;
    for (const auto& r : rows) {
        const QString message = r[2].toText();
        // An ERROR_9999 row means the reading thread ended, so the line is counted as stopped,
        // with the message cut to 200 characters.
        if (ErrorCatalogue::messageCode(message) == ErrorCatalogue::ERROR_9999) {
            result.lineStopped = true;
            result.faults << QStringLiteral("event row \"%1\": the reading thread ended")
                                 .arg(message.left(200));
        }
        // An accepted row is recognised by its message prefix and a non-null entry id. The entry
        // ids are collected per pre-label, and a row without a pre-label is filed under 0.
        if (!r[1].isNull() && message.startsWith(capture::geradoLoteEntrada()))
            acceptedRows[r[0].isNull() ? 0 : r[0].toInteger()].push_back(r[1].toFloat());
    }
    QSet<std::int64_t> checked;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const PlannedBox& b = plan[i];
        const Outcome& out = outcomes[i];
        // Boxes with no answer are not checked. A pre-label is checked once, at its first
        // registered box, so a repeat's single accepted row is not counted against it a second
        // time.
        if (!out.answered || checked.contains(b.preLabel)) continue;
        const auto& entries = acceptedRows[b.preLabel];
        // An ERROR_0005 box counts as registered only if its pre-label was registered earlier in
        // the run, so that the earlier box's entry is checked.
        const bool registered =
            out.accepted || out.code == ErrorCatalogue::ERROR_9992 ||
            (out.code == ErrorCatalogue::ERROR_0005 && registeredPreLabels.contains(b.preLabel));
        if (!registered) {
            // For a rejected box, accepted rows are a fault only if no box of the run registered
            // that pre-label.
            if (!entries.empty() && !registeredPreLabels.contains(b.preLabel))
                result.faults << QStringLiteral(
                                     "box %1 was told \"%2\" but has an accepted event row")
                                     .arg(i + 1)
                                     .arg(out.text);
            continue;
        }
        checked.insert(b.preLabel);
        // Exactly one accepted row is required. Zero means a registered box was lost, and two or
        // more mean it was entered twice.
        if (entries.size() != 1) {
            result.faults << QStringLiteral(
                                 "box %1 (pre-label %2) was accepted but has %3 accepted"
                                 " event rows")
                                 .arg(i + 1)
                                 .arg(b.preLabel)
                                 .arg(entries.size());
            continue;
        }
        // The entry is joined with its order item, so the item's slaughter date and sex are read
        // next to the entry's own values.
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
        // Reads a field written in the check layout as "NAME [value]". A field that is absent
        // gives "(missing)", which never equals an expected value.
        auto field = [&](const char* name) {
            const auto m =
                QRegularExpression(QStringLiteral("%1 \\[([^\\]]*)\\]").arg(QLatin1String(name)))
                    .match(text);
            return m.hasMatch() ? m.captured(1) : QStringLiteral("(missing)");
        };
        // For process types "RE" and "T", the label's slaughter date is expected to be empty. For
        // every other process type, it is expected to be the item's date.
        const bool itemData = rules.processType != u"RE" && rules.processType != u"T";
        const QString slaughter = itemData ? day(e[6]) : QString();
        QStringList wrong;
        if (!text.contains(QStringLiteral("CAIXA ") + number))
            wrong << QStringLiteral("box number (entry %1)").arg(number);
        if (field("ABATE") != slaughter)
            wrong << QStringLiteral("slaughter date \"%1\" (expected \"%2\")")
                         .arg(field("ABATE"), slaughter);
        // The weight is compared within half a gram, because the label and the entry hold it in
        // kilograms.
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

// Returns 3 when setup fails or a configuration cannot be played, 1 when any configuration stopped
// its line or found a fault, and 0 otherwise.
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
            // Each configuration is drawn from the seed and its own index, so one entry can be
            // rebuilt without drawing the ones before it.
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
        // An exception stops the whole exploration at once. The work folder is kept so the
        // station's log can be read.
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
        // A failing configuration prints its replay text and its faults, with newlines escaped so
        // each fault stays on one line. The text is also saved in the work folder, which is then
        // kept.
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
    // Faults and stops from every configuration decide the status, so a single fault gives 1.
    return stops == 0 && faults == 0 ? 0 : 1;
}

}  // namespace linesim
