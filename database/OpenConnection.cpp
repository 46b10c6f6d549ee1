#include "database/Connection.h"
#include "database/PostgresConnection.h"
#include "database/SqliteConnection.h"

namespace db {

std::unique_ptr<Connection> openConnection(const ConnectionParams& params) {
    if (params.isPostgres()) return std::make_unique<PostgresConnection>(params);
    return std::make_unique<SqliteConnection>(params);
}

}  // namespace db
