// The program as a supervisor runs it: offscreen, no display, default
// settings. A bad configuration ends it at once with the reason and exit
// code 1; while the common database is missing it tries again, and SIGTERM
// ends the wait at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/schema.h"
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
  // Starts the program with its output (both streams) into a file.
  void Start(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      const std::string name = v.substr(0, v.find('='));
      if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name.rfind("TARVO_", 0) != 0 && name != "QT_QPA_PLATFORM")
        env.push_back(v);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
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
  Start({"AUTO"});
  ASSERT_TRUE(WaitOutput("cannot be reached (try 1), next try in 5 s", 20000)) << Output();
  const auto sent = std::chrono::steady_clock::now();
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(3000), 0) << Output();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
  EXPECT_EQ(Output().find("(try 2)"), std::string::npos) << Output();
}

// Unattended, "AUTO" alone would idle for ever (it never starts the cycle):
// the program ends with exit code 1 and says why, on standard error too.
TEST_F(ProgramTest, UnattendedUnfilteredFormEndsWithTheReason) {
  WriteConfig("[Common]\nConnector=SQLite\nHost=" + dir.path() + "\nDBName=common.db\n");
  tarvo::CreateEmbeddedDatabase(dir.File("common.db"), "common");
  tarvo::test::ExecSql(
      dir.File("common.db"),
      "INSERT INTO vcVersions (PgmName, Version) VALUES ('TarvoStoreSvr', '0.1.0');"
      "INSERT INTO vcServicesTV (Suite, SvrName, CO, Branch) VALUES ('CORVALA', 'TVSTSVR', '01', '001')");
  Start({"AUTO"});
  EXPECT_EQ(WaitExit(20000), 1) << Output();
  const std::string reason =
      "This command line never starts the service cycle (\"AUTO\" alone reads every service row and does not start "
      "it";
  const std::string out = Output();
  EXPECT_NE(out.find("]  " + reason), std::string::npos) << out;              // the log line
  EXPECT_NE(out.find("TarvoStoreSvr: " + reason), std::string::npos) << out;  // standard error
}

}  // namespace
