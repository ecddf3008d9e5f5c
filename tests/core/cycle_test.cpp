// The service cycle on embedded databases, with a fake clock and stand-ins
// for the login and the two trigger passes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/service_cycle.h"
#include "core/startup.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

// Keeps the whole run of status texts and button states, where a test needs their order and not
// just the last value.
class CycleFrontEnd : public test::RecordingFrontEnd {
 public:
  // The base is still called, because IntervalRule reads the latest text of a panel from its
  // status.
  void SetStatusText(int panel, const std::string& text) override {
    RecordingFrontEnd::SetStatusText(panel, text);
    status_history.push_back(text);
  }
  // One letter per enabled button, in the order start, stop, close, and a dash for a disabled one:
  // "-T-" while the cycle runs, "S-C" once it has stopped.
  void SetButtons(bool start, bool stop, bool close) override {
    buttons.push_back(std::string(start ? "S" : "-") + (stop ? "T" : "-") + (close ? "C" : "-"));
  }
  std::vector<std::string> status_history, buttons;
};

// Records each wait into the event list, summing its slices; the clock
// advances by the milliseconds slept.
class EventClock : public test::FakeClock {
 public:
  // Only a reference to the list is kept, so the list must outlive the clock.
  explicit EventClock(std::vector<std::string>& events) : events_(events) {}
  void SleepMs(int64_t ms) override {
    total_ms_ += ms;
    // The time is worked out from the total slept since 14:05:09, so slices shorter than a second
    // still add up. After 5000 ms it reads 14:05:14. The hour wraps at 24 and the date isn't
    // moved.
    int64_t s = 14 * 3600 + 5 * 60 + 9 + total_ms_ / 1000;
    now.hour = static_cast<int>(s / 3600 % 24);
    now.minute = static_cast<int>(s / 60 % 60);
    now.second = static_cast<int>(s % 60);
    // The first slice after another event opens a new entry and calls on_wait once, before any
    // time is added to the entry. Later slices find "wait " at the end of the list and join it, so
    // a wait of 10 seconds is one "wait 10000" however it is sliced.
    if (events_.empty() || events_.back().rfind("wait ", 0) != 0) {
      events_.push_back("wait 0");
      if (on_wait) on_wait();
    }
    // The number starts after the five characters of "wait ". The last entry must still be the
    // wait here, so on_wait may not add events of its own.
    int64_t total = std::stoll(events_.back().substr(5)) + ms;
    events_.back() = "wait " + std::to_string(total);
  }
  std::function<void()> on_wait;

 private:
  std::vector<std::string>& events_;
  int64_t total_ms_ = 0;
};

// Runs the real ServiceCycle with its three steps replaced by ones that write to events. The clock
// writes its waits to the same list, so one comparison covers the order of work and waiting.
class CycleTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    SetFrontEnd(&cfe);
    SetClock(&clock);
    if (!ConnectAll()) return;
    // The cycle opens and closes the store and head office for each row itself, so both start
    // closed. The common database stays open for the service rows.
    CloseDB_ZEL();
    CloseDB_Remote();
    TCycleSteps steps;
    steps.LoginCompany = [this] {
      events.push_back("login " + SessionContext.CO);
      // A test's own login replaces the default one completely, including the session values set
      // below.
      if (login) return login();
      SessionContext.BRName = "Branch " + SessionContext.Branch;
      // The last time is cleared at each login, so in these tests a STKBLD trigger falls due on
      // every pass, even with an interval of 300 and passes 5 seconds apart.
      SessionContext.StkBldLastTime.clear();
      SessionContext.StkBldInterval = stkbld_interval;
      return true;
    };
    // The event is recorded before the hook runs, so a hook that stops or closes the cycle still
    // leaves its step in the list.
    steps.ProcessRemoteTriggers = [this] {
      events.push_back("remote " + ServiceContext.ServiceCO);
      if (on_remote) on_remote();
    };
    steps.ProcessLocalTriggers = [this] {
      events.push_back("local " + ServiceContext.ServiceCO);
      if (on_local) on_local();
    };
    cycle = std::make_unique<ServiceCycle>(steps);
  }

  // Adds a service row whose store and head office databases both lie in the test's directory. The
  // interval goes into the SQL as it is written, so a caller can pass 0, NULL or a quoted text
  // that is no number.
  void AddService(const std::string& co, const std::string& interval, const std::string& store = "store.db",
                  const std::string& password = "") {
    Exec(common_db,
         "INSERT INTO vcServicesTV (Suite, SvrName, CO, Branch, LocDBConnector, LocDBHost, LocDBDBase, LocDBPswd, "
         "RemDBConnector, RemDBHost, RemDBDBase, RunInterval0) VALUES ('CORVALA', 'TVSTSVR', '" +
             co + "', '001', 'SQLite', '" + dir.path() + "', '" + store + "', '" + password + "', 'SQLite', '" +
             dir.path() + "', 'hq.db', " + interval + ")");
  }
  // Belongs after the rows are added and before the start: a cycle with no rows loaded only logs
  // that and returns.
  void Load() { ASSERT_TRUE(Read_Services(cycle->State())); }
  // Stops the cycle after the store pass of the n-th row processed.
  void StopAfterRows(int n) {
    // The count runs on across passes and the stop is pressed once, when it equals n. A test that
    // starts the cycle again must set rows_done back to 0 first.
    on_local = [this, n] {
      if (++rows_done == n) cycle->btnStopClick();
    };
  }
  // Finds the first line that ends with the text, since lines carry a prefix such as " -> ".
  // Matching the end also keeps "Logging into Company : A" apart from the line that goes on with
  // "... DONE".
  size_t LineIndex(const std::string& text) const {
    for (size_t i = 0; i < cfe.lines.size(); ++i)
      if (cfe.lines[i].size() >= text.size() &&
          cfe.lines[i].compare(cfe.lines[i].size() - text.size(), text.size(), text) == 0)
        return i;
    return std::string::npos;
  }
  int64_t TriggerCount() { return StoreRows("SELECT COUNT(*) AS N FROM SvrTrig").Get(0, "N").AsInteger(); }
  // Opens the store for one query, because the cycle leaves it closed. It closes the store
  // afterwards, so it is for use after a run; a hook inside a pass queries StoreDB() directly.
  db::ResultSet StoreRows(const std::string& sql) {
    ConnectDB_ZEL("SQLite", dir.path(), "store.db", "", "", "N");
    db::ResultSet rs = StoreDB().Query(sql);
    CloseDB_ZEL();
    return rs;
  }

  CycleFrontEnd cfe;
  // Must stand before clock: members are initialised in the order they are declared, and the clock
  // takes a reference to this list.
  std::vector<std::string> events;
  EventClock clock{events};
  std::unique_ptr<ServiceCycle> cycle;
  // When empty, the login step uses its default.
  std::function<bool()> login;
  std::function<void()> on_remote, on_local;
  int64_t stkbld_interval = 0;
  int rows_done = 0;
};

TEST_F(CycleTest, RowsAndWaitsInOrder) {
  AddService("A", "0");
  AddService("B", "45");
  Load();
  // With two rows, the third one processed is A again, so the run shows that the cycle returns to
  // the first row after the last.
  StopAfterRows(3);
  cycle->btnStartClick();
  // A's interval of 0 becomes 10 seconds and B's 45 is kept. The last wait still runs although
  // Stop was pressed during that row's store pass.
  const std::vector<std::string> expected = {"login A", "remote A",   "local A", "wait 10000", "login B", "remote B",
                                             "local B", "wait 45000", "login A", "remote A",   "local A", "wait 10000"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(cfe.status_history,
            (std::vector<std::string>{"Interval : 10 Secs", "Interval : 45 Secs", "Interval : 10 Secs"}));
  EXPECT_EQ(cfe.buttons, (std::vector<std::string>{"-T-", "S-C"}));
  EXPECT_FALSE(cycle->Running());
  EXPECT_EQ(LineIndex("Starting Server...."), 0u);
  for (const char* text :
       {"Connecting to Store Database...", " Local Database : store.db", "Connecting to Store Database...CONNECTED",
        "Connecting to Head Office DB:.....", " Database : hq.db", "Logging into Company : A",
        "Logging into Company : A... DONE", "Connecting to Head Office DB:.....CONNECTEDe"})
    EXPECT_NE(LineIndex(text), std::string::npos) << text;
  EXPECT_NE(LineIndex(" Local Host : " + dir.path()), std::string::npos);
  // The line that begins a step carries " -> " and the one that gives its outcome carries " <- ".
  EXPECT_EQ(cfe.lines[LineIndex("Logging into Company : A")].substr(0, 4), " -> ");
  EXPECT_EQ(cfe.lines[LineIndex("Connecting to Head Office DB:.....CONNECTEDe")].substr(0, 4), " <- ");
  // The row's connections are closed after its work.
  EXPECT_FALSE(gData().Corvala->IsOpen());
  EXPECT_FALSE(gData().RemoteDB->IsOpen());
  EXPECT_EQ(ServiceContext.HQDatabase, "hq.db");
}

TEST_F(CycleTest, IntervalRule) {
  // Zero and negative intervals become 10 and positive ones are kept, down to 1. The NULL row
  // below shows that a missing value ends at 10 as well.
  EXPECT_EQ(ServiceInterval(0), 10);
  EXPECT_EQ(ServiceInterval(-5), 10);
  EXPECT_EQ(ServiceInterval(1), 1);
  EXPECT_EQ(ServiceInterval(45), 45);
  AddService("A", "NULL");
  Load();
  StopAfterRows(1);
  cycle->btnStartClick();
  EXPECT_EQ(events.back(), "wait 10000");
  EXPECT_EQ(cfe.status[1], "Interval : 10 Secs");
}

TEST_F(CycleTest, StopDuringRowFinishesRowAndWait) {
  AddService("A", "3");
  AddService("B", "3");
  Load();
  bool pressed = false;
  cfe.on_events = [&] {
    // The hook can run many times, so pressed limits it to one click. It waits for the line that
    // begins A's login, which puts the stop in the middle of the row.
    if (!pressed && LineIndex("Logging into Company : A") != std::string::npos) {
      pressed = true;
      cycle->btnStopClick();
    }
  };
  cycle->btnStartClick();
  // Row A still gets both trigger passes and its full wait, and B is never begun.
  EXPECT_EQ(events, (std::vector<std::string>{"login A", "remote A", "local A", "wait 3000"}));
  size_t stopped = LineIndex("Server Stopped");
  ASSERT_NE(stopped, std::string::npos);
  EXPECT_EQ(LineIndex("Stopping Server...."), stopped - 1);
  // The click logs its two lines at once, while the row is still at work, so "Server Stopped"
  // comes before the login's DONE line.
  EXPECT_LT(stopped, LineIndex("Logging into Company : A... DONE"));
  EXPECT_EQ(cfe.buttons.back(), "S-C");
}

TEST_F(CycleTest, CloseRequestCutsRowAndWaitShort) {
  AddService("A", "30");
  Load();
  // The request comes during the head office pass. Unlike a stop, it leaves out the store pass and
  // the 30-second wait, but the row's connections are still closed.
  on_remote = [this] { cycle->RequestClose(); };
  cycle->btnStartClick();
  EXPECT_EQ(events, (std::vector<std::string>{"login A", "remote A"}));
  EXPECT_TRUE(cycle->CloseRequested());
  EXPECT_FALSE(cycle->Running());
  EXPECT_FALSE(gData().Corvala->IsOpen());
}

TEST_F(CycleTest, NoServiceRowsOnlyLogs) {
  cycle->btnStartClick();
  ASSERT_EQ(cfe.lines.size(), 1u);
  EXPECT_TRUE(cfe.Logged("No service rows loaded - nothing to serve"));
  // The buttons were never switched, so the start was refused before the cycle took on its running
  // state.
  EXPECT_TRUE(cfe.buttons.empty());
}

TEST_F(CycleTest, StkBldTriggerOncePerPass) {
  // The statement takes company and branch from ServiceContext, which is filled by hand because no
  // cycle has run yet. Date and time appear twice, as StockCode and LinkCode and again as the
  // creation stamp.
  ServiceContext.ServiceCO = "01";
  ServiceContext.ServiceBranch = "001";
  EXPECT_EQ(StkBldTriggerSQL("2026/01/13", "14:05:09"),
            "INSERT INTO SvrTrig ( [Status],[CO],[Branch],[TxTp],[StockCode],[LinkCode],[Description1],[PriceCode],"
            "[Account],[SubAccount],[DocNo],[Text1],[Text2],[Text3],[CreateDate],[CreateTime],[CreateUser],"
            "[CreateMacID],[ProcessDate],[ProcessTime],[ProcessUser],[ProcessMacID],[ReturnMsg],[TillNo],[RetryCnt]"
            " ) VALUES ( '0','01','001','STKBLD','2026/01/13','14:05:09','','','','','','','','','2026/01/13',"
            "'14:05:09','SYSTEM','TESTPC','','','','','','','0')");

  stkbld_interval = 300;
  AddService("A", "5");
  Load();
  // The store pass of the same pass finds the row just written.
  on_local = [this] {
    // The cycle has the store open at this point, so the count goes through that connection.
    db::ResultSet rs = StoreDB().Query("SELECT COUNT(*) AS N FROM SvrTrig WHERE TxTp = 'STKBLD'");
    events.push_back("stkbld rows " + rs.Get(0, "N").AsString());
    if (++rows_done == 2) cycle->btnStopClick();
  };
  cycle->btnStartClick();
  // A pass adds five events here: login, remote, local, this count and the wait. The counts
  // therefore stand at 3 and 8, and each pass has added one row before its store pass.
  EXPECT_EQ(events[3], "stkbld rows 1");
  EXPECT_EQ(events[8], "stkbld rows 2");
  db::ResultSet rs = StoreRows("SELECT * FROM SvrTrig ORDER BY RecID");
  ASSERT_EQ(rs.RowCount(), 2u);
  EXPECT_EQ(rs.Get(0, "Status").AsString(), "0");
  EXPECT_EQ(rs.Get(0, "CO").AsString(), "A");
  EXPECT_EQ(rs.Get(0, "Branch").AsString(), "001");
  EXPECT_EQ(rs.Get(0, "TxTp").AsString(), "STKBLD");
  EXPECT_EQ(rs.Get(0, "StockCode").AsString(), rs.Get(0, "CreateDate").AsString());
  // The clock's starting time. The second row is later by exactly the one wait between the passes.
  EXPECT_EQ(rs.Get(0, "LinkCode").AsString(), "14:05:09");
  EXPECT_EQ(rs.Get(1, "LinkCode").AsString(), "14:05:14");  // after the 5-second wait
  EXPECT_EQ(rs.Get(0, "CreateUser").AsString(), "SYSTEM");
  EXPECT_EQ(rs.Get(0, "CreateMacID").AsString(), "TESTPC");
  EXPECT_EQ(rs.Get(0, "RetryCnt").AsString(), "0");
  EXPECT_EQ(rs.Get(0, "ProcessDate").AsString(), "");
  EXPECT_EQ(SessionContext.StkBldLastTime, "14:05:14");
}

TEST_F(CycleTest, NoStkBldWithoutInterval) {
  AddService("A", "5");
  Load();
  StopAfterRows(1);
  cycle->btnStartClick();
  // stkbld_interval is left at 0, which turns the trigger off, so the pass writes no row at all.
  EXPECT_EQ(TriggerCount(), 0);
}

// A fault on the first row is logged and closed; the second row is served.
// A row whose values cannot be read is skipped without its wait.
TEST_F(CycleTest, FirstRowFaultDoesNotStopService) {
  // One way for row A to fail. An empty login means the failure comes before the login is reached,
  // and the loop builds its expected events from that.
  struct Case {
    const char* name;
    std::string store;
    std::function<bool()> login;
    std::string error_line;      // the end of the first row's error line
    std::string interval = "2";  // the first row's RunInterval0
  };
  const std::string host = dir.path();
  const Case cases[] = {
      {"connect", "missing.db", nullptr,
       "Connecting to Store Database...FAILED on [" + host +
           "] missing.db : DataUZEL.CorvalaConnect - Failed to "
           "connect to database [missing.db]. Reason: "},
      {"login false", "store.db",
       [] {
         SessionContext.LastError = "Company Data NOT FOUND for Company: A";
         return false;
       },
       "Company Data NOT FOUND for Company: A"},
      {"login raises", "store.db", []() -> bool { throw std::runtime_error("no such table: SysCompany"); },
       "Logging into Company : A... FAILED on [" + host + "] store.db : no such table: SysCompany"},
      // The login's failure names the database it met.
      {"login fails on the store", "store.db",
       []() -> bool {
         StoreDB().Query("SELECT * FROM LoginMissing");
         return true;
       },
       "Logging into Company : A... FAILED on [" + host + "] store.db : no such table: LoginMissing"},
      {"login fails on head office", "store.db",
       []() -> bool {
         HeadOfficeDB().Query("SELECT * FROM LoginMissing");
         return true;
       },
       "Logging into Company : A... FAILED on [" + host + "] hq.db : no such table: LoginMissing"},
      {"login fails on the common database", "store.db",
       []() -> bool {
         CommonDB().Query("SELECT * FROM LoginMissing");
         return true;
       },
       "Logging into Company : A... FAILED on [" + cData().CommonSpec.host + "] " + cData().CommonSpec.database +
           " : no such table: LoginMissing"},
      {"interval no number", "store.db", nullptr,
       "Service row A/001 of vcServicesTV: 'soon' is not a valid integer value for field 'RunInterval0': the row is "
       "skipped",
       "'soon'"},
  };
  // Every case runs the same two rows: A fails in its own way, B is good and must be served in
  // full.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommonDB().ExecuteBatch("DELETE FROM vcServicesTV");
    // The row has a password so that the search through the log below can prove no line shows it.
    AddService("A", c.interval, c.store, "s3cret");
    AddService("B", "3");
    Load();
    events.clear();
    cfe.lines.clear();
    rows_done = 0;
    login = [&c, this]() -> bool {
      // Only A gets the case's login. B's succeeds at once, told apart by the company the cycle
      // has put into ServiceContext.
      if (ServiceContext.ServiceCO == "A" && c.login) return c.login();
      return true;
    };
    // Starts as true, so a run that never waits fails the check too. Only the first wait counts: a
    // failed row must have closed both connections before it starts waiting.
    bool first_wait = true, open_at_first_wait = true;
    clock.on_wait = [&] {
      if (!first_wait) return;
      first_wait = false;
      open_at_first_wait =
          (gData().Corvala && gData().Corvala->IsOpen()) || (gData().RemoteDB && gData().RemoteDB->IsOpen());
    };
    // A never gets as far as the store pass, so this stops the cycle during B.
    on_local = [this] { cycle->btnStopClick(); };
    cycle->btnStartClick();

    std::vector<std::string> expected;
    // A failed login leaves its event and a failed connection doesn't. Both are followed by A's
    // wait of 2 seconds, while the row with the unreadable interval leaves neither event nor wait.
    if (c.login) expected.push_back("login A");
    if (c.interval == "2") expected.push_back("wait 2000");
    for (const char* e : {"login B", "remote B", "local B", "wait 3000"}) expected.push_back(e);
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(open_at_first_wait);
    bool found = false;
    for (const auto& l : cfe.lines) {
      EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
      if (l.rfind("! <- ", 0) == 0 && l.find(c.error_line) != std::string::npos) found = true;
    }
    EXPECT_TRUE(found) << c.error_line;
    // A failed login must not also be reported as done.
    EXPECT_EQ(LineIndex("Logging into Company : A... DONE"), std::string::npos);
    EXPECT_NE(LineIndex("Logging into Company : B... DONE"), std::string::npos);
    // The hook refers to variables of this turn of the loop, so it is removed before they go out
    // of scope.
    clock.on_wait = nullptr;
  }
}

// A service row with a value that cannot be read is skipped in every pass,
// and the rows beside it are served pass after pass, more passes than an
// unattended program's failed cycles would allow. A pass in which no row
// could be read ends the cycle with that error, and no pass is counted.
TEST_F(CycleTest, UnreadableRowIsSkippedAndTheOthersServed) {
  const struct {
    // Each column holds a whole number, and each value is text that can't be read as one; "21a"
    // shows that leading digits aren't enough.
    const char *column, *value;
  } faults[] = {{"RunInterval0", "soon"}, {"AppID", "one"}, {"FTPPort", "21a"}};
  const int passes = kUnattendedFailedCyclesLimit + 1;
  for (const auto& f : faults) {
    SCOPED_TRACE(f.column);
    CommonDB().ExecuteBatch("DELETE FROM vcServicesTV");
    AddService("A", "4");
    AddService("B", "1");
    AddService("C", "2");
    CommonDB().ExecuteBatch("UPDATE vcServicesTV SET " + std::string(f.column) + " = '" + f.value + "' WHERE CO = 'B'");
    Load();
    events.clear();
    cfe.lines.clear();
    rows_done = 0;
    const int64_t passes_before = cycle->PassesDone();
    // Two of the three rows are served in a pass, so the stop falls on row C of the last pass.
    StopAfterRows(2 * passes);
    cycle->btnStartClick();
    std::vector<std::string> expected;
    for (int i = 0; i < passes; ++i)
      for (const char* e :
           {"login A", "remote A", "local A", "wait 4000", "login C", "remote C", "local C", "wait 2000"})
        expected.push_back(e);
    EXPECT_EQ(events, expected);
    // A pass counts only when it runs to its end without a stop, so one fewer is counted than was
    // begun.
    EXPECT_EQ(cycle->PassesDone() - passes_before, passes - 1);  // the last ended by Stop
    const std::string fault = "Service row B/001 of vcServicesTV: '" + std::string(f.value) +
                              "' is not a valid integer value for field '" + f.column + "': the row is skipped";
    size_t told = 0;
    for (const std::string& l : cfe.lines)
      if (l.rfind("! <- ", 0) == 0 && l.find(fault) != std::string::npos) ++told;
    // The bad row is tried again in each pass and reported once each time, so a value put right
    // later would be noticed.
    EXPECT_EQ(told, static_cast<size_t>(passes));
  }

  // Only unreadable rows: nothing is served, the cycle ends with the fault.
  CommonDB().ExecuteBatch("DELETE FROM vcServicesTV");
  // The inner quotes make the interval a text value in the SQL.
  AddService("A", "'soon'");
  AddService("B", "'later'");
  Load();
  events.clear();
  const int64_t passes_before = cycle->PassesDone();
  try {
    cycle->btnStartClick();
    ADD_FAILURE() << "the cycle went on";
  } catch (const std::runtime_error& e) {
    // The error names the last row that failed, B, not the first.
    EXPECT_EQ(std::string(e.what()),
              "No service row could be read, so none is served (the last: Service row B/001 of vcServicesTV: "
              "'later' is not a valid integer value for field 'RunInterval0')");
  }
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(cycle->PassesDone(), passes_before);
  // The running state is cleared even when the cycle ends with an exception.
  EXPECT_FALSE(cycle->Running());
}

}  // namespace
}  // namespace tarvo
