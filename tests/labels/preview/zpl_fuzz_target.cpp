// libFuzzer entry of the label preview: any bytes, at the three resolutions,
// must give pictures and warnings and nothing else (no crash, no sanitizer
// report, no picture beyond the size limits).
#include "labels/preview/ZplRenderer.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "zpl_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const QByteArray zpl(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const int dpi : {203, 300, 600}) {
        const auto pictures = labels::preview::ZplRenderer(dpi).render(zpl);
        for (const QImage& p : pictures.labels)
            if (p.isNull() || p.width() > 9 * dpi || p.height() > 12 * dpi) std::abort();
    }
    return 0;
}
