// plantdb: creates and upgrades plant databases, and runs statements on them.
//
//   plantdb create [--demo] TARGET   create the plant's schema (and the demo plant)
//   plantdb upgrade TARGET           apply the migrations the plant lacks
//   plantdb sql TARGET [STATEMENTS]  run statements in the plant's Oracle wording
//                                    (from the argument, else standard input) on a
//                                    session connected as the station connects;
//                                    results on standard output (SqlConsole.h)
//
// TARGET is a SQLite file path or a PostgreSQL connection
// (postgresql://user:password@host:port/database, read by
// db::ConnectionParams::fromTarget as station-host reads it). Exit codes: 0 done,
// 1 refused or failed (the message, on standard error, says why), 2 usage.
// The password is never printed.
#include "database/ConnectionParams.h"
#include "database/DatabaseError.h"
#include "schema/DemoPlant.h"
#include "schema/PlantSchema.h"
#include "database/Query.h"
#include "plant/DataModule.h"
#include "schema/SqlConsole.h"
#include "support/FailureText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

int usage() {
    std::fputs(
        "uso: plantdb create [--demo] DESTINO\n"
        "     plantdb upgrade DESTINO\n"
        "     plantdb sql DESTINO [COMANDOS]\n"
        "DESTINO: caminho de um arquivo SQLite ou "
        "postgresql://usuario:senha@servidor:porta/banco\n",
        stderr);
    return 2;
}

void say(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
}
void complain(const QString& text) {
    std::fprintf(stderr, "plantdb: %s\n", text.toLocal8Bit().constData());
}

// A database failure as a Portuguese sentence, with the technical detail
// (password removed) on the next line.
void complainAbout(const std::exception& e, const db::ConnectionParams& params) {
    // Our own refusals (not the database's) are already a sentence of their own.
    if (!dynamic_cast<const db::DatabaseError*>(&e)) {
        complain(params.scrub(QString::fromUtf8(e.what())));
        return;
    }
    FailureText failure = describeFailure(e);
    failure.detail = params.scrub(failure.detail);
    complain(toMessage(failure));
}

QDateTime serverNow(db::Session& s) {
    db::Query q(s.shared_from_this());
    q.setSql(QStringLiteral("SELECT SYSDATE AGORA FROM DUAL"));
    q.Open();
    return q.FieldByName(QStringLiteral("AGORA")).AsDateTime();
}

int runSql(const QString& target, const std::optional<QString>& statements) {
    plant::registerPlantProgramUnits();
    db::ConnectionParams params;
    try {
        params = db::ConnectionParams::fromTarget(target);
        QString script;
        if (statements) {
            script = *statements;
        } else {
            QFile in;
            if (!in.open(stdin, QIODevice::ReadOnly))
                throw std::runtime_error("não foi possível ler a entrada padrão");
            script = QString::fromUtf8(in.readAll());
        }
        const QStringList list = plant::splitStatements(script);
        auto session = db::Session::open(params, &zenir::TDataModule_Library::AfterConnect);
        plant::runStatements(*session, list, stdout);
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        complainAbout(e, params);
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // ps shows the arguments to every user of the computer: once read, a
    // password written in the target is no longer kept there.
    for (int i = 1; i < argc; ++i) db::ConnectionParams::blankPasswords(argv[i]);
    if (args.isEmpty()) return usage();
    const QString command = args.takeFirst();
    if (command == u"sql") {
        if (args.size() != 1 && args.size() != 2) return usage();
        return runSql(args[0], args.size() == 2 ? std::optional<QString>(args[1]) : std::nullopt);
    }
    const bool demo = args.removeAll(QStringLiteral("--demo")) > 0;
    if (args.size() != 1 || (command != u"create" && command != u"upgrade") ||
        (demo && command != u"create"))
        return usage();
    const QString target = args.front();

    plant::registerPlantProgramUnits();
    db::ConnectionParams params;
    try {
        params = db::ConnectionParams::fromTarget(target);
        if (!params.isPostgres()) {
            const QFileInfo file(params.value(QStringLiteral("DATABASE")));
            if (command == u"create") {
                if (file.exists() && file.size() > 0) {
                    complain(QStringLiteral("%1 já existe; nada foi alterado. Crie a planta em "
                                            "um arquivo novo, ou use 'plantdb upgrade' numa "
                                            "planta existente.")
                                 .arg(file.filePath()));
                    return 1;
                }
                params.set(QStringLiteral("CREATE"), QStringLiteral("1"));
            }
        }
        auto session = db::Session::open(params);
        if (command == u"create") {
            plant::createPlant(*session);
            say(QStringLiteral("esquema da planta versão %1 criado em %2")
                    .arg(plant::latestVersion())
                    .arg(params.describe()));
            if (demo) {
                plant::buildDemoPlant(*session, serverNow(*session));
                say(QStringLiteral("planta de demonstração montada para a estação %1")
                        .arg(QLatin1String(plant::kDemoStation)));
            }
        } else {
            const int applied = plant::upgradePlant(*session);
            say(applied == 0
                    ? QStringLiteral(
                          "planta em %1 já atualizada (esquema versão %2); nada foi alterado")
                          .arg(params.describe())
                          .arg(plant::latestVersion())
                    : QStringLiteral(
                          "%1 migração(ões) aplicada(s); planta em %2 no esquema versão %3")
                          .arg(applied)
                          .arg(params.describe())
                          .arg(plant::latestVersion()));
        }
        return 0;
    } catch (const std::exception& e) {
        complainAbout(e, params);
        return 1;
    }
}
