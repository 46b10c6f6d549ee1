// The module's database component (Database1, alias Data_Base): the one
// place every query of the module gets its session from.
//
// It either adopts a session that someone else opened (the host's, handed
// over at start-up; adopting runs no connect steps and releasing never closes
// it) or connects by itself from its parameter list on first use, running its
// after-connect handler on that and every later connection of the session.
//
// Thread safety: session() may be called from any thread; the other methods
// belong to the user-interface thread.
#pragma once

#include "database/ConnectionParams.h"
#include "database/Session.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace db {

class Database {
public:
    explicit Database(QString databaseName = QStringLiteral("Data_Base"));

    const QString& DatabaseName() const { return name_; }

    // Parameters used when the component connects by itself.
    void setParams(const ConnectionParams& params);
    ConnectionParams params() const;

    // Runs on every connection the component opens itself (not on adoption).
    void setAfterConnect(Session::ConnectSteps steps);

    // The session: the adopted one, or a new connection made from the
    // parameters. Throws DatabaseError (Connect).
    std::shared_ptr<Session> session();
    bool Connected() const;

    void Open() { session(); }
    // Forgets the session; a session opened by this component closes when its
    // last query lets go of it, an adopted one stays open for its owner.
    void Close();

    void adopt(std::shared_ptr<Session> session);
    void release() { Close(); }

private:
    const QString name_;
    mutable std::mutex mutex_;
    ConnectionParams params_;             // guarded by mutex_
    Session::ConnectSteps afterConnect_;  // guarded by mutex_
    std::shared_ptr<Session> session_;    // guarded by mutex_
};

}  // namespace db
