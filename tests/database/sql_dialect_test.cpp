// Parameter discovery and the constructs the Oracle adaptation refuses; no
// database needed.
#include "database/DatabaseError.h"
#include "database/OracleDialect.h"
#include "database/SqlTokenizer.h"

#include <gtest/gtest.h>

using db::DatabaseError;

TEST(ParameterNames, FoundInOrderOnceAndNeverInsideLiteralsOrComments) {
    struct Case {
        const char* sql;
        QStringList expected;
    };
    const Case cases[] = {
        {"select * from t where a = :a and b = :B and c = :A", {"a", "B"}},
        {"select ':x' from t where y = :y", {"y"}},
        {"select 'it''s :x' from t where y = :y", {"y"}},
        {"select \"col:x\" from t where y = :y", {"y"}},
        {"select a::int, :b from t", {"b"}},
        {"select a -- where :commented\n from t where b = :b", {"b"}},
        {"select /* :c1 :c2 */ a from t where b = :b", {"b"}},
        {"select * from t where id = :1 and x = :2 and y = :1", {"1", "2"}},
        {"BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:empresa); END;", {"empresa"}},
        {"update t set a = :valor_1, b = :Valor_1", {"valor_1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::parameterNames(QString::fromUtf8(c.sql)), c.expected) << c.sql;
}

TEST(ParameterNames, UnterminatedTextIsAnError) {
    for (const char* sql :
         {"select 'abc from dual", "select \"abc from dual", "select /* x from dual"}) {
        try {
            db::parameterNames(QString::fromUtf8(sql));
            ADD_FAILURE() << sql;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::Misuse);
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("unterminated"))) << e.what();
        }
    }
}

TEST(OracleDialect, RefusesConstructsItDoesNotTranslateNamingThem) {
    struct Case {
        const char* sql;
        const char* named;
    };
    const Case cases[] = {
        {"select * from a, b where a.id = b.id(+)", "(+)"},
        {"select * from t where rownum < 2", "ROWNUM"},
        {"select decode(a, 1, 'x', 'y') from t", "DECODE"},
        {"select nvl2(a, 1, 2) from t", "NVL2"},
        {"select a from t minus select a from u", "MINUS"},
        {"select a from t where prior a = b", "PRIOR"},
        {"select a from t start with a = 1 connect by a = b", "CONNECT BY"},
        {"BEGIN x := 1; END;", ":="},
        {"BEGIN IF :a = 1 THEN NULL; END IF; END;", "IF"},
        {"select trim(leading '0' from a) from t", "TRIM(LEADING"},
        {"BEGIN zenir_pcp.pkg_lote_entrada.v_cancelando_impressao := 1; END;", ":="},
        {"select sysdate - interval '1' day from dual", "INTERVAL"},
    };
    for (const Case& c : cases) {
        for (auto dialect : {db::Dialect::Sqlite, db::Dialect::Postgres}) {
            try {
                db::adaptStatement(QString::fromUtf8(c.sql), dialect);
                ADD_FAILURE() << "accepted: " << c.sql;
            } catch (const DatabaseError& e) {
                EXPECT_EQ(e.kind(), DatabaseError::Kind::Unsupported) << e.what();
                EXPECT_TRUE(e.message().contains(QLatin1String(c.named))) << e.what();
            }
        }
    }
}

TEST(OracleDialect, BlocksBecomeOneStatementPerCallWithTheirOwnPlaceholders) {
    const auto a = db::adaptStatement(
        u"BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:empresa); ZENIR.SET_NLS_PARAMETERS; "
        u"UPDATE ZENIR_PCP.T SET A = :a WHERE B = :empresa; END;",
        db::Dialect::Postgres);
    ASSERT_TRUE(a.block);
    ASSERT_EQ(a.parts.size(), 3u);
    EXPECT_EQ(a.parts[0].sql, "SELECT ZENIR.PKG_ZENIR__SET_EMPRESA($1)");
    EXPECT_EQ(a.parts[0].params, std::vector<int>{0});
    EXPECT_EQ(a.parts[1].sql, "SELECT ZENIR.SET_NLS_PARAMETERS()");
    EXPECT_EQ(a.parts[2].params, (std::vector<int>{1, 0}));
    EXPECT_EQ(a.parameterNames, (QStringList{"empresa", "a"}));
}

TEST(OracleDialect, MoreThanOneStatementOutsideABlockIsAnError) {
    EXPECT_THROW(db::adaptStatement(u"delete t; delete u", db::Dialect::Sqlite), DatabaseError);
    EXPECT_NO_THROW(db::adaptStatement(u"delete t;", db::Dialect::Sqlite));
}
