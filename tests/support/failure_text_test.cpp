// The operator's failure texts: a Portuguese sentence per kind of failure
// with the technical detail below, never a password.
#include "support/FailureText.h"
#include "database/DatabaseError.h"
#include "database/Session.h"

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

}  // namespace
