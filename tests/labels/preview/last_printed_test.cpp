// The station's last printed label per line, and the printer peer drawing
// the jobs it receives.
#include "labels/LastPrintedLabels.h"
#include "labels/RawPrinting.h"

#include "tests/labels/PrinterPeer.h"
#include "tests/labels/preview/PreviewSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using labels::LastPrintedLabels;

TEST(LastPrintedLabelsTest, EachLineKeepsTheLabelItSentLast) {
    LastPrintedLabels labels;
    EXPECT_FALSE(labels.last(1).has_value());
    EXPECT_FALSE(labels.last(0).has_value());
    std::vector<QByteArray> heard;
    // The returned id is the handle that unsubscribe takes later.
    const int id = labels.subscribe([&](const labels::PrintedLabel& l) { heard.push_back(l.zpl); });

    labels.record(1, QStringLiteral("000001"), "^XA^FDa^FS^XZ", 203);
    labels.record(2, QStringLiteral("000002"), "^XA^FDb^FS^XZ", 300);
    labels.record(1, QStringLiteral("000003"), "^XA^FDc^FS^XZ", 203);
    // A job of only whitespace is not kept: last(2) stays at "b" and no subscriber hears it, so
    // three are heard rather than four.
    labels.record(2, QStringLiteral("000004"), " \r\n", 300);  // nothing was sent

    ASSERT_TRUE(labels.last(1).has_value());
    EXPECT_EQ(labels.last(1)->numeroCaixa, QStringLiteral("000003"));
    EXPECT_EQ(labels.last(2)->zpl, QByteArray("^XA^FDb^FS^XZ"));
    EXPECT_EQ(labels.last(2)->dpi, 300);
    EXPECT_FALSE(labels.last(3).has_value());
    EXPECT_EQ(labels.last(0)->numeroCaixa, QStringLiteral("000003"));  // any line: the newest
    EXPECT_EQ(heard.size(), 3u);

    labels.unsubscribe(id);
    // After unsubscribe the label is still stored, but the callback no longer runs.
    labels.record(2, QStringLiteral("000005"), "^XA^FDd^FS^XZ", 300);
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(labels.last(0)->numeroCaixa, QStringLiteral("000005"));
}

// Four threads each record 200 labels on their own line at the same time.
TEST(LastPrintedLabelsTest, LabelsFromManyJobsAtOnceKeepTheirOrder) {
    LastPrintedLabels labels;
    std::vector<std::thread> jobs;
    for (int t = 0; t < 4; ++t)
        jobs.emplace_back([&labels, t] {
            for (int i = 0; i < 200; ++i)
                labels.record(t + 1, QString::number(i), QByteArray("^XA^XZ"), 203);
        });
    for (auto& j : jobs) j.join();
    std::uint64_t newest = 0;
    for (int line = 1; line <= 4; ++line) {
        // Each thread records its line in order, so every line ends at "199".
        EXPECT_EQ(labels.last(line)->numeroCaixa, QStringLiteral("199"));
        newest = std::max(newest, labels.last(line)->sequence);
    }
    EXPECT_EQ(labels.last(0)->sequence, newest);
    // There are 800 records in all, so the newest sequence is 800 only if each record got its own
    // number counting up from 1.
    EXPECT_EQ(newest, 800u);
}

TEST(LastPrintedLabelsTest, ResolutionCodesAreThePrintersDpi) {
    EXPECT_EQ(labels::dpiOfResolutionCode(QStringLiteral("1")), 203);
    // Leading blanks in the code are ignored, and an unknown code gives 0.
    EXPECT_EQ(labels::dpiOfResolutionCode(QStringLiteral(" 2")), 300);
    EXPECT_EQ(labels::dpiOfResolutionCode(QStringLiteral("3")), 600);
    EXPECT_EQ(labels::dpiOfResolutionCode(QStringLiteral("4")), 0);
}

TEST(PrinterPeerPictureTest, EveryJobGetsItsPicturesBesideIt) {
    // The peer keeps the jobs and is asked for PNG pictures drawn at 300 dpi.
    testsupport::PrinterPeer peer(QStringLiteral("keep"), {"--png", "--dpi", "300"});
    labels::EnviarTextoImpressora(
        QStringLiteral("^XA^PW600^LL400^FO60,60^BY3^BCN,150,Y,N,N^FDCAIXA123^FS^XZ"),
        peer.address());
    // One send holding two labels becomes one job with two pictures, suffixed -1 and -2.
    labels::EnviarTextoImpressora(
        QStringLiteral("^XA^FO60,60^GB90,90,90^FS^XZ^XA^FO60,60^GB90,90,90^FS^XZ"), peer.address());
    ASSERT_EQ(peer.waitJobs(2).size(), 2);
    const QDir folder(peer.folder());
    const QImage first(folder.filePath(QStringLiteral("job-000001.png")));
    ASSERT_FALSE(first.isNull());
    // ^PW600 and ^LL400 set the picture to 600 by 400 dots.
    EXPECT_EQ(first.size(), QSize(600, 400));
    EXPECT_EQ(testsupport::zbarRead(first), QStringList{QStringLiteral("CAIXA123")});
    EXPECT_FALSE(QImage(folder.filePath(QStringLiteral("job-000002-1.png"))).isNull());
    EXPECT_FALSE(QImage(folder.filePath(QStringLiteral("job-000002-2.png"))).isNull());
}

}  // namespace
