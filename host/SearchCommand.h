// station-host --search: opens the multi-selection lookup
// (TF_PesquisaGlobal5Report) on the plant database with a statement given on
// the command line, so that a person can try the lookup and tests can drive
// it, and prints the chosen values, one per line, on standard output. The
// lookup only reads: its statements cannot change the database.
//
// User-interface thread; the QApplication must exist.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace db {
class Session;
}

namespace host {

struct SearchCommand {
    QString sql;
    bool multiSelection = false;              // the statement's first column is SEL
    std::optional<double> closeAfterSeconds;  // cancel the lookup after this long
};

// Exit status: 0 when the operator accepted (the values are printed), 2 when
// the lookup was cancelled, 1 when it failed (the error is on standard error):
// before it opened, or while open and then closed without a choice.
int runSearchCommand(const std::shared_ptr<db::Session>& session, const SearchCommand& command);

}  // namespace host
