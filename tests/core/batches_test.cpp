// The batch routines, the activity log line and the System Error window on
// the embedded engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/error_messages.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/toolkit.h"
#include "tests/support/engines.h"
#include "tests/support/rows.h"
#include "tests/support/server_day.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

// Binary mode keeps the "\r\n" between saved statements as written. A file that can't be opened
// reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using test::Engine;

// The batch routines on both engines: the store and head-office connections
// are SQLite files, or two PostgreSQL databases reached over ODBC.
class BatchTest : public test::CoreTest, public ::testing::WithParamInterface<Engine> {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (!ConnectAll()) return;
    // Process id and counter make the name unique, so test processes sharing one database server
    // don't touch each other's tables.
    table_ = "bt_" + std::to_string(getpid()) + "_" + std::to_string(counter_++);
    if (GetParam() == Engine::kOdbc) {
      test::OdbcServer server;
      if (!test::FindOdbcTestServer(&server)) return;
      // Replaces the SQLite connections opened by ConnectAll; the tables below are then made on
      // whichever engine is connected.
      ConnectDB_ZEL("SQL Server", server.host, server.database, server.user, server.password, "N");
      ConnectDB_Remote("SQL Server", server.host, server.database_hq, server.user, server.password, "N");
    }
    for (db::Connection* c : {&StoreDB(), &HeadOfficeDB()})
      c->ExecuteBatch("CREATE TABLE " + table_ + " (k INTEGER PRIMARY KEY, v VARCHAR(100))");
  }
  void TearDown() override {
    // Must come first: a fault still armed would hit the rollback or the drop below.
    db::FaultInjector::Disarm();
    if (gData().Corvala && gData().Corvala->IsOpen() && gData().RemoteDB && gData().RemoteDB->IsOpen()) {
      for (db::Connection* c : {&StoreDB(), &HeadOfficeDB()}) {
        // A failed test may leave a transaction open, so it is ended before the drop. The drop
        // itself may fail when SetUp returned before making the table, and that is ignored.
        c->Rollback();
        try {
          c->ExecuteBatch("DROP TABLE " + table_);
        } catch (const std::exception&) {
        }
      }
    }
    CoreTest::TearDown();
  }
  int64_t Count(db::Connection& c) const { return test::CountRows(c, table_); }
  // The value is not escaped, so it must not contain a single quote.
  std::string Insert(int k, const std::string& v) const {
    return "INSERT INTO " + table_ + " (k, v) VALUES ('" + std::to_string(k) + "', '" + v + "')";
  }

  std::string table_;
  static inline int counter_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, BatchTest, ::testing::Values(Engine::kSqlite, Engine::kOdbc), test::EngineParamName);

TEST_P(BatchTest, EmptyBatchSendsNothing) {
  SessionContext.LastError = "old";
  db::FaultInjector::Arm(1);  // any database call would fail
  EXPECT_TRUE(zel_ExecSQL(1));
  // Zero calls means that not even a Begin was sent. The old error text is cleared all the same.
  EXPECT_EQ(db::FaultInjector::Calls(), 0);
  EXPECT_EQ(SessionContext.LastError, "");
}

TEST_P(BatchTest, FailingStatementLeavesNeitherAndIsSaved) {
  AddSQL1(Insert(1, "a"), "NEW");
  // Repeats key 1, so the batch fails after its first statement has succeeded. The count of 0
  // below then shows that the first one was rolled back.
  AddSQL1(Insert(1, "duplicate"));
  EXPECT_FALSE(zel_ExecSQL(1));
  EXPECT_EQ(Count(StoreDB()), 0);
  EXPECT_TRUE(SQLMemo1.empty());
  EXPECT_EQ(ReadAll(StoreErrorFile()), Insert(1, "a") + " ;\r\n" + Insert(1, "duplicate") + " ;");
  // The text after the prefix comes from the engine and differs between the two, so only its
  // presence is checked.
  EXPECT_EQ(SessionContext.LastError.rfind("SQL Error\r", 0), 0u) << SessionContext.LastError;
  EXPECT_GT(SessionContext.LastError.size(), std::string("SQL Error\r").size());
  ASSERT_EQ(fe.messages.size(), 1u);
  EXPECT_EQ(fe.messages[0], SessionContext.LastError);
  EXPECT_FALSE(StoreDB().InTransaction());

  // A later failure replaces the file.
  AddSQL1("INSERT INTO nowhere VALUES ('x')", "NEW");
  EXPECT_FALSE(zel_ExecSQL(1));
  EXPECT_EQ(ReadAll(StoreErrorFile()), "INSERT INTO nowhere VALUES ('x') ;");
}

TEST_P(BatchTest, Batch2RunsOnHeadOfficeAndLeavesBatch1) {
  AddSQL1(Insert(1, "store"), "NEW");
  AddSQL2(Insert(2, "hq"), "new");
  AddSQL2(Insert(3, "hq"));
  // The function picks the connection and the argument picks the batch. Only the batch that ran is
  // emptied; batch 1 keeps its statement.
  EXPECT_TRUE(rem_ExecSQL(2));
  EXPECT_EQ(Count(HeadOfficeDB()), 2);
  EXPECT_EQ(Count(StoreDB()), 0);
  ASSERT_EQ(SQLMemo1.size(), 1u);
  EXPECT_TRUE(SQLMemo2.empty());
}

TEST_P(BatchTest, FailureToBeginStillReportsAndSaves) {
  AddSQL1(Insert(1, "a"), "NEW");
  // No statement has run at this point, yet the batch must still be saved and the error reported
  // as for a failing statement.
  db::FaultInjector::Arm(1);  // Begin
  EXPECT_FALSE(zel_ExecSQL(1));
  EXPECT_EQ(ReadAll(StoreErrorFile()), Insert(1, "a") + " ;");
  EXPECT_EQ(SessionContext.LastError, std::string("SQL Error\r") + "injected fault");
  EXPECT_FALSE(StoreDB().InTransaction());
}

// A unit handed over part by part keeps what it ran as it was handed over
// (beyond a few MB in a file of its own) and writes it to the error file, when
// it fails, as the parts render: texts as they are, bound statements with
// their values as literals.
TEST_P(BatchTest, StreamedPartsFailingLateAreSavedAsTheyRender) {
  std::vector<WorkPart> parts;
  parts.emplace_back().Add("DELETE FROM " + table_);
  {
    // The reference holds only until the next emplace_back, which may move the vector's elements,
    // so each block takes its own.
    WorkPart& p = parts.emplace_back();
    db::Statement& st = p.OpenBound();
    st.Text() = "INSERT INTO " + table_ + " (k, v) VALUES (";
    // A false flag renders as a bare 0, which gives this row key 0, the one the UPDATE below looks
    // for. The quoted '?' is text and takes no value.
    st.AddFlag(false);
    st.Text() += ", '?') ";
    p.Close();
    p.OpenBound().Text() = "UPDATE " + table_ + " SET v = v WHERE k = 0";
    p.Close();
  }
  const std::string pad(80, 'x');
  int k = 1;
  // 60 parts of 10 statements with 100 rows each use keys 1 to 60000, clear of key 0 above.
  for (int part = 0; part < 60; ++part) {  // some 6 MB of values
    WorkPart& p = parts.emplace_back();
    for (int statement = 0; statement < 10; ++statement) {
      db::Statement& st = p.OpenBound();
      st.Text() = "INSERT INTO " + table_ + " (k, v) VALUES ";
      for (int row = 0; row < 100; ++row, ++k) {
        st.Text() += row ? ", (" : "(";
        st.AddInteger(k);
        st.Text() += ",";
        // Keys 7, 14 and so on get NULL. The other texts hold a quote, a comment mark and a ?, so
        // rendering must double the quote and leave the rest alone.
        if (k % 7 == 0)
          st.AddNull();
        else
          st.AddText("O'Neil -- ? " + std::to_string(k) + pad);
        st.Text() += ")";
      }
      p.Close();
    }
  }
  {
    WorkPart& p = parts.emplace_back();
    db::Statement& st = p.OpenBound();
    st.Text() = "INSERT INTO " + table_ + " (k, v) VALUES (";
    // Key 1 was taken by the first bulk row, so the unit fails only in its last part, after
    // everything else has run.
    st.AddInteger(1);
    st.Text() += ", ";
    st.AddText("duplicate");
    st.Text() += ")";
    p.Close();
  }

  StreamedWork unit(Database::kStore);
  for (size_t i = 0; i + 1 < parts.size(); ++i) ASSERT_TRUE(unit.Run(parts[i])) << i;
  EXPECT_FALSE(unit.Run(parts.back()));
  // The index counts from 0: with 1 + 1 + 60 + 1 = 63 parts, the failing one is 62.
  EXPECT_EQ(unit.FailedPart(), parts.size() - 1);

  std::string expected;
  for (size_t i = 0; i < parts.size(); ++i) expected += (i ? "\r\n" : "") + parts[i].Sql();
  const std::string saved = ReadAll(StoreErrorFile());
  // Makes sure the unit is large enough to have gone through the file of its own and not just
  // memory.
  EXPECT_GT(expected.size(), size_t{5} << 20);
  EXPECT_EQ(saved.size(), expected.size());
  // Compared as a bool so that a mismatch does not print megabytes of SQL.
  EXPECT_TRUE(saved == expected) << "the error file differs from the parts' text";
  EXPECT_EQ(Count(StoreDB()), 0);
  EXPECT_FALSE(StoreDB().InTransaction());
}

class CommonTest : public test::DatabaseTest {};

TEST_F(CommonTest, CommonBatchSetsLastErrorWithoutMessage) {
  AddSQL1("UPDATE nowhere SET x = '1'", "NEW");
  // Runs the batch filled by AddSQL1, but on the common connection. Unlike zel_ExecSQL it leaves
  // showing the error to the caller.
  EXPECT_FALSE(cmn_ExecSQL());
  EXPECT_EQ(ReadAll(CommonErrorFile()), "UPDATE nowhere SET x = '1' ;");
  EXPECT_EQ(SessionContext.LastError.rfind("SQL Error\r", 0), 0u);
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(CommonTest, CommonConnectionLostRule) {
  CommonDB().ExecuteBatch("CREATE TABLE c (v TEXT)");
  TcData& c = cData();
  // Lost while executing outside a transaction: reconnect and run it again.
  c.vcQuery1.SetSQL("INSERT INTO c (v) VALUES ('once')");
  db::FaultInjector::ArmLostConnection(1);
  c.vcQuery1.ExecSQL();
  db::FaultInjector::Disarm();
  // Exactly one row: the insert was run again after the reconnect, and it did not take effect
  // twice.
  EXPECT_EQ(CommonDB().Query("SELECT COUNT(*) AS n FROM c").Get(0, "n").AsInteger(), 1);
  // Lost while opening a query: reconnect, but the open still fails.
  c.vcQuery1.SetSQL("SELECT * FROM c");
  db::FaultInjector::ArmLostConnection(1);
  EXPECT_THROW(c.vcQuery1.Open(), db::DbError);
  db::FaultInjector::Disarm();
  EXPECT_TRUE(CommonDB().IsOpen());
  // Inside a transaction the failure is reported, never repeated.
  CommonDB().Begin();
  c.vcQuery1.SetSQL("INSERT INTO c (v) VALUES ('twice?')");
  db::FaultInjector::ArmLostConnection(1);
  // A lost connection takes the transaction's earlier work with it. Repeating just this statement
  // on a new connection would store it without the rest.
  EXPECT_THROW(c.vcQuery1.ExecSQL(), db::DbError);
  db::FaultInjector::Disarm();
  CommonDB().Rollback();
  EXPECT_EQ(CommonDB().Query("SELECT COUNT(*) AS n FROM c").Get(0, "n").AsInteger(), 1);
}

TEST_F(CommonTest, ConnectErrorNamesDatabaseNotPassword) {
  try {
    ConnectDB_ZEL("SQLite", dir.path(), "STORE01", "sa", "s3cret!", "N");
    FAIL() << "connect should fail";
  } catch (const std::exception& e) {
    std::string msg = e.what();
    EXPECT_EQ(msg.rfind("DataUZEL.CorvalaConnect - Failed to connect to database [STORE01]. Reason: ", 0), 0u) << msg;
    // The reason comes from a lower layer, so the whole message is searched for the password.
    EXPECT_EQ(msg.find("s3cret!"), std::string::npos);
  }
}

TEST_F(CommonTest, ServerDateAndStamp) {
  const test::ServerDay day;
  const std::string& date = day.First();
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date[4], '/');
  std::string stamp = day.Same(GetDTOFields());
  // The stamp is a list of assignments ready for an UPDATE. The time's value is left out of the
  // check because it changes from run to run.
  EXPECT_EQ(stamp.rfind("[DTODate]  = '" + date + "',[DTOTime]  = '", 0), 0u) << stamp;
  EXPECT_NE(stamp.find(",[DTOUser]  = 'SYSTEM',[DTOMacID] = 'TESTPC'"), std::string::npos) << stamp;
}

class LogTest : public test::CoreTest {};

TEST_F(LogTest, LineFormat) {
  test::FakeClock clock;  // 2026/01/13 14:05:09
  SetClock(&clock);
  struct Case {
    std::string text;
    int level, direction;
    // The level gives the first mark: "?" for 1, "!" for 2, nothing for 0 or 3. The direction adds
    // two blanks for 0, " <- " for 1, " -> " for 2 and nothing for 3. So level 2 with direction 1
    // starts "! <- ", followed by the time, two blanks and the text.
    std::string line;
  } cases[] = {
      {"", 0, 1, " <- [01/13-14:05:09]  "},
      {"Starting Server....", 0, 2, " -> [01/13-14:05:09]  Starting Server...."},
      {"plain", 0, 0, "  [01/13-14:05:09]  plain"},
      {"bad", 2, 1, "! <- [01/13-14:05:09]  bad"},
      {"note", 1, 0, "?  [01/13-14:05:09]  note"},
      {"no marks", 3, 3, "[01/13-14:05:09]  no marks"},
  };
  for (const auto& c : cases) {
    fe.lines.clear();
    int events = fe.events;
    LogNote(c.text, c.level, c.direction);
    ASSERT_EQ(fe.lines.size(), 1u);
    EXPECT_EQ(fe.lines[0], c.line);
    EXPECT_EQ(fe.events, events + 1);  // queued events run after each line
  }
}

TEST_F(LogTest, SystemErrorFromErrorTable) {
  ASSERT_TRUE(ConnectAll());
  CommonDB().ExecuteBatch(
      "INSERT INTO vcErrorMessages (Suite, ErrorNo, Message, Comment) VALUES ('CORVALA', '17', 'Stored text', 'Try again')");
  SessionContext.ProgramVersion = "1.00.00";
  // Left over from an earlier lookup, as it were; the call must leave this slot empty.
  LookupResults.Text[3] = "x";
  // "&17" asks for error 17 in vcErrorMessages. Its stored text replaces the one passed in, and
  // its comment is shown too.
  ShowSystemError("&17", "passed", "MAIN000", "FormShow");
  ASSERT_EQ(fe.system_errors.size(), 1u);
  EXPECT_EQ(fe.system_errors[0].Message, "\rStored text");
  EXPECT_EQ(fe.system_errors[0].Comment, "\rTry again");
  EXPECT_TRUE(fe.system_errors[0].ShowComments);
  EXPECT_EQ(fe.system_errors[0].Version, "1.00.00");
  EXPECT_TRUE(LookupResults.Text[3].empty());
  EXPECT_TRUE(SessionContext.LastError.empty());
  EXPECT_TRUE(SessionContext.Suggestion.empty());

  // No row has number 18, so the passed text is used and the comment part stays hidden.
  ShowSystemError("&18", "passed", "MAIN000", "FormShow");
  EXPECT_EQ(fe.system_errors[1].Message, "\rpassed");
  EXPECT_FALSE(fe.system_errors[1].ShowComments);

  // What follows the & must be a number. The exception comes before any window is shown, so the
  // count stays at 2.
  EXPECT_THROW(ShowSystemError("&x", "m", "p", "r"), std::invalid_argument);
  EXPECT_EQ(fe.system_errors.size(), 2u);
}

}  // namespace
}  // namespace tarvo
