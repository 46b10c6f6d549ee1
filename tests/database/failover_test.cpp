// A plant database served by a primary and its streaming standby, the station
// given both in one address (postgresql://user@primary,standby/db with
// target_session_attrs=read-write): it connects to whichever takes writes,
// whatever the order of the hosts or a host that does not answer, and when
// the primary fails (stopped at once, the standby promoted) its session comes
// back on the promoted standby through the same address and writes there.
//
// Runs against the pair of pg-test-server start DIR --standby --sync (a
// commit returns once the standby has it, so no answered write is lost with
// the primary); the test command gives its connection.info, script and
// directory.
#include "database/ConnectionParams.h"
#include "database/DatabaseError.h"
#include "database/Session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace {

db::ConnectionParams info() {
    QFile f(qEnvironmentVariable("STATION_TEST_PG_PAIR_INFO"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("STATION_TEST_PG_PAIR_INFO names no readable connection.info");
    return db::ConnectionParams::fromText(QString::fromUtf8(f.readAll()));
}

// The station's parameters for `target` (the test role's password added, as
// station-host adds it from its password file).
db::ConnectionParams stationParams(const QString& target) {
    db::ConnectionParams p = db::ConnectionParams::fromTarget(target);
    p.set(QStringLiteral("PASSWORD"), info().value(QStringLiteral("PASSWORD")));
    p.set(QStringLiteral("CONNECT TIMEOUT"), QStringLiteral("5"));
    return p;
}

qint64 number(db::Session& s, const QString& sql) {
    return s.execute(sql, {}).rows.at(0).at(0).toInteger();
}

// The port of the server the session is on now.
qint64 serverPort(db::Session& s) {
    return number(s, QStringLiteral("SELECT inet_server_port() FROM DUAL"));
}

TEST(Failover, TheStationWritesOnWhicheverServerIsThePrimaryThroughOneAddress) {
    const db::ConnectionParams pair = info();
    const QString target = pair.value(QStringLiteral("TARGET"));
    ASSERT_FALSE(target.isEmpty())
        << "connection.info has no TARGET: start the pair with --standby";
    ASSERT_EQ(pair.value(QStringLiteral("REPLICATION")), QStringLiteral("synchronous"))
        << "the writes must be on the standby when the primary fails: start the pair with --sync";
    const qint64 primary = pair.value(QStringLiteral("PORT")).toLongLong();
    const qint64 standby = pair.value(QStringLiteral("STANDBY PORT")).toLongLong();
    const QString database = pair.value(QStringLiteral("DATABASE"));

    auto station = db::Session::open(stationParams(target));
    EXPECT_EQ(serverPort(*station), primary);
    station->executeScript(
        QStringLiteral("DROP TABLE IF EXISTS public.failover_t;"
                       "CREATE TABLE public.failover_t (n integer)"));
    station->execute(QStringLiteral("INSERT INTO public.failover_t VALUES (1)"), {});

    // The standby named first, or a host that does not answer: the primary all the same.
    const QString user = pair.value(QStringLiteral("USER NAME"));
    const auto address = [&](const QString& servers) {
        return QStringLiteral("postgresql://%1@%2/%3?target_session_attrs=read-write")
            .arg(user, servers, database);
    };
    for (const QString& servers :
         {QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(standby).arg(primary),
          QStringLiteral("127.0.0.1:1,127.0.0.1:%1").arg(primary)}) {
        SCOPED_TRACE(servers.toStdString());
        auto other = db::Session::open(stationParams(address(servers)));
        EXPECT_EQ(serverPort(*other), primary);
        other->execute(QStringLiteral("INSERT INTO public.failover_t VALUES (2)"), {});
    }

    QProcess failover;
    failover.setProcessChannelMode(QProcess::MergedChannels);
    failover.start(qEnvironmentVariable("STATION_TEST_PG_SERVER"),
                   {QStringLiteral("failover"), qEnvironmentVariable("STATION_TEST_PG_PAIR_DIR")});
    ASSERT_TRUE(failover.waitForFinished(120000));
    ASSERT_EQ(failover.exitCode(), 0) << failover.readAll().toStdString();

    // The session's connection went with the primary: the first statement
    // finds it lost (an outage to the station), the next connects again
    // through the same address and lands on the promoted standby.
    try {
        station->execute(QStringLiteral("INSERT INTO public.failover_t VALUES (4)"), {});
        ADD_FAILURE() << "a statement ran on the stopped primary";
    } catch (const db::DatabaseError& e) {
        EXPECT_TRUE(e.kind() == db::DatabaseError::Kind::ConnectionLost ||
                    e.kind() == db::DatabaseError::Kind::Connect)
            << e.what();
    }
    station->execute(QStringLiteral("INSERT INTO public.failover_t VALUES (4)"), {});
    EXPECT_EQ(serverPort(*station), standby);
    EXPECT_EQ(number(*station, QStringLiteral("SELECT COUNT(*) FROM public.failover_t")), 4);
}

}  // namespace
