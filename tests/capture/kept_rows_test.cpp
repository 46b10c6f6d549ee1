// A station killed (SIGKILL, as kill -9) while the plant database takes no
// writes loses none of the event rows it kept: they are in its spool file,
// and the station started again writes them once the database takes writes,
// while its line waits for a box, in the order the boxes came, each once.
// The plant is a SQLite file whose write lock this test holds (another
// program's lock past the busy time limit); kept-rows-station is the station.
#include "database/ConnectionParams.h"
#include "database/Query.h"
#include "database/Session.h"
#include "schema/DemoPlant.h"
#include "schema/PlantSchema.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString stationProgram;  // kept-rows-station, given on the command line

const QStringList kReadings = {QStringLiteral("0001001010000000048R1004%20500g"),
                               QStringLiteral("0001001010000000053R1004%21000g"),
                               QStringLiteral("0001001010000000058R1004%21500g")};

std::vector<std::vector<db::Value>> rows(const std::shared_ptr<db::Session>& s,
                                         const QString& sql) {
    return s->execute(sql, {}).rows;
}

TEST(KeptRows, AStationKilledDuringAnOutageWritesItsKeptRowsOnceWhenStartedAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plant = dir.filePath(QStringLiteral("plant.db"));
    const QString spoolDir = dir.filePath(QStringLiteral("spool"));
    double lastEvent = 0;
    {
        db::ConnectionParams params = db::ConnectionParams::fromTarget(plant);
        params.set(QStringLiteral("CREATE"), QStringLiteral("1"));
        auto session = db::Session::open(params);
        plant::createPlant(*session);
        plant::buildDemoPlant(*session, QDateTime::currentDateTime());
        session->execute(
            QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,"
                           " HOST_AUTOMATIZACAO = NULL WHERE ID_LINHA_PRODUCAO = 3"),
            {});
        lastEvent = rows(session, QStringLiteral("SELECT MAX(ID_PRODUCAO_AUTOMATICA) FROM "
                                                 "ZENIR_PCP.PRODUCAO_AUTOMATICA"))[0][0]
                        .toFloat();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STATION_SPOOL_DIR"), spoolDir);

    // Another program holds the plant's write lock: every box is refused and kept.
    auto holder = db::Session::open(db::ConnectionParams::fromTarget(plant));
    holder->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(stationProgram, QStringList{plant, QStringLiteral("hold")} + kReadings);
    QByteArray out;
    ASSERT_TRUE([&] {
        for (int i = 0; i < 1200 && !out.contains('\n'); ++i) {
            first.waitForReadyRead(100);
            out += first.readAllStandardOutput();
            if (first.state() == QProcess::NotRunning) break;
        }
        return out.contains('\n');
    }()) << first.readAllStandardError().toStdString();
    EXPECT_EQ(out.trimmed(), QByteArray("kept 3"));
    first.kill();  // SIGKILL
    first.waitForFinished();
    ASSERT_EQ(QDir(spoolDir).entryList({QStringLiteral("kept-rows-*.sqlite")}, QDir::Files).size(),
              1);

    // The database takes writes again; the station starts again and no box comes.
    holder->executeScript(QStringLiteral("COMMIT"));
    holder.reset();
    QProcess again;
    again.setProcessEnvironment(env);
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(stationProgram, {plant, QStringLiteral("drain")});
    ASSERT_TRUE(again.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(again.readAll());
    ASSERT_EQ(again.exitCode(), 0) << output.toStdString();

    auto session = db::Session::open(db::ConnectionParams::fromTarget(plant));
    QStringList written;
    for (const auto& r : rows(session, QStringLiteral("SELECT STRING_PLC, MENSAGEM_ERRO FROM"
                                                      " ZENIR_PCP.PRODUCAO_AUTOMATICA WHERE"
                                                      " ID_PRODUCAO_AUTOMATICA > %1"
                                                      " ORDER BY ID_PRODUCAO_AUTOMATICA")
                                           .arg(lastEvent, 0, 'f', 0))) {
        EXPECT_EQ(
            r[1].toText(),
            QStringLiteral("ERROR_9999: Erro geral-Banco de dados bloqueado por outro programa"));
        written << r[0].toText();
    }
    EXPECT_EQ(written, kReadings);
    EXPECT_TRUE(QDir(spoolDir).entryList({QStringLiteral("kept-rows-*")}, QDir::Files).isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    plant::registerPlantProgramUnits();
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kept_rows_test KEPT_ROWS_STATION\n");
        return 2;
    }
    stationProgram = QString::fromLocal8Bit(argv[1]);
    return RUN_ALL_TESTS();
}
