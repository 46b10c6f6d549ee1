// The four search dialogs on a plant database of the backend under test:
// the filter (fields, operators, case options, apostrophes, numbers), the
// active/inactive boxes, multi-selection, a search finding one row, title
// ordering, the row limit, cancel and errors. Windows on Qt's offscreen
// platform; each test acts once the dialog is shown.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "tests/schema/PlantFixture.h"
#include "database/Database.h"
#include "dialogs/TF_PesquisaGlobal.h"
#include "dialogs/TF_PesquisaGlobal2.h"
#include "dialogs/TF_PesquisaGlobal5Report.h"
#include "support/ExceptionHandler.h"

using db::Value;

namespace {

// This is the table each test creates and fills in SetUp; its schema-qualified name is written as
// is into the statements below.
const QString kTabela = QStringLiteral("ZENIR_PCP.PESQUISA_TESTE");
// kTodas lists every row ordered by code, so an unfiltered grid shows the codes 1 to 6 in that
// order.
const QString kTodas =
    QStringLiteral("SELECT CODIGO, NOME FROM ZENIR_PCP.PESQUISA_TESTE ORDER BY CODIGO");

// Each test gets the plant session adopted by `database` and a six-row PESQUISA_TESTE table. It
// also gets an exception handler that collects error texts in `errors`, so a test can count
// failures instead of seeing them shown.
class SearchDialogs : public testsupport::PlantTest {
protected:
    void SetUp() override {
        PlantTest::SetUp();
        database.adopt(session);
        createTable(kTabela, QStringLiteral("CODIGO NUMBER, NOME TEXT, ATIVO NUMBER"));
        // Codes 3 and 5 are inactive (ATIVO 0) and code 6 has a NULL name. Names mix case and
        // accents, and code 4 holds an apostrophe, so the case options, quoting and NULL handling
        // each have a row to hit.
        const std::pair<int, const char*> rows[] = {{1, "Carne Bovina"}, {2, "Costela abc"},
                                                    {3, "ABCD Suína"},   {4, "Pé d'ágUA"},
                                                    {5, "Frango"},       {6, nullptr}};
        for (const auto& [codigo, nome] : rows) {
            run(QStringLiteral("INSERT INTO ZENIR_PCP.PESQUISA_TESTE (CODIGO, NOME, ATIVO)"
                               " VALUES (:codigo, :nome, :ativo)"),
                {{"codigo", Value::integer(codigo)},
                 {"nome", nome ? Value::text(QString::fromUtf8(nome)) : Value()},
                 {"ativo", Value::integer(codigo == 3 || codigo == 5 ? 0 : 1)}});
        }
        // Errors raised while a dialog runs arrive here. Tests compare the count of `errors` with
        // what they expect and print its texts when it differs.
        module::setApplicationExceptionHandler(
            [this](std::exception_ptr e) { errors << module::exceptionText(e); });
    }
    void TearDown() override {
        // Clearing the handler before the base teardown means no handler that captures this
        // fixture stays installed after the test.
        module::setApplicationExceptionHandler({});
        PlantTest::TearDown();
    }

    // The dialogs take a callable that returns the database rather than the database itself. This
    // one returns the fixture's member, so it must not outlive the fixture.
    search::SearchDialog::DatabaseRef ref() {
        return [this]() -> db::Database& { return database; };
    }

    // Runs `action` once the dialog is shown; cancels it afterwards if it is still open.
    template <class Dialog>
    static void whenShown(Dialog& dialog, std::function<void()> action) {
        // SingleShotConnection drops the link after the first opened signal, so each whenShown
        // call serves one Open. Using the dialog as context drops the link if the dialog goes away
        // first.
        QObject::connect(
            &dialog, &Dialog::opened, &dialog,
            [&dialog, action] {
                action();
                // If the action neither accepted nor rejected, rejecting here ends the modal Open
                // so the test cannot hang, and Open then reports a cancel.
                if (dialog.isVisible()) dialog.reject();
            },
            Qt::SingleShotConnection);
    }

    // Column `column` of every row the grid shows.
    static QStringList shown(const search::SearchResultModel& model, int column) {
        // The test reads through model.text, the text the grid shows, and walks every row the
        // model holds at that moment.
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) texts << model.text(row, column);
        return texts;
    }

    // Field and operator are chosen by their visible text. A text the combo lacks gives findText
    // -1, which leaves no item current.
    static void choose(search::SearchDialog& d, const char* field, const char* op,
                       QRadioButton* mode, const char* text) {
        d.ComboBox1()->setCurrentIndex(d.ComboBox1()->findText(QString::fromLatin1(field)));
        d.ComboBox2()->setCurrentIndex(d.ComboBox2()->findText(QString::fromLatin1(op)));
        mode->setChecked(true);
        d.Word_Search()->setText(QString::fromUtf8(text));
    }

    db::Database database;
    // Texts collected by the exception handler. Tests that expect a count clear it first.
    QStringList errors;
};

// TF_PesquisaGlobal2 stays open after Localizar, so every case runs inside one show, each
// replacing the previous filter. Maiusculas "abc" hits "Costela abc" and "ABCD Suína", while
// Idêntico hits only the first. " bovina " is trimmed before it is matched at the end of "Carne
// Bovina". The NULL name of code 6 never matches, but an empty text lists it.
TEST_F(SearchDialogs, FilterByFieldOperatorAndCase) {
    TF_PesquisaGlobal2 dialog(ref());
    struct Case {
        const char* field;
        const char* op;
        int mode;  // 0 Maiúsculas, 1 Minúsculas, 2 Idêntico
        const char* text;
        const char* codes;
    };
    const Case cases[] = {
        {"NOME", "Contendo", 0, "abc", "2|3"},
        {"NOME", "Contendo", 1, "ABC", "2|3"},
        {"NOME", "Contendo", 2, "abc", "2"},
        {"NOME", "Iniciado", 0, "c", "1|2"},
        {"NOME", "Finalizado", 0, " bovina ", "1"},
        {"NOME", "Contendo", 0, "d'", "4"},  // an apostrophe is searched like any letter
        {"NOME", "=", 2, "Frango", "5"},
        {"NOME", "=", 2, "frango", ""},
        {"CODIGO", "=", 0, "3", "3"},  // a number column searched as text
        {"CODIGO", ">", 2, "4", "5|6"},
        {"CODIGO", "<>", 2, "1", "2|3|4|5|6"},
        {"NOME", "Contendo", 0, "", "1|2|3|4|5|6"},  // no text: every row
    };
    // The checks run inside the shown dialog because Localizar acts on the open window. Before any
    // filter, all six rows are listed.
    whenShown(dialog, [&] {
        EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), "1|2|3|4|5|6");
        QRadioButton* modes[] = {dialog.Maiusculas(), dialog.Minusculas(), dialog.Identico()};
        for (const Case& c : cases) {
            choose(dialog, c.field, c.op, modes[c.mode], c.text);
            dialog.Localizar();
            EXPECT_TRUE(dialog.isVisible()) << c.text;  // this member stays open
            // When no row matches, as with Idêntico "frango" against "Frango", the joined codes
            // are the empty string.
            EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), c.codes)
                << c.field << ' ' << c.op << ' ' << c.mode << " '" << c.text << "'";
        }
    });
    // Open blocks until the window closes, so the action runs during this call. The reject at its
    // end makes Open return an invalid QVariant.
    EXPECT_FALSE(dialog.Open(kTodas, 1, 2, 1, pgWordSearch).isValid());  // cancelled: Null
    // Apostrophes, and digits typed for the number column, must raise no error here.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// The report dialog finds ATIVO in the result by name. It shows the situation panel, keeps ATIVO
// out of the filter fields, starts with the active rows 1|2|4|6 and paints inactive names red.
// Ticking Inativos lists all six rows, and unticking Ativos leaves 3|5.
TEST_F(SearchDialogs, ActiveColumnFoundByNameListsActiveRowsFirst) {
    TF_PesquisaGlobal5Report dialog(ref());
    QStringList told;
    // informa receives operator messages instead of a message box, so the test can count them.
    dialog.informa = [&](const QString& text) { told << text; };
    dialog.parametrosPesquisa.Sql =
        QStringLiteral("SELECT CODIGO, NOME, ATIVO FROM ZENIR_PCP.PESQUISA_TESTE ORDER BY CODIGO");
    dialog.parametrosPesquisa.DefaultField = 1;
    whenShown(dialog, [&] {
        EXPECT_TRUE(dialog.pnlAtivo()->isVisible());
        EXPECT_FALSE(dialog.pnlMultiplasSelecao()->isVisible());
        EXPECT_EQ(dialog.ComboBox1()->count(), 2);  // ATIVO is no filter field
        EXPECT_EQ(dialog.ComboBox1()->currentText().toStdString(), "NOME");
        EXPECT_EQ(dialog.ComboBox2()->currentText().toStdString(), "=");
        // Localizar stays disabled while the search text is empty.
        EXPECT_FALSE(dialog.actionLocalizar()->isEnabled());  // no text yet
        EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), "1|2|4|6");
        dialog.Inativos()->click();
        EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), "1|2|3|4|5|6");
        // After Inativos, grid row 2 is code 3, an inactive row, so its name cell is red, while
        // row 1 (code 2) stays black.
        const QModelIndex inactive = dialog.model().index(2, 1);
        EXPECT_EQ(inactive.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        EXPECT_EQ(dialog.model().index(1, 1).data(Qt::ForegroundRole).value<QColor>(),
                  QColor(Qt::black));
        dialog.Ativos()->click();
        EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), "3|5");
        // Unticking the only ticked box would leave no situation. The dialog sends one message and
        // leaves the grid as it was.
        dialog.Inativos()->click();  // neither box: nothing is searched
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].toStdString(), "Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
        EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), "3|5");
    });
    // Open returns an optional list of values; the reject from whenShown leaves it empty.
    EXPECT_FALSE(dialog.Open());
    // A column named by the caller in another case finds its column too.
    dialog.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT CODIGO, NOME, ATIVO SITUACAO FROM ZENIR_PCP.PESQUISA_TESTE ORDER BY CODIGO");
    // The name "situacao" matches the alias SITUACAO despite the case difference, and the grid
    // again starts with the active rows only.
    dialog.parametrosPesquisa.nomeCampoAtivo = QStringLiteral("situacao");
    whenShown(dialog,
              [&] { EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), "1|2|4|6"); });
    EXPECT_FALSE(dialog.Open());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// A statement returning only code 5 makes the dialog accept as soon as it is shown, with no action
// connected. The text typed before Open is not applied, since "costela" would not match "Frango".
TEST_F(SearchDialogs, SearchFindingOneRowReturnsIt) {
    TF_PesquisaGlobal5Report report(ref());
    // The search on show finds one row: it is accepted at once.
    report.Word_Search()->setText(QStringLiteral("costela"));  // not kept from an earlier lookup
    report.parametrosPesquisa.Sql =
        QStringLiteral("SELECT CODIGO, NOME FROM ZENIR_PCP.PESQUISA_TESTE WHERE CODIGO = 5");
    // No whenShown is used here: the one-row result closes the dialog itself, so Open returns
    // without a reject.
    const auto chosen = report.Open();
    ASSERT_TRUE(chosen);
    // ResultField keeps its default of 1, the column at index 1, here NOME.
    EXPECT_EQ(chosen->join(u'|').toStdString(), "Frango");

    TF_PesquisaGlobal5 five(ref());
    // In TF_PesquisaGlobal5, a Localizar that leaves one row accepts that row, so the action never
    // calls Aceita.
    whenShown(five, [&] {
        choose(five, "NOME", "Contendo", five.Maiusculas(), "costela");
        five.Localizar();
    });
    // The first number picks the returned column counting from 1; here 1 is CODIGO, so the row
    // "Costela abc" yields 2.
    const QVariant codigo = five.Open(kTodas, 1, 2, 3, pgWordSearch);
    EXPECT_EQ(codigo.toLongLong(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// With multiple selection, the leading SEL column becomes an unlabelled check column and stays out
// of the filter fields. OK returns the ResultField values of the ticked rows in grid order, not in
// the order they were ticked.
TEST_F(SearchDialogs, MultiSelectionReturnsTheTickedRowsInOrder) {
    TF_PesquisaGlobal5Report dialog(ref());
    const QString sql =
        QStringLiteral("SELECT 0 SEL, CODIGO, NOME FROM ZENIR_PCP.PESQUISA_TESTE ORDER BY CODIGO");
    const auto open = [&](std::function<void()> action) {
        dialog.parametrosPesquisa.Sql = sql;
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
        dialog.parametrosPesquisa.DefaultField = 1;
        dialog.parametrosPesquisa.DefaultOperator = 2;  // Contendo
        whenShown(dialog, std::move(action));
        return dialog.Open();
    };
    auto chosen = open([&] {
        EXPECT_TRUE(dialog.pnlMultiplasSelecao()->isVisible());
        EXPECT_EQ(dialog.ComboBox1()->count(), 2);  // SEL is no filter field
        EXPECT_EQ(dialog.model().headerData(0, Qt::Horizontal).toString().toStdString(), "");
        // model() is const, so the test casts it to tick rows through setData, the way a click
        // would.
        auto& model = const_cast<search::SearchResultModel&>(dialog.model());
        dialog.SelecionarTodos();
        for (int row = 0; row < model.rowCount(); ++row) EXPECT_TRUE(model.isSelected(row));
        // After SelecionarTodos ticks every row, InverterSelecao flips each one, so every row ends
        // unticked.
        dialog.InverterSelecao();
        for (int row = 0; row < model.rowCount(); ++row) EXPECT_FALSE(model.isSelected(row));
        // Rows 4 and then 1 are ticked (codes 5 and 2), and the two inversions cancel out. The
        // result is "2|5", in row order.
        model.setData(model.index(4, 0), Qt::Checked, Qt::CheckStateRole);
        model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole);
        dialog.InverterSelecao();
        dialog.InverterSelecao();
        dialog.Aceita();
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->join(u'|').toStdString(), "2|5");
    // OK resets the parameters, so every call to open() sets Sql and the flags again.
    EXPECT_EQ(dialog.parametrosPesquisa.Sql.toStdString(), "");  // reset after OK

    // One row in the result: it is returned without being ticked.
    chosen = open([&] {
        // A search leaving one row returns that row at once, even with multiple selection and
        // nothing ticked.
        choose(dialog, "NOME", "Contendo", dialog.Maiusculas(), "bovina");
        dialog.Localizar();
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->join(u'|').toStdString(), "1");

    // A double click ticks the row and accepts.
    chosen = open([&] {
        // The search text from the previous open is not kept.
        EXPECT_EQ(dialog.Word_Search()->text().toStdString(), "");
        dialog.InverterSelecao();
        // With no row under the mouse nothing is ticked and the dialog stays open for the next
        // step.
        dialog.GridDoubleClick(-1);  // nothing under the mouse: nothing happens
        dialog.DesmarcarTodos();
        // Double-clicking row 2 ticks it and accepts. Every row was unticked just before, so only
        // code 3 comes back.
        dialog.GridDoubleClick(2);
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->join(u'|').toStdString(), "3");
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Whether cancelled or failed, Open returns nothing and the parameters return to their defaults.
// Sql becomes empty, ResultField 1, DefaultField 2, DefaultOperator 3, no active column and no
// multiple selection. The failures are a missing table, ResultField 2 past the two columns, an
// active column the result lacks, multiple selection without SEL, and ten columns.
TEST_F(SearchDialogs, CancelAndErrorsReturnNothingAndResetTheParameters) {
    TF_PesquisaGlobal5Report dialog(ref());
    struct Case {
        const char* sql;
        int resultField;
        const char* ativo;
        bool multi;
        bool error;
    };
    const Case cases[] = {
        {"SELECT CODIGO, NOME FROM ZENIR_PCP.PESQUISA_TESTE", 1, "", false, false},  // cancel
        {"SELECT CODIGO, NOME FROM ZENIR_PCP.TABELA_QUE_NAO_EXISTE", 1, "", false, true},
        {"SELECT CODIGO, NOME FROM ZENIR_PCP.PESQUISA_TESTE", 2, "", false, true},
        {"SELECT CODIGO, NOME FROM ZENIR_PCP.PESQUISA_TESTE", 1, "SITUACAO", false, true},
        {"SELECT CODIGO, NOME FROM ZENIR_PCP.PESQUISA_TESTE", 1, "", true, true},  // no SEL
        {"SELECT CODIGO A1, CODIGO A2, CODIGO A3, CODIGO A4, CODIGO A5, CODIGO A6, CODIGO A7,"
         " CODIGO A8, CODIGO A9, CODIGO A10 FROM ZENIR_PCP.PESQUISA_TESTE",
         1, "", false, true},  // more columns than the grid binds
    };
    for (const Case& c : cases) {
        errors.clear();
        dialog.parametrosPesquisa.Sql = QString::fromLatin1(c.sql);
        dialog.parametrosPesquisa.ResultField = c.resultField;
        dialog.parametrosPesquisa.nomeCampoAtivo = QString::fromLatin1(c.ativo);
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = c.multi;
        // The empty action relies on the reject after it to cancel the cases that open cleanly. If
        // a case's error keeps the dialog from showing, the connection waits for a later Open.
        whenShown(dialog, [] {});
        EXPECT_FALSE(dialog.Open()) << c.sql;
        // Each failing case reaches the handler exactly once, and the cancel case adds nothing.
        EXPECT_EQ(errors.size(), c.error ? 1 : 0) << c.sql << ' ' << c.resultField;
        EXPECT_TRUE(dialog.parametrosPesquisa.Sql.isEmpty());
        EXPECT_EQ(dialog.parametrosPesquisa.ResultField.toInt(), 1);
        EXPECT_EQ(dialog.parametrosPesquisa.DefaultField.toInt(), 2);
        EXPECT_EQ(dialog.parametrosPesquisa.DefaultOperator.toInt(), 3);
        EXPECT_TRUE(dialog.parametrosPesquisa.nomeCampoAtivo.isEmpty());
        EXPECT_FALSE(dialog.parametrosPesquisa.utilizaMultiplasSelecao);
    }
    // A statement error during a search is reported and the dialog stays open.
    TF_PesquisaGlobal2 two(ref());
    errors.clear();
    whenShown(two, [&] {
        // Only Postgres rejects comparing this text with the number column, so the checks run on
        // that backend alone. On the others the dialog is just cancelled.
        choose(two, "CODIGO", "=", two.Identico(), "não é número");
        if (database.session()->dialect() == db::Dialect::Postgres) {
            // guarded runs Localizar so that its exception goes to the application handler, which
            // records it in `errors`.
            module::guarded([&] { two.Localizar(); })();
            EXPECT_EQ(errors.size(), 1);
            EXPECT_TRUE(two.isVisible());
            // The failed search leaves the grid holding the six rows it showed before.
            EXPECT_EQ(two.model().rowCount(), 6);  // the rows before the failed search
        }
    });
    EXPECT_FALSE(two.Open(kTodas, 1, 1, 4, pgWordSearch).isValid());
}

TEST_F(SearchDialogs, RowLimitKeepsALargeResultShort) {
    TF_PesquisaGlobal5Report dialog(ref());
    // A limit of 4 keeps the first four of the six rows and shows the note asking for a narrower
    // search. A later search returning three rows hides the note.
    dialog.setRowLimit(4);
    dialog.parametrosPesquisa.Sql = kTodas;
    whenShown(dialog, [&] {
        EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), "1|2|3|4");
        EXPECT_TRUE(dialog.rowLimitNote()->isVisible());
        EXPECT_EQ(dialog.rowLimitNote()->text().toStdString(),
                  "Exibindo os primeiros 4 registros; refine a pesquisa.");
        // Uppercase "o" is found in Carne Bovina, Costela abc and Frango, giving codes 1, 2 and 5.
        choose(dialog, "NOME", "Contendo", dialog.Maiusculas(), "o");
        dialog.Localizar();  // three rows: within the limit
        EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), "1|2|5");
        EXPECT_FALSE(dialog.rowLimitNote()->isVisible());
    });
    EXPECT_FALSE(dialog.Open());
}

// A title click sets the ORDER BY line from the column's quoted name and reruns the statement.
// Return in the grid accepts the current row.
TEST_F(SearchDialogs, TitleClickOrdersAndEnterInTheGridAccepts) {
    TF_PesquisaGlobal2 two(ref());
    whenShown(two, [&] {
        EXPECT_FALSE(two.pnlFiltro()->isVisible());  // pgSingle
        two.TitleClick(1);
        EXPECT_TRUE(two.statementText().endsWith(
            QStringLiteral("/* Clausula ORDER BY */\nORDER BY \"NOME\"")))
            << two.statementText().toStdString();
        QStringList names = shown(two.model(), 1);
        // The NULL name is removed before comparing, because backends place it differently in the
        // order.
        names.removeAll(QString());  // where NULL sorts differs between backends
        EXPECT_EQ(names.join(u'|').toStdString(),
                  "ABCD Suína|Carne Bovina|Costela abc|Frango|Pé d'ágUA");
        // Frango's row is looked up after sorting rather than assumed from its code.
        const int frango =
            static_cast<int>(shown(two.model(), 1).indexOf(QStringLiteral("Frango")));
        two.cxGrid1()->setFocus();
        two.cxGrid1()->setCurrentIndex(two.model().index(frango, 0));
        QTest::keyClick(two.cxGrid1(), Qt::Key_Return);
    });
    // With the first number 2, Open returns the NOME of the row accepted by Return.
    EXPECT_EQ(two.Open(kTodas, 2, 1, 1, pgSingle).toString().toStdString(), "Frango");

    // TF_PesquisaGlobal5: ordered from the start by a column named in any case; ROWID hidden.
    TF_PesquisaGlobal5 five(ref());
    // TF_PesquisaGlobal5 hides the ROWID column and leaves it out of the fields. The last Open
    // argument " nome " orders the rows from the start, so "ABCD Suína" comes first. TitleClick(2)
    // then orders by CODIGO, and Aceita takes row 0, code 1, "Carne Bovina".
    whenShown(five, [&] {
        EXPECT_TRUE(five.cxGrid1()->isColumnHidden(0));
        EXPECT_EQ(five.ComboBox1()->findText(QStringLiteral("ROWID")), -1);
        EXPECT_EQ(five.ComboBox2()->itemText(0).toStdString(), "Iniciado");
        EXPECT_EQ(five.model().text(0, 1).toStdString(), "ABCD Suína");
        five.TitleClick(2);
        EXPECT_EQ(five.model().text(0, 2).toStdString(), "1");
        five.Aceita();
    });
    const QVariant nome =
        five.Open(QStringLiteral("SELECT CODIGO ROWID, NOME, CODIGO FROM ZENIR_PCP.PESQUISA_TESTE"
                                 " WHERE NOME IS NOT NULL"),
                  2, 1, 3, pgWordSearch, QStringLiteral(" nome "));
    EXPECT_EQ(nome.toString().toStdString(), "Carne Bovina");
    EXPECT_EQ(errors.size(), 0) << errors.join(u'\n').toStdString();
}

// :WordSearch is bound from the search text and :ate from Params, and :ate of 5 keeps code 6 out.
// " abc " finds codes 2 and 3, which shows the text is trimmed, uppercased and matched anywhere in
// NOME.
TEST_F(SearchDialogs, WordSearchLookupKeepsTheChosenRow) {
    TF_PesquisaGlobal dialog(ref());
    dialog.SQL = QStringLiteral(
        "SELECT CODIGO, NOME FROM ZENIR_PCP.PESQUISA_TESTE WHERE Upper(NOME) LIKE :WordSearch"
        " AND CODIGO <= :ate ORDER BY CODIGO");
    dialog.Params = {{QStringLiteral("ate"), Value::integer(5)}};
    dialog.ResultField = 1;
    whenShown(dialog, [&] {
        EXPECT_EQ(dialog.Word_Search()->text().toStdString(), "");  // "%" until shown
        EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), "1|2|3|4|5");
        dialog.Word_Search()->setText(QStringLiteral(" abc "));
        dialog.Localizar();
        EXPECT_EQ(shown(dialog.model(), 0).join(u'|').toStdString(), "2|3");
        // A second click on the same title appends DESC with a marker, which reverses the order.
        dialog.TitleClick(1);
        EXPECT_EQ(shown(dialog.model(), 1).join(u'|').toStdString(), "ABCD Suína|Costela abc");
        dialog.TitleClick(1);
        EXPECT_TRUE(dialog.statementText().endsWith(QStringLiteral(" DESC /* ORDER DESC */")));
        EXPECT_EQ(shown(dialog.model(), 1).join(u'|').toStdString(), "Costela abc|ABCD Suína");
        // Changing the mode to "Iniciado" keeps the descending order, so Costela comes before
        // Carne.
        dialog.modo()->setCurrentIndex(1);  // Iniciado por: the order stays
        dialog.Word_Search()->setText(QStringLiteral("c"));
        dialog.Localizar();
        EXPECT_EQ(shown(dialog.model(), 1).join(u'|').toStdString(), "Costela abc|Carne Bovina");
        dialog.Aceita();
    });
    // Open returns CODIGO of the accepted first row. GetResults gives that row's other columns,
    // and is invalid past the last one.
    EXPECT_EQ(dialog.Open().toLongLong(), 2);
    EXPECT_EQ(dialog.GetResults(2).toString().toStdString(), "Costela abc");
    EXPECT_FALSE(dialog.GetResults(3).isValid());

    // Without word search the panel is hidden; cancel returns Null and keeps no row.
    dialog.WordSearch = false;
    // With WordSearch off the panel is hidden. A cancel keeps no row, so GetResults(1) is invalid
    // afterwards.
    whenShown(dialog, [&] { EXPECT_FALSE(dialog.pnlPesquisa()->isVisible()); });
    EXPECT_FALSE(dialog.Open().isValid());
    EXPECT_FALSE(dialog.GetResults(1).isValid());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

}  // namespace
