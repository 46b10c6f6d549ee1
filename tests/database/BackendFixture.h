// The backend a database test runs on, chosen by the test command: SQLite in
// memory, or the throw-away PostgreSQL server of the postgres_server fixture
// (a fresh database per test program, fresh schemas per test).
#pragma once

#include "database/ConnectionParams.h"
#include "database/Session.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

namespace testsupport {

bool onPostgres();
// Parameters of the backend under test (USER NAME is "station" on both).
db::ConnectionParams backendParams();
// The test server's administrator parameters (PostgreSQL only).
db::ConnectionParams adminParams();
// Script that stops, starts and restarts the test server (PostgreSQL only).
QString serverScript();
QString serverDir();

// Native DDL for a small table: columns given as "NAME TYPE" with TYPE one of
// NUMBER, TEXT, DATE, BYTES; `table` is schema-qualified (ZENIR_PCP.T).
QString createTableSql(const QString& table, const QString& columns);

class BackendTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The parameters the fixture's session opens with (backendParams()).
    virtual db::ConnectionParams sessionParams() { return backendParams(); }
    // Runs native DDL on the session.
    void native(const QString& sql) { session->executeScript(sql); }
    void createTable(const QString& table, const QString& columns) {
        native(createTableSql(table, columns));
    }
    // Creates a sequence starting at 1 (ZENIR_PCP.SQ_X or SQ_X).
    void createSequence(const QString& name);

    std::shared_ptr<db::Session> session;
};

}  // namespace testsupport
