#include "host/SearchCommand.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "database/Database.h"
#include "dialogs/TF_PesquisaGlobal5Report.h"
#include "module/ExceptionHandler.h"
#include "module/FailureText.h"

namespace host {

int runSearchCommand(const std::shared_ptr<db::Session>& session, const SearchCommand& command) {
    db::Database database;
    database.adopt(session);
    TF_PesquisaGlobal5Report dialog([&database]() -> db::Database& { return database; });

    bool failed = false;
    module::setApplicationExceptionHandler([&](std::exception_ptr error) {
        const FailureText failure = describeFailure(error);
        std::fprintf(stderr, "station-host: %s\n", qPrintable(toMessage(failure)));
        // While the dialog is open the operator sees the error too; it stays open.
        if (dialog.isVisible()) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), failure.sentence,
                            QMessageBox::Ok, &dialog);
            box.setInformativeText(failure.detail);
            box.exec();
        } else {
            failed = true;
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
    if (failed) return 1;
    if (!chosen) return 2;
    for (const QString& value : *chosen) std::printf("%s\n", value.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

}  // namespace host
