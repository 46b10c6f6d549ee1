// The demo plant's GS1-128 case label for a registered box, to its three
// kinds of printer: the demo's file port, a network printer (printer peer)
// and the spooler (GENERIC through the private cupsd). Every channel gets the
// same rendered ZPL.
#include "labels/ImprimirLayout.h"
#include "labels/LabelRun.h"

#include "tests/labels/CupsServer.h"
#include "schema/DemoPlant.h"
#include "tests/schema/PlantFixture.h"
#include "tests/labels/PrinterPeer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::PrinterPeer;

class DemoLabelTest : public testsupport::DemoPlantTest {};

TEST_F(DemoLabelTest, CaseLabelReachesEveryChannelByteForByte) {
    const testsupport::TestCupsServer cups = testsupport::useTestCupsServer();
    // Sets the station in the environment before any label runs; the port query further down asks
    // for this same station.
    qputenv("ClientName", plant::kDemoStation);
    run(QStringLiteral("BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(1); END;"));
    const auto entry = run(QStringLiteral(
        "SELECT L.ID_LOTE_ENTRADA, L.NUMERO_CAIXA, P.CODIGO_BARRA FROM ZENIR_PCP.LOTE_ENTRADA L"
        "  JOIN ZENIR_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO"
        " WHERE L.ID_LINHA_PRODUCAO = 1 ORDER BY L.ID_LOTE_ENTRADA"));
    ASSERT_FALSE(entry.empty());
    // Column 1 is the box number and column 2 the product barcode, which the next check holds to
    // the 13 digits of a GTIN-13.
    const QString box = entry[0][1].toText(), gtin13 = entry[0][2].toText();
    EXPECT_EQ(gtin13.size(), 13);

    // The demo station prints to its file port.
    EXPECT_EQ(one(QStringLiteral("SELECT PORTA_IMPRESSORA_1 FROM ZENIR_PCP.PARAMETRO_BALANCA"
                                 " WHERE ESTACAO = :e"),
                  {{"e", db::Value::text(plant::kDemoStation)}})
                  .toText(),
              plant::demoLabelPort());

    // The first print goes to a file in a fresh temporary folder. Its bytes become the reference
    // that the network and spooler jobs must match exactly.
    QTemporaryDir dir;
    labels::LabelRun labelRun;
    labelRun.session = session;
    // Any cancellation of the entry during these prints fails the test and shows the reason given.
    labelRun.cancelarLoteEntrada = [](const QString& m) { FAIL() << m.toStdString(); };
    labelRun.etiqueta.idLayoutImpressao = plant::kDemoCaseLabelLayout;
    labelRun.etiqueta.idLoteEntrada = entry[0][0];
    labelRun.etiqueta.numeroCaixa = box;
    labelRun.etiqueta.portaImpressora = dir.filePath("porta.zpl");
    // gtest evaluates the streamed message only when the assertion fails, so messages.front() is
    // read only when a message is expected.
    ASSERT_TRUE(labels::ImprimirLayout(labelRun, false)) << labelRun.messages.front().toStdString();
    QFile file(labelRun.etiqueta.portaImpressora);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray label = file.readAll();
    EXPECT_TRUE(label.startsWith("^XA^CI28"));
    // The GTIN-13 goes into (01) with a leading 0, making the 14 digits that element takes. For
    // example, 7890100101003 gives (01)07890100101003, followed at once by the (3102) weight
    // element.
    EXPECT_TRUE(label.contains("^BCN,140,Y,N,N,D^FD(01)0" + gtin13.toLatin1() + "(3102)"))
        << label.toStdString();
    EXPECT_TRUE(label.contains("(21)" + box.toLatin1() + "^FS")) << label.toStdString();
    // No << placeholder may survive into the rendered label.
    EXPECT_FALSE(label.contains("<<")) << label.toStdString();

    // The same run object is reused and only the port changes, so the job the peer keeps must
    // equal the file's bytes.
    PrinterPeer peer;
    labelRun.etiqueta.portaImpressora = peer.address();
    ASSERT_TRUE(labels::ImprimirLayout(labelRun, false));
    EXPECT_EQ(peer.waitJobs(1), QList<QByteArray>{label});

    // The spooler folder may already hold jobs, so the new job is the one after these.
    const int before = PrinterPeer::jobsIn(cups.genericJobs).size();
    labelRun.etiqueta.portaImpressora = QStringLiteral("GENERIC");
    ASSERT_TRUE(labels::ImprimirLayout(labelRun, false));
    const QList<QByteArray> spooled = PrinterPeer::waitJobsIn(cups.genericJobs, before + 1, 15000);
    ASSERT_EQ(spooled.size(), before + 1);
    EXPECT_EQ(spooled.back() + "\r\n", label);  // the spooler's RAW job has no line end added
    // None of the three prints left a message.
    EXPECT_TRUE(labelRun.messages.empty());
}

// A product's GTIN that would add an element to the barcode, or whose check
// digit is wrong: the label is not printed and the operator is told which
// product to correct.
TEST_F(DemoLabelTest, AProductGtinThatDoesNotFitFailsTheLabel) {
    qputenv("ClientName", plant::kDemoStation);
    run(QStringLiteral("BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(1); END;"));
    const auto entry = run(QStringLiteral(
        "SELECT L.ID_LOTE_ENTRADA, L.NUMERO_CAIXA, P.CODIGO_PRODUTO, P.SEQUENCIAL_PRODUTO"
        "  FROM ZENIR_PCP.LOTE_ENTRADA L"
        "  JOIN ZENIR_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO"
        " WHERE L.ID_LINHA_PRODUCAO = 1 ORDER BY L.ID_LOTE_ENTRADA"));
    ASSERT_FALSE(entry.empty());
    // The product code the failure message must name.
    const QString produto = entry[0][2].toText();
    QTemporaryDir dir;
    labels::LabelRun labelRun;
    labelRun.session = session;
    // Cancellations are accepted and ignored here; only the message and the port file are checked.
    labelRun.cancelarLoteEntrada = [](const QString&) {};
    labelRun.etiqueta.idLayoutImpressao = plant::kDemoCaseLabelLayout;
    labelRun.etiqueta.idLoteEntrada = entry[0][0];
    labelRun.etiqueta.numeroCaixa = entry[0][1].toText();
    labelRun.etiqueta.codigoProduto = produto;
    labelRun.etiqueta.portaImpressora = dir.filePath("porta.zpl");
    // The first value smuggles a second element, (3102), into the GTIN. The second is the valid
    // GTIN above with its last digit changed from 3 to 4, so its check digit is wrong.
    for (const char* gtin : {"7890100101003(3102)099999", "7890100101004"}) {
        run(QStringLiteral("UPDATE ZENIR_VEN.PRODUTO SET CODIGO_BARRA = :g"
                           " WHERE SEQUENCIAL_PRODUTO = :s"),
            {{"g", db::Value::text(gtin)}, {"s", entry[0][3]}});
        // Cleared each pass so that exactly one message per bad GTIN is counted.
        labelRun.messages.clear();
        EXPECT_FALSE(labels::ImprimirLayout(labelRun, false)) << gtin;
        ASSERT_EQ(labelRun.messages.size(), 1u) << gtin;
        const QString message = labelRun.messages[0];
        EXPECT_TRUE(
            message.startsWith("Etiqueta não impressa: código de barras inválido para o "
                               "produto " +
                               produto + " "))
            << message.toStdString();
        EXPECT_TRUE(message.contains(gtin)) << message.toStdString();
        // The refusal comes before anything is written, so the port file never appears.
        EXPECT_FALSE(QFile::exists(labelRun.etiqueta.portaImpressora)) << gtin;
    }
}

}  // namespace
