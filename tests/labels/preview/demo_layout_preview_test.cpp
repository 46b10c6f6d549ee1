// The demo plant's template layouts, printed for a registered box at each of
// the printer's resolutions and drawn by the label preview: one picture of
// the label's width, nothing left undrawn, and every barcode reading as the
// data the box's row gave it (the GS1-128 case label's element strings too).
#include "labels/TParametrosEtiqueta.h"
#include "labels/preview/ZplRenderer.h"

#include "database/Database.h"
#include "schema/DemoLabels.h"
#include "schema/DemoPlant.h"
#include "tests/schema/PlantFixture.h"
#include "tests/labels/preview/PreviewSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using labels::preview::ZplPictures;
using labels::preview::ZplRenderer;

class DemoLayoutPreviewTest : public testsupport::DemoPlantTest {
protected:
    // The ZPL the printer receives for layout `id` at resolution `code`.
    QByteArray print(int id, const char* code, const labels::TParametrosEtiquetaList& list) {
        // The folder is removed only when print returns, after the port file has been read back,
        // because the QFile is declared later and so is destroyed first.
        QTemporaryDir dir;
        const QString port = dir.filePath(QStringLiteral("porta.zpl"));
        // The print runs through the fixture's own session, so it sees the demo rows and the
        // company set by the test.
        db::Database dataBase(QStringLiteral("data_base"));
        dataBase.adopt(session);
        // EXPECT rather than ASSERT lets print return whatever was written, so a failed print
        // shows up as a missing ^XA together with the bytes.
        EXPECT_TRUE(
            list.ImprimirEtiquetaZPL(dataBase, port, QString(), QString::fromLatin1(code), id));
        QFile file(port);
        // A port file that was never created gives an empty array, which also fails the ^XA check.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(DemoLayoutPreviewTest, EveryTemplateLayoutDrawsAtEachResolutionAndItsBarcodesRead) {
    qputenv("ClientName", plant::kDemoStation);
    run(QStringLiteral("BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(1); END;"));
    const auto entry =
        run(QStringLiteral("SELECT ID_LOTE_ENTRADA, NUMERO_CAIXA FROM ZENIR_PCP.LOTE_ENTRADA"
                           " WHERE ID_LINHA_PRODUCAO = 1 ORDER BY ID_LOTE_ENTRADA"));
    ASSERT_FALSE(entry.empty());
    const db::Value idLote = entry[0][0];
    const QString box = entry[0][1].toText();
    // The smallest automatic production id is passed as layout 3's NUMERO_CAIXA parameter.
    const auto event = run(
        QStringLiteral("SELECT MIN(ID_PRODUCAO_AUTOMATICA) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"));

    // The case label's element strings, from the layout's own data statement.
    const auto gs1 =
        run(QString::fromLatin1(plant::demo_labels::kCaseLabelSql), {{"ID_LOTE_ENTRADA", idLote}});
    ASSERT_EQ(gs1.size(), 1u);
    // Looks a column up by its position, so this list must follow the column order of
    // kCaseLabelSql. In the element strings, 01, 3102, 11 and 17 are fixed-length and run
    // together, while the variable-length lot (10) needs a GS before the box's 21.
    const auto column = [&](const char* name) {
        static const QStringList names = {
            "RAZAO_SOCIAL",    "SIF",           "CODIGO_PRODUTO", "DESCRICAO",
            "NUMERO_CAIXA",    "GTIN",          "PESO",           "QUANTIDADE",
            "PESO_3102",       "DATA_PRODUCAO", "DATA_VALIDADE",  "PRODUCAO_AAMMDD",
            "VALIDADE_AAMMDD", "LOTE"};
        return gs1[0][static_cast<size_t>(names.indexOf(QLatin1String(name)))].toText();
    };
    // Product, weight and dates in one symbol, lot and box in the other.
    const QStringList caseLabel = {QStringLiteral("01") + column("GTIN") + QStringLiteral("3102") +
                                       column("PESO_3102") + QStringLiteral("11") +
                                       column("PRODUCAO_AAMMDD") + QStringLiteral("17") +
                                       column("VALIDADE_AAMMDD"),
                                   QStringLiteral("10") + column("LOTE") +
                                       QStringLiteral("\x1d"
                                                      "21") +
                                       box};

    // byEntry passes the entry id as a real number, and byEvent passes the event id as text.
    labels::TParametrosEtiquetaList byEntry, byEvent;
    byEntry.Add({QStringLiteral("ID_LOTE_ENTRADA"), idLote, labels::kTipoReal});
    byEvent.Add({QStringLiteral("NUMERO_CAIXA"), event[0][0], labels::kTipoTexto});
    // Each read list must already be sorted, because the decoded texts are sorted before the
    // comparison. The case label's "01…" symbol sorts before its "10…" one, and layout 3 expects
    // no barcode.
    const struct {
        int layout;
        const labels::TParametrosEtiquetaList& list;
        int widthAt203;  // 0: no ^PW, four inches
        QStringList read;
    } layouts[] = {
        {1, byEntry, 0, {box}},
        {3, byEvent, 0, {}},
        {plant::kDemoCaseLabelLayout, byEntry, 800, caseLabel},
    };
    // These are the printer's resolution codes, with the dpi each one maps to.
    const struct {
        const char* code;
        int dpi;
    } resolutions[] = {{"1", 203}, {"2", 300}, {"3", 600}};
    for (const auto& l : layouts) {
        for (const auto& r : resolutions) {
            const QByteArray zpl = print(l.layout, r.code, l.list);
            ASSERT_TRUE(zpl.startsWith("^XA")) << l.layout << ": " << zpl.toStdString();
            const ZplPictures pictures = ZplRenderer(r.dpi).render(zpl);
            ASSERT_EQ(pictures.labels.size(), 1u) << l.layout << " at " << r.dpi;
            EXPECT_TRUE(pictures.warnings.isEmpty()) << l.layout << " at " << r.dpi << ": "
                                                     << pictures.warnings.join(u'\n').toStdString();
            const QImage& picture = pictures.labels.front();
            // With ^PW the width scales from 203 dpi: 800 dots at 203 dpi become 800·3/2 = 1200 at
            // 300 dpi and 800·6/2 = 2400 at 600 dpi. Without ^PW it is four inches: 812, 1200 or
            // 2400 dots.
            EXPECT_EQ(picture.width(), l.widthAt203
                                           ? l.widthAt203 * (r.dpi == 203 ? 2 : r.dpi / 100) / 2
                                           : 4 * r.dpi)
                << l.layout << " at " << r.dpi;
            QStringList read = testsupport::zbarRead(picture);
            // The order of zbarimg's output follows the symbols' places on the picture, so both
            // sides are compared sorted.
            read.sort();
            EXPECT_EQ(read, l.read) << l.layout << " at " << r.dpi << ": " << zpl.toStdString();
        }
    }
}

}  // namespace
