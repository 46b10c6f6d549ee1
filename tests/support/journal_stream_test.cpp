// Lines for the journal: the priority prefix on every line, and the check
// that standard error is the journal's stream (device and inode).
#include "support/JournalStream.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <sys/stat.h>

namespace {

using support::JournalPriority;

TEST(JournalStream, EveryLineCarriesItsPriority) {
    const struct {
        JournalPriority priority;
        const char* text;
        const char* bytes;
    } cases[] = {
        {JournalPriority::Info, "17/12/2026 07:13:41:120: Aguardando leitura",
         "<6>17/12/2026 07:13:41:120: Aguardando leitura\n"},
        {JournalPriority::Error, "falha ao abrir\ndetalhe: sem rede\n",
         "<3>falha ao abrir\n<3>detalhe: sem rede\n"},
        {JournalPriority::Notice, "linha\r\n\r\n\noutra", "<5>linha\n<5>outra\n"},
        {JournalPriority::Warning, "", ""},
        {JournalPriority::Info, "ação à balança", "<6>ação à balança\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(support::journalLines(c.priority, QString::fromUtf8(c.text)),
                  QByteArray(c.bytes));
    }
}

TEST(JournalStream, KnowsTheJournalByDeviceAndInode) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    struct stat status {};
    ASSERT_EQ(fstat(file.handle(), &status), 0);
    const QByteArray device = QByteArray::number(static_cast<qulonglong>(status.st_dev));
    const QByteArray inode = QByteArray::number(static_cast<qulonglong>(status.st_ino));
    EXPECT_TRUE(support::isJournalStream(file.handle(), device + ':' + inode));
    EXPECT_FALSE(support::isJournalStream(file.handle(), device + ':' + inode + '1'));
    EXPECT_FALSE(support::isJournalStream(file.handle(), "1:" + inode));
    EXPECT_FALSE(support::isJournalStream(file.handle(), {}));
    EXPECT_FALSE(support::isJournalStream(file.handle(), device + ':' + inode + ":9"));
    EXPECT_FALSE(support::isJournalStream(file.handle(), "x:" + inode));
}

}  // namespace
