// Opening a lookup over a large table: a table of 100,000 products, the
// multi-selection lookup (TF_PesquisaGlobal5Report) opened on all of it, and
// a word search over it, on Qt's offscreen platform. Times from Open until
// the dialog shows its rows, and of the search; each figure is the median of
// a few runs, with the dialog's row limit and, for comparison, without one.
//
//   search_bench [rows]     (default 100000; SQLite in memory)
//   STATION_BENCH_PG="postgresql://user:pw@host:port/db" search_bench
//                           the same on PostgreSQL (an empty database)
// Exit status 1 when opening with the row limit takes 0.5 s or more.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "database/ConnectionParams.h"
#include "database/Database.h"
#include "database/Session.h"
#include "dialogs/TF_PesquisaGlobal5Report.h"
#include "support/ExceptionHandler.h"

namespace {

// Chooses PostgreSQL when STATION_BENCH_PG is non-empty and SQLite in memory otherwise. It then
// creates the product table and inserts `rows` rows in one transaction.
std::shared_ptr<db::Session> benchSession(int rows) {
    const bool postgres = !qEnvironmentVariableIsEmpty("STATION_BENCH_PG");
    db::ConnectionParams p;
    if (postgres) {
        p = db::ConnectionParams::fromTarget(qEnvironmentVariable("STATION_BENCH_PG"));
    } else {
        p.set(QStringLiteral("BACKEND"), QStringLiteral("sqlite"));
        p.set(QStringLiteral("DATABASE"), QStringLiteral(":memory:"));
    }
    auto s = db::Session::open(p);
    // On PostgreSQL the table is dropped and created again, so a rerun starts empty. Both backends
    // are then filled and queried as ZENIR_VEN.BENCH_PRODUTO.
    s->executeScript(postgres
                         ? QStringLiteral("CREATE SCHEMA IF NOT EXISTS zenir_ven;"
                                          " DROP TABLE IF EXISTS zenir_ven.bench_produto;"
                                          " CREATE TABLE zenir_ven.bench_produto (codigo numeric"
                                          " PRIMARY KEY, descricao text, ativo numeric)")
                         : QStringLiteral("CREATE TABLE ZENIR_VEN__BENCH_PRODUTO (CODIGO NUMERIC"
                                          " PRIMARY KEY, DESCRICAO TEXT, ATIVO NUMERIC)"));
    // Row i takes cut i % 6, so rows 1, 7, 13 and so on say Costela: 16,667 of 100,000 rows match
    // the "costela" search.
    const QStringList cuts = {QStringLiteral("Picanha"), QStringLiteral("Costela"),
                              QStringLiteral("Alcatra"), QStringLiteral("Fraldinha"),
                              QStringLiteral("Maminha"), QStringLiteral("Cupim")};
    // One transaction around every insert, committed once at the end.
    db::Transaction t(s);
    for (int i = 1; i <= rows; ++i) {
        s->execute(
            QStringLiteral("INSERT INTO ZENIR_VEN.BENCH_PRODUTO (CODIGO, DESCRICAO, ATIVO)"
                           " VALUES (:1, :2, :3)"),
            {db::Value::integer(i),
             db::Value::text(QStringLiteral("%1 bovina lote %2").arg(cuts[i % cuts.size()]).arg(i)),
             db::Value::integer(i % 10 == 0 ? 0 : 1)});
    }
    t.commit();
    return s;
}

// Takes a copy and sorts it; with the 5 or 3 runs used here, index 2 or 1 is the exact middle.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double openMs;
    double searchMs;
    int shownRows;
};

// Each run sets the SQL, starts the clock and calls Open. A one-shot handler on opened records the
// open time, runs the word search, times it and closes the dialog. shownRows keeps the row count
// of the last run.
Figures measure(TF_PesquisaGlobal5Report& dialog, int runs) {
    std::vector<double> opens, searches;
    int shownRows = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        // The single-shot connection lets each run's handler fire only once, so handlers from
        // earlier runs do not pile up on later opens.
        QObject::connect(
            &dialog, &TF_PesquisaGlobal5Report::opened, &dialog,
            [&] {
                opens.push_back(clock.nsecsElapsed() / 1e6);
                dialog.ComboBox1()->setCurrentIndex(1);  // DESCRICAO
                dialog.ComboBox2()->setCurrentIndex(2);  // Contendo
                dialog.Word_Search()->setText(QStringLiteral("costela"));
                QElapsedTimer search;
                search.start();
                dialog.Localizar();
                searches.push_back(search.nsecsElapsed() / 1e6);
                shownRows = dialog.model().rowCount();
                // Closing here makes each run's Open start from a closed dialog.
                dialog.reject();
            },
            Qt::SingleShotConnection);
        // Clears the word left by the previous run's search, so Open does not start with it.
        dialog.Word_Search()->clear();
        dialog.parametrosPesquisa.Sql = QStringLiteral(
            "SELECT CODIGO, DESCRICAO, ATIVO FROM ZENIR_VEN.BENCH_PRODUTO ORDER BY CODIGO");
        clock.start();
        dialog.Open();
    }
    return {median(opens), median(searches), shownRows};
}

}  // namespace

int main(int argc, char** argv) {
    // Uses offscreen only when no platform is set, so the bench runs without a display and an
    // explicit choice still wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A row count that is not a number or is below 1 becomes 1.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    module::setApplicationExceptionHandler([](std::exception_ptr e) {
        std::fprintf(stderr, "search_bench: %s\n", qPrintable(module::exceptionText(e)));
    });
    auto session = benchSession(rows);
    db::Database database;
    database.adopt(session);
    TF_PesquisaGlobal5Report dialog([&]() -> db::Database& { return database; });
    const char* backend =
        session->dialect() == db::Dialect::Postgres ? "PostgreSQL" : "SQLite in memory";

    const Figures limited = measure(dialog, 5);
    std::printf(
        "%s, %d rows, row limit %d: open %.1f ms, search \"costela\" %.1f ms (%d rows "
        "shown)\n",
        backend, rows, dialog.rowLimit(), limited.openMs, limited.searchMs, limited.shownRows);
    // A limit one above the table size means no rows can be cut off, which gives the "no limit"
    // figures.
    dialog.setRowLimit(rows + 1);
    const Figures whole = measure(dialog, 3);
    std::printf(
        "%s, %d rows, no limit:    open %.1f ms, search \"costela\" %.1f ms (%d rows "
        "shown)\n",
        backend, rows, whole.openMs, whole.searchMs, whole.shownRows);
    // Only the limited open median decides the exit status: 500 ms or more gives 1.
    return limited.openMs < 500 ? 0 : 1;
}
