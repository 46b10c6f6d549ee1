// Helpers of the label preview tests: reading a picture's barcodes with
// zbarimg (Debian's zbar-tools), and the demo case label's ZPL filled with one
// box's values.
#pragma once

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

namespace testsupport {

// What zbarimg reads in the picture, one text per symbol ("--raw": the data
// only). FNC1 separators inside GS1-128 come back as GS (0x1D).
// The picture is cut to its marks and a margin first, which keeps zbarimg quick
// on 600 dpi labels.
inline QStringList zbarRead(const QImage& label) {
    const QImage gray = label.convertToFormat(QImage::Format_Grayscale8);
    int left = gray.width(), right = -1, top = gray.height(), bottom = -1;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            if (line[x] < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
    if (right < 0) return {};
    const int margin = 40;
    QImage picture(right - left + 1 + 2 * margin, bottom - top + 1 + 2 * margin,
                   QImage::Format_Grayscale8);
    picture.fill(255);
    for (int y = top; y <= bottom; ++y)
        std::copy_n(gray.constScanLine(y) + left, right - left + 1,
                    picture.scanLine(y - top + margin) + margin);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("label.png"));
    if (!picture.save(file, "PNG")) return {QStringLiteral("<picture not saved>")};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    if (!zbar.waitForFinished(30000)) return {QStringLiteral("<zbarimg did not finish>")};
    QStringList symbols;
    for (const QByteArray& line : zbar.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) symbols << QString::fromUtf8(line);
    return symbols;
}

}  // namespace testsupport
