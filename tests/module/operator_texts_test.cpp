// The operator's texts that need no window: failures as a Portuguese sentence
// with the technical detail below (never a password), the host's database
// target with its password from a file (only its owner may read) or the
// environment, and the file names reports are offered under.
#include "support/FailureText.h"
#include "dialogs/ReportFileName.h"
#include "database/DatabaseError.h"
#include "database/Session.h"
#include "host/HostOptions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Kind = db::DatabaseError::Kind;

TEST(FailureText, DatabaseErrorsGetAPortugueseSentencePerKindAndKeepTheirText) {
    const struct {
        Kind kind;
        const char* sentenceStart;
    } cases[] = {
        {Kind::Connect, "Não foi possível conectar ao banco de dados"},
        {Kind::ConnectionLost, "A conexão com o banco de dados da planta foi perdida"},
        {Kind::LockTimeout, "O banco de dados não respondeu a tempo"},
        {Kind::Statement, "O banco de dados da planta recusou a operação"},
        {Kind::Misuse, "Erro interno ao acessar o banco de dados"},
    };
    for (const auto& c : cases) {
        const db::DatabaseError error(c.kind, QStringLiteral("could not connect to server"));
        const FailureText text = describeFailure(std::make_exception_ptr(error));
        EXPECT_TRUE(text.sentence.startsWith(QString::fromUtf8(c.sentenceStart)))
            << c.sentenceStart;
        EXPECT_EQ(text.detail, QString::fromUtf8(error.what()));
    }
    const FailureText other = describeFailure(std::runtime_error("boom"));
    EXPECT_EQ(other.sentence, QStringLiteral("Ocorreu um erro inesperado."));
    EXPECT_EQ(toMessage(other), QStringLiteral("Ocorreu um erro inesperado.\n\nboom"));
    EXPECT_EQ(toMessage(describeFailure(std::exception_ptr())),
              QStringLiteral("Ocorreu um erro inesperado."));
}

TEST(FailureText, AMissingPlantFileIsNamedNotBlamedOnTheServer) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("planta.db"));
    db::ConnectionParams params;
    params.set(QStringLiteral("BACKEND"), QStringLiteral("sqlite"));
    params.set(QStringLiteral("DATABASE"), path);
    try {
        db::Session::open(params);
        FAIL() << "opened a file that does not exist";
    } catch (const db::DatabaseError& e) {
        const FailureText text = describeFailure(e);
        EXPECT_EQ(text.sentence,
                  QStringLiteral("O arquivo do banco de dados da planta não existe: %1").arg(path));
    }
}

TEST(FailureText, APasswordInAQuotedUriNeverReachesTheDetail) {
    const db::DatabaseError error(
        Kind::Connect,
        QStringLiteral("cannot open postgresql://plant:S3cret@db01:5432/plant: refused"));
    const FailureText text = describeFailure(error);
    EXPECT_FALSE(text.detail.contains(QLatin1String("S3cret")));
    EXPECT_TRUE(text.detail.contains(QLatin1String("postgresql://db01:5432/plant")));
}

TEST(HostTarget, ThePasswordComesFromTheUriThenTheFileThenTheEnvironment) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("senha"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("from-file\r\nsecond line\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString bare = QStringLiteral("postgresql://plant@db01:5432/plant");
    const QString withPassword = QStringLiteral("postgresql://plant:in-uri@db01:5432/plant");
    auto password = [](const db::ConnectionParams& p) {
        return p.value(QStringLiteral("PASSWORD"));
    };
    EXPECT_EQ(password(host::connectionForTarget(withPassword, file, "from-env")),
              QStringLiteral("in-uri"));
    EXPECT_EQ(password(host::connectionForTarget(bare, file, "from-env")),
              QStringLiteral("from-file"));
    EXPECT_EQ(password(host::connectionForTarget(bare, {}, "from-env")),
              QStringLiteral("from-env"));
    EXPECT_FALSE(host::connectionForTarget(bare, {}, {}).contains(QStringLiteral("PASSWORD")));
    EXPECT_EQ(host::connectionForTarget(bare, {}, {}).value(QStringLiteral("USER NAME")),
              QStringLiteral("plant"));
    EXPECT_THROW(host::connectionForTarget(bare, dir.filePath(QStringLiteral("none")), {}),
                 std::runtime_error);

    // A SQLite file takes no password; its user is the station's.
    const db::ConnectionParams sqlite =
        host::connectionForTarget(dir.filePath(QStringLiteral("plant.db")), file, "from-env");
    EXPECT_FALSE(sqlite.isPostgres());
    EXPECT_FALSE(sqlite.contains(QStringLiteral("PASSWORD")));
    EXPECT_EQ(sqlite.value(QStringLiteral("USER NAME")), QStringLiteral("STATION"));

    EXPECT_TRUE(host::targetHasPassword(withPassword));
    EXPECT_TRUE(host::targetHasPassword(bare + QStringLiteral("?connect_timeout=3&PASSWORD=x")));
    EXPECT_FALSE(host::targetHasPassword(bare));
    EXPECT_FALSE(host::targetHasPassword(QStringLiteral("/tmp/a:b@c.db")));
    EXPECT_THROW(host::connectionForTarget(bare + QStringLiteral("?BACKEND=sqlite"), {}, {}),
                 db::TargetError);
}

TEST(HostTarget, APasswordFileOthersMayReadIsRefusedNamingTheFix) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("senha"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("secret\n");
    f.close();
    const QString target = QStringLiteral("postgresql://plant@db01:5432/plant");
    const struct {
        QFile::Permissions permissions;
        bool taken;
    } cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner, true},
        {QFile::ReadOwner, true},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, false},
        {QFile::ReadOwner | QFile::ReadOther, false},
        {QFile::ReadOwner | QFile::WriteOther, false},
        {QFile::ReadOwner | QFile::ExeGroup, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(f.setPermissions(c.permissions));
        SCOPED_TRACE(c.permissions.toInt());
        if (c.taken) {
            EXPECT_EQ(host::connectionForTarget(target, file, {}).value(QStringLiteral("PASSWORD")),
                      QStringLiteral("secret"));
            continue;
        }
        try {
            host::connectionForTarget(target, file, "from-env");
            ADD_FAILURE() << "a file others may read was taken";
        } catch (const host::PasswordFileError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(QStringLiteral("chmod 600 ") + file)) << e.what();
            EXPECT_TRUE(message.contains(QStringLiteral("outros usuários"))) << e.what();
            EXPECT_FALSE(message.contains(QLatin1String("secret"))) << e.what();
        }
    }
}

TEST(HostTarget, HelpNamesThePasswordFileAndTheVariable) {
    host::HostOptions options;
    const QString help = host::helpText(options);
    EXPECT_TRUE(help.contains(QLatin1String("--password-file")));
    EXPECT_TRUE(help.contains(QLatin1String(host::kPasswordVariable)));
    EXPECT_TRUE(help.startsWith(QLatin1String("Uso: station-host"))) << help.toStdString();
    EXPECT_FALSE(help.contains(QLatin1String("Displays help"))) << help.toStdString();
    EXPECT_FALSE(options.parser.parse({QStringLiteral("station-host"), QStringLiteral("--bogus")}));
    EXPECT_EQ(host::commandLineError(options.parser), QStringLiteral("opção desconhecida: bogus"));
}

TEST(ReportFileName, TitlesBecomeOneValidFileName) {
    const struct {
        const char* title;
        const char* name;
    } cases[] = {
        {"Tabela de Erros do PLC / ERP", "Tabela de Erros do PLC - ERP"},
        {"Relação Inconsistências Contabilização", "Relação Inconsistências Contabilização"},
        {"  a\\b:c  ", "a - b - c"},
        {"x <y> \"z\"? *", "x y z"},
        {"/ERP/", "ERP"},
        {"..", "relatorio"},
        {"", "relatorio"},
        {"Pré-etiqueta\tlinha\n02", "Pré-etiqueta linha 02"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reportFileName(QString::fromUtf8(c.title)), QString::fromUtf8(c.name)) << c.title;
    EXPECT_EQ(reportPdfPath(QStringLiteral("/home/op/Documentos"),
                            QStringLiteral("Tabela de Erros do PLC / ERP")),
              QStringLiteral("/home/op/Documentos/Tabela de Erros do PLC - ERP.pdf"));
}

}  // namespace
