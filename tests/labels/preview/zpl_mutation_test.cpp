// Broken ZPL never breaks the label preview. The demo case label at the three
// resolutions is cut all along (each cut still gives its one picture, and
// a warning once the ^XZ is gone), and mutated many times over with a fixed
// seed: bytes changed, dropped, repeated, and command prefixes, numbers and
// separators put in. Run under the sanitizers too.
#include "labels/preview/ZplRenderer.h"

#include "schema/DemoLabels.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <random>

namespace {

using labels::preview::ZplPictures;
using labels::preview::ZplRenderer;

QByteArray demoLabel(int scale) {
    QByteArray zpl = plant::demo_labels::gs1CaseLabel(scale).toUtf8();
    const struct {
        const char* placeholder;
        const char* value;
    } values[] = {{"<<RAZAO_SOCIAL>>", "FRIGORIFICO DEMO LTDA"},
                  {"<<SIF>>", "1234"},
                  {"<<DESCRICAO>>", "COXA DE FRANGO"},
                  {"<<CODIGO_PRODUTO>>", "100101"},
                  {"<<GTIN>>", "07890100101003"},
                  {"<<PESO>>", "18,500"},
                  {"<<QUANTIDADE>>", "10"},
                  {"<<DATA_PRODUCAO>>", "16/12/2026"},
                  {"<<DATA_VALIDADE>>", "16/12/2027"},
                  {"<<PESO_3102>>", "001850"},
                  {"<<PRODUCAO_AAMMDD>>", "261216"},
                  {"<<VALIDADE_AAMMDD>>", "271216"},
                  {"<<LOTE>>", "26121601"},
                  {"<<NUMERO_CAIXA>>", "000123"}};
    for (const auto& v : values) zpl.replace(v.placeholder, v.value);
    return zpl;
}

TEST(ZplMutationTest, EveryCutOfTheDemoLabelGivesItsPicture) {
    for (const int scale : {2, 3, 6}) {
        const int dpi = scale == 2 ? 203 : scale * 100;
        const QByteArray zpl = demoLabel(scale);
        const qsizetype end = zpl.indexOf("^XZ");
        ASSERT_GT(end, 0);
        const ZplRenderer renderer(dpi);
        for (qsizetype cut = 3; cut < zpl.size(); cut += (dpi == 203 ? 2 : 19)) {
            const ZplPictures p = renderer.render(zpl.left(cut));
            ASSERT_EQ(p.labels.size(), 1u) << "cut at " << cut << " of " << dpi;
            if (cut <= end) {
                EXPECT_FALSE(p.warnings.filter(QStringLiteral("no ^XZ")).isEmpty())
                    << "cut at " << cut << " of " << dpi;
            }
        }
    }
}

TEST(ZplMutationTest, MutatedDemoLabelsGivePicturesAndWarnings) {
    std::mt19937 random(20261216);
    const QByteArray inserts[] = {"^",   "~",     ",",        "^FS",   "^XA",      "^XZ",
                                  "^FD", ">8",    ">;",       "_1",    "99999999", "-5",
                                  "^BX", "^BQ",   "^FB0,0",   "^A0R,", "^GB",      "^FH_",
                                  "_F",  "^CI28", "\xff\xfe", "^LL0",  "^PW1"};
    const ZplRenderer renderers[] = {ZplRenderer(203), ZplRenderer(300), ZplRenderer(600)};
    const QByteArray seeds[] = {demoLabel(2), demoLabel(3), demoLabel(6)};
    // The demo label itself draws without a warning: those below come from the mutations.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(renderers[i].render(seeds[i]).warnings, QStringList()) << renderers[i].dpi();
    }
    // A warning names its label ("label N", N a picture drawn; text between
    // labels names the label after it) and the byte it is about, within the
    // text; without a picture it says why there is none.
    static const QRegularExpression placed(
        QStringLiteral("^label (\\d+)(?: \\(byte (\\d+)\\))?: .+$"));
    const int rounds = 300;
    for (int round = 0; round < rounds; ++round) {
        QByteArray zpl = seeds[round % 3];
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits && !zpl.isEmpty(); ++e) {
            const qsizetype at =
                static_cast<qsizetype>(random() % static_cast<unsigned>(zpl.size()));
            switch (random() % 5) {
                case 0:
                    zpl[at] = static_cast<char>(random() % 256);
                    break;
                case 1:
                    zpl.remove(at, 1 + static_cast<qsizetype>(random() % 12));
                    break;
                case 2:
                    zpl.insert(at, zpl.mid(at, 1 + static_cast<qsizetype>(random() % 40)));
                    break;
                default:
                    zpl.insert(at, inserts[random() % std::size(inserts)]);
                    break;
            }
        }
        const int dpi = renderers[round % 3].dpi();
        const ZplPictures p = renderers[round % 3].render(zpl);
        for (const QImage& picture : p.labels) {
            ASSERT_FALSE(picture.isNull()) << zpl.toStdString();
            ASSERT_LE(picture.width(), 9 * dpi) << zpl.toStdString();
            ASSERT_LE(picture.height(), 12 * dpi) << zpl.toStdString();
        }
        // A text that opens a label gives at least that picture.
        if (zpl.contains("^XA") || zpl.contains("^xa")) {
            EXPECT_FALSE(p.labels.empty()) << zpl.toStdString();
        }
        if (p.labels.empty()) {
            EXPECT_FALSE(
                p.warnings
                    .filter(QRegularExpression(QStringLiteral("^no (ZPL command|label format)")))
                    .isEmpty())
                << p.warnings.join(u'\n').toStdString();
            continue;
        }
        for (const QString& w : p.warnings) {
            const QRegularExpressionMatch m = placed.match(w);
            ASSERT_TRUE(m.hasMatch()) << w.toStdString();
            const int label = m.captured(1).toInt();
            EXPECT_GE(label, 1) << w.toStdString();
            const bool betweenLabels = w.contains(QStringLiteral("without ^XA")) ||
                                       w.contains(QStringLiteral("before ^XA")) ||
                                       w.contains(QStringLiteral("outside any command"));
            EXPECT_LE(label, static_cast<int>(p.labels.size()) + (betweenLabels ? 1 : 0))
                << w.toStdString();
            if (m.hasCaptured(2)) {
                EXPECT_LT(m.captured(2).toLongLong(), zpl.size()) << w.toStdString();
            }
        }
        // No end of format left anywhere: the last label is drawn as it stands, and says so.
        if (!zpl.contains("^XZ") && !zpl.contains("^xz") && !zpl.contains("^Xz") &&
            !zpl.contains("^xZ")) {
            EXPECT_FALSE(p.warnings.filter(QStringLiteral("has no ^XZ")).isEmpty())
                << zpl.toStdString() << "\n"
                << p.warnings.join(u'\n').toStdString();
        }
    }
}

}  // namespace
