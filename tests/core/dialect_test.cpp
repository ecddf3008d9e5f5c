/*
 * Pins the SQL text that the SQL Server and PostgreSQL dialects build, then runs the embedded
 * engine's upserts on a real table and checks the rows they leave. The text tests need no
 * connection and compare whole strings, so even a changed space fails them. The tests on the
 * embedded engine connect first, take the dialect from the store connection, fill an UpsertParts
 * with ready-made SQL pieces and execute what the dialect makes of them.
 */
#include <gtest/gtest.h>

#include "core/data_modules.h"
#include "core/db/dialect.h"
#include "tests/support/rows.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

TEST(Dialect, SqlServerText) {
  const db::Dialect& d = db::SqlServer();
  EXPECT_EQ(d.NoLock(), " WITH (NOLOCK)");
  // The row limit goes right after SELECT as TOP, so the suffix for the end of the query stays
  // empty.
  EXPECT_EQ(d.TopPrefix(200), "TOP(200) ");
  EXPECT_EQ(d.LimitSuffix(200), "");
  EXPECT_EQ(d.SpidQuery(), "SELECT @@SPID AS SPID");
  EXPECT_EQ(d.CurrentTimestampQuery(), "SELECT current_timestamp as SDate");
  // The pieces go into the statement as they stand: the condition brings its own leading space and
  // the WHERE keyword, and the values arrive already quoted.
  const db::UpsertParts row{.table = "t",
                            .probe = "*",
                            .where = " WHERE k = '1'",
                            .assignments = "v = 'x'",
                            .columns = "k, v",
                            .values = "'1','x'"};
  std::string upsert;
  d.AppendUpdateOrInsert(upsert, row);
  EXPECT_EQ(upsert,
            "IF EXISTS ( SELECT * FROM t WITH (NOLOCK) WHERE k = '1' ) UPDATE t SET v = 'x' WHERE k = '1' ELSE INSERT "
            "INTO t ( k, v ) VALUES ( '1','x')");
  std::string missing;
  d.AppendInsertIfMissing(missing, row);
  EXPECT_EQ(missing,
            "IF NOT EXISTS ( SELECT * FROM t WITH (NOLOCK) WHERE k = '1' ) INSERT INTO t ( k, v ) VALUES ( '1','x')");
  EXPECT_EQ(d.SessionSetup(), std::vector<std::string>{"SET XACT_ABORT ON"});
  // Marking the row as single must not alter the SQL Server text.
  db::UpsertParts single = row;
  single.single_row = true;
  std::string same;
  d.AppendUpdateOrInsert(same, single);
  EXPECT_EQ(same, upsert);
}

// The server text of the ODBC test road: names quoted as the server folds
// them, literals, comments and function bodies as written.
TEST(Dialect, PostgresRendersNamesAndLikeOutsideLiterals) {
  const db::Dialect& d = db::PostgresDialect();
  // PostgreSQL folds unquoted names to lower case, so [RecID] must become "recid" to match a
  // column created as RecID, while a bare SvrTrig can stay. COLLATE belongs to the left operand
  // and so comes before NOT. An unclosed bracket is left as it is.
  const struct {
    const char* sql;
    const char* server;
  } cases[] = {
      {"SELECT [RecID], [Text1] FROM SvrTrig WHERE [CO] = 'A'",
       "SELECT \"recid\", \"text1\" FROM SvrTrig WHERE \"co\" = 'A'"},
      {"UPDATE t SET [Desc] = '[Desc] it''s [x]'", "UPDATE t SET \"desc\" = '[Desc] it''s [x]'"},
      {"SELECT 1 -- [a] it's\nFROM [T] /* [b] ' */", "SELECT 1 -- [a] it's\nFROM \"t\" /* [b] ' */"},
      {"SELECT \"[Q]\" FROM [A\"B]", "SELECT \"[Q]\" FROM \"a\"\"b\""},
      {"WHERE [TxTp] LIKE 'BEE%' OR x NOT  LIKE 'Y[1]%'",
       "WHERE \"txtp\" COLLATE \"C\" ILIKE 'BEE%' OR x COLLATE \"C\" NOT ILIKE 'Y[1]%'"},
      {"SELECT unlike, likely, [LIKE] FROM t", "SELECT unlike, likely, \"like\" FROM t"},
      {"AS $$SELECT [x], 'y$$", "AS $$SELECT [x], 'y$$"},
      {"SELECT [open", "SELECT [open"},
  };
  for (const auto& c : cases) EXPECT_EQ(d.Render(c.sql), c.server) << c.sql;
  EXPECT_EQ(d.ExecProcedure("DEB_Get_BalanceDue", {"CO", "Days"}), "SELECT * FROM DEB_Get_BalanceDue(:CO, :Days)");
  EXPECT_EQ(d.ExecProcedure("p", {}), "SELECT * FROM p()");
  // SQL Server and the embedded engine take the text as it is.
  for (const db::Dialect* same : {&db::SqlServer(), &db::SqliteDialect()})
    EXPECT_EQ(same->Render(cases[0].sql), cases[0].sql);
}

// The test support reads a union of mixed columns on the server as text.
TEST(Dialect, ServerRowsQueryReadsUnionItemsAsText) {
  // Without a UNION the query passes unchanged. In a union, commas inside literals and parentheses
  // must not split an item, nor may the FROM of a subquery end the select list.
  EXPECT_EQ(test::ServerRowsQuery("SELECT a, b FROM t ORDER BY 1"), "SELECT a, b FROM t ORDER BY 1");
  EXPECT_EQ(test::ServerRowsQuery("SELECT 'D', CO, x || '/' || y FROM t WHERE k IN (1, 2) UNION ALL "
                                  "SELECT 'S,', f(a, b), (SELECT max(n) FROM u) FROM v ORDER BY 1, 2"),
            "SELECT CAST('D' AS TEXT), CAST(CO AS TEXT), CAST(x || '/' || y AS TEXT) FROM t WHERE k IN (1, 2) UNION "
            "ALL SELECT CAST('S,' AS TEXT), CAST(f(a, b) AS TEXT), CAST((SELECT max(n) FROM u) AS TEXT) FROM v "
            "ORDER BY 1, 2");
  // Uncast, PostgreSQL would try to read 'x' as an integer to match the 1 and fail.
  EXPECT_EQ(test::ServerRowsQuery("SELECT 1 UNION SELECT 'x'"),
            "SELECT CAST(1 AS TEXT) UNION SELECT CAST('x' AS TEXT)");
}

// GoogleTest refuses TEST and TEST_F under one suite name, so the tests that need the fixture
// can't join the Dialect suite.
class DialectRun : public test::CoreTest {};

// The embedded forms do what the SQL Server text does.
TEST_F(DialectRun, UpsertAndInsertIfMissingOnEmbeddedEngine) {
  ASSERT_TRUE(ConnectAll());
  db::Connection& c = StoreDB();
  c.ExecuteBatch("CREATE TABLE t (k TEXT COLLATE SQLSRV PRIMARY KEY, v TEXT)");
  auto run = [&](bool upsert, const std::string& v) {
    // The key is written as 'A' but looked up as 'a ', so a second call finds the row only because
    // the column's collation ignores case and trailing spaces.
    const std::string assignment = "v = '" + v + "'", values = "'A','" + v + "'";
    const db::UpsertParts row{.table = "t",
                              .probe = "*",
                              .where = " WHERE k = 'a '",
                              .assignments = assignment,
                              .columns = "k, v",
                              .values = values};
    std::string sql;
    upsert ? c.dialect().AppendUpdateOrInsert(sql, row) : c.dialect().AppendInsertIfMissing(sql, row);
    c.ExecuteBatch(sql + " ;");
  };
  auto rows = [&] { return c.Query("SELECT k, v FROM t"); };
  run(false, "first");
  run(false, "second");  // present: not inserted again
  ASSERT_EQ(rows().RowCount(), 1u);
  EXPECT_EQ(rows().Get(0, "v").AsString(), "first");
  // The value looks like a VALUES clause, yet must be stored as plain text.
  run(true, "VALUES (x)");
  ASSERT_EQ(rows().RowCount(), 1u);
  EXPECT_EQ(rows().Get(0, "K").AsString(), "A");
  EXPECT_EQ(rows().Get(0, "v").AsString(), "VALUES (x)");
  EXPECT_EQ(c.Query("SELECT COUNT(*) AS n FROM t WHERE k = 'a  '").Get(0, "n").AsInteger(), 1);
}

// One statement for a row found by its own keys: the found row is updated
// in place (its row key kept), a new one gets a new key, others stay.
TEST_F(DialectRun, SingleRowUpsertOnEmbeddedEngineIsOneStatement) {
  ASSERT_TRUE(ConnectAll());
  db::Connection& c = StoreDB();
  // This row takes RecID 1, so the first one the upsert adds gets 2.
  c.ExecuteBatch(
      "CREATE TABLE t (RecID INTEGER PRIMARY KEY AUTOINCREMENT, k TEXT COLLATE SQLSRV, v TEXT);"
      "INSERT INTO t (k, v) VALUES ('B', 'other')");
  auto run = [&](const std::string& key, const std::string& v) {
    const std::string assignment = "v = '" + v + "'", where = " WHERE k = '" + key + "'", values = "'A','" + v + "'";
    const db::UpsertParts row{.table = "t",
                              .probe = "[RecID]",
                              .where = where,
                              .assignments = assignment,
                              .columns = "k, v",
                              .values = values,
                              .single_row = true};
    std::string sql;
    c.dialect().AppendUpdateOrInsert(sql, row);
    // No key or value used here holds a semicolon, so one in the text would mean a second
    // statement.
    EXPECT_EQ(sql.find(';'), std::string::npos) << sql;
    c.ExecuteBatch(sql + " ;");
  };
  run("A", "first");
  // Matches the stored 'A' and changes only v. A delete and new insert would show up as RecID 3.
  run("a ", "second");
  EXPECT_EQ(test::QueryRows(c, "SELECT RecID, k, v FROM t ORDER BY RecID"), "1|B|other;2|A|second");
}

}  // namespace
}  // namespace tarvo
