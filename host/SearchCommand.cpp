#include "host/SearchCommand.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <optional>

#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Session.h"
#include "dialogs/TF_PesquisaGlobal5Report.h"
#include "support/ExceptionHandler.h"
#include "support/FailureText.h"

namespace host {

namespace {

// Keeps the lookup from changing the database, whatever its statement calls
// (a sequence's NEXTVAL, a function that writes). PostgreSQL: every statement
// runs in one READ ONLY transaction held while the lookup is open; a failed
// statement ends it on the server, so restart() begins the next one. SQLite:
// the connection refuses every write (query_only), the sequence updates our
// own NEXTVAL makes on the same connection included. The statement cannot
// undo either: it is one SELECT, run inside the transaction it did not begin.
class ReadOnlyLookup {
public:
    explicit ReadOnlyLookup(db::Session& session) : session_(session) {
        if (session_.dialect() == db::Dialect::Sqlite)
            session_.executeScript(QStringLiteral("PRAGMA query_only = ON"));
        else
            begin();
    }
    ~ReadOnlyLookup() {
        if (session_.dialect() == db::Dialect::Sqlite) {
            try {
                session_.executeScript(QStringLiteral("PRAGMA query_only = OFF"));
            } catch (const db::DatabaseError& e) {
                std::fprintf(stderr, "station-host: reabrindo a planta para escrita: %s\n",
                             e.what());
            }
        }
        // PostgreSQL: the transaction rolls back as it ends; it changed nothing.
    }
    ReadOnlyLookup(const ReadOnlyLookup&) = delete;
    ReadOnlyLookup& operator=(const ReadOnlyLookup&) = delete;

    void restart() {
        if (session_.dialect() == db::Dialect::Sqlite) return;
        transaction_.reset();
        begin();
    }

private:
    // On failure no transaction is left open: never one that may write.
    void begin() {
        transaction_.emplace(session_);
        try {
            session_.executeScript(QStringLiteral("SET TRANSACTION READ ONLY"));
        } catch (...) {
            transaction_.reset();
            throw;
        }
    }

    db::Session& session_;
    std::optional<db::Transaction> transaction_;
};

}  // namespace

int runSearchCommand(const std::shared_ptr<db::Session>& session, const SearchCommand& command) {
    db::Database database;
    database.adopt(session);
    TF_PesquisaGlobal5Report dialog([&database]() -> db::Database& { return database; });

    std::optional<ReadOnlyLookup> readOnly;
    try {
        readOnly.emplace(*session);
    } catch (const db::DatabaseError& e) {
        std::fprintf(stderr, "station-host: %s\n", qPrintable(toMessage(describeFailure(e))));
        return 1;
    }

    // An error while the lookup is open leaves it open for another try; the
    // lookup then ends as failed unless the operator still chooses rows.
    bool failed = false;
    module::setApplicationExceptionHandler([&](std::exception_ptr error) {
        failed = true;
        const FailureText failure = describeFailure(error);
        std::fprintf(stderr, "station-host: %s\n", qPrintable(toMessage(failure)));
        bool readOnlyAgain = true;
        try {
            readOnly->restart();
        } catch (const db::DatabaseError& e) {
            readOnlyAgain = false;
            std::fprintf(stderr, "station-host: %s\n", qPrintable(toMessage(describeFailure(e))));
        }
        // While the dialog is open the operator sees the error too; it stays
        // open unless its statements could no longer run read-only.
        if (dialog.isVisible()) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), failure.sentence,
                            QMessageBox::Ok, &dialog);
            box.setInformativeText(failure.detail);
            box.exec();
            if (!readOnlyAgain) dialog.reject();
        }
    });
    if (command.closeAfterSeconds) {
        QTimer::singleShot(static_cast<int>(*command.closeAfterSeconds * 1000), &dialog, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) w->close();
        });
    }

    dialog.parametrosPesquisa.Sql = command.sql;
    dialog.parametrosPesquisa.utilizaMultiplasSelecao = command.multiSelection;
    const std::optional<QStringList> chosen = dialog.Open();
    module::setApplicationExceptionHandler({});
    readOnly.reset();
    if (!chosen) return failed ? 1 : 2;
    for (const QString& value : *chosen) std::printf("%s\n", value.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

}  // namespace host
