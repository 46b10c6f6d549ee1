// Reading rows through a query: typed readers, nulls, dates, column kinds,
// duplicate column names, and the errors of a misused query.
#include "tests/database/BackendFixture.h"
#include "database/DatabaseError.h"
#include "database/Query.h"

#include <gtest/gtest.h>

using db::DatabaseError;
using db::FieldKind;
using db::Query;
using testsupport::BackendTest;

namespace {

// Columns cover each field kind. Row 1 holds a value in every column and row 2 holds NULL in all
// but ID, so the reading tests can check values and NULL defaults side by side.
class Reading : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        createTable(QStringLiteral("ZENIR_PCP.R"),
                    QStringLiteral("ID NUMBER, PESO NUMBER, NOME TEXT, DATA DATE, FOTO BYTES"));
        // One query is bound and run twice. The second run rebinds only what changes.
        Query q(session);
        q.setSql(
            QStringLiteral("INSERT INTO ZENIR_PCP.R (ID, PESO, NOME, DATA, FOTO) VALUES (:id, "
                           ":peso, :nome, :data, :foto)"));
        // Bound as "ID" against :id in the SQL, so parameter names match case-insensitively.
        q.ParamByName(QStringLiteral("ID")).setInteger(1);
        q.ParamByName(QStringLiteral("peso")).setFloat(12.345);
        q.ParamByName(QStringLiteral("nome")).setText(QStringLiteral("Caixa ç"));
        q.ParamByName(QStringLiteral("data"))
            .setDateTime(QDateTime(QDate(2026, 12, 16), QTime(8, 9, 10, 999)));
        // The explicit length 6 keeps the bytes after the leading zero byte, which the const char*
        // constructor alone would stop at.
        q.ParamByName(QStringLiteral("foto")).setBytes(QByteArray("\x00\x01\xff BM", 6));
        EXPECT_EQ(q.ExecSQL(), 1);
        // Rebinding to 2 and setting the rest NULL gives a second row that has only its key.
        q.ParamByName(QStringLiteral("id")).setInteger(2);
        for (const char* name : {"peso", "nome", "data", "foto"})
            q.ParamByName(QLatin1String(name)).setNull();
        EXPECT_EQ(q.ExecSQL(), 1);
    }
};

TEST_F(Reading, FieldsAreReadByNameWithTypedReaders) {
    Query q(session);
    q.setSql(QStringLiteral("SELECT ID, PESO, NOME, DATA, FOTO FROM ZENIR_PCP.R ORDER BY ID"));
    q.Open();
    // The count is known right after Open.
    ASSERT_EQ(q.RecordCount(), 2);
    // Field names also match case-insensitively.
    EXPECT_EQ(q.FieldByName(QStringLiteral("id")).AsInteger(), 1);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("Peso")).AsFloat(), 12.345);
    // A NUMBER read as text prints its shortest decimal form, not a padded one.
    EXPECT_EQ(q.FieldByName(QStringLiteral("PESO")).AsString(), QStringLiteral("12.345"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("nome")).AsString(), QStringLiteral("Caixa ç"));
    // Dates keep whole seconds, as Oracle's DATE does.
    EXPECT_EQ(q.FieldByName(QStringLiteral("DATA")).AsDateTime(),
              QDateTime(QDate(2026, 12, 16), QTime(8, 9, 10)));
    // Dates read as text use the DD/MM/YYYY HH24:MI:SS layout.
    EXPECT_EQ(q.FieldByName(QStringLiteral("DATA")).AsString(),
              QStringLiteral("16/12/2026 08:09:10"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FOTO")).AsBytes(), QByteArray("\x00\x01\xff BM", 6));

    // Kinds follow the declared column types, in select-list order.
    const FieldKind kinds[] = {FieldKind::Number, FieldKind::Number, FieldKind::Text,
                               FieldKind::Date, FieldKind::Bytes};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(q.Fields(c).kind(), kinds[c]) << c;

    // On the NULL row every typed reader returns its type's empty value rather than throwing.
    q.Next();
    ASSERT_FALSE(q.Eof());
    for (const char* name : {"PESO", "NOME", "DATA", "FOTO"}) {
        const db::Field f = q.FieldByName(QLatin1String(name));
        EXPECT_TRUE(f.IsNull()) << name;
        EXPECT_EQ(f.AsString(), QString()) << name;
        EXPECT_EQ(f.AsInteger(), 0) << name;
        EXPECT_FALSE(f.AsDateTime().isValid()) << name;
    }
    // Next past the last row sets Eof. First rewinds to row 1.
    q.Next();
    EXPECT_TRUE(q.Eof());
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
}

// These columns have no declared type, so their kind comes from the values they return.
TEST_F(Reading, ExpressionColumnsHaveTheKindOfTheirValues) {
    Query q(session);
    q.setSql(
        QStringLiteral("SELECT MAX(DATA) D, COUNT(*) N, MAX(NOME) T, TO_CHAR(MAX(DATA), "
                       "'YYYY-MM-DD HH24:MI:SS') C FROM ZENIR_PCP.R"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("D")).kind(), FieldKind::Date);
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).kind(), FieldKind::Number);
    EXPECT_EQ(q.FieldByName(QStringLiteral("T")).kind(), FieldKind::Text);
    // A text that looks like a date stays a text.
    EXPECT_EQ(q.FieldByName(QStringLiteral("C")).AsString(), QStringLiteral("2026-12-16 08:09:10"));
}

// A repeated name gets _1, _2, … counted per name, in select-list order. The comparison is
// case-insensitive, so x2 becomes X2_1. Names are reported in upper case.
TEST_F(Reading, DuplicateColumnNamesGetSuffixes) {
    Query q(session);
    q.setSql(QStringLiteral("SELECT 1 X1, 2 X1, 3 X2, 4 X1, 5 x2 FROM DUAL"));
    q.Open();
    EXPECT_EQ(q.FieldNames(), (QStringList{"X1", "X1_1", "X2", "X1_2", "X2_1"}));
    EXPECT_EQ(q.FieldByName(QStringLiteral("x1_1")).AsInteger(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("X2_1")).AsInteger(), 5);
}

// Each misuse must raise DatabaseError whose message names the parameter or field involved.
TEST_F(Reading, MisuseIsReportedWithTheNameInvolved) {
    Query q(session);
    q.setSql(QStringLiteral("SELECT NOME FROM ZENIR_PCP.R WHERE ID = :id AND NOME <> :nome"));
    q.ParamByName(QStringLiteral("id")).setInteger(1);
    try {
        // Opening with :nome unbound fails as Misuse before any row is read.
        q.Open();
        FAIL() << "opened with a parameter unbound";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::Misuse);
        EXPECT_TRUE(e.message().contains(QLatin1String("'nome'"))) << e.what();
    }
    // Asking for a parameter absent from the SQL throws as well.
    EXPECT_THROW(q.ParamByName(QStringLiteral("outro")), DatabaseError);
    q.ParamByName(QStringLiteral("nome")).setText(QStringLiteral("x"));
    // Once every parameter is bound, Open succeeds.
    q.Open();
    try {
        // PESO is not in this select list, so looking it up fails.
        q.FieldByName(QStringLiteral("PESO"));
        FAIL() << "unknown field found";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("PESO"))) << e.what();
    }
    q.setSql(QStringLiteral("SELECT NOME FROM ZENIR_PCP.R WHERE ID = 1"));
    q.Open();
    try {
        // A text that is not a number read with AsInteger throws, naming the field.
        q.FieldByName(QStringLiteral("NOME")).AsInteger();
        FAIL() << "a name read as a number";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("NOME"))) << e.what();
    }
}

// The error keeps the backend's message and the statement's first non-blank line, trimmed.
TEST_F(Reading, BackendErrorsCarryTheMessageAndTheStatementFirstLine) {
    Query q(session);
    // The leading newline and indentation check that the first line is found past blank space.
    q.setSql(QStringLiteral("\n  SELECT NAO_EXISTE\n  FROM ZENIR_PCP.R"));
    try {
        q.Open();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::Statement);
        EXPECT_TRUE(e.message().contains(QLatin1String("nao_existe"), Qt::CaseInsensitive))
            << e.what();
        EXPECT_EQ(e.statementFirstLine(), QStringLiteral("SELECT NAO_EXISTE"));
    }
}

}  // namespace
