// Process-wide cache of what statement texts become: their parameter names
// and their adapted form per backend. Statement texts are few and repeated
// (each window and thread sets the same texts again and again), so adapting
// each text once keeps the per-statement cost to a hash lookup.
//
// Safe from any thread. The cache holds at most kCapacity texts; when full it
// starts afresh, so texts built with literal values cannot grow it without bound.
#pragma once

#include "database/OracleDialect.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <shared_mutex>

namespace db {

class StatementCache {
public:
    static constexpr int kCapacity = 4096;

    static StatementCache& instance();

    // Adapted form of `sql` for `dialect`. Throws as adaptStatement does
    // (failures are not cached).
    std::shared_ptr<const AdaptedStatement> adapted(const QString& sql, Dialect dialect);
    // Parameter names of `sql` (see parameterNames()).
    QStringList parameterNames(const QString& sql);

private:
    struct Entry {
        QStringList names;
        bool namesKnown = false;
        std::shared_ptr<const AdaptedStatement> forDialect[2];
    };
    Entry* findOrAdd(const QString& sql);  // REQUIRES: unique lock held

    std::shared_mutex mutex_;
    QHash<QString, Entry> entries_;  // guarded by mutex_
};

}  // namespace db
