// station-host's database target: its password from the address, a file
// only its owner may read, or the environment.
#include "host/HostOptions.h"

#include "database/ConnectionParams.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(HostTarget, ThePasswordComesFromTheUriThenTheFileThenTheEnvironment) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("senha"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("from-file\r\nsecond line\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString bare = QStringLiteral("postgresql://plant@db01:5432/plant");
    const QString withPassword = QStringLiteral("postgresql://plant:in-uri@db01:5432/plant");
    auto password = [](const db::ConnectionParams& p) {
        return p.value(QStringLiteral("PASSWORD"));
    };
    EXPECT_EQ(password(host::connectionForTarget(withPassword, file, "from-env")),
              QStringLiteral("in-uri"));
    EXPECT_EQ(password(host::connectionForTarget(bare, file, "from-env")),
              QStringLiteral("from-file"));
    EXPECT_EQ(password(host::connectionForTarget(bare, {}, "from-env")),
              QStringLiteral("from-env"));
    EXPECT_FALSE(host::connectionForTarget(bare, {}, {}).contains(QStringLiteral("PASSWORD")));
    EXPECT_EQ(host::connectionForTarget(bare, {}, {}).value(QStringLiteral("USER NAME")),
              QStringLiteral("plant"));
    EXPECT_THROW(host::connectionForTarget(bare, dir.filePath(QStringLiteral("none")), {}),
                 std::runtime_error);

    // A SQLite file takes no password; its user is the station's.
    const db::ConnectionParams sqlite =
        host::connectionForTarget(dir.filePath(QStringLiteral("plant.db")), file, "from-env");
    EXPECT_FALSE(sqlite.isPostgres());
    EXPECT_FALSE(sqlite.contains(QStringLiteral("PASSWORD")));
    EXPECT_EQ(sqlite.value(QStringLiteral("USER NAME")), QStringLiteral("STATION"));

    EXPECT_TRUE(host::targetHasPassword(withPassword));
    EXPECT_TRUE(host::targetHasPassword(bare + QStringLiteral("?connect_timeout=3&PASSWORD=x")));
    EXPECT_FALSE(host::targetHasPassword(bare));
    EXPECT_FALSE(host::targetHasPassword(QStringLiteral("/tmp/a:b@c.db")));
    EXPECT_THROW(host::connectionForTarget(bare + QStringLiteral("?BACKEND=sqlite"), {}, {}),
                 db::TargetError);
}

TEST(HostTarget, APasswordFileOthersMayReadIsRefusedNamingTheFix) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("senha"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("secret\n");
    f.close();
    const QString target = QStringLiteral("postgresql://plant@db01:5432/plant");
    const struct {
        QFile::Permissions permissions;
        bool taken;
    } cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner, true},
        {QFile::ReadOwner, true},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, false},
        {QFile::ReadOwner | QFile::ReadOther, false},
        {QFile::ReadOwner | QFile::WriteOther, false},
        {QFile::ReadOwner | QFile::ExeGroup, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(f.setPermissions(c.permissions));
        SCOPED_TRACE(c.permissions.toInt());
        if (c.taken) {
            EXPECT_EQ(host::connectionForTarget(target, file, {}).value(QStringLiteral("PASSWORD")),
                      QStringLiteral("secret"));
            continue;
        }
        try {
            host::connectionForTarget(target, file, "from-env");
            ADD_FAILURE() << "a file others may read was taken";
        } catch (const host::PasswordFileError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(QStringLiteral("chmod 600 ") + file)) << e.what();
            EXPECT_TRUE(message.contains(QStringLiteral("outros usuários"))) << e.what();
            EXPECT_FALSE(message.contains(QLatin1String("secret"))) << e.what();
        }
    }
}

TEST(HostTarget, HelpNamesThePasswordFileAndTheVariable) {
    host::HostOptions options;
    const QString help = host::helpText(options);
    EXPECT_TRUE(help.contains(QLatin1String("--password-file")));
    EXPECT_TRUE(help.contains(QLatin1String(host::kPasswordVariable)));
    EXPECT_TRUE(help.startsWith(QLatin1String("Uso: station-host"))) << help.toStdString();
    EXPECT_FALSE(help.contains(QLatin1String("Displays help"))) << help.toStdString();
    EXPECT_FALSE(options.parser.parse({QStringLiteral("station-host"), QStringLiteral("--bogus")}));
    EXPECT_EQ(host::commandLineError(options.parser), QStringLiteral("opção desconhecida: bogus"));
}

}  // namespace
