// Statements with bound values (db::Statement) on both engines: a row
// written bound holds in every column what the same statement written with
// literals holds; the rendered text is the literal statement; kept
// statements take new values, survive a failing row and end with the
// connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/db/connection.h"
#include "core/db/sqlite/sqlite_connection.h"
#include "core/db/statement.h"
#include "core/strings.h"
#include "tests/support/engines.h"
#include "tests/support/test_support.h"

namespace tarvo::db {
namespace {

using test::Engine;
using test::EngineName;

class BoundEngineFixture {
 protected:
  void PrepareBound(Engine engine) {
    if (engine == Engine::kSqlite) {
      spec_.connector = "SQLite";
      spec_.host = dir_.path();
      spec_.database = "bound.db";
      CreateSqliteDatabase(dir_.File("bound.db"), "");
      return;
    }
    if (!test::FindOdbcTestSpec(&spec_)) return;
  }
  std::unique_ptr<Connection> OpenBound() const {
    auto c = CreateConnection(spec_.connector);
    c->Open(spec_);
    return c;
  }
  // A fresh table of every kind of column a composed statement writes.
  static void MakeTable(Connection& c, const std::string& table) {
    c.ExecuteBatch("DROP TABLE IF EXISTS " + table);
    c.ExecuteBatch("CREATE TABLE " + table +
                   " (id INTEGER PRIMARY KEY, code VARCHAR(20), qty INTEGER, price DOUBLE PRECISION,"
                   " amount NUMERIC(14,4), flag INTEGER, note TEXT)");
  }

  test::TempDir dir_;
  ConnectSpec spec_;
};

// One row as the composer writes it: each value typed.
struct BoundRow {
  const char* name;
  int64_t id;
  std::optional<std::string> code;
  int64_t qty;
  double price, amount;
  bool flag;
  std::optional<std::string> note;
  const char* rendered;  // the values as the literal statement writes them
};

std::string LongNote() {
  std::string t;
  for (int i = 0; t.size() < 9000; ++i) t += static_cast<char>('a' + i % 26);
  return t;
}

const BoundRow kBoundRows[] = {
    {"Plain", 1, "A1", 12, 12.5, 3.25, true, "x", "'1', 'A1', '12', '12.5', '3.25', -1, 'x'"},
    {"QuotesAndMarkers", 2, "O'Brien?", -3, -0.000123, -1.5, false, "?; -- ' ?",
     "'2', 'O''Brien?', '-3', '-0.000123', '-1.5', 0, '?; -- '' ?'"},
    {"Nulls", 3, std::nullopt, 0, 0, 0, false, std::nullopt, "'3', NULL, '0', '0', '0', 0, NULL"},
    {"WideNumbers", 4, "007", 2147483647, 123456789012345.0, 1.0 / 3.0, true, "",
     "'4', '007', '2147483647', '123456789012345', '0.333333333333333', -1, ''"},
    {"LongText", 5, "", 1, 1e-7, 100.1, false, LongNote(), nullptr},
};

// The row's INSERT with its values bound.
Statement InsertOf(const std::string& table, const BoundRow& r) {
  Statement st("INSERT INTO " + table + " (id, code, qty, price, amount, flag, note) VALUES (");
  st.AddInteger(r.id).Text() += ", ";
  r.code ? st.AddText(*r.code) : st.AddNull();
  st.Text() += ", ";
  st.AddInteger(r.qty).Text() += ", ";
  st.AddFloat(r.price).Text() += ", ";
  st.AddFloat(r.amount).Text() += ", ";
  st.AddFlag(r.flag).Text() += ", ";
  r.note ? st.AddText(*r.note) : st.AddNull();
  st.Text() += ")";
  return st;
}

// Every column of a table's rows, NULL told apart from "", and on the
// embedded engine the class each value is stored as.
std::string Dump(Connection& c, const std::string& table, bool storage) {
  std::string sql = "SELECT id, code, qty, price, amount, flag, note";
  if (storage)
    sql +=
        ", typeof(id) AS t1, typeof(code) AS t2, typeof(qty) AS t3, typeof(price) AS t4, typeof(amount) AS t5,"
        " typeof(flag) AS t6, typeof(note) AS t7";
  ResultSet rs = c.Query(sql + " FROM " + table + " ORDER BY id");
  std::string out;
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    for (size_t i = 0; i < rs.ColumnCount(); ++i) {
      const Field f = rs.Get(r, i);
      out += f.IsNull() ? std::string("<null>") : f.AsString();
      out += "|";
    }
    out += "\n";
  }
  return out;
}

class BoundRowTest : public ::testing::TestWithParam<std::tuple<Engine, BoundRow>>, protected BoundEngineFixture {
 protected:
  void SetUp() override { PrepareBound(std::get<0>(GetParam())); }
};

TEST_P(BoundRowTest, BoundRowEqualsTheLiteralRow) {
  const BoundRow& r = std::get<1>(GetParam());
  const bool sqlite = std::get<0>(GetParam()) == Engine::kSqlite;
  const std::string lit = LowerCase(std::string("bnd_lit_") + r.name), bound = LowerCase(std::string("bnd_") + r.name);
  auto conn = OpenBound();
  MakeTable(*conn, lit);
  MakeTable(*conn, bound);
  const Statement as_literal = InsertOf(lit, r);
  if (r.rendered) {
    EXPECT_EQ(as_literal.Render(),
              "INSERT INTO " + lit + " (id, code, qty, price, amount, flag, note) VALUES (" + r.rendered + ")");
  }
  conn->ExecuteBatch(as_literal.Render());
  conn->Execute(InsertOf(bound, r));
  const std::string want = Dump(*conn, lit, sqlite);
  EXPECT_EQ(Dump(*conn, bound, sqlite), want);
  EXPECT_NE(want, "");
  conn->ExecuteBatch("DROP TABLE " + lit);
  conn->ExecuteBatch("DROP TABLE " + bound);
}

INSTANTIATE_TEST_SUITE_P(Engines, BoundRowTest,
                         ::testing::Combine(::testing::Values(Engine::kSqlite, Engine::kOdbc),
                                            ::testing::ValuesIn(kBoundRows)),
                         [](const auto& p) {
                           return EngineName(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
                         });

class BoundEngineTest : public ::testing::TestWithParam<Engine>, protected BoundEngineFixture {
 protected:
  void SetUp() override { PrepareBound(GetParam()); }
};

// One text run with several sets of values, a failing set among them, in a
// unit of work and outside, then after the connection was made again.
TEST_P(BoundEngineTest, KeptStatementTakesEachSetOfValues) {
  auto conn = OpenBound();
  MakeTable(*conn, "bnd_kept");
  auto insert = [](int64_t id, const std::string& code) {
    Statement st("INSERT INTO bnd_kept (id, code, note) VALUES (");
    st.AddInteger(id).Text() += ", ";
    st.AddText(code).Text() += ", '?')";  // a ? in a literal is no marker
    return st;
  };
  conn->Execute(insert(1, "a"));
  conn->Execute(insert(2, "b"));
  try {
    conn->Execute(insert(1, "again"));
    ADD_FAILURE() << "a second row of key 1";
  } catch (const DbError& e) {
    EXPECT_EQ(e.Kind(), DbErrorKind::kStatement) << e.what();
  }
  {
    Transaction t(*conn);
    conn->Execute(insert(3, "c"));
    conn->Execute(insert(4, "d"));
    t.Commit();
  }
  {
    Transaction t(*conn);
    conn->Execute(insert(5, "rolled back"));
  }
  conn->Close();
  conn->Open(spec_);
  conn->Execute(insert(6, "f"));
  EXPECT_EQ(Dump(*conn, "bnd_kept", false),
            "1|a|<null>|<null>|<null>|<null>|?|\n2|b|<null>|<null>|<null>|<null>|?|\n"
            "3|c|<null>|<null>|<null>|<null>|?|\n4|d|<null>|<null>|<null>|<null>|?|\n"
            "6|f|<null>|<null>|<null>|<null>|?|\n");
  conn->ExecuteBatch("DROP TABLE bnd_kept");
}

// A text of two statements takes its values in marker order across both:
// the update touches the row when it exists, the insert adds it otherwise.
TEST_P(BoundEngineTest, ValuesFollowTheMarkersAcrossStatements) {
  auto conn = OpenBound();
  MakeTable(*conn, "bnd_two");
  auto upsert = [](int64_t id, const std::string& note) {
    Statement st("UPDATE bnd_two SET note = ");
    st.AddText(note).Text() += " WHERE id = ";
    st.AddInteger(id).Text() += " ;\r\nINSERT INTO bnd_two (id, note) SELECT ";
    st.AddInteger(id).Text() += ", ";
    st.AddText(note).Text() += " WHERE NOT EXISTS (SELECT id FROM bnd_two WHERE id = ";
    st.AddInteger(id).Text() += ")";
    return st;
  };
  conn->Execute(upsert(7, "first"));
  conn->Execute(upsert(8, "other"));
  conn->Execute(upsert(7, "second; -- '?'"));
  ResultSet rs = conn->Query("SELECT id, note FROM bnd_two ORDER BY id");
  ASSERT_EQ(rs.RowCount(), 2u);
  EXPECT_EQ(rs.Get(0, "note").AsString(), "second; -- '?'");
  EXPECT_EQ(rs.Get(1, "note").AsString(), "other");
  conn->ExecuteBatch("DROP TABLE bnd_two");
}

// Each statement of a text is prepared as it comes to run: a later one may
// use the table an earlier one makes; run again, the text makes it anew.
TEST_P(BoundEngineTest, LaterStatementUsesTheTableAnEarlierOneMakes) {
  auto conn = OpenBound();
  MakeTable(*conn, "bnd_made_into");
  conn->ExecuteBatch("DROP TABLE IF EXISTS bnd_made");
  auto through_made = [](int64_t id, const std::string& code) {
    Statement st("CREATE TABLE bnd_made (id INTEGER, code VARCHAR(20));\nINSERT INTO bnd_made (id, code) VALUES (");
    st.AddInteger(id).Text() += ", ";
    st.AddText(code).Text() +=
        ");\nINSERT INTO bnd_made_into (id, code) SELECT id, code FROM bnd_made;\nDROP TABLE bnd_made";
    return st;
  };
  conn->Execute(through_made(1, "one"));
  {
    Transaction t(*conn);
    conn->Execute(through_made(2, "two"));
    t.Commit();
  }
  EXPECT_EQ(Dump(*conn, "bnd_made_into", false),
            "1|one|<null>|<null>|<null>|<null>|<null>|\n2|two|<null>|<null>|<null>|<null>|<null>|\n");
  conn->ExecuteBatch("DROP TABLE bnd_made_into");
}

TEST_P(BoundEngineTest, MarkersAndValuesMustAgree) {
  auto conn = OpenBound();
  MakeTable(*conn, "bnd_count");
  Statement more("INSERT INTO bnd_count (id, code) VALUES (?, ?)");
  more.PushValue(ValueKind::kInteger, "1");
  EXPECT_THROW(conn->Execute(more), DbError);
  Statement fewer("INSERT INTO bnd_count (id) VALUES (?)");
  fewer.PushValue(ValueKind::kInteger, "1");
  fewer.PushValue(ValueKind::kText, "x");
  EXPECT_THROW(conn->Execute(fewer), DbError);
  conn->ExecuteBatch("DROP TABLE bnd_count");
}

// A read with bound values finds the rows its literal text finds, for each
// set of values its one kept text is given; markers and values must agree.
TEST_P(BoundEngineTest, BoundReadFindsWhatItsLiteralFinds) {
  auto conn = OpenBound();
  MakeTable(*conn, "bnd_read");
  for (const BoundRow& r : kBoundRows) conn->Execute(InsertOf("bnd_read", r));
  auto read = [](const BoundRow& r) {
    Statement st("SELECT id, code, qty, price, amount, flag, note FROM bnd_read WHERE (code = ");
    r.code ? st.AddText(*r.code) : st.AddNull();
    st.Text() += " OR note = ";
    r.note ? st.AddText(*r.note) : st.AddNull();
    st.Text() += ") AND qty >= ";
    st.AddInteger(r.qty).Text() += " AND flag = ";
    st.AddFlag(r.flag).Text() += " AND price = ";
    st.AddFloat(r.price).Text() += " ORDER BY id";
    return st;
  };
  auto rows = [](const ResultSet& rs) {
    std::string out;
    for (size_t r = 0; r < rs.RowCount(); ++r)
      for (size_t i = 0; i < rs.ColumnCount(); ++i)
        out += (rs.Get(r, i).IsNull() ? "<null>" : rs.Get(r, i).AsString()) + "|";
    return out;
  };
  size_t found = 0;
  for (const BoundRow& r : kBoundRows) {
    const Statement st = read(r);
    const std::string want = rows(conn->Query(st.Render()));
    EXPECT_EQ(rows(conn->Query(st)), want) << r.name;
    found += want.empty() ? 0 : 1;
  }
  EXPECT_GE(found, 4u);  // the row of NULLs finds none
  Statement fewer("SELECT id FROM bnd_read WHERE id = ?");
  fewer.PushValue(ValueKind::kInteger, "1");
  fewer.PushValue(ValueKind::kInteger, "2");
  EXPECT_THROW(conn->Query(fewer), DbError);
  conn->ExecuteBatch("DROP TABLE bnd_read");
}

INSTANTIATE_TEST_SUITE_P(Engines, BoundEngineTest, ::testing::Values(Engine::kSqlite, Engine::kOdbc),
                         test::EngineParamName);

TEST(BoundStatementText, RendersEachMarkerOutsideQuotesAndComments) {
  struct Case {
    const char* text;
    std::vector<std::pair<ValueKind, std::string>> values;
    const char* rendered;
  } cases[] = {
      {"SELECT ? , '?', [a?], \"b?\" -- ?\n, ? /* ? */",
       {{ValueKind::kText, "x"}, {ValueKind::kFlag, "0"}},
       "SELECT 'x' , '?', [a?], \"b?\" -- ?\n, 0 /* ? */"},
      {"VALUES (?,?,?)",
       {{ValueKind::kNull, ""}, {ValueKind::kInteger, "-5"}, {ValueKind::kFloat, "0.5"}},
       "VALUES (NULL,'-5','0.5')"},
      {"SET a = ?, b = 'it''s ?'", {{ValueKind::kText, "it's"}}, "SET a = 'it''s', b = 'it''s ?'"},
      {"SET img = ?", {{ValueKind::kBinary, std::string("\0\1", 2)}}, "SET img = ?"},
  };
  for (const Case& c : cases) {
    Statement st(c.text);
    for (const auto& [kind, value] : c.values) st.PushValue(kind, value);
    EXPECT_EQ(st.Render(), c.rendered) << c.text;
  }
  EXPECT_THROW(Statement().AddText(std::string("a\0b", 3)), NulTextError);
}

}  // namespace
}  // namespace tarvo::db
