// Database targets as written on a command line: what a postgresql:// address
// sets, what it may not say (a port out of range, a query key that is unknown
// or would switch the backend or the database), and that a password written
// in it is hidden from messages and from the process's arguments.
#include "database/ConnectionParams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using db::ConnectionParams;

TEST(ConnectionTarget, AddressesSetTheirParameters) {
    const struct {
        const char* target;
        const char* server;
        const char* port;  // nullptr: not set, the server's default applies
        const char* database;
        const char* user;
        const char* password;
    } cases[] = {
        {"postgresql://plant@db01:5432/plant", "db01", "5432", "plant", "plant", nullptr},
        {"postgres://plant:s%40cret@db01/plant", "db01", nullptr, "plant", "plant", "s@cret"},
        {"postgresql://plant@[::1]:1/plant", "::1", "1", "plant", "plant", nullptr},
        {"postgresql://plant@db01:65535/plant", "db01", "65535", "plant", "plant", nullptr},
        {"postgresql://plant@db01:05432/plant", "db01", "5432", "plant", "plant", nullptr},
        {"postgresql://db01/plant?PASSWORD=x%26y", "db01", nullptr, "plant", nullptr, "x&y"},
        {"POSTGRESQL://plant@db01:5432/plant", "db01", "5432", "plant", "plant", nullptr},
        // A primary and its standby, in libpq's list.
        {"postgresql://plant:pw@db01:5432,db02:5433/plant", "db01,db02", "5432,5433", "plant",
         "plant", "pw"},
        {"postgresql://plant@db01,db02:6432/plant", "db01,db02", ",6432", "plant", "plant",
         nullptr},
        {"postgresql://plant@db01,[::1]/plant", "db01,::1", nullptr, "plant", "plant", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const ConnectionParams p = ConnectionParams::fromTarget(QString::fromUtf8(c.target));
        EXPECT_TRUE(p.isPostgres());
        EXPECT_EQ(p.value(QStringLiteral("SERVER NAME")), QString::fromUtf8(c.server));
        EXPECT_EQ(p.contains(QStringLiteral("PORT")), c.port != nullptr);
        if (c.port) {
            EXPECT_EQ(p.value(QStringLiteral("PORT")), QString::fromUtf8(c.port));
        }
        EXPECT_EQ(p.value(QStringLiteral("DATABASE")), QString::fromUtf8(c.database));
        EXPECT_EQ(p.value(QStringLiteral("USER NAME")), QString::fromUtf8(c.user));
        EXPECT_EQ(p.value(QStringLiteral("PASSWORD")), QString::fromUtf8(c.password));
    }

    // Time limits, in the libpq spelling or ours.
    const ConnectionParams limits = ConnectionParams::fromTarget(
        QStringLiteral("postgresql://db01/plant?connect_timeout=3&LOCK%20TIMEOUT=100"
                       "&Statement_Timeout=9000"));
    EXPECT_EQ(limits.value(QStringLiteral("CONNECT TIMEOUT")), QStringLiteral("3"));
    EXPECT_EQ(limits.value(QStringLiteral("LOCK TIMEOUT")), QStringLiteral("100"));
    EXPECT_EQ(limits.value(QStringLiteral("STATEMENT TIMEOUT")), QStringLiteral("9000"));

    // Several servers: the one that takes writes.
    const ConnectionParams pair = ConnectionParams::fromTarget(QStringLiteral(
        "postgresql://plant@db01:5432,db02:5432/plant?target_session_attrs=read-write"));
    EXPECT_EQ(pair.value(QStringLiteral("TARGET SESSION ATTRS")), QStringLiteral("read-write"));
    EXPECT_EQ(pair.describe(),
              QStringLiteral("PostgreSQL database 'plant' on db01:5432,db02:5432 as 'plant'"));

    // Anything else is a SQLite file, taken as written.
    for (const char* path : {"/var/lib/plant.db", "plant:1.db", ":memory:", "a b/p@q.db"}) {
        SCOPED_TRACE(path);
        const ConnectionParams p = ConnectionParams::fromTarget(QString::fromUtf8(path));
        EXPECT_FALSE(p.isPostgres());
        EXPECT_EQ(p.value(QStringLiteral("DATABASE")), QString::fromUtf8(path));
    }
}

TEST(ConnectionTarget, MistakesAreRefusedNamingWhatToChangeAndNeverThePassword) {
    const struct {
        const char* target;
        const char* says;  // part of the message
    } cases[] = {
        {"postgresql://plant:S3cret@db01:99999/plant", "porta \"99999\""},
        {"postgresql://plant:S3cret@db01:19399x/plant", "porta \"19399x\""},
        {"postgresql://plant:S3cret@db01:-1/plant", "porta \"-1\""},
        {"postgresql://plant:S3cret@db01:notaport/plant", "porta \"notaport\""},
        {"postgresql://plant:S3cret@db01:0/plant", "de 1 a 65535"},
        {"postgresql://plant:S3cret@db01:/plant", "porta \"\""},
        {"postgresql://plant:S3cret@db01:123456/plant", "porta \"123456\""},
        {"postgresql://plant:S3cret@[::1]x/plant", "porta \"x\""},
        {"postgresql://plant:S3cret@db01/plant?BACKEND=sqlite&DATABASE=/tmp/x.db",
         "\"BACKEND\" não pode"},
        {"postgresql://plant:S3cret@db01/plant?database=other", "\"database\" não pode"},
        {"postgresql://plant:S3cret@db01/plant?host=elsewhere", "\"host\" não pode"},
        {"postgresql://plant:S3cret@db01/plant?PORT=1", "\"PORT\" não pode"},
        {"postgresql://plant:S3cret@db01/plant?sslmode=require", "\"sslmode\" do endereço"},
        {"postgresql://plant:S3cret@db01/plant?LANGUAGE=2", "desconhecido"},
        {"postgresql://plant:S3cret@db01/plant?PASSWORD=S3cret", "mais de uma vez"},
        {"postgresql://db01/plant?PASSWORD=S3cret&password=S3cret", "mais de uma vez"},
        {"postgresql://plant:S3cret@db01/plant?lock_timeout=1&LOCK%20TIMEOUT=2", "mais de uma vez"},
        {"mysql://plant:S3cret@db01/plant", "não é de um banco PostgreSQL"},
        {"postgresql://plant:S3cret@db01:5432,db02:99999/plant", "porta \"99999\""},
        {"postgresql://plant:S3cret@db01:5432,,db02/plant", "servidor vazio"},
        {"postgresql://plant:S3cret@db01,db02/plant?target_session_attrs=writable", "\"writable\""},
        {"postgresql://plant:S3cret@db01,db02/plant?target_session_attrs=read-write"
         "&TARGET_SESSION_ATTRS=any",
         "mais de uma vez"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        try {
            ConnectionParams::fromTarget(QString::fromUtf8(c.target));
            ADD_FAILURE() << "taken";
        } catch (const db::TargetError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << e.what();
            EXPECT_FALSE(message.contains(QLatin1String("S3cret"))) << e.what();
            EXPECT_TRUE(message.contains(QLatin1String("/plant"))) << e.what();
        }
    }
}

TEST(ConnectionTarget, PasswordsAreBlankedInArgumentsAndMessages) {
    const struct {
        const char* argument;
        const char* blanked;
    } cases[] = {
        {"postgresql://plant:S3cret@db01:5432/plant", "postgresql://plant:******@db01:5432/plant"},
        {"--database=postgres://plant:a:b@c@db01/plant",
         "--database=postgres://plant:*****@db01/plant"},
        {"postgresql://db01/plant?connect_timeout=3&Password=S3cret#x",
         "postgresql://db01/plant?connect_timeout=3&Password=******#x"},
        {"postgresql://plant:@db01/plant", "postgresql://plant:@db01/plant"},
        {"postgresql://plant@db01/plant", "postgresql://plant@db01/plant"},
        {"/tmp/a:b@c.db", "/tmp/a:b@c.db"},
        {"http://plant:S3cret@db01/", "http://plant:S3cret@db01/"},
        {"SELECT 1 FROM DUAL", "SELECT 1 FROM DUAL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        std::string argument = c.argument;
        ConnectionParams::blankPasswords(argument.data());
        EXPECT_EQ(argument, c.blanked);
    }

    const QString shown = ConnectionParams::withoutUserInfo(
        QStringLiteral("cannot open postgresql://plant:S3cret@db01/plant?PASSWORD=S3cret&x=1"));
    EXPECT_FALSE(shown.contains(QLatin1String("S3cret"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("postgresql://db01/plant?PASSWORD=***&x=1")))
        << shown.toStdString();
}

}  // namespace
