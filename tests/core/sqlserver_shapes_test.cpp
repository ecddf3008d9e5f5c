// The marked dialect gives, for every construct, exactly the SQL Server
// dialect's text and the embedded dialect's text; an embedded connection on
// the seam runs the embedded text; shapes hide every value.
#include "tests/support/sqlserver_shapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/db/connection.h"
#include "core/db/sqlite/sqlite_connection.h"
#include "core/schema.h"
#include "core/toolkit.h"
#include "tests/support/test_support.h"

namespace tarvo::test {
namespace {

// compose is called once with the marked dialect and once with each real one, so its result may
// depend on nothing but the dialect passed in.
struct MarkedCase {
  const char* name;
  std::function<std::string(const db::Dialect&)> compose;
};

// The brand id holds the characters that end an SQL block comment, so splitting a marked text also
// has to cope with them inside a literal. The parts are composed pieces: where brings its leading
// blank and keyword, and values bring their quotes.
db::UpsertParts ShapesUpsertRow(bool single_row) {
  db::UpsertParts row;
  row.table = "[STKBrands]";
  row.where = " WHERE [CO] = '01' AND [BrandID] = 'a*/b'";
  row.assignments = "[BrandName] = 'x'";
  row.columns = "[CO], [BrandID], [BrandName]";
  row.values = "'01','a*/b','x'";
  row.single_row = single_row;
  return row;
}

const MarkedCase kMarkedCases[] = {
    {"NoLock", [](const db::Dialect& d) { return "SELECT * FROM T" + d.NoLock() + " WHERE a = 1"; }},
    {"RowLimit", [](const db::Dialect& d) { return "SELECT " + d.TopPrefix(5) + "a FROM T" + d.LimitSuffix(5); }},
    {"UpdateOrInsert",
     [](const db::Dialect& d) {
       // The dialect appends to the string it is given, so each compose starts from an empty one.
       std::string out;
       d.AppendUpdateOrInsert(out, ShapesUpsertRow(false));
       return out;
     }},
    {"UpdateOrInsertOneRow",
     [](const db::Dialect& d) {
       std::string out;
       d.AppendUpdateOrInsert(out, ShapesUpsertRow(true));
       return out;
     }},
    {"InsertIfMissing",
     [](const db::Dialect& d) {
       std::string out;
       d.AppendInsertIfMissing(out, ShapesUpsertRow(false));
       return out;
     }},
    {"Timestamp", [](const db::Dialect& d) { return d.CurrentTimestampQuery(); }},
    {"SessionId", [](const db::Dialect& d) { return d.SpidQuery(); }},
    {"Procedure",
     [](const db::Dialect& d) {
       return d.ExecProcedure("P", {"A", "B"});
     }},
    {"ComposedRead",
     [](const db::Dialect& d) {
       // Top comes before OrderBy here and the key holds a quote, so call order and quoting are
       // covered on the marked dialect too.
       return Select("[BrandName]")
           .From("STKBrands")
           .Where(SqlRow::Bracketed().Text("CO", "0'1"))
           .Top(3)
           .OrderBy("[BrandID]")
           .Sql(d);
     }},
    {"HintInsideAnUpsert",
     [](const db::Dialect& d) {
       db::UpsertParts row = ShapesUpsertRow(false);
       // The hint sits inside the values of the upsert, so one dialect-dependent part lies within
       // another. Splitting must settle both, or a piece of the other dialect would remain in the
       // text.
       const std::string read = "(SELECT [X] FROM [Y]" + d.NoLock() + ")";
       row.values = read;
       std::string out;
       d.AppendUpdateOrInsert(out, row);
       return out;
     }},
};

class MarkedDialectCases : public ::testing::TestWithParam<MarkedCase> {};

// One marked text must yield both forms, each equal to what the real dialect composes directly.
TEST_P(MarkedDialectCases, GivesEachDialectsOwnText) {
  const std::string marked = GetParam().compose(MarkedDialect());
  EXPECT_EQ(SqlServerTextOf(marked), GetParam().compose(db::SqlServer()));
  EXPECT_EQ(EmbeddedTextOf(marked), GetParam().compose(db::SqliteDialect()));
}

INSTANTIATE_TEST_SUITE_P(Constructs, MarkedDialectCases, ::testing::ValuesIn(kMarkedCases), CaseName());

// sql is the statement as sent; shape is the same statement with its values hidden.
struct ShapeCase {
  const char* name;
  const char* sql;
  const char* shape;
};

// A literal becomes 'v' and a number becomes 0, decimals and hex included. A doubled quote does
// not end a literal, so 'O''Brien;x' is a single 'v'. Rows are compared after hiding: ( 'x',1) and
// ( 'y',2) both become ( 'v',0) and fold into one, while ( NULL) differs from ( 'v') and stays.
const ShapeCase kShapeCases[] = {
    {"LiteralsAndNumbers", "SELECT * FROM T WHERE [Text1] = 'O''Brien;x' AND Qty = 12.5 AND [CO] = N'01'",
     "SELECT * FROM T WHERE [Text1] = 'v' AND Qty = 0 AND [CO] = N'v'"},
    {"NamesKeepTheirDigits", "SELECT Text3, [Col 2] FROM T2 WITH (NOLOCK)",
     "SELECT Text3, [Col 2] FROM T2 WITH (NOLOCK)"},
    {"BlanksAsOne", "UPDATE T\r\n  SET a = 'x\r\ny'\t WHERE b = 0x1F ", "UPDATE T SET a = 'v' WHERE b = 0"},
    {"RepeatedRowsAsOne", "INSERT INTO T ( a, b ) VALUES ( 'x',1), ( 'y',2), ( 'z',3)",
     "INSERT INTO T ( a, b ) VALUES ( 'v',0)"},
    {"RowsOfOtherShapesKept", "INSERT INTO T ( a ) VALUES ( 'x'), ( NULL)",
     "INSERT INTO T ( a ) VALUES ( 'v'), ( NULL)"},
    {"InListAsOneItem", "SELECT a FROM T WHERE b IN ('1','2','3') AND c IN (SELECT d FROM U)",
     "SELECT a FROM T WHERE b IN ('v') AND c IN (SELECT d FROM U)"},
    {"ParametersAsVariables", "EXEC P :CO, :Branch", "EXEC P @CO, @Branch"},
};

class StatementShapeCases : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(StatementShapeCases, HidesValuesOnly) { EXPECT_EQ(StatementShape(GetParam().sql), GetParam().shape); }

INSTANTIATE_TEST_SUITE_P(Shapes, StatementShapeCases, ::testing::ValuesIn(kShapeCases), CaseName());

TEST(SqlServerShapesBatch, CutsAtSemicolonsOutsideLiteralsAndNames) {
  // Statements come back without the blanks around them, and the empty one between the last two
  // semicolons is dropped. The semicolons in 'x;y' and [U;V] do not cut.
  EXPECT_EQ(BatchStatements("UPDATE T SET a = 'x;y' ;\r\nDELETE FROM [U;V] ; ;"),
            (std::vector<std::string>{"UPDATE T SET a = 'x;y'", "DELETE FROM [U;V]"}));
}

// An embedded connection opened on the seam composes with the marked dialect
// and runs the embedded text; a procedure's stand-in runs with the engine's
// own dialect.
TEST(SqlServerShapesSeam, EmbeddedConnectionRunsTheEmbeddedText) {
  TempDir dir;
  CreateEmbeddedDatabase(dir.File("store.db"), "company");
  // The setting is global and must be made before the connection is opened, which then reports the
  // marked dialect as its own.
  db::SetEmbeddedDialect(&MarkedDialect());
  // The destructor resets the global even when the ASSERT below leaves the test early; otherwise
  // later tests would open their connections on the marked dialect. It is declared before c, so
  // the connection is gone first.
  struct Restore {
    ~Restore() { db::SetEmbeddedDialect(nullptr); }
  } restore;
  auto c = OpenEmbedded(dir.path(), "store.db");
  ASSERT_EQ(&c->dialect(), &MarkedDialect());
  const SqlRow keys = SqlRow::Bracketed().Text("CO", "01").Text("BrandID", "A");
  // The first pass finds no row and inserts Acme; the second finds the key and updates the name.
  // The read allows five rows, so a second insert would show up as an extra one.
  for (const char* name : {"Acme", "Acme Two"}) {
    const SqlRow set = SqlRow::Bracketed().Text("BrandName", name);
    SqlRow insert = SqlRow::Bracketed().Text("CO", "01").Text("BrandID", "A").Text("BrandName", name);
    std::string sql;
    AppendUpsert(sql, c->dialect(),
                 {.table = "[STKBrands]", .keys = keys, .insert = insert, .set = &set, .probe = "[BrandID]"});
    c->ExecuteBatch(sql);
  }
  EXPECT_EQ(QueryRows(*c, Select("[CO], [BrandID], [BrandName]").From("STKBrands").Top(5).Sql(c->dialect())),
            "01|A|Acme Two");
  const db::Dialect* inside = nullptr;
  // The procedure notes the dialect its connection shows during the call. The checks afterwards
  // expect the engine's own dialect inside and the marked one back in place once the call has
  // returned.
  db::RegisterEmbeddedProcedure("SHAPES_TEST_PROC", [&](db::Connection& conn, const db::Params&) {
    inside = &conn.dialect();
    return conn.Query("SELECT 1 AS n");
  });
  c->CallProcedure("SHAPES_TEST_PROC", {});
  EXPECT_EQ(inside, &db::SqliteDialect());
  EXPECT_EQ(&c->dialect(), &MarkedDialect());
}

// Bound statements split as their texts do: each value goes with its marker
// (two update-or-inserts in one text, and one whose value holds a marked
// read), so either form rendered reads as that dialect composes it.
TEST(SqlServerShapesBound, EachValueGoesWithItsMarker) {
  // The id holds a question mark, the usual parameter marker, and a quote. Neither may be mistaken
  // for SQL when values are matched to their markers.
  const SqlRow keys = SqlRow::Bracketed().Text("CO", "01").Text("BrandID", "a?'b");
  const SqlRow set = SqlRow::Bracketed().Text("BrandName", "x").Flag("Active", true);
  auto compose = [&](const db::Dialect& d) {
    const std::string read = "(SELECT MAX([X]) FROM [Y]" + d.NoLock() + ")";
    // BrandName takes a subquery through Sql, so it is statement text with a hint of its own among
    // the bound values.
    const SqlRow insert =
        SqlRow::Bracketed().Text("CO", "01").Text("BrandID", "a?'b").Sql("BrandName", read).Flag("Active", true);
    db::Statement st = UpsertStatement(d, "[STKBrands]", keys, set, insert);
    // The semicolon separates the two upserts. Their values follow one another in a single
    // statement, so a slip in the first would shift every value of the second.
    st.Text() += ";";
    st.Append(UpsertStatement(d, "[STKBrands]", keys, set, insert, true));
    return st;
  };
  const db::Statement marked = compose(MarkedDialect());
  EXPECT_EQ(SqlServerStatementOf(marked).Render(), compose(db::SqlServer()).Render());
  EXPECT_EQ(EmbeddedStatementOf(marked).Render(), compose(db::SqliteDialect()).Render());
  // Values left over without a marker need not show in the rendered text; the count reveals them.
  EXPECT_EQ(EmbeddedStatementOf(marked).ValueCount(), compose(db::SqliteDialect()).ValueCount());
}

// Statements with bound values run on the seam are recorded in their SQL
// Server form with their values, and the engine runs the embedded form with
// the values in place.
TEST(SqlServerShapesSeam, RecordsBoundInsertsAndUpdateOrInserts) {
  TempDir dir;
  CreateEmbeddedDatabase(dir.File("store.db"), "company");
  // The recorder is made after the database has been created and before the connection is opened,
  // so the list checked below holds the two statements of this test and no schema text.
  SqlServerTexts texts;
  auto c = OpenEmbedded(dir.path(), "store.db");
  const SqlRow insert = SqlRow::Bracketed().Text("CO", "01").Text("BrandID", "A").Text("BrandName", "O'Neil");
  db::Statement add;
  AppendInsert(add, "[STKBrands]", insert);
  c->Execute(add);
  const SqlRow keys = SqlRow::Bracketed().Text("CO", "01").Text("BrandID", "A");
  const SqlRow set = SqlRow::Bracketed().Text("BrandName", "Two");
  const SqlRow row = SqlRow::Bracketed().Text("CO", "01").Text("BrandID", "A").Text("BrandName", "Two");
  // The upsert that runs and the one expected come from the same rows and differ in the dialect
  // alone.
  auto upsert = [&](const db::Dialect& d) {
    db::Statement st;
    AppendUpsert(st, d, {.table = "[STKBrands]", .keys = keys, .insert = row, .set = &set, .probe = "[BrandID]"});
    return st;
  };
  c->Execute(upsert(c->dialect()));
  db::Statement server_add;
  AppendInsert(server_add, "[STKBrands]", insert);
  // The order counts: first the insert, then the upsert, both in SQL Server form with their values
  // filled in.
  EXPECT_EQ(texts.Statements(), (std::vector<std::string>{server_add.Render(), upsert(db::SqlServer()).Render()}));
  // The single row with the new name shows that the engine really ran both: the insert made the
  // row and the upsert changed O'Neil to Two.
  EXPECT_EQ(QueryRows(*c, "SELECT CO, BrandID, BrandName FROM STKBrands"), "01|A|Two");
}

}  // namespace
}  // namespace tarvo::test
