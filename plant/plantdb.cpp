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
// (postgresql://user@host:port/database), read as station-host reads it: the
// password from the URI, --password-file FILE (only its owner may read it),
// STATION_DB_PASSWORD or PGPASSWORD (database/TargetPassword.h). Exit codes:
// 0 done (also --help), 1 refused or failed (the message, on standard error,
// says why), 2 usage. The password is never printed.
#include "database/ConnectionParams.h"
#include "database/DatabaseError.h"
#include "database/TargetPassword.h"
#include "schema/DemoPlant.h"
#include "schema/PlantSchema.h"
#include "database/Query.h"
#include "plant/DataModule.h"
#include "schema/SqlConsole.h"
#include "support/FailureText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

constexpr char kUsage[] =
    "uso: plantdb create [--demo] DESTINO\n"
    "     plantdb upgrade DESTINO\n"
    "     plantdb sql DESTINO [COMANDOS]\n"
    "DESTINO: caminho de um arquivo SQLite ou postgresql://usuario@servidor:porta/banco\n"
    "\n"
    "Opções:\n"
    "  --demo                 com create: monta também a planta de demonstração\n"
    "  --password-file FILE   lê a senha do PostgreSQL da primeira linha de FILE\n"
    "                         (só o dono pode ter acesso: chmod 600 FILE)\n"
    "  -h, --help             mostra esta ajuda\n"
    "\n"
    "A senha do PostgreSQL vem, nesta ordem, da URI, de --password-file FILE, da variável\n"
    "de ambiente STATION_DB_PASSWORD ou de PGPASSWORD. Não a escreva na URI: a linha de\n"
    "comando fica visível para todos os usuários do computador (ps).\n";

int usage() {
    std::fputs(kUsage, stderr);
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

// The target's connection, its password read as station-host reads it.
db::ConnectionParams connection(const QString& target, const QString& passwordFile) {
    return db::connectionForTarget(target, passwordFile, qgetenv(db::kPasswordVariable));
}

int runSql(const QString& target, const QString& passwordFile,
           const std::optional<QString>& statements) {
    plant::registerPlantProgramUnits();
    db::ConnectionParams params;
    try {
        params = connection(target, passwordFile);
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
    const QStringList arguments = app.arguments();
    // ps shows the arguments to every user of the computer: once read, a
    // password written in the target is no longer kept there.
    for (int i = 1; i < argc; ++i) db::ConnectionParams::blankPasswords(argv[i]);
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("mostra esta ajuda"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("monta a planta de demonstração"));
    const QCommandLineOption passwordFileOption(QStringLiteral("password-file"),
                                                QStringLiteral("arquivo da senha"),
                                                QStringLiteral("FILE"));
    parser.addOptions({help, demoOption, passwordFileOption});
    if (!parser.parse(arguments)) {
        complain(parser.errorText());
        return usage();
    }
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) return usage();
    const QString passwordFile = parser.value(passwordFileOption);
    const QString command = args.takeFirst();
    const bool demo = parser.isSet(demoOption);
    if (command == u"sql") {
        if ((args.size() != 1 && args.size() != 2) || demo) return usage();
        return runSql(args[0], passwordFile,
                      args.size() == 2 ? std::optional<QString>(args[1]) : std::nullopt);
    }
    if (args.size() != 1 || (command != u"create" && command != u"upgrade") ||
        (demo && command != u"create"))
        return usage();
    const QString target = args.front();

    plant::registerPlantProgramUnits();
    db::ConnectionParams params;
    try {
        params = connection(target, passwordFile);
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
