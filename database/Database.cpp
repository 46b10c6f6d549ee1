#include "database/Database.h"

namespace db {

Database::Database(QString databaseName) : name_(std::move(databaseName)) {}

void Database::setParams(const ConnectionParams& params) {
    std::lock_guard lock(mutex_);
    params_ = params;
}

ConnectionParams Database::params() const {
    std::lock_guard lock(mutex_);
    return params_;
}

void Database::setAfterConnect(Session::ConnectSteps steps) {
    std::lock_guard lock(mutex_);
    afterConnect_ = std::move(steps);
}

std::shared_ptr<Session> Database::session() {
    std::lock_guard lock(mutex_);
    if (!session_) session_ = Session::open(params_, afterConnect_);
    return session_;
}

bool Database::Connected() const {
    std::lock_guard lock(mutex_);
    return session_ != nullptr;
}

void Database::Close() {
    std::lock_guard lock(mutex_);
    session_.reset();
}

void Database::adopt(std::shared_ptr<Session> session) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
}

}  // namespace db
