// ImprimirLayout on both backends: template layouts (resolutions, rows,
// parameters, failures) and record layouts (lines, formats, direct mode,
// cancellations, the spooler).
#include "labels/ImprimirLayout.h"
#include "labels/RecordLayout.h"

#include "tests/labels/CupsServer.h"
#include "tests/labels/LayoutFixture.h"
#include "tests/labels/PrinterPeer.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using testsupport::LayoutTest;
using testsupport::PrinterPeer;

// Reads CODIGO of the entry's first test row under the name CODIGO_PRODUTO, the placeholder the
// templates below use.
const QString kCodeSql = QStringLiteral(
    "SELECT CODIGO AS CODIGO_PRODUTO FROM ZENIR_PCP.ETQ_TESTE\n"
    " WHERE ID = :ID_LOTE_ENTRADA AND ORDEM = 1");

TEST_F(LayoutTest, TemplateFollowsTheStationsResolution) {
    // Layout 20 has ZPL for all three resolutions, 21 has a blank 300 dpi code, and 22 has a blank
    // SQL with only one ZPL given.
    addTemplate(20, kCodeSql, "^XA203 <<CODIGO_PRODUTO>>^XZ", "^XA300 <<CODIGO_PRODUTO>>^XZ",
                "^XA600 <<CODIGO_PRODUTO>>^XZ");
    addTemplate(21, kCodeSql, "^XA203^XZ", "  ", "^XA600^XZ");
    addTemplate(22, " ", "^XA^XZ");
    // Resolutions 1, 2 and 3 pick the 203, 300 and 600 dpi code; a station with no row prints like
    // 1, and 4 has no code at all. Every printed label ends in CR LF.
    const struct {
        int layout;
        const char* resolution;  // null: the station has no row
        const char* printed;     // null: not printed, with `message`
        const char* message;
    } cases[] = {
        {20, nullptr, "^XA203 100101^XZ\r\n", nullptr},
        {20, "1", "^XA203 100101^XZ\r\n", nullptr},
        {20, "2", "^XA300 100101^XZ\r\n", nullptr},
        {20, "3", "^XA600 100101^XZ\r\n", nullptr},
        {20, "4", nullptr,
         "A resolução da impressora (4) do Layout Etiqueta (20) não possui Código ZPL. Por favor "
         "verifique."},
        {21, "2", nullptr,
         "O campo Código ZPL 300 dpi do Layout Etiqueta (21) está vazio. Por favor verifique."},
        {22, "1", nullptr,
         "O campo Comando SQL do Layout Etiqueta (22) está vazio. Por favor verifique."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("layout %1 resolution %2")
                         .arg(c.layout)
                         .arg(c.resolution ? c.resolution : "none")
                         .toStdString());
        // Removed before each case so a refused case can be seen to leave no file, rather than the
        // previous case's output.
        QFile::remove(port());
        labelRun.messages.clear();
        setResolution(c.resolution);
        labelRun.etiqueta.idLayoutImpressao = c.layout;
        const bool ok = labels::ImprimirLayout(labelRun, false);
        EXPECT_EQ(ok, c.printed != nullptr);
        // etiquetaImpressa follows the return value in both outcomes.
        EXPECT_EQ(labelRun.etiquetaImpressa, ok);
        if (c.printed) {
            EXPECT_EQ(printed(), c.printed);
            EXPECT_TRUE(labelRun.messages.empty());
        } else {
            EXPECT_FALSE(QFile::exists(port()));
            EXPECT_EQ(labelRun.messages, std::vector<QString>{QString::fromUtf8(c.message)});
        }
    }
    EXPECT_TRUE(cancellations.empty());  // template errors keep the entry
}

TEST_F(LayoutTest, TemplatePrintsEveryRowOrReportsWhyNot) {
    setResolution("1");
    PrinterPeer peer;
    // Labels go to a network peer that keeps one file per job, so each label printed shows up as
    // its own job.
    labelRun.etiqueta.portaImpressora = peer.address();
    // :ID_LOTE_ENTRADA twice, bound from one entry; PESO and CODIGO in the row.
    addTemplate(23,
                "SELECT CODIGO, PESO FROM ZENIR_PCP.ETQ_TESTE WHERE ID = :ID_LOTE_ENTRADA\n"
                "   AND ORDEM <= :ID_LOTE_ENTRADA ORDER BY ORDEM",
                "^XA^FD<<CODIGO>>^FS^FD<<PESO>>^FS^XZ");
    labelRun.etiqueta.idLayoutImpressao = 23;
    // One call prints one label per row returned: three here, in ORDEM order, with numbers as
    // plain text such as 18.5 and 9.
    EXPECT_TRUE(labels::ImprimirLayout(labelRun, false));
    EXPECT_EQ(peer.waitJobs(3), (QList<QByteArray>{"^XA^FD100101^FS^FD18.5^FS^XZ\r\n",
                                                   "^XA^FD100102^FS^FD20.25^FS^XZ\r\n",
                                                   "^XA^FD100103^FS^FD9^FS^XZ\r\n"}));
    // This template layout is counted once per label, three here, while the record layout below
    // counts once for a whole two-row run.
    EXPECT_EQ(uses(23), 3);

    // Outside text in a field prints as text.
    labelRun.etiqueta.idLoteEntrada = db::Value::integer(8);
    EXPECT_TRUE(labels::ImprimirLayout(labelRun, false));
    // Index 3 is the fourth job, the one this print added.
    EXPECT_EQ(peer.waitJobs(4).value(3), "^XA^FH_^FDA_5EXZ_7EJA^FS^FD1^FS^XZ\r\n");

    const struct {
        const char* what;
        db::Value idLoteEntrada;
        QString sql;
        const char* message;
    } failures[] = {
        {"no row", db::Value::integer(99), kCodeSql,
         "O Comando SQL do Layout Etiqueta (%1) não retornou registros. Por favor verifique."},
        {"unknown parameter", db::Value::integer(7),
         "SELECT CODIGO FROM ZENIR_PCP.ETQ_TESTE WHERE ID = :OUTRO",
         "Parâmetro (OUTRO) informado no SQL do Layout de Etiqueta (%1) não previsto na Rotina de "
         "Impressão"},
        {"value of the wrong type", db::Value::text("abc"), kCodeSql,
         "Atenção Problemas no parâmetro ID_LOTE_ENTRADA com valor abc e tipo de dados 6"},
    };
    // Each failure gets a new layout id from 41 up, so uses(id) at zero shows that this failure
    // counted nothing.
    int id = 40;
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        addTemplate(++id, f.sql, "^XA<<CODIGO_PRODUTO>>^XZ");
        labelRun.etiqueta.idLayoutImpressao = id;
        labelRun.etiqueta.idLoteEntrada = f.idLoteEntrada;
        labelRun.messages.clear();
        EXPECT_FALSE(labels::ImprimirLayout(labelRun, false));
        // %1 in each message is the layout id.
        EXPECT_EQ(labelRun.messages, std::vector<QString>{QString::fromUtf8(f.message).arg(id)});
        EXPECT_EQ(uses(id), 0);
    }
    // None of the failures reached the printer; only the four jobs from above are there.
    EXPECT_EQ(peer.jobs().size(), 4);
}

TEST_F(LayoutTest, FixedStatementKeepsTheLayoutsParameterList) {
    setResolution("1");
    addTemplate(24,
                "SELECT CODIGO AS CODIGO_PRODUTO FROM ZENIR_PCP.ETQ_TESTE"
                " WHERE ID = :ID_LOTE_ENTRADA AND CODIGO <> :NUMERO_CAIXA",
                "^XA<<CODIGO_PRODUTO>>^XZ");
    labelRun.etiqueta.idLayoutImpressao = 24;
    // The fixed statement runs in place of the layout's SQL, but parameters come from the layout's
    // list, which names NUMERO_CAIXA. The box number 000123 is bound and printed.
    labelRun.etiqueta.sqlFixaImpressao =
        "SELECT :NUMERO_CAIXA AS CODIGO_PRODUTO FROM ZENIR_PCP.ETQ_TESTE WHERE ORDEM = 3";
    EXPECT_TRUE(labels::ImprimirLayout(labelRun, false));
    EXPECT_EQ(printed(), "^XA000123^XZ\r\n");
}

TEST_F(LayoutTest, MissingLayoutStopsTheRunAndNoSecondaryReturnsAtOnce) {
    labelRun.etiqueta.idLayoutImpressao = 99;
    // An unknown layout throws only after leaving its message, and cancels nothing.
    EXPECT_THROW(labels::ImprimirLayout(labelRun, false), labels::LayoutNotFound);
    EXPECT_EQ(labelRun.messages,
              std::vector<QString>{"Verifique a existência do Layout Informado(99)!"});
    EXPECT_TRUE(cancellations.empty());

    labels::LabelRun noDatabase;  // no statement may run
    // A secondary id of 0.9 counts as none, so with the secondary flag the call returns true
    // without running any statement.
    noDatabase.etiqueta.idLayoutImpressaoSecundaria = 0.9;
    EXPECT_TRUE(labels::ImprimirLayout(noDatabase, true));
}

// The example of the record layouts: record 1 fixed (^XA, width 3, and the
// product code, width 10), record 2 free (^XZ); two data rows.
TEST_F(LayoutTest, RecordLayoutWritesOneLinePerRecordAndRow) {
    // Record 1 has 1 in its second value and width 3 for ^XA and 10 for the code; records 2 and 3
    // have 0. Each data row writes records 1, 2 and 3 back to back, and only the whole run ends in
    // CR LF.
    addRecordLayout(30,
                    "SELECT CODIGO AS CODIGO_PRODUTO, PESO, DATA, FOTO FROM ZENIR_PCP.ETQ_TESTE\n"
                    " WHERE ID = :ID_LOTE_ENTRADA AND ORDEM <= 2 ORDER BY ORDEM",
                    {{1, 1, {{"C", "^XA", nullptr, 3}, {"V", "CODIGO_PRODUTO", nullptr, 10}}},
                     {2, 0, {{"C", "^XZ"}}},
                     {3,
                      0,
                      {{"V", "PESO", "FM9G990D000"},
                       {"C", " KG "},
                       {"V", "DATA", "DD/MM/YYYY"},
                       {"V", "FOTO"}}}});
    labelRun.etiqueta.idLayoutImpressao = 30;
    EXPECT_TRUE(labels::ImprimirLayout(labelRun, false));
    // PESO 18.5 under FM9G990D000 prints 18,500, DATA prints as 16/12/2026, and FOTO adds nothing.
    EXPECT_EQ(printed(), "^XA100101^XZ18,500 KG 16/12/2026^XA100102^XZ20,250 KG 16/12/2026\r\n");
    EXPECT_TRUE(labelRun.messages.empty());
    EXPECT_TRUE(cancellations.empty());
    EXPECT_EQ(uses(30), 1);
    // No label file is left in the label folder after a successful run.
    EXPECT_TRUE(QDir(labels::labelFolder()).entryList(QDir::Files).isEmpty());

    // The same box again while a file of its name is still there: a
    // time-stamped file takes the label, the other file is left alone.
    QFile existing(labels::labelFolder() + "/etiqueta_000123");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("outro");
    existing.close();
    // Removed so the check below sees only the new run's output.
    QFile::remove(port());
    EXPECT_TRUE(labels::ImprimirLayout(labelRun, false));
    // Only the start is compared: the label still reached the port though the box's usual file
    // name was taken.
    EXPECT_EQ(printed().left(9), "^XA100101");
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "outro");
    existing.remove();
}

TEST_F(LayoutTest, RecordLayoutFailuresCancelTheEntry) {
    const QString sql = QStringLiteral(
        "SELECT CODIGO, NOME_HEX FROM ZENIR_PCP.ETQ_TESTE WHERE ID = :ID_LOTE_ENTRADA");
    addRecordLayout(31, sql, {{1, 0, {{"V", "CODIGO"}}}});
    // Same SQL and record as 31; the extra arguments make layout 32 the inactive one, named ANTIGO
    // in the message below.
    addRecordLayout(32, sql, {{1, 0, {{"V", "CODIGO"}}}}, 0, "ANTIGO");

    // No data row: motive 02, nothing printed.
    labelRun.etiqueta.idLayoutImpressao = 31;
    labelRun.etiqueta.idLoteEntrada = db::Value::integer(99);
    // The parts are joined with a bare \r. The message lists each bound parameter with its value,
    // then their count.
    const QString noRow = QStringLiteral(
        "Etiqueta não impressa, faça a pesagem novamente.Layout (31) ! Parametros: "
        "ID_LOTE_ENTRADA = 99\rTotal parametros: 1");
    EXPECT_FALSE(labels::ImprimirLayout(labelRun, false));
    EXPECT_EQ(labelRun.messages, std::vector<QString>{noRow});
    // A cancellation is the motive code, a dash, then the text.
    EXPECT_EQ(cancellations, std::vector<QString>{"02-" + noRow});
    EXPECT_FALSE(QFile::exists(port()));

    // Inactive: its message, the print-error message, motive 03.
    labelRun.messages.clear();
    cancellations.clear();
    labelRun.etiqueta.idLoteEntrada = db::Value::integer(7);
    labelRun.etiqueta.idLayoutImpressao = 32;
    EXPECT_FALSE(labels::ImprimirLayout(labelRun, false));
    ASSERT_EQ(labelRun.messages.size(), 2u);
    EXPECT_EQ(labelRun.messages[0],
              "O Layout Informado(32) encontra-se inativo! Por favor, verifique!");
    EXPECT_TRUE(labelRun.messages[1].startsWith(
        "Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r32 - ANTIGO!\r\r"));
    EXPECT_EQ(cancellations, std::vector<QString>{"03-" + labelRun.messages[1]});
    // Unlike the template failures above, the inactive record layout is still counted once.
    EXPECT_EQ(uses(32), 1);

    // A port that cannot be opened: the channel's message, motive 04.
    labelRun.messages.clear();
    cancellations.clear();
    labelRun.etiqueta.idLayoutImpressao = 31;
    labelRun.etiqueta.portaImpressora = dir.filePath("sem/porta");
    // With this flag and a badge set, the failed print below still raises slaughterMarks once.
    labelRun.etiqueta.setaImpressaoClassificacaoFinalRastreabilidade = true;
    labelRun.etiqueta.cracha = QStringLiteral("A123");
    EXPECT_FALSE(labels::ImprimirLayout(labelRun, false));
    EXPECT_EQ(labelRun.messages,
              std::vector<QString>{"Problemas ao abrir a porta " + dir.filePath("sem/porta") +
                                   " da impressora !"});
    EXPECT_EQ(cancellations, std::vector<QString>{"04-Falha na impressão"});
    EXPECT_EQ(slaughterMarks, 1);
    // The failed print left no label file behind.
    EXPECT_TRUE(QDir(labels::labelFolder()).entryList(QDir::Files).isEmpty());

    // A network printer that closes without reading the label: the same.
    PrinterPeer closesEarly(QStringLiteral("close-early"));
    labelRun.messages.clear();
    cancellations.clear();
    labelRun.etiqueta.portaImpressora = closesEarly.address();
    EXPECT_FALSE(labels::ImprimirLayout(labelRun, false));
    EXPECT_EQ(labelRun.messages,
              std::vector<QString>{"Problemas ao enviar dados para a impressora !"});
    EXPECT_EQ(cancellations, std::vector<QString>{"04-Falha na impressão"});
}

// The label folder in the shared temporary folder replaced by a link to
// another folder: no label file is written through it; the label fails and
// says why.
TEST_F(LayoutTest, ALinkInPlaceOfTheLabelFolderIsNotFollowed) {
    addRecordLayout(35, "SELECT CODIGO FROM ZENIR_PCP.ETQ_TESTE WHERE ID = :ID_LOTE_ENTRADA",
                    {{1, 0, {{"C", "^XA^FD"}, {"V", "CODIGO"}, {"C", "^FS^XZ"}}}});
    labelRun.etiqueta.idLayoutImpressao = 35;
    const QString elsewhere = dir.filePath("outra-pasta");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The label folder is removed and a link to another folder takes its place.
    QDir(labels::labelFolder()).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, labels::labelFolder()));
    EXPECT_FALSE(labels::ImprimirLayout(labelRun, false));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_FALSE(QFile::exists(port()));
    ASSERT_EQ(labelRun.messages.size(), 1u);
    EXPECT_TRUE(labelRun.messages[0].contains("is not a folder"))
        << labelRun.messages[0].toStdString();
    ASSERT_EQ(cancellations.size(), 1u);
    // A folder the code refuses counts as motive 03, the same as the inactive layout.
    EXPECT_TRUE(cancellations[0].startsWith("03-"));
    // Removes the link itself; the folder it points to stays.
    QFile::remove(labels::labelFolder());

    // A folder of ours that others could write into is closed to them first.
    ASSERT_TRUE(QDir().mkpath(labels::labelFolder()));
    // 0x7777 sets every permission flag Qt has, so group and others may write. After the print,
    // those two write bits must be clear.
    QFile::setPermissions(labels::labelFolder(), QFileDevice::Permissions(0x7777));
    labelRun.messages.clear();
    EXPECT_TRUE(labels::ImprimirLayout(labelRun, false));
    EXPECT_EQ(printed(), "^XA^FD100101^FS^XZ^XA^FD100102^FS^XZ^XA^FD100103^FS^XZ\r\n");
    EXPECT_EQ(QFileInfo(labels::labelFolder()).permissions() &
                  (QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(LayoutTest, UnicodeFieldSendsTheWholeLabelToThePort) {
    // The U field takes NOME_HEX and the label shows AB. Unlike a plain V field, it sends the
    // whole label straight to the port.
    addRecordLayout(33,
                    "SELECT CODIGO, NOME_HEX FROM ZENIR_PCP.ETQ_TESTE\n"
                    " WHERE ID = :ID_LOTE_ENTRADA AND ORDEM = 1",
                    {{1, 0, {{"C", "^XA^FD"}, {"U", "NOME_HEX"}, {"C", "^FS"}}},
                     {2, 0, {{"V", "CODIGO"}, {"C", "^XZ"}}}});
    labelRun.etiqueta.idLayoutImpressao = 33;
    labelRun.etiqueta.usaSpoolImpressora = true;  // not consulted in direct mode
    EXPECT_TRUE(labels::ImprimirLayout(labelRun, false));
    // The direct run leaves Impressaodll false and no file in the label folder.
    EXPECT_EQ(printed(), "^XA^FDAB^FS100101^XZ\r\n");
    EXPECT_FALSE(labelRun.Impressaodll);
    EXPECT_TRUE(QDir(labels::labelFolder()).entryList(QDir::Files).isEmpty());

    // A port that fails in direct mode: not printed, no message, entry kept.
    labelRun.etiqueta.portaImpressora = dir.filePath("sem/porta");
    // In direct mode a failed port is silent: no message and no cancellation, only a false return.
    EXPECT_FALSE(labels::ImprimirLayout(labelRun, false));
    EXPECT_TRUE(labelRun.messages.empty());
    EXPECT_TRUE(cancellations.empty());
}

TEST_F(LayoutTest, RecordLayoutThroughTheSpooler) {
    const testsupport::TestCupsServer cups = testsupport::useTestCupsServer();
    addRecordLayout(34, kCodeSql,
                    {{1, 0, {{"C", "^XA^FD"}, {"V", "CODIGO_PRODUTO"}, {"C", "^FS^XZ"}}}});
    labelRun.etiqueta.idLayoutImpressao = 34;
    labelRun.etiqueta.usaSpoolImpressora = true;
    // Jobs already in the default queue's folder are counted first, so the new job is found at
    // index before.
    const int before = PrinterPeer::jobsIn(cups.defaultJobs).size();
    EXPECT_TRUE(labels::ImprimirLayout(labelRun, false));
    EXPECT_EQ(PrinterPeer::waitJobsIn(cups.defaultJobs, before + 1, 15000).value(before),
              "^XA^FD100101^FS^XZ\r\n");
}

}  // namespace
