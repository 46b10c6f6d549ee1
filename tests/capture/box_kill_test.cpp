// A station killed (SIGKILL, as kill -9) at any point of a box leaves the
// plant either with the whole box or with nothing of it, and the line then
// handles the box again as it should: registered once. The box is a box of
// the export product, which opens a separation lot (lot lock, lot and
// pre-label writes, production entry, item closing, event row, then its
// label), on a
// demo plant in a SQLite file; box-kill-station handles it and is killed when
// its database work starts the N-th statement, for every N from the first
// statement of the box to its last one (the label job's included).
#include "database/ConnectionParams.h"
#include "schema/DemoPlant.h"
#include "schema/PlantSchema.h"
#include "database/Query.h"
#include "database/Session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The export product's pre-label 301 on line 1, accepted into a separation lot.
const QString kReading = QStringLiteral("0001001050000000301R1004%20930g");

QString stationProgram;  // box-kill-station, given on the command line

struct StationRun {
    bool killed = false;
    int exitCode = -1;
    long statements = -1;  // printed by a box handled to its end
    QString output;
};

StationRun station(const QString& plant, long killAt) {
    QProcess p;
    p.setProgram(stationProgram);
    p.setArguments({plant, QString::number(killAt), kReading});
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    StationRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    r.output = QString::fromLocal8Bit(p.readAll());
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    const auto m = QRegularExpression(QStringLiteral("statements (\\d+)")).match(r.output);
    if (m.hasMatch()) r.statements = m.captured(1).toLong();
    return r;
}

// What a box changes in the plant, as text: the entries, the event rows, the
// order items' produced quantities, the separation lots and the pre-label.
// Sequences are left out (a number drawn is never drawn again).
QString plantState(const QString& plant) {
    auto session = db::Session::open(db::ConnectionParams::fromTarget(plant));
    QStringList out;
    const auto dump = [&](const QString& sql) {
        db::Query q(session);
        q.setSql(sql);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i) row << q.Fields(i).value().toText();
            out << row.join(u'|');
        }
    };
    dump(QStringLiteral("SELECT COUNT(*), NVL(SUM(PESO), 0) FROM ZENIR_PCP.LOTE_ENTRADA"));
    dump(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"));
    dump(
        QStringLiteral("SELECT ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, MENSAGEM_ERRO"
                       " FROM ZENIR_PCP.PRODUCAO_AUTOMATICA WHERE ID_PRE_ETIQUETA = 301"
                       " ORDER BY ID_PRODUCAO_AUTOMATICA"));
    dump(
        QStringLiteral("SELECT ID_ITEM_TABELA_PCP, QUANTIDADE_PRODUZIDA, SITUACAO"
                       " FROM ZENIR_PCP.ITEM_TABELA_PCP ORDER BY ID_ITEM_TABELA_PCP"));
    dump(QStringLiteral("SELECT * FROM ZENIR_PCP.LOTE_SEPARACAO ORDER BY ID_LOTE_SEPARACAO"));
    // (Its DATA_CRIACAO becomes the box's time: left out.)
    dump(
        QStringLiteral("SELECT ID_TABELA_PCP, PESO_LIQUIDO, TARA, PECAS, AMOSTRA,"
                       " ID_LOTE_SEPARACAO, SEQUENCIA_ETIQUETA, ULTIMA_ETIQUETA_LOTE"
                       " FROM ZENIR_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = 301"));
    return out.join(u'\n');
}

// Accepted boxes of pre-label 301 (its "Gerado Lote Entrada" rows with their entry).
long acceptedRows(const QString& plant) {
    auto session = db::Session::open(db::ConnectionParams::fromTarget(plant));
    db::Query q(session);
    q.setSql(
        QStringLiteral("SELECT COUNT(*) N FROM ZENIR_PCP.PRODUCAO_AUTOMATICA pa"
                       " INNER JOIN ZENIR_PCP.LOTE_ENTRADA le"
                       "    ON le.ID_LOTE_ENTRADA = pa.ID_LOTE_ENTRADA"
                       " WHERE pa.ID_PRE_ETIQUETA = 301"
                       "   AND pa.MENSAGEM_ERRO = 'Gerado Lote Entrada'"));
    q.Open();
    return static_cast<long>(q.FieldByName(QStringLiteral("N")).AsInteger());
}

void copyPlant(const QString& from, const QString& to) {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(to + QLatin1String(suffix));
    ASSERT_TRUE(QFile::copy(from, to));
}

TEST(BoxKill, KilledAtAnyStatementOfABoxLeavesTheWholeBoxOrNothing) {
    QTemporaryDir dir;
    const QString tmpl = dir.filePath(QStringLiteral("template.db"));
    const QString plant = dir.filePath(QStringLiteral("plant.db"));
    {
        db::ConnectionParams params = db::ConnectionParams::fromTarget(tmpl);
        params.set(QStringLiteral("CREATE"), QStringLiteral("1"));
        auto session = db::Session::open(params);
        plant::createPlant(*session);
        plant::buildDemoPlant(*session, QDateTime::currentDateTime());
        // The labels go to a file of this test; the line listens on any free port.
        db::Query q(session);
        q.setSql(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :p"));
        q.ParamByName(QStringLiteral("p")).setText(dir.filePath(QStringLiteral("etiqueta.zpl")));
        q.ExecSQL();
        q.setSql(
            QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,"
                           " HOST_AUTOMATIZACAO = NULL WHERE ID_LINHA_PRODUCAO = 3"));
        q.ExecSQL();
        // The export destination keeps its separation lots but draws no
        // samples: a random draw would make the box a sample in some runs.
        q.setSql(
            QStringLiteral("UPDATE ZENIR_PEC.DESTINO_ABATE SET UTILIZA_COLETA_LOTE = 0"
                           " WHERE ID_DESTINO_ABATE = 2"));
        q.ExecSQL();
    }
    const QString nothing = plantState(tmpl);

    // The box handled to its end: how many statements it starts, and the whole box.
    copyPlant(tmpl, plant);
    const StationRun whole = station(plant, 0);
    ASSERT_EQ(whole.exitCode, 0) << whole.output.toStdString();
    ASSERT_GT(whole.statements, 0) << whole.output.toStdString();
    ASSERT_EQ(acceptedRows(plant), 1);
    const QString wholeBox = plantState(plant);
    ASSERT_NE(wholeBox, nothing);
    // The reference box is wholly handled: registered and its label printed.
    ASSERT_FALSE(wholeBox.contains(QStringLiteral("ERROR_"))) << whole.output.toStdString();

    int leftWhole = 0, leftNothing = 0;
    for (long n = 1; n <= whole.statements; ++n) {
        SCOPED_TRACE("killed at statement " + std::to_string(n));
        copyPlant(tmpl, plant);
        const StationRun killed = station(plant, n);
        ASSERT_TRUE(killed.killed) << killed.output.toStdString();
        const QString after = plantState(plant);
        ASSERT_TRUE(after == nothing || after == wholeBox)
            << "after the kill:\n"
            << after.toStdString() << "\nnothing:\n"
            << nothing.toStdString() << "\nwhole box:\n"
            << wholeBox.toStdString();
        ++(after == nothing ? leftNothing : leftWhole);
        // Started again, the line handles the box once more: registered once in all.
        const StationRun again = station(plant, 0);
        ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
        EXPECT_EQ(acceptedRows(plant), 1);
    }
    // The sweep reached both sides of the box's commit.
    EXPECT_GT(leftNothing, 0);
    EXPECT_GT(leftWhole, 0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    plant::registerPlantProgramUnits();
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: box_kill_test BOX_KILL_STATION\n");
        return 2;
    }
    stationProgram = QString::fromLocal8Bit(argv[1]);
    return RUN_ALL_TESTS();
}
