// label_preview_bench: the time the label preview takes to draw the demo
// plant's GS1-128 case label for one box (its ZPL filled as the station
// fills it), at 203 and 300 dpi; p50 and p99 are printed. A printer needs
// tens of milliseconds to print such a label; the picture must take far less.
//
//   label_preview_bench [LABELS]   (default 500 per resolution)
#include "schema/DemoLabels.h"
#include "labels/ZplTemplate.h"
#include "labels/preview/ZplRenderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray caseLabel(int scale, int box) {
    using labels::TemplateColumn;
    const auto text = [](const char* v) { return db::Value::text(QString::fromUtf8(v)); };
    const std::vector<TemplateColumn> row = {
        {"RAZAO_SOCIAL", text("FRIGORÍFICO DEMONSTRAÇÃO LTDA")},
        {"SIF", text("1234")},
        {"CODIGO_PRODUTO", text("100101")},
        {"DESCRICAO", text("COXA E SOBRECOXA DE FRANGO CONGELADA")},
        {"NUMERO_CAIXA", db::Value::text(QStringLiteral("%1").arg(box, 6, 10, QLatin1Char('0')))},
        {"GTIN", text("07890100101003")},
        {"PESO", text("18,500")},
        {"QUANTIDADE", text("10")},
        {"PESO_3102", text("001850")},
        {"DATA_PRODUCAO", text("16/12/2026")},
        {"DATA_VALIDADE", text("16/12/2027")},
        {"PRODUCAO_AAMMDD", text("261216")},
        {"VALIDADE_AAMMDD", text("271216")},
        {"LOTE", text("26121601")},
    };
    return labels::fillZplTemplate(plant::demo_labels::gs1CaseLabel(scale), row).toUtf8();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    for (const auto& [scale, dpi] : {std::pair{2, 203}, std::pair{3, 300}}) {
        const labels::preview::ZplRenderer renderer(dpi);
        renderer.render(caseLabel(scale, 0));  // fonts loaded once, as in a running station
        std::vector<double> ms;
        for (int i = 0; i < count; ++i) {
            const QByteArray zpl = caseLabel(scale, i + 1);
            QElapsedTimer t;
            t.start();
            const auto pictures = renderer.render(zpl);
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            if (pictures.labels.size() != 1 || !pictures.warnings.isEmpty()) {
                std::fprintf(stderr, "label_preview_bench: the demo label did not draw cleanly\n");
                return 1;
            }
        }
        std::sort(ms.begin(), ms.end());
        const auto at = [&ms](double q) {
            return ms[std::min(ms.size() - 1,
                               static_cast<size_t>(q * static_cast<double>(ms.size())))];
        };
        std::printf("%d dpi  %4zu labels  p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", dpi,
                    ms.size(), at(0.50), at(0.99), ms.back());
    }
    return 0;
}
