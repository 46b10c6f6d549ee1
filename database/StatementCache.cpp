/*
 * A single process-wide cache maps SQL text to its adapted statement for each dialect and to its
 * parameter names. Lookups take a shared lock. On a miss, the work is done without the lock and
 * then stored under an exclusive lock. When two threads miss at once, the first stored result is
 * the one kept and returned.
 */
#include "database/StatementCache.h"

#include "database/SqlTokenizer.h"

#include <mutex>

namespace db {

StatementCache& StatementCache::instance() {
    static StatementCache cache;
    return cache;
}

// The caller holds the exclusive lock. When the cache is full, the whole map is dropped rather
// than one entry.
StatementCache::Entry* StatementCache::findOrAdd(const QString& sql) {
    auto it = entries_.find(sql);
    if (it != entries_.end()) return &it.value();
    if (entries_.size() >= kCapacity) entries_.clear();
    return &entries_.insert(sql, Entry{}).value();
}

std::shared_ptr<const AdaptedStatement> StatementCache::adapted(const QString& sql,
                                                                Dialect dialect) {
    const int d = static_cast<int>(dialect);
    {
        std::shared_lock lock(mutex_);
        auto it = entries_.constFind(sql);
        if (it != entries_.constEnd() && it->forDialect[d]) return it->forDialect[d];
    }
    auto made = std::make_shared<const AdaptedStatement>(adaptStatement(sql, dialect));
    std::unique_lock lock(mutex_);
    Entry* e = findOrAdd(sql);
    // Keeping the first stored result means every caller shares one object. The copy just made is
    // dropped when it is not stored.
    if (!e->forDialect[d]) e->forDialect[d] = made;
    if (!e->namesKnown) {
        e->names = made->parameterNames;
        e->namesKnown = true;
    }
    return e->forDialect[d];
}

QStringList StatementCache::parameterNames(const QString& sql) {
    {
        std::shared_lock lock(mutex_);
        auto it = entries_.constFind(sql);
        if (it != entries_.constEnd() && it->namesKnown) return it->names;
    }
    QStringList names = db::parameterNames(sql);
    std::unique_lock lock(mutex_);
    Entry* e = findOrAdd(sql);
    e->names = names;
    e->namesKnown = true;
    return names;
}

}  // namespace db
