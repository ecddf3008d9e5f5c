// Batch and transaction behaviour that both engines share, run on each: the
// embedded engine on a file in a temp folder, and the ODBC engine through the
// driver manager to the PostgreSQL server that scripts/pg-test-server starts
// (tests/support/engines.h). Without that server the ODBC runs skip, or fail
// when TARVO_REQUIRE_ODBC=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/db/connection.h"
#include "core/db/error_kinds.h"
#include "core/db/odbc/odbc_connection.h"
#include "core/db/sqlite/sqlite_connection.h"
#include "core/db/statement.h"
#include "core/strings.h"
#include "tests/support/engines.h"
#include "tests/support/test_support.h"

namespace tarvo::db {
namespace {

using test::Engine;
using test::EngineName;

// What a step does. kUnit is the batch routines' pattern: Transaction,
// ExecuteBatch, Commit (a failure rolls back). kPeek queries through a second
// connection, which sees only what is committed. kKept reads through the
// connection's kept statements (QueryPrepared), kStream through a cursor.
enum class Op { kBatch, kUnit, kBegin, kCommit, kRollback, kQuery, kPeek, kKept, kStream };

struct Step {
  Op op;
  std::string sql = "";  // "{T}" stands for the case's table
  // Rows as "a|b;c|d" (fields formatted by columns), or "!text" for a DbError
  // whose message holds text (any letter case).
  std::string expect = "";
  Params params = {};
  // "Name" AsString (NULL as "NULL"), "Name:i" AsInteger, "Name:f" AsFloat,
  // "Name:null" IsNull, "Name:len" length, "Name:hash" hash of the text.
  // Empty: every column AsString.
  std::vector<std::string> columns = {};
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

std::string LongText() {
  std::string text = "BEGIN";
  for (int i = 0; text.size() < 99997; ++i) text += static_cast<char>('a' + i % 26);
  return text + "END";  // 100 000 characters
}
std::string Hash(const std::string& text) { return std::to_string(std::hash<std::string>{}(text)); }

const Case kCases[] = {
    {"BatchCommitsAll",
     {{Op::kUnit,
       "INSERT INTO {T} (id, name) VALUES (1, 'a');\n"
       "INSERT INTO {T} (id, name) VALUES (2, 'b');\n"
       "UPDATE {T} SET name = 'c' WHERE id = 2"},
      {Op::kPeek, "SELECT id, name FROM {T} ORDER BY id", "1|a;2|c"}}},
    {"UpdateTouchingNoRowIsNoError",
     {{Op::kUnit, "UPDATE {T} SET name = 'x' WHERE id = 99;\nINSERT INTO {T} (id, name) VALUES (1, 'a')"},
      {Op::kPeek, "SELECT id, name FROM {T}", "1|a"}}},
    {"FailingSecondStatementLeavesNeither",
     {{Op::kUnit,
       "INSERT INTO {T} (id, name) VALUES (1, 'a');\n"
       "INSERT INTO {T} (id, name) VALUES (1, 'duplicate');\n"
       "INSERT INTO {T} (id, name) VALUES (3, 'c')",
       "!unique"},
      {Op::kPeek, "SELECT COUNT(*) AS n FROM {T}", "0"},
      {Op::kQuery, "SELECT COUNT(*) AS n FROM {T}", "0"}}},
    {"FailingLastStatementLeavesNeither",
     {{Op::kUnit, "INSERT INTO {T} (id, name) VALUES (1, 'a');\nINSERT INTO {T} (id, name) VALUES (2, NULL)", "!null"},
      {Op::kPeek, "SELECT COUNT(*) AS n FROM {T}", "0"}}},
    {"ErrorTextIsTheDatabasesMessage",
     {{Op::kBatch, "SELECT id FROM {T}_missing", "!{T}_missing"},
      {Op::kBatch, "INSERT INTO {T} (id, name) VALUES (1, 'a');\nDELETE FROM {T}_missing", "!{T}_missing"},
      {Op::kQuery, "SELECT nonexistent_col FROM {T}", "!nonexistent_col"}}},
    {"QueryFieldsByNameIgnoringCase",
     {{Op::kBatch,
       "INSERT INTO {T} (id, name, amount, note) VALUES (1, 'Alpha', 12.50, NULL);\n"
       "INSERT INTO {T} (id, name, amount, note) VALUES (2, 'beta', -3.25, 'x')"},
      {Op::kQuery,
       "SELECT id AS ItemId, name AS ItemName, amount, note FROM {T} ORDER BY id",
       "1|Alpha|12.5|12|NULL|null;2|beta|-3.25|-3|x|set",
       {},
       {"ITEMID:i", "itemname", "AMOUNT:f", "Amount:i", "Note", "NOTE:null"}},
      {Op::kQuery, "SELECT id FROM {T} WHERE id > 5", ""}}},
    {"NullAndLongTextRoundTrip",
     {{Op::kQuery,
       "INSERT INTO {T} (id, name, note) VALUES (:Id, :Name, :Note)",
       "",
       {{"Id", "1"}, {"Name", "long"}, {"Note", LongText()}}},
      {Op::kQuery,
       "INSERT INTO {T} (id, name, note) VALUES (:Id, :Name, :Note)",
       "",
       {{"Id", "2"}, {"Name", ""}, {"Note", std::nullopt}}},
      {Op::kQuery,
       "SELECT name, note FROM {T} ORDER BY id",
       "long|100000|" + Hash(LongText()) + "|set;|0|NULL|null",
       {},
       {"name", "note:len", "note:hash", "note:null"}},
      {Op::kPeek, "SELECT note FROM {T} WHERE id = 1", Hash(LongText()), {}, {"note:hash"}}}},
    {"NamedParamsBindOutsideLiterals",
     {{Op::kQuery, "INSERT INTO {T} (id, name) VALUES (:Id, :Name)", "", {{"Id", "7"}, {"Name", "O'Brien; --"}}},
      {Op::kQuery,
       "SELECT name, ':Id' AS lit FROM {T} WHERE (id = :Id OR id = :Id) AND name = :Name",
       "O'Brien; --|:Id",
       {{"Id", "7"}, {"Name", "O'Brien; --"}}},
      {Op::kQuery, "SELECT name FROM {T} WHERE name = :Name", "", {{"Name", "' OR '1'='1"}}}}},
    {"RollbackAfterFailureLeavesConnectionUsable",
     {{Op::kBegin},
      {Op::kBatch, "INSERT INTO {T} (id, name) VALUES (1, 'a')"},
      {Op::kBatch, "INSERT INTO {T} (id, name) VALUES (1, 'b')", "!unique"},
      {Op::kRollback},
      {Op::kBatch, "INSERT INTO {T} (id, name) VALUES (2, 'c')"},  // commits by itself
      {Op::kPeek, "SELECT id, name FROM {T}", "2|c"},
      {Op::kUnit, "INSERT INTO {T} (id, name) VALUES (3, 'd')"},
      {Op::kPeek, "SELECT id FROM {T} ORDER BY id", "2;3"}}},
    {"KeptStatementTakesNewValuesEachCall",
     {{Op::kBatch, "INSERT INTO {T} (id, name) VALUES (1, 'a'), (2, 'b'), (3, 'c')"},
      {Op::kKept, "SELECT name FROM {T} WHERE id >= :Id ORDER BY id", "b;c", {{"Id", "2"}}},
      {Op::kKept, "SELECT name FROM {T} WHERE id >= :Id ORDER BY id", "c", {{"Id", "3"}}},
      {Op::kBatch, "UPDATE {T} SET name = 'z' WHERE id = 3"},
      {Op::kKept, "SELECT name FROM {T} WHERE id >= :Id ORDER BY id", "z", {{"Id", "3"}}},
      {Op::kKept, "SELECT nonexistent_col FROM {T} WHERE id = :Id", "!nonexistent_col", {{"Id", "1"}}},
      {Op::kKept, "SELECT name FROM {T} WHERE name = :Name", "", {{"Name", "' OR '1'='1"}}},
      {Op::kKept, "SELECT COUNT(*) AS n FROM {T}", "3"}}},
    {"CursorStreamsEveryRow",
     {{Op::kBatch, "INSERT INTO {T} (id, name, note) VALUES (1, 'a', NULL), (2, 'b', 'x'), (3, 'c', 'y')"},
      {Op::kStream, "SELECT id, name, note FROM {T} WHERE id > :Id ORDER BY id", "2|b|x;3|c|y", {{"Id", "1"}}},
      {Op::kStream, "SELECT id, note FROM {T} ORDER BY id", "1|NULL;2|x;3|y"},
      {Op::kStream, "SELECT id FROM {T} WHERE id > 5", ""},
      {Op::kStream, "SELECT id FROM {T}_missing", "!{T}_missing"},
      {Op::kQuery, "SELECT COUNT(*) AS n FROM {T}", "3"}}},
    {"EmptyBatchRunsNothing",
     {{Op::kBatch, ""},
      {Op::kBatch, " \r\n\t "},
      {Op::kUnit, ""},
      {Op::kBatch, "INSERT INTO {T} (id, name) VALUES (1, 'a')"},
      {Op::kPeek, "SELECT id, name FROM {T}", "1|a"}}},
    {"QueryOutsideTransactionSeesCommittedOnly",
     {{Op::kBatch, "INSERT INTO {T} (id, name) VALUES (1, 'a')"},
      {Op::kBegin},
      {Op::kBatch, "INSERT INTO {T} (id, name) VALUES (2, 'b')"},
      {Op::kQuery, "SELECT id FROM {T} ORDER BY id", "1;2"},
      {Op::kPeek, "SELECT id FROM {T} ORDER BY id", "1"},
      {Op::kCommit},
      {Op::kPeek, "SELECT id FROM {T} ORDER BY id", "1;2"},
      {Op::kBegin},
      {Op::kBatch, "DELETE FROM {T}"},
      {Op::kRollback},
      {Op::kQuery, "SELECT COUNT(*) AS n FROM {T}", "2"}}},
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

std::string Format(const ResultSet& rs, const std::vector<std::string>& columns) {
  std::string out;
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    if (r) out += ";";
    size_t count = columns.empty() ? rs.ColumnCount() : columns.size();
    for (size_t c = 0; c < count; ++c) {
      if (c) out += "|";
      std::string name = columns.empty() ? rs.Columns()[c] : StrBefore(columns[c], ':', "Y");
      std::string kind = columns.empty() ? "" : StrAfter(columns[c], ':', "Y");
      Field f = rs.Get(r, name);
      if (kind == "i")
        out += IntToStr(f.AsInteger());
      else if (kind == "f")
        out += FloatToStr(f.AsFloat());
      else if (kind == "null")
        out += f.IsNull() ? "null" : "set";
      else if (kind == "len")
        out += std::to_string(f.AsString().size());
      else if (kind == "hash")
        out += f.IsNull() ? "NULL" : Hash(f.AsString());
      else
        out += f.IsNull() ? "NULL" : f.AsString();
    }
  }
  return out;
}

// The rows of a cursor, read one by one.
ResultSet Streamed(Connection& conn, const std::string& sql, const Params& params) {
  std::unique_ptr<RowCursor> cursor = conn.OpenCursor(sql, params);
  std::vector<std::vector<std::optional<std::string>>> rows;
  while (cursor->Next()) rows.push_back(cursor->Row());
  EXPECT_FALSE(cursor->Next());
  return ResultSet(cursor->Columns(), std::move(rows));
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Connection settings of one engine. An ODBC run without a server skips, or
// fails when TARVO_REQUIRE_ODBC=1.
class EngineFixture {
 protected:
  void Prepare(Engine engine) {
    if (engine == Engine::kSqlite) {
      spec_.connector = "SQLite";
      spec_.host = dir_.path();
      spec_.database = "engines.db";
      CreateSqliteDatabase(dir_.File("engines.db"), "");
      return;
    }
    if (!test::FindOdbcTestSpec(&spec_)) return;
  }

  static std::unique_ptr<Connection> Connect(const ConnectSpec& spec) {
    auto c = CreateConnection(spec.connector);
    c->Open(spec);
    return c;
  }
  std::unique_ptr<Connection> Connect() const { return Connect(spec_); }

  test::TempDir dir_;
  ConnectSpec spec_;
};

class EngineTest : public ::testing::TestWithParam<Engine>, protected EngineFixture {
 protected:
  void SetUp() override { Prepare(GetParam()); }
};

class EngineCaseTest : public ::testing::TestWithParam<std::tuple<Engine, Case>>, protected EngineFixture {
 protected:
  void SetUp() override { Prepare(std::get<0>(GetParam())); }
};

TEST_P(EngineCaseTest, Runs) {
  const Case& c = std::get<1>(GetParam());
  // Cases may run side by side on one server: each has its own table.
  const std::string table = LowerCase(std::string("eng_") + c.name);
  auto conn = Connect();
  auto other = Connect();
  conn->ExecuteBatch("DROP TABLE IF EXISTS " + table);
  conn->ExecuteBatch("CREATE TABLE " + table +
                     " (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, amount NUMERIC(12,2), note TEXT)");

  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    const std::string sql = Replace(s.sql, "{T}", table);
    const std::string expect = Replace(s.expect, "{T}", table);
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + LeftStr(sql, 200));
    std::string got;
    try {
      switch (s.op) {
        case Op::kBatch:
          conn->ExecuteBatch(sql);
          break;
        case Op::kUnit: {
          Transaction t(*conn);
          conn->ExecuteBatch(sql);
          t.Commit();
          break;
        }
        case Op::kBegin:
          conn->Begin();
          break;
        case Op::kCommit:
          conn->Commit();
          break;
        case Op::kRollback:
          conn->Rollback();
          break;
        case Op::kQuery:
          got = Format(conn->Query(sql, s.params), s.columns);
          break;
        case Op::kPeek:
          got = Format(other->Query(sql, s.params), s.columns);
          break;
        case Op::kKept:
          got = Format(conn->QueryPrepared(sql, s.params), s.columns);
          break;
        case Op::kStream:
          got = Format(Streamed(*conn, sql, s.params), s.columns);
          break;
      }
    } catch (const DbError& e) {
      if (!StartsWith(expect, "!"))
        ADD_FAILURE() << "unexpected error: " << e.what();
      else
        EXPECT_NE(UpperCase(e.what()).find(UpperCase(expect.substr(1))), std::string::npos) << e.what();
      EXPECT_EQ(e.Kind(), DbErrorKind::kStatement) << e.what();  // the statement's fault, not an outage
      continue;
    }
    EXPECT_EQ(got, expect);
  }
  EXPECT_FALSE(conn->InTransaction());
  conn->ExecuteBatch("DROP TABLE " + table);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineCaseTest,
                         ::testing::Combine(::testing::Values(Engine::kSqlite, Engine::kOdbc),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& p) {
                           return EngineName(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
                         });

TEST_P(EngineTest, ConnectToMissingDatabaseRaisesWithoutPassword) {
  ConnectSpec spec = spec_;
  spec.database = "tarvo_missing_db";
  spec.password = "Pw-5ecret;x}";
  try {
    Connect(spec);
    FAIL() << "connected to a missing database";
  } catch (const DbError& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("tarvo_missing_db"), std::string::npos) << text;
    EXPECT_EQ(text.find("5ecret"), std::string::npos) << text;
    EXPECT_EQ(UpperCase(text).find("PWD"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::Values(Engine::kSqlite, Engine::kOdbc), test::EngineParamName);

// A binary parameter is bound as bytes and a binary column reads back as
// its bytes: NULs, quotes, high bytes, and more than one read chunk.
TEST_P(EngineTest, BinaryValuesKeepEveryByte) {
  auto conn = Connect();
  conn->ExecuteBatch("DROP TABLE IF EXISTS eng_binary");
  conn->ExecuteBatch("CREATE TABLE eng_binary (id INTEGER, img BYTEA)");
  std::string bytes("\x00\x27'\xff\x80;--", 8);
  for (int i = 0; i < 40000; ++i) bytes += static_cast<char>(i * 7 % 256);
  conn->Query("INSERT INTO eng_binary (id, img) VALUES (1, :img)", {{.name = "img", .value = bytes, .binary = true}});
  conn->Query("INSERT INTO eng_binary (id, img) VALUES (2, :img)", {{.name = "img", .value = "", .binary = true}});
  ResultSet rs = conn->Query("SELECT id, img FROM eng_binary ORDER BY id");
  ASSERT_EQ(rs.RowCount(), 2u);
  EXPECT_TRUE(rs.Get(0, "img").AsString() == bytes) << rs.Get(0, "img").AsString().size();
  EXPECT_FALSE(rs.Get(1, "img").IsNull());
  EXPECT_EQ(rs.Get(1, "img").AsString(), "");
  conn->ExecuteBatch("DROP TABLE eng_binary");
}

// A cursor whose connection closed ends with a lost link, not with rows of
// a statement that is gone.
TEST_P(EngineTest, CursorOfAClosedConnectionIsALostLink) {
  auto conn = Connect();
  conn->ExecuteBatch("DROP TABLE IF EXISTS eng_cursor_closed");
  conn->ExecuteBatch("CREATE TABLE eng_cursor_closed (id INTEGER)");
  conn->ExecuteBatch("INSERT INTO eng_cursor_closed (id) VALUES (1), (2)");
  std::unique_ptr<RowCursor> cursor = conn->OpenCursor("SELECT id FROM eng_cursor_closed ORDER BY id");
  ASSERT_TRUE(cursor->Next());
  EXPECT_EQ(cursor->Get("ID").AsInteger(), 1);
  conn->Close();
  try {
    cursor->Next();
    FAIL() << "a closed connection streamed a row";
  } catch (const DbError& e) {
    EXPECT_EQ(e.Kind(), DbErrorKind::kLinkLost) << e.what();
  }
  EXPECT_FALSE(cursor->Next());
  Connect()->ExecuteBatch("DROP TABLE eng_cursor_closed");
}

// Where a read may run beside an open cursor, it reads what the cursor
// reads: rows another connection commits after the cursor's first row are
// in neither (the copy engine counts a stream so).
TEST_P(EngineTest, ReadBesideACursorSeesTheCursorsRows) {
  auto conn = Connect();
  if (!conn->ReadsBesideCursor()) GTEST_SKIP() << "the engine runs nothing beside a cursor";
  conn->ExecuteBatch("DROP TABLE IF EXISTS eng_cursor_count");
  conn->ExecuteBatch("CREATE TABLE eng_cursor_count (id INTEGER)");
  conn->ExecuteBatch("INSERT INTO eng_cursor_count (id) VALUES (1), (2), (3)");
  std::unique_ptr<RowCursor> cursor = conn->OpenCursor("SELECT id FROM eng_cursor_count ORDER BY id");
  ASSERT_TRUE(cursor->Next());
  auto other = Connect();
  other->ExecuteBatch("INSERT INTO eng_cursor_count (id) VALUES (4)");
  other->ExecuteBatch("DELETE FROM eng_cursor_count WHERE id = 2");
  EXPECT_EQ(conn->Query("SELECT COUNT(*) AS n FROM eng_cursor_count").Get(0, "n").AsInteger(), 3);
  std::string ids = cursor->Get("id").AsString();
  while (cursor->Next()) ids += "," + cursor->Get("id").AsString();
  EXPECT_EQ(ids, "1,2,3");
  EXPECT_EQ(conn->Query("SELECT COUNT(*) AS n FROM eng_cursor_count").Get(0, "n").AsInteger(), 3);  // 1, 3, 4
  conn->ExecuteBatch("DROP TABLE eng_cursor_count");
}

// Every value of each row as "name=value" in the order of the names (lower
// case), rows apart by ";".
std::string ByName(const ResultSet& rs) {
  std::vector<std::string> names;
  for (const std::string& c : rs.Columns()) names.push_back(LowerCase(c));
  std::sort(names.begin(), names.end());
  std::string out;
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    if (r) out += ";";
    for (size_t c = 0; c < names.size(); ++c) {
      const Field f = rs.Get(r, names[c]);
      out += (c ? "," : "") + names[c] + "=" + (f.IsNull() ? "NULL" : f.AsString());
    }
  }
  return out;
}

// A kept read of a table that another connection drops and makes again with
// its columns in another order, then widens, reads the table as it is now:
// every column, each value under its own name, also inside a unit of work
// that goes on and commits.
TEST_P(EngineTest, KeptReadsSeeTheTableAsItIsNow) {
  auto conn = Connect();
  auto other = Connect();
  const std::string named = "SELECT * FROM eng_kept_shape WHERE b = :B ORDER BY a";
  Statement bound("SELECT * FROM eng_kept_shape WHERE b = ");
  bound.AddText("b1");
  bound.Text() += " ORDER BY a";
  auto reads = [&](const std::string& expect) {
    SCOPED_TRACE(expect);
    const ResultSet kept = conn->QueryPrepared(named, {{"B", "b1"}});
    EXPECT_EQ(ByName(kept), expect);
    const ResultSet with_values = conn->Query(bound);
    EXPECT_EQ(ByName(with_values), expect);
  };
  other->ExecuteBatch("DROP TABLE IF EXISTS eng_kept_shape");
  other->ExecuteBatch("DROP TABLE IF EXISTS eng_kept_done");
  other->ExecuteBatch("CREATE TABLE eng_kept_done (id INTEGER)");
  other->ExecuteBatch("CREATE TABLE eng_kept_shape (a VARCHAR(10), b VARCHAR(10))");
  other->ExecuteBatch("INSERT INTO eng_kept_shape (a, b) VALUES ('a1', 'b1'), ('a2', 'b2')");
  reads("a=a1,b=b1");
  reads("a=a1,b=b1");

  other->ExecuteBatch("DROP TABLE eng_kept_shape");
  other->ExecuteBatch("CREATE TABLE eng_kept_shape (z INTEGER, b VARCHAR(10), a VARCHAR(10))");
  other->ExecuteBatch("INSERT INTO eng_kept_shape (z, b, a) VALUES (7, 'b1', 'a1'), (NULL, 'b1', 'a0')");
  reads("a=a0,b=b1,z=NULL;a=a1,b=b1,z=7");

  other->ExecuteBatch("ALTER TABLE eng_kept_shape ADD COLUMN c VARCHAR(10)");
  other->ExecuteBatch("UPDATE eng_kept_shape SET c = 'c' || a");
  {
    Transaction unit(*conn);
    reads("a=a0,b=b1,c=ca0,z=NULL;a=a1,b=b1,c=ca1,z=7");
    conn->ExecuteBatch("INSERT INTO eng_kept_done (id) VALUES (1)");
    unit.Commit();
  }
  EXPECT_EQ(other->Query("SELECT COUNT(*) AS n FROM eng_kept_done").Get(0, "n").AsInteger(), 1);
  other->ExecuteBatch("DROP TABLE eng_kept_shape");
  other->ExecuteBatch("DROP TABLE eng_kept_done");
}

// SQL Server under XACT_ABORT drops the whole transaction on a failed
// statement, and PostgreSQL answers a commit of an aborted one with success:
// the ODBC engine never reports such a unit as committed.
class OdbcTest : public EngineTest {};

TEST_P(OdbcTest, CommitAfterFailedStatementRaisesAndKeepsNothing) {
  auto conn = Connect();
  conn->ExecuteBatch("DROP TABLE IF EXISTS eng_doomed_unit");
  conn->ExecuteBatch("CREATE TABLE eng_doomed_unit (id INTEGER PRIMARY KEY)");
  conn->Begin();
  conn->ExecuteBatch("INSERT INTO eng_doomed_unit (id) VALUES (1)");
  EXPECT_THROW(conn->ExecuteBatch("INSERT INTO eng_doomed_unit (id) VALUES (1)"), DbError);
  EXPECT_THROW(conn->Commit(), DbError);
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(conn->Query("SELECT COUNT(*) AS n FROM eng_doomed_unit").Get(0, "N").AsInteger(), 0);
  conn->ExecuteBatch("DROP TABLE eng_doomed_unit");
}

INSTANTIATE_TEST_SUITE_P(Engines, OdbcTest, ::testing::Values(Engine::kOdbc), test::EngineParamName);

// The server ending the session (pg_terminate_backend) is a lost link, on
// every later call and inside a unit of work, which then commits nothing.
TEST_P(OdbcTest, EndedSessionIsALostLink) {
  auto conn = Connect();
  auto admin = Connect();
  conn->ExecuteBatch("DROP TABLE IF EXISTS eng_ended_session");
  conn->ExecuteBatch("CREATE TABLE eng_ended_session (id INTEGER PRIMARY KEY)");
  auto end_session = [&] {
    const std::string pid = conn->Query(conn->dialect().SpidQuery()).Get(0, "SPID").AsString();
    admin->Query("SELECT pg_terminate_backend(" + pid + ") AS ended");
  };
  auto expect_lost = [](const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << "the call should fail";
    } catch (const DbError& e) {
      EXPECT_EQ(e.Kind(), DbErrorKind::kLinkLost) << e.what();
    }
  };
  end_session();
  expect_lost([&] { conn->Query("SELECT 1 AS one"); });
  expect_lost([&] { conn->ExecuteBatch("SELECT 1"); });

  conn = Connect();
  conn->Begin();
  conn->ExecuteBatch("INSERT INTO eng_ended_session (id) VALUES (1)");
  end_session();
  expect_lost([&] { conn->ExecuteBatch("INSERT INTO eng_ended_session (id) VALUES (2)"); });
  EXPECT_THROW(conn->Commit(), DbError);
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(admin->Query("SELECT COUNT(*) AS n FROM eng_ended_session").Get(0, "n").AsInteger(), 0);
  admin->ExecuteBatch("DROP TABLE eng_ended_session");
}

// Another program holding the embedded file's write lock past the busy
// time-out: a transient error, not the statement's fault; once the lock is
// gone the same work runs.
TEST(SqliteLock, LockHeldPastTheBusyTimeOutIsTransient) {
  test::TempDir dir;
  CreateSqliteDatabase(dir.File("locked.db"), "CREATE TABLE t (v TEXT);");
  ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = dir.path();
  spec.database = "locked.db";
  spec.busy_timeout_ms = 50;
  auto holder = CreateConnection("SQLite");
  holder->Open(spec);
  holder->Begin();
  holder->ExecuteBatch("INSERT INTO t (v) VALUES ('held')");
  auto conn = CreateConnection("SQLite");
  conn->Open(spec);
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { conn->Begin(); }, [&] { conn->ExecuteBatch("INSERT INTO t (v) VALUES ('x')"); }}) {
    try {
      call();
      ADD_FAILURE() << "the lock should hold the call up";
    } catch (const DbError& e) {
      EXPECT_EQ(e.Kind(), DbErrorKind::kTransient) << e.what();
    }
  }
  EXPECT_FALSE(conn->InTransaction());
  holder->Rollback();
  Transaction t(*conn);
  conn->ExecuteBatch("INSERT INTO t (v) VALUES ('x')");
  t.Commit();
  EXPECT_EQ(conn->Query("SELECT COUNT(*) AS n FROM t").Get(0, "n").AsInteger(), 1);
}

// The one table of engine codes.
TEST(ErrorKinds, EngineCodesToKinds) {
  using K = DbErrorKind;
  using S = ErrorSource;
  struct Case {
    S source;
    const char* code;
    K kind;
  };
  const Case cases[] = {
      {S::kSqlite, "5", K::kTransient},        // SQLITE_BUSY
      {S::kSqlite, "6", K::kTransient},        // SQLITE_LOCKED
      {S::kSqlite, "13", K::kFull},            // SQLITE_FULL
      {S::kSqlite, "19", K::kStatement},       // SQLITE_CONSTRAINT
      {S::kSqlite, "1", K::kStatement},        // SQLITE_ERROR
      {S::kSqlState, "08S01", K::kLinkLost},   // communication link failure
      {S::kSqlState, "08001", K::kLinkLost},   // cannot connect
      {S::kSqlState, "08003", K::kLinkLost},   // connection does not exist
      {S::kSqlState, "57P01", K::kLinkLost},   // PostgreSQL: session ended by the server
      {S::kSqlState, "40001", K::kTransient},  // deadlock victim
      {S::kSqlState, "HYT00", K::kCancelled},  // query time-out
      {S::kSqlState, "HYT01", K::kTransient},
      {S::kSqlState, "HY008", K::kCancelled},  // operation cancelled
      {S::kSqlState, "57014", K::kCancelled},  // PostgreSQL: statement time-out or cancel
      {S::kSqlState, "55P03", K::kTransient},  // PostgreSQL: lock wait timed out
      {S::kSqlState, "40P01", K::kTransient},  // PostgreSQL: deadlock
      {S::kSqlite, "9", K::kCancelled},        // SQLITE_INTERRUPT
      {S::kSqlState, "23000", K::kStatement},  // integrity constraint
      {S::kSqlState, "42S02", K::kStatement},  // no such table
      {S::kSqlState, "HY000", K::kStatement},
      {S::kSqlState, "57000", K::kStatement},
      {S::kSqlState, "53100", K::kFull},            // PostgreSQL: disk full
      {S::kSqlState, "53200", K::kStatement},       // out of memory: not a full disk
      {S::kSqlServerError, "1205", K::kTransient},  // deadlock victim
      {S::kSqlServerError, "1222", K::kTransient},  // lock request time-out
      {S::kSqlServerError, "2627", K::kStatement},  // duplicate key
      {S::kSqlServerError, "1105", K::kFull},       // filegroup full
      {S::kSqlServerError, "9002", K::kFull},       // transaction log full
      {S::kSqlServerError, "0", K::kStatement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(KindOf(c.source, c.code), c.kind);
  }
  EXPECT_EQ(GraverKind(K::kTransient, K::kLinkLost), K::kLinkLost);
  EXPECT_EQ(GraverKind(K::kTransient, K::kStatement), K::kTransient);
  EXPECT_EQ(GraverKind(K::kFull, K::kTransient), K::kFull);
  EXPECT_EQ(GraverKind(K::kFull, K::kLinkLost), K::kLinkLost);
  // A lock wait met with a cancel is a lock wait: never counted against a row.
  EXPECT_EQ(GraverKind(K::kCancelled, K::kTransient), K::kTransient);
  EXPECT_EQ(GraverKind(K::kStatement, K::kCancelled), K::kCancelled);
  EXPECT_TRUE(DbError("cancelled", K::kCancelled).IsOutage());
  EXPECT_TRUE(DbError("full", K::kFull).IsOutage());
}

TEST(StatementTable, TheTableAFailureNames) {
  const struct {
    const char* sql;
    const char* table;
  } cases[] = {
      {"INSERT INTO [STKVariant] ([CO]) VALUES ('A')", "STKVariant"},
      {"DELETE FROM STKMst WHERE [CO] = 'FROM X'; INSERT INTO STKMst (CO) VALUES ('A')", "STKMst"},
      {"UPDATE SVRTrig SET [ReturnMsg] = 'UPDATE Other' WHERE [RecID] = '1'", "SVRTrig"},
      {"IF EXISTS (SELECT 1 FROM STKBal WHERE x = 1) UPDATE STKBal SET q = 1 ELSE INSERT INTO STKBal (q) VALUES (1)",
       "STKBal"},
      {"SELECT TOP(200) * FROM SVRTrig WITH (NOLOCK) WHERE [Status] = '0'", "SVRTrig"},
      {"DELETE FROM A; INSERT INTO B (x) VALUES (1)", ""},  // two tables written: unknown
      {"SELECT 1", ""},
      {"BEGIN IMMEDIATE", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StatementTable(c.sql), c.table) << c.sql;
}

TEST(OdbcConnectString, QuotesEveryValue) {
  ConnectSpec spec;
  spec.host = "db.example:1500";
  spec.database = "Store}01";
  spec.user = "sa";
  spec.password = "p;w}d=1;DATABASE=master";
  EXPECT_EQ(BuildOdbcConnectString("FreeTDS", spec),
            "DRIVER={FreeTDS};SERVER={db.example};PORT={1500};DATABASE={Store}}01};UID={sa};"
            "PWD={p;w}}d=1;DATABASE=master};ClientCharset=UTF-8;TDS_Version=7.4");
  spec.host = "db.example";
  EXPECT_NE(BuildOdbcConnectString("FreeTDS", spec).find(";PORT={1433};"), std::string::npos);
  // The PostgreSQL driver reads braces on PWD only.
  spec.database = "store01";
  EXPECT_EQ(BuildOdbcConnectString("PostgreSQL Unicode", spec),
            "DRIVER={PostgreSQL Unicode};SERVER=db.example;DATABASE=store01;UID=sa;"
            "PWD={p;w}}d=1;DATABASE=master};CommLog=0");
  spec.database = "x;UID=postgres";
  EXPECT_THROW(BuildOdbcConnectString("PostgreSQL Unicode", spec), DbError);
  // The protocol version is one the driver knows, never a text of its own.
  spec.database = "store01";
  EXPECT_NE(BuildOdbcConnectString("FreeTDS", spec, "7.3").find(";TDS_Version=7.3"), std::string::npos);
  for (const char* bad : {"", "7", "9.9", "7.4;DATABASE=master"})
    EXPECT_THROW(BuildOdbcConnectString("FreeTDS", spec, bad), DbError) << bad;
}

}  // namespace
}  // namespace tarvo::db
