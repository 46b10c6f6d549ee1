// A second copy of a box on the demo plant (both backends): the dialog's
// rules (SecondCopyForm) find the box and refuse what is not a second copy;
// the copy goes through the label thread to a network printer (printer peer)
// as one more job, marked "2ª VIA" where the original shows nothing; one
// SEGUNDA_VIA row records the motive and the station; the event grid's
// statement counts the box's copies.
#include "window/SecondCopyForm.h"
#include "window/StationStatements.h"

#include "database/Database.h"
#include "database/Session.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "schema/DemoPlant.h"
#include "tests/labels/PrinterPeer.h"
#include "tests/schema/PlantFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using db::Value;
using testsupport::PrinterPeer;

class SecondCopyTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        // The forms below are given database, adopted from the test's session. The refusal cases
        // depend on the form seeing the uncommitted changes each case makes through session.
        database.adopt(session);
        // Sets ClientName to the demo station and selects company 1. The "empresa 1" refusal
        // message below reflects this choice.
        qputenv("ClientName", plant::kDemoStation);
        run(QStringLiteral("BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(1); END;"));
        // The first box of line 1 and its event row.
        const auto rows = run(QStringLiteral(
            "SELECT L.ID_LOTE_ENTRADA, L.NUMERO_CAIXA, PA.DATA_CRIACAO"
            "  FROM ZENIR_PCP.LOTE_ENTRADA L"
            "  JOIN ZENIR_PCP.PRODUCAO_AUTOMATICA PA ON PA.ID_LOTE_ENTRADA = L.ID_LOTE_ENTRADA"
            " WHERE L.ID_LINHA_PRODUCAO = 1 ORDER BY L.ID_LOTE_ENTRADA"));
        ASSERT_FALSE(rows.empty());
        entry = rows[0][0];
        boxNumber = rows[0][1].toText();
        eventDay = rows[0][2].toDateTime().date();
    }
    void usePrinter(const QString& port) {
        // An empty port is stored as null, which is how the "station without a printer" case
        // removes the station's printer.
        run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :p"
                           " WHERE ESTACAO = :e"),
            {{"p", port.isEmpty() ? Value() : Value::text(port)},
             {"e", Value::text(plant::kDemoStation)}});
    }
    // Runs a label job to its end, on the job's own thread (no window).
    std::shared_ptr<labels::TGeraEtiquetaTesteira> print(const labels::TEtiqueta& etq) {
        // The job runs on the test's own session and is waited for, so its result and any printer
        // jobs are settled before the caller checks them.
        labels::LabelThreadLink link;
        link.session = session;
        auto job = labels::TGeraEtiquetaTesteira::CriarEtq(etq, false, link);
        job->waitUntilFinished();
        return job;
    }
    // The copy count the event grid shows for each box number of the event's day and line 1.
    QHash<QString, Value> gridCopies() {
        const auto rows = run(StationStatements::mainTablePage(),
                              {{"data_criacao", Value::dateTime(QDateTime(eventDay, QTime(0, 0)))},
                               {"id_linha_producao", Value::integer(1)},
                               {"ultimo_id", Value::integer(1LL << 50)},
                               {"primeiro_id", Value::integer(0)},
                               {"tamanho_pagina", Value::integer(100000)}});
        QHash<QString, Value> copies;
        // These names are used only to check the row width: each row must have 16 columns, with
        // numero_caixa at index 7 and segundas_vias at index 15.
        const QStringList columns = {"id_producao_automatica",
                                     "id_pre_etiqueta",
                                     "id_linha_producao",
                                     "data_criacao",
                                     "mensagem",
                                     "data_etiqueta",
                                     "op",
                                     "numero_caixa",
                                     "peso",
                                     "tara",
                                     "peso_liquido",
                                     "codigo_produto",
                                     "descproduto",
                                     "qtd_pecas",
                                     "id_lote_entrada",
                                     "segundas_vias"};
        for (const auto& r : rows) {
            EXPECT_EQ(r.size(), static_cast<size_t>(columns.size()));
            // Rows without a box number are skipped. A later row with the same number replaces the
            // earlier one in the hash.
            if (!r[7].isNull()) copies.insert(r[7].toText(), r[15]);
        }
        return copies;
    }

    db::Database database;
    Value entry;
    QString boxNumber;
    QDate eventDay;
};

TEST_F(SecondCopyTest, ACopyWithAMotivePrintsOneMarkedJobAndIsCounted) {
    PrinterPeer printer;
    // Points the demo station's printer at the peer, which collects each job it receives.
    usePrinter(printer.address());
    SecondCopyForm form(database, QString::fromLatin1(plant::kDemoStation));
    form.load();
    // The demo plant is expected to have 4 motives, so index 1 is the second motive and index 3,
    // used below, is the last.
    ASSERT_EQ(form.motives().size(), 4u);
    // The number is padded with spaces. The form still finds the box, because its only problem is
    // the missing motive.
    form.setBoxNumber(QStringLiteral("  ") + boxNumber + QStringLiteral(" "));
    EXPECT_EQ(form.problem(), QStringLiteral("Escolha o motivo da segunda via."));
    EXPECT_TRUE(form.boxSummary().endsWith(QStringLiteral("nenhuma segunda via")))
        << form.boxSummary().toStdString();
    form.chooseMotive(1);
    ASSERT_TRUE(form.canPrint()) << form.problem().toStdString();
    const labels::TEtiqueta copy = form.label();

    // The original first: the same label without the copy's path.
    labels::TEtiqueta original = copy;
    original.seta2ViaImpressa = false;
    ASSERT_TRUE(print(original)->result().etiquetaImpressa);
    ASSERT_EQ(printer.waitJobs(1, 60000).size(), 1);
    // Printing the original writes no copy count, so the grid's count for this box stays null.
    EXPECT_TRUE(gridCopies().value(boxNumber).isNull());

    const auto job = print(copy);
    EXPECT_TRUE(job->result().etiquetaImpressa);
    EXPECT_TRUE(job->result().messages.empty());
    // Waits for both jobs in the peer; the original's job comes first.
    const QList<QByteArray> jobs = printer.waitJobs(2, 60000);
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_FALSE(jobs[0].contains("2ª VIA")) << jobs[0].toStdString();
    EXPECT_TRUE(jobs[1].contains("^FD2ª VIA^FS")) << jobs[1].toStdString();
    // The copy is the original label plus its mark.
    EXPECT_EQ(QByteArray(jobs[1]).replace("2ª VIA", ""), jobs[0]);
    EXPECT_TRUE(jobs[1].contains(boxNumber.toLatin1()));

    // The copy's record must hold the second motive's id and the demo station.
    const auto rows =
        run(QStringLiteral("SELECT ID_MOTIVO_SEGUNDA_VIA, ESTACAO"
                           "  FROM ZENIR_PCP.SEGUNDA_VIA WHERE ID_LOTE_ENTRADA = :id"),
            {{"id", entry}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInteger(), form.motives()[1].id.toInteger());
    EXPECT_EQ(rows[0][1].toText(), QString::fromLatin1(plant::kDemoStation));
    // The box's own SEGUNDA_VIA column counts this single copy as 1.
    EXPECT_EQ(one(QStringLiteral("SELECT SEGUNDA_VIA FROM ZENIR_PCP.LOTE_ENTRADA"
                                 " WHERE ID_LOTE_ENTRADA = :id"),
                  {{"id", entry}})
                  .toInteger(),
              1);

    // The grid counts the box's copies and only its own.
    QHash<QString, Value> copies = gridCopies();
    EXPECT_EQ(copies.value(boxNumber).toInteger(), 1);
    // Only this box has a non-null count, so the statement does not spread one box's copies to
    // others on the same day.
    int counted = 0;
    for (auto it = copies.cbegin(); it != copies.cend(); ++it) counted += !it.value().isNull();
    EXPECT_EQ(counted, 1);
    // A second copy raises the count to 2, so the grid counts copies rather than only marking
    // them.
    ASSERT_TRUE(print(copy)->result().etiquetaImpressa);
    EXPECT_EQ(gridCopies().value(boxNumber).toInteger(), 2);

    // The grid row's box, by its entry, tells how many copies it has had.
    form.setEntry(entry);
    EXPECT_TRUE(form.boxSummary().endsWith(QStringLiteral("2 segundas vias")))
        << form.boxSummary().toStdString();
}

TEST_F(SecondCopyTest, RefusesWhatIsNotASecondCopy) {
    // Sets a printer port so only the "station without a printer" case lacks one. No case here
    // reaches printing.
    usePrinter(QStringLiteral("127.0.0.1:9"));
    // The first box other than the chosen one. The "two boxes" case renames it to the chosen
    // number.
    const QString other = run(QStringLiteral("SELECT NUMERO_CAIXA FROM ZENIR_PCP.LOTE_ENTRADA"
                                             " WHERE ID_LOTE_ENTRADA <> :id"
                                             " ORDER BY ID_LOTE_ENTRADA"),
                              {{"id", entry}})[0][0]
                              .toText();
    // Copied into b so the case lambdas can capture it by reference.
    const QString b = boxNumber;
    const struct {
        const char* name;
        std::function<void()> change;  // undone after the case
        QString typed;
        int motive;
        QString problem;
    } cases[] = {
        {"nothing typed", [] {}, QStringLiteral("   "), 0,
         QStringLiteral("Informe o número da caixa.")},
        {"unknown box", [] {}, QStringLiteral("NAO-EXISTE"), 0,
         QStringLiteral("Caixa \"NAO-EXISTE\" não encontrada.")},
        {"two boxes with the number",
         [&] {
             // Gives the other box the chosen number, so typing that number matches two boxes.
             run(QStringLiteral("UPDATE ZENIR_PCP.LOTE_ENTRADA SET NUMERO_CAIXA = :b"
                                " WHERE NUMERO_CAIXA = :o"),
                 {{"b", Value::text(b)}, {"o", Value::text(other)}});
         },
         b, 0, QStringLiteral("Há 2 caixas com o número \"%1\"; escolha a caixa na grade.").arg(b)},
        {"undone entry",
         [&] {
             // Cancels the chosen box's entry, so the form refuses to reprint it.
             run(QStringLiteral(
                     "UPDATE ZENIR_PCP.LOTE_ENTRADA SET CANCELADO = 1 WHERE ID_LOTE_ENTRADA = :id"),
                 {{"id", entry}});
         },
         b, 0, QStringLiteral("A caixa %1 foi cancelada; não há segunda via.").arg(b)},
        {"label never printed",
         [&] {
             // A pending label row for the box means its label was never printed, so a reprint
             // would not be a second copy.
             run(QStringLiteral("INSERT INTO ZENIR_PCP.ETIQUETA_PENDENTE (ID_LOTE_ENTRADA,"
                                " NUMERO_CAIXA, ESTACAO, DATA_CRIACAO) VALUES (:id, :b, 'LINHA01',"
                                " SYSDATE)"),
                 {{"id", entry}, {"b", Value::text(b)}});
         },
         b, 0,
         QStringLiteral("A etiqueta da caixa %1 ainda não foi impressa; não é uma segunda via.")
             .arg(b)},
        {"no label layout",
         [&] {
             // Deactivates every layout and clears the items' layout ids, which leaves the box
             // with no active label layout.
             run(QStringLiteral("UPDATE ZENIR_VEN.LAYOUT_EXP SET ATIVO = 0"));
             run(QStringLiteral("UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET ID_LAYOUT_EXP = NULL"));
         },
         b, 0, QStringLiteral("A caixa %1 não tem layout de etiqueta ativo.").arg(b)},
        {"station without a printer", [&] { usePrinter(QString()); }, b, 0,
         QStringLiteral(
             "A estação \"LINHA01\" não tem impressora parametrizada para a empresa 1.")},
        {"no motive chosen", [] {}, b, -1, QStringLiteral("Escolha o motivo da segunda via.")},
        {"no active motive",
         [&] { run(QStringLiteral("UPDATE ZENIR_PCP.MOTIVO_SEGUNDA_VIA SET ATIVO = 0")); }, b, 0,
         QStringLiteral("Nenhum motivo de segunda via ativo cadastrado.")},
        {"a copy", [] {}, b, 3, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's change is rolled back when this object goes out of scope, so no case sees
        // another case's change.
        db::Transaction undo(*session);  // rolled back: each case starts from the demo plant
        // The change is made before the form is built, so load sees it.
        c.change();
        SecondCopyForm form(database, QString::fromLatin1(plant::kDemoStation));
        form.load();
        // The motive is chosen before the number is typed, the reverse of the order in the first
        // test. Motive -1 stands for no choice, and 0 is the first motive.
        form.chooseMotive(c.motive);
        form.setBoxNumber(c.typed);
        EXPECT_EQ(form.problem(), c.problem);
        // canPrint must be true exactly when there is no problem text.
        EXPECT_EQ(form.canPrint(), c.problem.isEmpty());
        if (!form.canPrint()) {
            // When the form cannot print, asking it for a label throws instead of returning one.
            EXPECT_THROW(form.label(), std::logic_error);
        }
    }
}

}  // namespace
