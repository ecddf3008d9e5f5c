// Start-up: command-line forms, service-row selection, version check, and the
// whole show-event sequence on embedded databases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/identity.h"
#include "core/machine_config.h"
#include "core/startup.h"
#include "tests/support/server_day.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Keeps each call in order, so an empty list means the panel was never touched, which differs from
// a list holding one false.
class PanelFrontEnd : public test::RecordingFrontEnd {
 public:
  void SetServerCategoryPanel(bool visible) override { panel.push_back(visible); }
  std::vector<bool> panel;
};

TEST(CommandLine, Forms) {
  // unattended: the start counts as one where nobody can answer (with an
  // operator no start does); serves: it is not refused there. The words
  // after a form's auto-start argument are not looked at.
  struct Case {
    std::vector<std::string> args;
    std::string function, co, branch, category, automatic;
    bool unattended, serves;
  };
  // The auto-start word counts only in its own place: fourth after CO, third after CAT. In {"CO",
  // "01", "002", "X", "AUTO"} that place holds X, so the start is unattended because AUTO occurs
  // somewhere, but it is refused. {"CAT", "AUTO"} takes AUTO as the category and leaves the
  // auto-start empty. Form names and AUTO are case-sensitive, and a word that names no form leaves
  // the defaults ALL and NO.
  const Case cases[] = {
      {{}, "", "", "", "ALL", "NO", false, false},
      {{"CO", "01", "002", "AUTO"}, "CO", "01", "002", "ALL", "AUTO", true, true},
      {{"CO", "01", "002"}, "CO", "01", "002", "ALL", "", false, false},
      {{"CO", "01", "002", "AUTO", "X"}, "CO", "01", "002", "ALL", "AUTO", true, true},
      {{"CO", "01", "002", "X", "AUTO"}, "CO", "01", "002", "ALL", "X", true, false},
      {{"AUTO"}, "AUTO", "", "", "ALL", "NO", true, false},
      {{"co", "01", "002"}, "co", "", "", "ALL", "NO", false, false},
      {{"CAT", "RETAIL", "AUTO"}, "CAT", "", "", "RETAIL", "AUTO", true, true},
      {{"CAT", "RETAIL", "AUTO", "extra"}, "CAT", "", "", "RETAIL", "AUTO", true, true},
      {{"CAT", "RETAIL", "extra", "AUTO"}, "CAT", "", "", "RETAIL", "extra", true, false},
      {{"CAT", "AUTO"}, "CAT", "", "", "AUTO", "", true, false},
      {{"cat", "RETAIL", "AUTO"}, "cat", "", "", "ALL", "NO", true, false},
      {{"CO", "01", "002", "auto"}, "CO", "01", "002", "ALL", "auto", false, false},
      {{"  ", "01"}, "", "", "", "ALL", "NO", false, false},
  };
  for (const auto& c : cases) {
    // The context is global and a command line without the CO form does not fill it, so without
    // this reset a case would see the company and branch of the one before.
    ServiceContext = TServiceContext{};
    TMainWindowState state;
    ReadCommandLine(c.args, state);
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    EXPECT_EQ(state.sSvrFunction, c.function) << label;
    EXPECT_EQ(ServiceContext.ServiceCO, c.co) << label;
    EXPECT_EQ(ServiceContext.ServiceBranch, c.branch) << label;
    EXPECT_EQ(state.sSvrCatCode, c.category) << label;
    EXPECT_EQ(state.sSvrAuto, c.automatic) << label;
    // The second argument says that nobody can answer. With false, no command line counts as
    // unattended, as the next check shows.
    EXPECT_EQ(UnattendedStart(c.args, true), c.unattended) << label;
    EXPECT_FALSE(UnattendedStart(c.args, false)) << label;
    // An empty text means the command line is accepted; otherwise it holds the reason for the
    // refusal.
    EXPECT_EQ(OperatorlessCommandLineProblem(c.args, "no display").empty(), c.serves) << label;
  }
  // Leaves the global context clean for the tests that follow.
  ServiceContext = TServiceContext{};
}

// The restarts of an unattended cycle: the delay doubles (up to its bound)
// while cycles end before a whole pass; a whole pass starts the count again;
// outages never end the program, other errors do after the limit of them in
// a row.
TEST(UnattendedRestarts, BackOffAndEnd) {
  struct Ended {
    bool whole_pass, outage;
    int64_t delay_ms;  // -1: the program ends
  };
  // The first run doubles from 10 s and ends at the fifth error in a row. In the second the wait
  // would grow from 160 s to 320 s and is held at 300 s; its last entry is an ordinary error and
  // still gets a delay, so the seven outages before it do not count towards the limit. In the
  // third a whole pass takes the fifth place: the delay falls back to 10 s and the next error
  // gives 20 s.
  const std::vector<std::vector<Ended>> cases = {
      {{false, false, 10000}, {false, false, 20000}, {false, false, 40000}, {false, false, 80000}, {false, false, -1}},
      {{false, true, 10000},
       {false, true, 20000},
       {false, true, 40000},
       {false, true, 80000},
       {false, true, 160000},
       {false, true, 300000},
       {false, true, 300000},
       {false, false, 300000}},
      {{false, false, 10000},
       {false, false, 20000},
       {false, false, 40000},
       {false, false, 80000},
       {true, false, 10000},
       {false, false, 20000}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The count lives in this object, so each run starts with a new one and feeds it its cycles in
    // order.
    UnattendedRestarts restarts;
    for (size_t n = 0; n < cases[i].size(); ++n) {
      const Ended& e = cases[i][n];
      const UnattendedRestarts::Next next = restarts.CycleEnded(e.whole_pass, e.outage, "the reason");
      EXPECT_EQ(next.end, e.delay_ms < 0) << i << "/" << n;
      if (next.end) {
        // The line that announces the end carries the last reason, while the line of a restart
        // begins with the common restart text.
        EXPECT_NE(next.line.find("(the last: the reason)"), std::string::npos) << next.line;
      } else {
        EXPECT_EQ(next.delay_ms, e.delay_ms) << i << "/" << n;
        // rfind with position 0 looks at the start only, so this is a prefix check; what follows
        // the prefix is left open.
        EXPECT_EQ(next.line.rfind(UnattendedRestartLine(e.delay_ms), 0), 0u) << next.line;
      }
    }
  }
}

TEST(CompareVersions, PartByPart) {
  struct Case {
    const char *a, *b;
    int order;
    bool ok;
  };
  // Parts compare as numbers, so 1.10.00 is above 1.9.9 although it sorts lower as text. Missing
  // parts count as zero, which makes 1.2 equal to 1.2.0. The 20-digit part does not fit into 64
  // bits and must still compare equal, leaving the decision to the last part, 1 against 0.
  const Case cases[] = {
      {"1.10.00", "1.9.9", 1, true},    {"1.02.07", "1.02.07", 0, true},
      {"1.02.07", "2.00.00", -1, true}, {"1.2", "1.2.0", 0, true},
      {" 1.2.3 ", "1.2.3", 0, true},    {"1.02.07", "", 0, false},
      {"1.02.07", "abc", 0, false},     {"1..2", "1.2", 0, false},
      {"1.2.x", "1.2", 0, false},       {"99999999999999999999.1", "99999999999999999999.0", 1, true},
  };
  for (const auto& c : cases) {
    bool ok = false;
    int order = CompareVersions(c.a, c.b, ok);
    EXPECT_EQ(ok, c.ok) << c.a << " vs " << c.b;
    // When a version cannot be read the order has no meaning, so it is checked for readable pairs
    // alone.
    if (c.ok) {
      EXPECT_EQ(order, c.order) << c.a << " vs " << c.b;
    }
  }
}

// Puts the recording front end in place and connects the common database, so the tests can call
// the start-up steps one by one and read their effects from pfe, the global contexts and the
// tables.
class StartupTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    SetFrontEnd(&pfe);
    // The program name below is the key of the vcVersions and vcMainMenu rows; it is set only when
    // the connection stands.
    if (!ConnectCommon()) return;
    SessionContext.ProgramName = "TarvoStoreSvr";
  }
  void TearDown() override {
    // The variable belongs to the whole process. It is set in the derived fixture and removed here
    // for all; removing one that was never set does nothing.
    unsetenv("TARVO_DRIVE_C");
    CoreTest::TearDown();
  }
  // The arguments go into the SQL unescaped, so they must not hold quotes. Passing another
  // svr_name makes a row that belongs to a different server.
  void AddService(const std::string& co, const std::string& branch, const std::string& category,
                  const std::string& svr_name = "TVSTSVR") {
    Exec(common_db, "INSERT INTO vcServicesTV (Suite, SvrName, SvrCatCode, CO, Branch) VALUES ('CORVALA', '" +
                        svr_name + "', '" + category + "', '" + co + "', '" + branch + "')");
  }
  // Reads from the current position of the shared query and leaves it at its end, so a second call
  // without a new Read_Services would return nothing.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (db::TQuery& q = cData().qryServices; !q.Eof(); q.Next())
      rows.push_back(q.FieldByName("CO").AsString() + "/" + q.FieldByName("Branch").AsString());
    return rows;
  }
  // Joins the three columns that a version check may change, so one comparison shows whether the
  // row was touched.
  std::string VersionRow() {
    db::ResultSet rs = CommonDB().Query("SELECT * FROM vcVersions WHERE PgmName = 'TarvoStoreSvr'");
    if (rs.Empty()) return "(none)";
    return rs.Get(0, "Version").AsString() + "|" + rs.Get(0, "LastPCName").AsString() + "|" +
           rs.Get(0, "Lastupd").AsString();
  }
  PanelFrontEnd pfe;
};

TEST_F(StartupTest, ReadServicesByForm) {
  AddService("01", "002", "RETAIL");
  AddService("02", "001", "WHOLESALE");
  AddService("01", "001", "RETAIL");
  AddService("01", "003", "RETAIL", "OTHERSVR");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> rows;
    std::vector<bool> panel;
  };
  // CO picks one row and hides the panel; CAT picks a category, shows the panel and sorts 01/001
  // before 01/002. Without a known form, which includes lower-case co, all rows of this server
  // come in the order they were added and the panel is not touched. The row of OTHERSVR appears in
  // no result.
  const Case cases[] = {
      {{"CO", "01", "002", "AUTO"}, {"01/002"}, {false}},        {{" CO ", "01", "002"}, {"01/002"}, {false}},
      {{"CAT", "RETAIL"}, {"01/001", "01/002"}, {true}},         {{}, {"01/002", "02/001", "01/001"}, {}},
      {{"co", "01", "002"}, {"01/002", "02/001", "01/001"}, {}},
  };
  for (const auto& c : cases) {
    pfe.panel.clear();
    TMainWindowState state;
    ReadCommandLine(c.args, state);
    ASSERT_TRUE(Read_Services(state));
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(pfe.panel, c.panel);
  }
  EXPECT_TRUE(pfe.messages.empty());
  // The last case read three rows and the label says 3, although they hold just two different
  // company codes: it counts rows.
  EXPECT_EQ(pfe.labels.back(), "lblCompanyCnt=No.of.Companies: 3");
}

TEST_F(StartupTest, ReadServicesFailureTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // No service row has been added, so each form ends in its own message. The category with a quote
  // must reach the "not loaded" text; unescaped in the query it would have caused an SQL error
  // instead.
  const Case cases[] = {
      {{}, "[MAIN000-Read_Services] "},
      {{"CO", "09", "001"}, "[MAIN000-Read_Services] NO Company/Branch Settings found : 09/001"},
      {{"CAT", "RET'AIL"}, "[MAIN000-Read_Services] NO Server Category Settings loaded for : RET'AIL"},
  };
  for (const auto& c : cases) {
    pfe.messages.clear();
    TMainWindowState state;
    ReadCommandLine(c.args, state);
    EXPECT_FALSE(Read_Services(state));
    ASSERT_EQ(pfe.messages.size(), 1u);
    EXPECT_EQ(pfe.messages[0], c.message);
    // A failed read must leave the shared query closed, so later code does not walk rows that were
    // never accepted.
    EXPECT_FALSE(cData().qryServices.Active());
  }
  // With the table gone the query itself fails. Only the start of the message is compared, because
  // the engine's own error text follows it.
  CommonDB().ExecuteBatch("DROP TABLE vcServicesTV");
  pfe.messages.clear();
  EXPECT_FALSE(Read_Services(TMainWindowState{}));
  ASSERT_EQ(pfe.messages.size(), 1u);
  EXPECT_EQ(pfe.messages[0].rfind("[MAIN000-Read_Services] SQL Error on Table: vcServicesTV :-\r", 0), 0u);
}

TEST_F(StartupTest, CheckExeVersion) {
  struct Case {
    std::string recorded;  // "" with no row: none
    bool has_row;
    std::string program;
    bool result;
    std::string message;     // modal message, when one
    std::string last_error;  // start of LastError
    bool updated;
  };
  // An older or equal recorded version lets the program run and brings the row up to date. A newer
  // one refuses with a message box. A missing row or an unreadable version also refuses, but
  // without a box: the reason is left in LastError.
  const Case cases[] = {
      {"1.9.9", true, "1.10.00", true, "", "", true},
      {"1.02.07", true, "1.02.07", true, "", "", true},
      {"2.00.00", true, "1.02.07", false,
       "This Program is Older than the System Version.\r\n\r\nSystem Version : 2.00.00\r\nThis Program : 1.02.07", "",
       false},
      {"", false, "1.02.07", false, "", "No VERSION Data Found for Program : TarvoStoreSvr", false},
      {"abc", true, "1.02.07", false, "", " - Invalid Version Number for Program : TarvoStoreSvr", false},
      {"", true, "1.02.07", false, "", " - Invalid Version Number for Program : TarvoStoreSvr", false},
  };
  const test::ServerDay day;
  for (const auto& c : cases) {
    // Another program's version row comes first.
    CommonDB().ExecuteBatch(
        "DELETE FROM vcVersions;"
        "INSERT INTO vcVersions (PgmName, Version, LastPCName) VALUES ('OtherPgm', '9.99.99', 'OTHERPC')");
    // has_row tells a missing row from one with an empty version; recorded is "" in both cases,
    // but the errors differ.
    if (c.has_row)
      CommonDB().ExecuteBatch("INSERT INTO vcVersions (PgmName, Version, LastPCName) VALUES ('TarvoStoreSvr', '" +
                              c.recorded + "', 'OLDPC')");
    // Taken after the row is prepared, so a case without update must find it unchanged, down to
    // OLDPC.
    std::string before = VersionRow();
    pfe.messages.clear();
    SessionContext.ProgramVersion = c.program;
    EXPECT_EQ(Check_EXE_Version(), c.result) << c.recorded;
    if (c.message.empty()) {
      EXPECT_TRUE(pfe.messages.empty()) << c.recorded;
    } else {
      ASSERT_EQ(pfe.messages.size(), 1u);
      EXPECT_EQ(pfe.messages[0], c.message);
    }
    // A prefix check: where last_error is empty it matches anything, so those cases say nothing
    // about LastError.
    EXPECT_EQ(SessionContext.LastError.rfind(c.last_error, 0), 0u) << SessionContext.LastError;
    // An update writes the program's version, this machine's name in place of OLDPC, and the day,
    // which goes through the day helper because it depends on when the test runs.
    EXPECT_EQ(day.Same(VersionRow()), c.updated ? c.program + "|TESTPC|" + day.First() : before) << c.recorded;
  }
}

// The whole show event with the configuration file where the server looks.
class FormShowTest : public StartupTest {
 protected:
  void WriteConfig() {
    fs::path folder = fs::path(dir.path()) / "C/Program Files/Common Files/Microsoft Shared/MSHelp16";
    fs::create_directories(folder);
    std::ofstream(folder / "MSHelp16.cnf")
        << "[Common]\nConnector=SQLite\nHost=" << dir.path() << "\nDBName=common.db\n";
  }
  void SetUp() override {
    StartupTest::SetUp();
    // A skip in the base SetUp only ends that function, so it must be asked for here before going
    // on.
    if (IsSkipped()) return;
    setenv("TARVO_DRIVE_C", (dir.path() + "/C").c_str(), 1);
    // The base fixture has connected already; closing makes FormShow find the configuration file
    // and connect by itself.
    CloseDB_Common();
    exe = dir.File("bin/TarvoStoreSvr");
  }
  std::string exe;
};

TEST_F(FormShowTest, ReadyWithRowsAndRecordsTheRun) {
  WriteConfig();
  AddService("01", "002", "RETAIL");
  // 0.9.0 stands for an older recorded version, so the version check passes and rewrites the row.
  Exec(common_db, "INSERT INTO vcVersions (PgmName, Version) VALUES ('TarvoStoreSvr', '0.9.0')");
  Exec(common_db, "INSERT INTO vcMainMenu (PgmName, DisplayName) VALUES ('TarvoStoreSvr', 'Store Server')");
  TMainWindowState state;
  EXPECT_EQ(FormShow(state, {"CO", "01", "002", "AUTO"}, exe), StartupResult::kReady);
  EXPECT_TRUE(pfe.messages.empty());
  EXPECT_TRUE(pfe.system_errors.empty());
  ASSERT_EQ(pfe.lines.size(), 1u);
  EXPECT_TRUE(pfe.Logged("Connected to Common DB"));
  EXPECT_EQ(state.sSvrAuto, "AUTO");
  // The folder comes from the path of the program, with a slash at its end.
  EXPECT_EQ(SessionContext.ProgramFolder, dir.File("bin") + "/");
  EXPECT_EQ(SessionContext.ProgramName, "TarvoStoreSvr");
  EXPECT_EQ(SessionContext.ProgramCode, "TVSTSVR");
  EXPECT_EQ(SessionContext.ProgramTitle, "Store Server");
  // The test never creates bin, so finding these folders shows that FormShow made them and their
  // parent.
  for (const char* sub : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"})
    EXPECT_TRUE(fs::is_directory(dir.File("bin/") + sub)) << sub;
  EXPECT_EQ(pfe.status[1], "Interval : 0 Secs");
  EXPECT_EQ(pfe.status[2], "Version : " + GetProgramVersion());
  // Compares up to and including the first separator, so the machine name and date behind it are
  // not checked here.
  EXPECT_EQ(VersionRow().substr(0, GetProgramVersion().size() + 1), GetProgramVersion() + "|");
  EXPECT_EQ(cData().qryServices.RecordCount(), 1u);
}

// One chain of refusals: each step adds what the one before lacked, so the order of the blocks
// matters. First there is no configuration, then no version row, and last no database file.
TEST_F(FormShowTest, RefusalsClose) {
  TMainWindowState state;
  // No configuration file: the message names the file looked for.
  EXPECT_EQ(FormShow(state, {}, exe), StartupResult::kClose);
  ASSERT_EQ(pfe.messages.size(), 1u);
  // With no file anywhere the message names the path below "Program Files (x86)", although a file
  // below plain "Program Files", where WriteConfig puts it, is found as well.
  EXPECT_NE(
      pfe.messages[0].find(dir.path() + "/C/Program Files (x86)/Common Files/Microsoft Shared/MSHelp16/MSHelp16.cnf"),
      std::string::npos)
      << pfe.messages[0];

  // No vcVersions row: the System Error window, then close.
  WriteConfig();
  AddService("01", "002", "RETAIL");
  pfe.messages.clear();
  EXPECT_EQ(FormShow(state, {}, exe), StartupResult::kClose);
  ASSERT_EQ(pfe.system_errors.size(), 1u);
  EXPECT_EQ(pfe.system_errors[0].ErrorNo, "999999");
  // The text is "Version Checking Error" followed directly by the reason, which itself begins with
  // "No VERSION".
  EXPECT_EQ(pfe.system_errors[0].Message, "\rVersion Checking ErrorNo VERSION Data Found for Program : TarvoStoreSvr");
  EXPECT_EQ(pfe.system_errors[0].PrgName, "MAIN000");
  EXPECT_EQ(pfe.system_errors[0].Routine, "FormShow");

  // Common database unreachable and Stop while waiting for it: one line per
  // try, no message, and the window stays open.
  fs::remove(common_db);
  pfe.messages.clear();
  pfe.lines.clear();
  // The fake clock takes the waiting, so the retry interval costs no real time. It is a local
  // object and must be taken out again before the test ends.
  test::FakeClock clock;
  SetClock(&clock);
  // The front end's event handling runs while the server waits, so Stop is seen during the first
  // wait. The result is kFailed, not kClose.
  pfe.on_events = [&state] { state.lStopProcesses = true; };
  EXPECT_EQ(FormShow(state, {}, exe), StartupResult::kFailed);
  SetClock(nullptr);
  // The handler refers to the local state, while pfe belongs to the fixture and lives longer, so
  // the handler is removed first.
  pfe.on_events = nullptr;
  EXPECT_TRUE(pfe.messages.empty());
  ASSERT_EQ(pfe.lines.size(), 1u);
  EXPECT_NE(pfe.lines[0].find("Common database [common] " + dir.path() +
                              " common.db cannot be reached (try 1), next try in 5 s: "
                              "DataUCMN.CommonConnect - Failed to connect to database [common.db]"),
            std::string::npos)
      << pfe.lines[0];
}

// A common database that is missing at start: the server tries again, at
// intervals that double up to a minute, and serves once the file is there.
TEST_F(FormShowTest, StartsServingOnceTheCommonDatabaseAnswers) {
  WriteConfig();
  AddService("01", "002", "RETAIL");
  Exec(common_db, "INSERT INTO vcVersions (PgmName, Version) VALUES ('TarvoStoreSvr', '0.9.0')");
  // The file is moved, not deleted, so the service and version rows are still in it when it comes
  // back.
  fs::rename(common_db, common_db + ".away");
  test::FakeClock clock;
  SetClock(&clock);
  // Counts the failed tries in the log and puts the file back after the sixth, so the seventh
  // succeeds. The exists check lets the rename happen once, however often events are handled
  // during that wait.
  pfe.on_events = [&] {
    size_t tries = 0;
    for (const std::string& line : pfe.lines) tries += line.find("cannot be reached") != std::string::npos;
    if (tries == 6 && fs::exists(common_db + ".away")) fs::rename(common_db + ".away", common_db);
  };
  TMainWindowState state;
  EXPECT_EQ(FormShow(state, {"CO", "01", "002"}, exe), StartupResult::kReady);
  SetClock(nullptr);
  pfe.on_events = nullptr;
  std::vector<std::string> tries;
  for (const std::string& line : pfe.lines)
    if (line.find("cannot be reached") != std::string::npos) tries.push_back(line);
  ASSERT_EQ(tries.size(), 6u);
  // Doubling 40 would give 80, which is held at 60, and it stays there for the sixth wait.
  const char* waits[] = {"5", "10", "20", "40", "60", "60"};
  for (size_t i = 0; i < tries.size(); ++i) {
    EXPECT_NE(tries[i].find("(try " + std::to_string(i + 1) + "), next try in " + waits[i] + " s"), std::string::npos)
        << tries[i];
    EXPECT_EQ(tries[i].rfind("! <- ", 0), 0u) << tries[i];
  }
  // The sum is 195000 ms. It shows that the server slept exactly as long as its lines announced,
  // with no further wait after the try that succeeded.
  EXPECT_EQ(clock.slept_ms, 5000 + 10000 + 20000 + 40000 + 60000 + 60000);
  EXPECT_TRUE(pfe.messages.empty());
  EXPECT_TRUE(pfe.Logged("Connected to Common DB"));
  EXPECT_EQ(cData().qryServices.RecordCount(), 1u);
}

// What is wrong with a configuration file or a service row is named, with
// the file or row and the key; a bad file refuses the start (the program
// ends with exit code 1), a bad service row is skipped with the reason.
// The password never shows.
TEST_F(FormShowTest, BadConfigurationNamesTheFileAndTheKey) {
  const fs::path file = fs::path(dir.path()) / "C/Program Files/Common Files/Microsoft Shared/MSHelp16/MSHelp16.cnf";
  // Each expected message starts with this prefix, so the full path of the file is part of every
  // comparison.
  const std::string at = "Machine configuration file " + file.string() + ": ";
  std::string binary;
  // The shift binds before the comparison, so the loop stops at 10 * 1048576 = 10485760 bytes. The
  // bytes come from a fixed formula, the same on every run, and cover control and null bytes.
  for (size_t i = 0; binary.size() < 10u << 20; ++i) binary.push_back(static_cast<char>((i * 7919u + i / 251u) % 256u));
  // The entries without a Connector line are held to the server rules for host and port. A port
  // may follow a comma or a colon, and 70000 is above the limit of 65535. For SQLite the database
  // must be a bare file name, so ../common.db is refused.
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } files[] = {
      {"empty", "", at + "no [Common] section (keys Connector, Host, DBName, User, Pswd)"},
      {"garbage", "hello=world\nthis is not a configuration file\n",
       at + "no [Common] section (keys Connector, Host, DBName, User, Pswd)"},
      {"binary 10 MB", binary, at + "no [Common] section (keys Connector, Host, DBName, User, Pswd)"},
      {"no database", "[Common]\nConnector=SQLServer\nHost=sql1\nPswd=Secret9\n",
       at + "[Common] DBName is empty: it names the database"},
      {"unknown connector", "[Common]\nConnector=Oracle\nHost=sql1\nDBName=Common\nPswd=Secret9\n",
       at + "[Common] Connector 'Oracle' is not a known connector (SQLite, or SQLServer for SQL Server)"},
      {"port out of range", "[Common]\nConnector=SQLServer\nHost=sql1,70000\nDBName=Common\nPswd=Secret9\n",
       at + "[Common] Host 'sql1,70000': the port '70000' is not a whole number from 1 to 65535"},
      {"port not a number", "[Common]\nHost=sql1:abc\nDBName=Common\nPswd=Secret9\n",
       at + "[Common] Host 'sql1:abc': the port 'abc' is not a whole number from 1 to 65535"},
      {"no server", "[Common]\nConnector=SQLServer\nDBName=Common\nPswd=Secret9\n",
       at + "[Common] Host is empty: it names the server"},
      {"host no name", "[Common]\nHost=sql 1;DATABASE=x\nDBName=Common\nPswd=Secret9\n",
       at + "[Common] Host 'sql 1;DATABASE=x' is not a server name"},
      {"database control character", std::string("[Common]\nHost=sql1\nDBName=Com\x01mon\nPswd=Secret9\n"),
       at + "[Common] DBName holds a control character"},
      {"embedded path", "[Common]\nConnector=SQLite\nDBName=../common.db\n",
       at + "[Common] DBName '../common.db' is not a file name"},
  };
  for (const auto& c : files) {
    SCOPED_TRACE(c.name);
    fs::create_directories(file.parent_path());
    // Truncating replaces the file of the case before, and binary mode writes the bytes as given.
    // The temporary stream closes here, before FormShow reads the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    pfe.messages.clear();
    TMainWindowState state;
    EXPECT_EQ(FormShow(state, {}, exe), StartupResult::kClose);
    ASSERT_EQ(pfe.messages.size(), 1u);
    EXPECT_EQ(pfe.messages[0], c.message);
    // Most of these files carry a password; it must not reach the message even when the fault is
    // in the line next to it.
    EXPECT_EQ(pfe.messages[0].find("Secret9"), std::string::npos);
  }

  // Service rows: the connect step of the row fails naming the row and column.
  const std::string long_name(129, 'd');
  const struct {
    const char* name;
    // Chooses the connect step, and with it the column names in the message: LocDB for the store,
    // RemDB for the head office.
    bool store;
    const char *connector, *host, *database, *message;
  } rows[] = {
      {"store connector", true, "Oracle", "sql1", "S1",
       "LocDBConnector 'Oracle' is not a known connector (SQLite, or SQLServer for SQL Server)"},
      {"store port", true, "SQLServer", "sql1,0", "S1",
       "LocDBHost 'sql1,0': the port '0' is not a whole number from 1 to 65535"},
      {"store database", true, "SQLite", "", "", "LocDBDBase is empty: it names the database"},
      {"head-office host", false, "", "sq{l}1", "HQ", "RemDBHost 'sq{l}1' is not a server name"},
      {"head-office database", false, "SQL Server", "sql1", long_name.c_str(),
       "RemDBDBase is longer than 128 characters"},
  };
  // The error names the service row by these two globals, so they must be set before the connect
  // calls.
  ServiceContext.ServiceCO = "01";
  ServiceContext.ServiceBranch = "002";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The faults must be found before anything is reached over the network: the exact text
    // expected below comes from the checks on the values, not from a driver.
    try {
      if (r.store)
        ConnectDB_ZEL(r.connector, r.host, r.database, "u", "Secret9", "N");
      else
        ConnectDB_Remote(r.connector, r.host, r.database, "u", "Secret9", "N");
      // A call that returns would otherwise pass unnoticed, since the message is compared only in
      // the handler.
      ADD_FAILURE() << "connected";
    } catch (const std::exception& e) {
      // The whole text is compared, so the password given to both calls cannot appear in it.
      EXPECT_EQ(std::string(e.what()), std::string("Service row 01/002 of vcServicesTV: ") + r.message);
    }
  }
}

}  // namespace
}  // namespace tarvo
