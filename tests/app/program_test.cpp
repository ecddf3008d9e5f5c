// The program as a supervisor runs it: offscreen, no display, default
// settings. A bad configuration ends it at once with the reason and exit
// code 1; while the common database is missing it tries again, and SIGTERM
// ends the wait at once. A command line that would wait for an operator, and
// a cycle that keeps failing, end it with the reason.
#include <gtest/gtest.h>

#include <signal.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/schema.h"
#include "core/startup.h"
#include "tests/app/program_run.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class ProgramTest : public ::testing::Test {
 protected:
  void WriteConfig(const std::string& text) {
    const fs::path folder = fs::path(dir.path()) / "C/Program Files/Common Files/Microsoft Shared/MSHelp16";
    fs::create_directories(folder);
    std::ofstream(folder / "MSHelp16.cnf") << text;
  }
  // A common database with one service row of category BROKEN (company 01,
  // branch 001) whose interval is no number.
  void WriteCommonDatabase() {
    WriteConfig("[Common]\nConnector=SQLite\nHost=" + dir.path() + "\nDBName=common.db\n");
    tarvo::CreateEmbeddedDatabase(dir.File("common.db"), "common");
    tarvo::CreateEmbeddedDatabase(dir.File("store.db"), "company");
    tarvo::CreateEmbeddedDatabase(dir.File("hq.db"), "company");
    tarvo::test::ExecSql(dir.File("common.db"),
                         "INSERT INTO vcVersions (PgmName, Version) VALUES ('TarvoStoreSvr', '0.1.0');" +
                             UnreadableServiceRow("BROKEN", "01"));
  }
  // The INSERT of a service row of category and company co (branch 001) on
  // store.db and hq.db of the test's folder, whose interval is no number.
  std::string UnreadableServiceRow(const std::string& category, const std::string& co) const {
    return "INSERT INTO vcServicesTV (Suite, SvrName, SvrCatCode, CO, Branch, LocDBConnector, LocDBHost, LocDBDBase, "
           "RemDBConnector, RemDBHost, RemDBDBase, RunInterval0) VALUES ('CORVALA', 'TVSTSVR', '" +
           category + "', '" + co + "', '001', 'SQLite', '" + dir.path() + "', 'store.db', 'SQLite', '" + dir.path() +
           "', 'hq.db', 'soon')";
  }
  // Starts the program with its output (both streams) into a file; platform
  // "" names none (and there is no display).
  void Start(const std::vector<std::string>& args, const std::string& platform = "offscreen",
             const std::vector<std::string>& more_env = {}) {
    std::vector<std::string> env = tarvo::test::ProgramEnvironment();
    if (!platform.empty()) env.push_back("QT_QPA_PLATFORM=" + platform);
    env.insert(env.end(), more_env.begin(), more_env.end());
    env.push_back("TARVO_DRIVE_C=" + dir.path() + "/C");
    env.push_back("TARVO_LOG_STDOUT=1");
    std::vector<std::string> argv = {TARVO_SERVER_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = tarvo::test::StartProcess(argv, env, dir.File("out.txt"));
    ASSERT_GE(pid_, 0);
  }
  std::string Output() const { return tarvo::test::ReadWhole(dir.File("out.txt")); }
  // The exit code, or -1 when the program still runs after ms (it is then killed).
  int WaitExit(int ms) {
    const int rc = tarvo::test::EndOfProcess(pid_, ms);
    pid_ = -1;
    return rc;
  }
  bool WaitOutput(const std::string& text, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  tarvo::test::TempDir dir;
  pid_t pid_ = -1;
};

TEST_F(ProgramTest, BadConfigurationEndsWithTheReasonAndExitCodeOne) {
  WriteConfig("[Common]\nConnector=SQLServer\nHost=sql1,70000\nDBName=Common\nUser=sa\nPswd=Secret9\n");
  Start({"CO", "01", "001", "AUTO"});
  EXPECT_EQ(WaitExit(20000), 1) << Output();
  const std::string out = Output();
  EXPECT_NE(
      out.find("MSHelp16.cnf: [Common] Host 'sql1,70000': the port '70000' is not a whole number from 1 to 65535"),
      std::string::npos)
      << out;
  EXPECT_EQ(out.find("Secret9"), std::string::npos) << out;
}

TEST_F(ProgramTest, WaitsForTheCommonDatabaseUntilSigterm) {
  WriteConfig("[Common]\nConnector=SQLite\nHost=" + dir.path() + "\nDBName=common.db\n");
  Start({"CO", "01", "001", "AUTO"});
  ASSERT_TRUE(WaitOutput("cannot be reached (try 1), next try in 5 s", 20000)) << Output();
  const auto sent = std::chrono::steady_clock::now();
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(3000), 0) << Output();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
  EXPECT_EQ(Output().find("(try 2)"), std::string::npos) << Output();
}

// An X display that nobody serves here: no socket of it in /tmp/.X11-unix,
// nor an abstract one.
std::string UnservedDisplay() {
  const std::string sockets = tarvo::test::ReadWhole("/proc/net/unix");
  for (int n = 97;; ++n) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    if (!fs::exists(path) && sockets.find(path + "\n") == std::string::npos) return ":" + std::to_string(n);
  }
}

// Offscreen, or with no platform named and no display or one that does not
// answer (the program then runs offscreen), nobody can press Start: a command
// line that would wait for it ends at once, before the common database is
// reached, with exit code 1 and standard error naming the form given and the
// one that serves. The rows are there, so a command line that waited would
// idle. Where a display does not answer the program never aborts: a command
// line that serves (words after "AUTO" are not looked at) serves offscreen,
// and the log says so.
TEST_F(ProgramTest, CommandLinesThatWaitForAnOperatorEndAtOnce) {
  WriteCommonDatabase();
  struct Case {
    std::vector<std::string> args;
    std::string given, serves;
  };
  const Case cases[] = {
      {{}, "The command line is empty (the unfiltered form", "CAT <category> AUTO or CO <company> <branch> AUTO"},
      {{"AUTO"}, "\"AUTO\" is the unfiltered form", "CAT <category> AUTO or CO <company> <branch> AUTO"},
      {{"CAT", "BROKEN"}, "\"CAT BROKEN\" is the CAT form without \"AUTO\"", "CAT BROKEN AUTO"},
      {{"CAT", "BROKEN", "x", "AUTO"},
       "\"CAT BROKEN x AUTO\" is the CAT form without \"AUTO\" as its third word",
       "CAT BROKEN AUTO"},
      {{"CO", "01", "001"}, "\"CO 01 001\" is the CO form without \"AUTO\"", "CO 01 001 AUTO"},
      {{"CO", "01", "001", "auto"}, "\"auto\" is not \"AUTO\": the words are matched exactly", "CO 01 001 AUTO"},
      {{"co", "01", "001", "AUTO"}, "\"co\" is not \"CO\"", "CAT <category> AUTO or CO <company> <branch> AUTO"},
  };
  const std::string display = UnservedDisplay();
  const struct {
    std::string name, platform;
    std::vector<std::string> env;
    std::string where;  // why nobody can press Start
  } places[] = {
      {"offscreen", "offscreen", {}, "the offscreen platform"},
      {"no display", "", {}, "there is no display"},
      {"a display nobody serves",
       "",
       {"DISPLAY=" + display},
       "DISPLAY \"" + display + "\" names no display that answers"},
  };
  for (const auto& place : places) {
    for (const Case& c : cases) {
      const std::string label = place.name + ": " + c.given;
      Start(c.args, place.platform, place.env);
      EXPECT_EQ(WaitExit(20000), 1) << label << "\n" << Output();
      const std::string out = Output();
      EXPECT_NE(out.find("TarvoStoreSvr: "), std::string::npos) << label << "\n" << out;
      EXPECT_NE(out.find(c.given), std::string::npos) << label << "\n" << out;
      EXPECT_NE(out.find("nobody can press Start here (" + place.where), std::string::npos) << label << "\n" << out;
      EXPECT_NE(out.find("The program ends; to serve unattended start it with " + c.serves), std::string::npos)
          << label << "\n"
          << out;
      EXPECT_EQ(out.find("Connected to Common DB"), std::string::npos) << label << "\n" << out;
    }
  }

  Start({"CAT", "BROKEN", "AUTO", "extra"}, "", {"DISPLAY=" + display});
  EXPECT_TRUE(WaitOutput("Starting Server....", 20000)) << Output();
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(20000), 0) << Output();
  const std::string out = Output();
  EXPECT_NE(
      out.find("DISPLAY \"" + display + "\" names no display that answers: the program runs on the offscreen platform"),
      std::string::npos)
      << out;
  EXPECT_EQ(out.find("Available platform plugins"), std::string::npos) << out;
}

// A cycle that an error which does not clear by itself ends (the category's
// only service row has an interval that is no number, so no row can be
// served) starts again after a delay that doubles, and after
// kUnattendedFailedCyclesLimit such cycles in a row the program ends with
// exit code 1 and says why, so that its supervisor shows the fault. Qt's
// size-hint notes stay out of the output.
TEST_F(ProgramTest, CycleThatKeepsFailingEndsTheProgram) {
  WriteCommonDatabase();
  Start({"CAT", "BROKEN", "AUTO"}, "offscreen", {"TARVO_RESTART_DELAY_MS=50"});
  EXPECT_EQ(WaitExit(60000), 1) << Output();
  const std::string out = Output();
  size_t starts = 0;
  for (size_t at = out.find("Starting Server...."); at != std::string::npos;
       at = out.find("Starting Server....", at + 1))
    ++starts;
  EXPECT_EQ(starts, static_cast<size_t>(tarvo::kUnattendedFailedCyclesLimit)) << out;
  for (const char* delay : {"50 ms", "100 ms", "200 ms", "400 ms"})
    EXPECT_NE(out.find("nobody can start it here: it starts again in " + std::string(delay)), std::string::npos)
        << delay << "\n"
        << out;
  EXPECT_NE(out.find("TarvoStoreSvr: The service cycle has ended 5 times in a row before a whole pass, by an error "
                     "that does not clear by itself (the last: "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("'soon' is not a valid integer value for field 'RunInterval0'"), std::string::npos) << out;
  EXPECT_EQ(out.find("propagateSizeHints"), std::string::npos) << out;
}

// A service row that cannot be read (ordered before the healthy one) is
// skipped with the row, the column and the value named, and the healthy row
// is served pass after pass: more passes than the restarts would allow
// before the program ended, had the bad row ended the cycle.
TEST_F(ProgramTest, AnUnreadableServiceRowStopsOnlyItself) {
  WriteConfig("[Common]\nConnector=SQLite\nHost=" + dir.path() + "\nDBName=common.db\n");
  tarvo::test::MakeEmbeddedDemoDatabases(dir.path());
  tarvo::test::ExecSql(dir.File("common.db"),
                       "UPDATE vcServicesTV SET RunInterval0 = 1;" + UnreadableServiceRow("RETAIL", "00"));
  tarvo::test::ExecSql(dir.File("store.db"),
                       "INSERT INTO SvrTrig (Status, CO, Branch, TxTp) VALUES ('0', '01', '001', 'POSCSH')");
  Start({"CAT", "RETAIL", "AUTO"}, "offscreen", {"TARVO_RESTART_DELAY_MS=50"});

  auto count = [](const std::string& out, const std::string& text) {
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };
  const std::string served = "Logging into Company : 01... DONE";
  const size_t passes = tarvo::kUnattendedFailedCyclesLimit + 1;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       count(Output(), served) < passes && Output().find("the program ends") == std::string::npos &&
       std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string out = Output();
  EXPECT_GE(count(out, served), passes) << out;
  EXPECT_GE(count(out,
                  "Service row 00/001 of vcServicesTV: 'soon' is not a valid integer value for field "
                  "'RunInterval0': the row is skipped"),
            passes - 1)
      << out;
  EXPECT_EQ(out.find("it starts again in"), std::string::npos) << out;
  auto store = tarvo::test::OpenEmbedded(dir.path(), "store.db");
  EXPECT_EQ(tarvo::test::QueryRows(*store, "SELECT Status FROM SvrTrig WHERE TxTp = 'POSCSH'"), "9") << out;
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(20000), 0) << Output();
}

// Start-up faults that no retry mends end the program with exit code 1 and a
// message that says what is wrong and what to do.
TEST_F(ProgramTest, StartUpFaultsSayWhatIsWrong) {
  const fs::path cnf = fs::path(dir.path()) / "C/Program Files/Common Files/Microsoft Shared/MSHelp16/MSHelp16.cnf";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::vector<std::string> said, unsaid;
  };
  const std::string common = dir.File("common.db");
  const Case cases[] = {
      {"no configuration file",
       [&] { fs::create_directories(cnf.parent_path()); },
       {"Machine configuration file not found: " + cnf.string() + "; write it with a [Common] section"},
       {"(missing: "}},
      {"a folder in place of the configuration file",
       [&] { fs::create_directories(cnf); },
       {"Machine configuration file " + cnf.string() + " is not a file"},
       {"not found"}},
      {"a file that is not a database as the common database",
       [&] { std::ofstream(common) << "this is not a database, and it will never be one"; },
       {"cannot be used, and trying again will not help: " + common + " is not a database file",
        "or move this away and make one there with: tarvo-db create " + common + " common"},
       {"cannot be reached"}},
      {"a folder as the common database",
       [&] { fs::create_directories(common); },
       {"cannot be used, and trying again will not help: " + common + " is a folder"},
       {"cannot be reached"}},
      {"an empty file as the common database",
       [&] { std::ofstream{common}; },
       {"no such table: vcVersions",
        "give it those of the common database with: tarvo-db create " + common + " common"},
       {}},
  };
  for (const Case& c : cases) {
    fs::remove_all(fs::path(dir.path()) / "C");
    fs::remove_all(common);
    if (std::string(c.name).find("configuration") == std::string::npos)
      WriteConfig("[Common]\nConnector=SQLite\nHost=" + dir.path() + "\nDBName=common.db\n");
    c.make();
    Start({"CO", "01", "001", "AUTO"});
    EXPECT_EQ(WaitExit(20000), 1) << c.name << "\n" << Output();
    const std::string out = Output();
    for (const std::string& text : c.said) EXPECT_NE(out.find(text), std::string::npos) << c.name << "\n" << out;
    for (const std::string& text : c.unsaid) EXPECT_EQ(out.find(text), std::string::npos) << c.name << "\n" << out;
  }
}

}  // namespace
