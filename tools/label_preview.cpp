// label-preview: draws the labels of a ZPL file as the printer prints them,
// one PNG per label.
//
//   label-preview FILE.zpl [-o FILE.png] [--dpi 203|300|600]
//
// The picture goes to FILE.png beside the ZPL file unless -o names another;
// a file of several labels gives FILE-1.png, FILE-2.png, ... Warnings (what
// could not be drawn) go to standard error; the names of the pictures
// written to standard output. Exit status 0 when every label was written
// (also with warnings), 1 when the file cannot be read, holds no label or a
// picture cannot be written, 2 for bad arguments.
#include "labels/preview/ZplRenderer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

QString numbered(const QString& path, int number, int count) {
    if (count == 1) return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
    const QString base =
        info.suffix().isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return QStringLiteral("%1-%2.%3").arg(base).arg(number).arg(suffix);
}

}  // namespace

int main(int argc, char** argv) {
    // Pictures need Qt's fonts but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Draws the labels of a ZPL file as a label printer prints them, one PNG per label."));
    p.addHelpOption();
    p.addOptions(
        {{{"o", "output"}, "the picture (several labels: FILE-1.png, ...)", "FILE.png"},
         {"dpi", "the printer's resolution: 203, 300 or 600 (default 203)", "DPI", "203"}});
    p.addPositionalArgument(QStringLiteral("FILE.zpl"), QStringLiteral("the ZPL to draw"));
    p.process(app);
    const QStringList files = p.positionalArguments();
    if (files.size() != 1) {
        std::fprintf(stderr, "label-preview: give one ZPL file (see --help)\n");
        return 2;
    }
    bool ok = false;
    const int dpi = p.value("dpi").toInt(&ok);
    if (!ok || (dpi != 203 && dpi != 300 && dpi != 600)) {
        std::fprintf(stderr, "label-preview: --dpi must be 203, 300 or 600, not \"%s\"\n",
                     qPrintable(p.value("dpi")));
        return 2;
    }
    const QString input = files.front();
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "label-preview: cannot read %s: %s\n", qPrintable(input),
                     qPrintable(file.errorString()));
        return 1;
    }
    const labels::preview::ZplPictures pictures =
        labels::preview::ZplRenderer(dpi).render(file.readAll());
    for (const QString& w : pictures.warnings)
        std::fprintf(stderr, "label-preview: %s: %s\n", qPrintable(input), qPrintable(w));
    if (pictures.labels.empty()) {
        std::fprintf(stderr, "label-preview: %s holds no label\n", qPrintable(input));
        return 1;
    }
    const QFileInfo info(input);
    const QString output =
        p.isSet("output") ? p.value("output")
                          : info.dir().filePath(info.completeBaseName() + QStringLiteral(".png"));
    const int count = static_cast<int>(pictures.labels.size());
    for (int i = 0; i < count; ++i) {
        const QString name = numbered(output, i + 1, count);
        if (!pictures.labels[static_cast<size_t>(i)].save(name, "PNG")) {
            std::fprintf(stderr, "label-preview: cannot write %s\n", qPrintable(name));
            return 1;
        }
        std::printf("%s\n", qPrintable(name));
    }
    return 0;
}
