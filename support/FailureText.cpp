/*
 * Turns an exception into the operator's Portuguese sentence plus technical detail. The
 * exception_ptr overload rethrows to reach the std::exception overload, which takes the detail
 * from what() with any user info removed and picks the sentence from a database error's missing
 * file or its kind; toMessage joins the two parts.
 */
#include "support/FailureText.h"

#include "database/ConnectionParams.h"
#include "database/DatabaseError.h"

namespace {

// Unsupported and Misuse break out of the switch, as would any kind no case names, and get the
// internal-error sentence after it.
QString sentenceFor(db::DatabaseError::Kind kind) {
    using Kind = db::DatabaseError::Kind;
    switch (kind) {
        case Kind::Connect:
            return QStringLiteral(
                "Não foi possível conectar ao banco de dados da planta. Verifique se o servidor "
                "está no ar e se o endereço, o usuário e a senha estão corretos.");
        case Kind::ConnectionLost:
            return QStringLiteral(
                "A conexão com o banco de dados da planta foi perdida. A próxima operação tentará "
                "conectar de novo.");
        case Kind::LockTimeout:
            return QStringLiteral(
                "O banco de dados não respondeu a tempo: um registro está bloqueado por outra "
                "estação. Tente novamente em instantes.");
        case Kind::Timeout:
            return QStringLiteral(
                "O banco de dados não respondeu a tempo. Tente novamente em instantes.");
        case Kind::ReadOnly:
            return QStringLiteral(
                "O banco de dados da planta não aceita gravações (somente leitura).");
        case Kind::Full:
            return QStringLiteral("O disco do banco de dados da planta está cheio.");
        case Kind::Io:
            return QStringLiteral(
                "O banco de dados da planta não conseguiu ler ou gravar os seus arquivos.");
        case Kind::Statement:
        case Kind::Constraint:
            return QStringLiteral("O banco de dados da planta recusou a operação.");
        case Kind::Unsupported:
        case Kind::Misuse:
            break;
    }
    return QStringLiteral("Erro interno ao acessar o banco de dados da planta.");
}

QString general() {
    return QStringLiteral("Ocorreu um erro inesperado.");
}

}  // namespace

FailureText describeFailure(const std::exception& error) {
    // Computed before the type check, so database and other errors alike carry what() with user
    // info stripped as their detail.
    const QString detail = db::ConnectionParams::withoutUserInfo(QString::fromUtf8(error.what()));
    // The pointer form of dynamic_cast yields null for any other exception type instead of
    // throwing.
    if (const auto* database = dynamic_cast<const db::DatabaseError*>(&error)) {
        // A plant file that is not there: no server, user or password to check.
        if (!database->missingFile().isEmpty())
            return {QStringLiteral("O arquivo do banco de dados da planta não existe: %1")
                        .arg(database->missingFile()),
                    detail};
        return {sentenceFor(database->kind()), detail};
    }
    return {general(), detail};
}

FailureText describeFailure(std::exception_ptr error) {
    // A null pointer has nothing to rethrow, so it gets the general sentence and no detail.
    if (!error) return {general(), {}};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeFailure(e);
    } catch (...) {
        // An exception not derived from std::exception has no what(), so the detail stays empty.
        return {general(), {}};
    }
}

QString toMessage(const FailureText& failure) {
    // Without a detail the sentence stands alone, with no trailing blank lines.
    if (failure.detail.isEmpty()) return failure.sentence;
    return failure.sentence + QStringLiteral("\n\n") + failure.detail;
}
