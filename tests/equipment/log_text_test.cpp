// Device text in the monitoring log: control characters cannot forge a line,
// lines are bounded, and a view can append only what it has not shown.
#include <gtest/gtest.h>

#include <QDateTime>

#include "equipment/LogText.h"
#include "equipment/ReceiveBuffers.h"

using namespace equipment;

namespace {

TEST(LogText, ControlCharactersAreEscapedAndLongTextsCut) {
    const struct {
        QString text;
        qsizetype max;
        QString expected;
    } cases[] = {
        {QStringLiteral("0000012340000004711R1005%850g"), 100,
         QStringLiteral("0000012340000004711R1005%850g")},
        {QStringLiteral("x\r\n16/12/2026 10:00:00:000: Gerado Lote Entrada"), 100,
         QStringLiteral("x\\r\\n16/12/2026 10:00:00:000: Gerado Lote Entrada")},
        {QStringLiteral("\x02" "E 001250\t\x7f") + QChar(0x2028) + u'\\', 100,
         QStringLiteral("\\x02E 001250\\t\\x7f\\u{2028}\\\\")},
        {QStringLiteral("Balança ção"), 100, QStringLiteral("Balança ção")},
        {QString(50 * 1024, u'7'), 10, QStringLiteral("7777777777…(+51190)")},
        {QStringLiteral("ab\r"), 3, QStringLiteral("ab…(+1)")},  // an escape is not cut in two
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        EXPECT_EQ(escapeDeviceText(c.text, c.max), c.expected);
    }
}

TEST(LogText, MonitoringLinesAreOneBoundedLineEach) {
    MonitoringLog log;
    const QDateTime at(QDate(2026, 12, 16), QTime(10, 0));
    log.Monitoragem(QStringLiteral("String Lida Atual = x\r\n16/12/2026 10:00:00:000: falso"), at);
    log.Monitoragem(QStringLiteral("String Lida Atual = ") + QString(50 * 1024, u'9'), at);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("16/12/2026 10:00:00:000: String Lida Atual = x\\r\\n16/12/"
                                       "2026 10:00:00:000: falso"));
    EXPECT_LE(lines[1].size(), 25 + kMaxLogText + 12);
}

TEST(LogText, AViewAppendsOnlyTheLinesItHasNotShown) {
    MonitoringLog log;
    log.setMaxLines(3);
    std::uint64_t cursor = 0;
    log.Monitoragem(QStringLiteral("a"));
    log.Monitoragem(QStringLiteral("b"));
    EXPECT_EQ(log.linesSince(cursor).size(), 2);
    EXPECT_TRUE(log.linesSince(cursor).isEmpty());
    for (const char* m : {"c", "d", "e", "f"}) log.Monitoragem(QString::fromLatin1(m));
    QStringList added = log.linesSince(cursor);  // four new, three kept
    ASSERT_EQ(added.size(), 3);
    EXPECT_TRUE(added.last().endsWith(QStringLiteral(": f")));
    log.clear();
    log.Monitoragem(QStringLiteral("g"));
    added = log.linesSince(cursor);
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added[0].endsWith(QStringLiteral(": g")));
}

}  // namespace
