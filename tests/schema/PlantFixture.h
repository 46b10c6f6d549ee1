// A plant database on the backend under test: the fixture's fresh session
// with the plant's migrations applied (and the demo plant when asked), plus
// small helpers to run Oracle-dialect statements with named values.
#pragma once

#include "tests/database/BackendFixture.h"
#include "database/Value.h"

#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

namespace testsupport {

using Bindings = std::vector<std::pair<const char*, db::Value>>;

// Runs a statement on `session` with its parameters bound by name; returns
// the rows (empty for statements without rows).
std::vector<std::vector<db::Value>> run(const std::shared_ptr<db::Session>& session,
                                        const QString& sql, const Bindings& bindings = {});
db::Value one(const std::shared_ptr<db::Session>& session, const QString& sql,
              const Bindings& bindings = {});

// Writes an event row without pre-label on `line` (null: no line) at `at`;
// returns its id.
qint64 addEvent(const std::shared_ptr<db::Session>& session, const db::Value& line,
                const QDateTime& at, const QString& message);

class PlantTest : public BackendTest {
protected:
    void SetUp() override;
    std::vector<std::vector<db::Value>> run(const QString& sql, const Bindings& b = {}) {
        return testsupport::run(session, sql, b);
    }
    db::Value one(const QString& sql, const Bindings& b = {}) {
        return testsupport::one(session, sql, b);
    }
    qint64 addEvent(const db::Value& line, const QDateTime& at, const QString& message) {
        return testsupport::addEvent(session, line, at, message);
    }
};

class DemoPlantTest : public PlantTest {
protected:
    void SetUp() override;
};

}  // namespace testsupport
