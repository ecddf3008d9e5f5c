// The program against a database host that accepts the connection and never
// answers (a listener on loopback that reads nothing and sends nothing), as
// a supervisor runs it: every connect ends within TARVO_CONNECT_TIMEOUT and
// a small margin, with the driver's own protocol choice too, a service row
// whose store is on that host is skipped while the other row is served,
// given-up connects leave no thread or descriptor behind pass after pass, and
// SIGTERM ends the program within a few seconds even while a connect blocks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/db/odbc/odbc_connection.h"
#include "core/schema.h"
#include "core/stop_watchdog.h"
#include "core/strings.h"
#include "tests/app/program_run.h"
#include "tests/support/silent_listener.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

using tarvo::test::SilentListener;

// What the driver is given: the program's protocol version, its own choice
// or 8.0 (the last two never return on such a host).
struct Protocol {
  const char* name;
  const char* tds_version;  // nullptr: the program's
};
const Protocol kProtocols[] = {{"ProgramsProtocol", nullptr}, {"DriversOwnChoice", "auto"}, {"Version80", "8.0"}};
void PrintTo(const Protocol& protocol, std::ostream* os) { *os << protocol.name; }

class SilentDatabaseTest : public ::testing::TestWithParam<Protocol> {
 protected:
  static constexpr int kTimeout = 2;  // TARVO_CONNECT_TIMEOUT
  // What one connect may take in all: the bound and the program's start.
  static constexpr seconds kConnectEnds{kTimeout + tarvo::db::kConnectMarginSeconds + 4};

  void WriteConfig(const std::string& connector, const std::string& host, const std::string& database) {
    const fs::path folder = fs::path(dir.path()) / "C/Program Files/Common Files/Microsoft Shared/MSHelp16";
    fs::create_directories(folder);
    std::ofstream(folder / "MSHelp16.cnf") << "[Common]\nConnector=" << connector << "\nHost=" << host
                                           << "\nDBName=" << database << "\nUser=sa\nPswd=Secret9\n";
  }
  void Start(const std::vector<std::string>& args, int timeout = kTimeout) {
    std::vector<std::string> env = tarvo::test::ProgramEnvironment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "TARVO_DRIVE_C=" + dir.path() + "/C", "TARVO_LOG_STDOUT=1",
                           "TARVO_CONNECT_TIMEOUT=" + std::to_string(timeout)});
    if (GetParam().tds_version) env.push_back(std::string("TARVO_TDS_VERSION=") + GetParam().tds_version);
    std::vector<std::string> argv = {TARVO_SERVER_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    started_ = Clock::now();
    pid_ = tarvo::test::StartProcess(argv, env, dir.File("out.txt"));
    ASSERT_GE(pid_, 0);
  }
  std::string Output() const { return tarvo::test::ReadWhole(dir.File("out.txt")); }
  bool WaitOutput(const std::string& text, Clock::duration within, int times = 1) {
    for (const auto end = Clock::now() + within; Clock::now() < end;) {
      if (Occurrences(Output(), text) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  static int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
  }
  // The running program's threads and descriptors, without the threads of
  // Qt's drawing pool (which it starts and ends as it likes, named "Thread
  // (pooled)") and the eventfds of their event loops.
  std::pair<int, int> OwnThreadsAndDescriptors() const {
    const fs::path proc = "/proc/" + std::to_string(pid_);
    std::pair<int, int> count{0, 0};
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(proc / "task", ec))
      if (tarvo::Trim(tarvo::test::ReadWhole((task.path() / "comm").string())) != "Thread (pooled)") ++count.first;
    for (const auto& fd : fs::directory_iterator(proc / "fd", ec))
      if (fs::read_symlink(fd.path(), ec).string() != "anon_inode:[eventfd]") ++count.second;
    return count;
  }
  // The fewest of a few looks: a pass may hold a database file open for a
  // moment.
  std::pair<int, int> ThreadsAndDescriptors() const {
    std::pair<int, int> fewest{INT_MAX, INT_MAX};
    for (int look = 0; look < 5; ++look) {
      const auto count = OwnThreadsAndDescriptors();
      fewest = {std::min(fewest.first, count.first), std::min(fewest.second, count.second)};
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fewest;
  }
  // SIGTERM, then the exit code (-1: still running after ms, then killed)
  // and how long the end took.
  int Terminate(int ms, Clock::duration* took) {
    const auto sent = Clock::now();
    kill(pid_, SIGTERM);
    const int rc = tarvo::test::EndOfProcess(pid_, ms);
    pid_ = -1;
    *took = Clock::now() - sent;
    return rc;
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void ServeASilentAndAnEmbeddedStore(int timeout = kTimeout);
  std::string SilentStoreFailed() const {
    return "Connecting to Store Database...FAILED on [" + SilentHost() + "] SilentStore : ";
  }

  SilentListener silent;
  std::string SilentHost() const { return "127.0.0.1," + std::to_string(silent.Port()); }
  tarvo::test::TempDir dir;
  pid_t pid_ = -1;
  Clock::time_point started_;
};

// The common database on the silent host: the first try ends within the
// bound and is told (by the driver's own time-out when the program chose
// the protocol); SIGTERM then ends the program at once.
TEST_P(SilentDatabaseTest, CommonDatabaseTryEndsWithinTheBound) {
  WriteConfig("SQLServer", SilentHost(), "Common");
  Start({"CAT", "RETAIL", "AUTO"});
  ASSERT_TRUE(WaitOutput("cannot be reached (try 1), next try in 5 s", kConnectEnds)) << Output();
  EXPECT_EQ(Output().find("Secret9"), std::string::npos) << Output();
  const bool given_up = GetParam().tds_version != nullptr;
  EXPECT_EQ(Output().find("the connection is given up") != std::string::npos, given_up) << Output();
  // The second try does not start another attempt beside the one the driver
  // still holds.
  ASSERT_TRUE(WaitOutput("cannot be reached (try 2)", seconds(5) + kConnectEnds)) << Output();
  EXPECT_EQ(Output().find("has not ended a connection given up earlier") != std::string::npos, given_up) << Output();
  Clock::duration took{};
  EXPECT_EQ(Terminate(5000, &took), 0) << Output();
  EXPECT_LT(took, seconds(3));
}

// SIGTERM while the common connect blocks (a connect time-out far off):
// the program ends within the watchdog's grace, by the signal asked for,
// and says why on standard error.
TEST_P(SilentDatabaseTest, SigtermWhileTheConnectBlocks) {
  WriteConfig("SQLServer", SilentHost(), "Common");
  Start({"CAT", "RETAIL", "AUTO"}, 600);
  // Signalled once the connect has reached the host, not before the program
  // has set its handlers up (a loaded machine may take seconds to start it).
  const Clock::time_point until = Clock::now() + kConnectEnds;
  while (silent.Accepted() == 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(silent.Accepted(), 0) << Output();
  std::this_thread::sleep_for(seconds(1));
  ASSERT_EQ(Output().find("cannot be reached"), std::string::npos) << Output();
  Clock::duration took{};
  const int rc = Terminate((tarvo::kStopGraceSeconds + 5) * 1000, &took);
  EXPECT_EQ(rc, 128 + SIGTERM) << Output();
  EXPECT_LT(took, seconds(tarvo::kStopGraceSeconds + 3));
  EXPECT_NE(Output().find("TarvoStoreSvr: the stop was asked"), std::string::npos) << Output();
}

// Two service rows: the first one's store (company 00) is on the silent
// host, the second one's (01) is embedded and has a store trigger waiting.
void SilentDatabaseTest::ServeASilentAndAnEmbeddedStore(int timeout) {
  const std::map<std::string, std::string> values = {{"@CO@", "01"},
                                                     {"@BRANCH@", "001"},
                                                     {"@DB_CONNECTOR@", "SQLite"},
                                                     {"@DB_HOST@", dir.path()},
                                                     {"@STORE_DB@", "store.db"},
                                                     {"@HQ_DB@", "hq.db"},
                                                     {"@DB_USER@", ""},
                                                     {"@DB_PASSWORD@", ""}};
  const std::string data = std::string(TARVO_SOURCE_DIR) + "/scripts/demo-data/";
  auto file = [&](const std::string& name) {
    return tarvo::test::Substituted(tarvo::test::ReadWhole(data + name), values);
  };
  tarvo::CreateEmbeddedDatabase(dir.File("common.db"), "common");
  tarvo::CreateEmbeddedDatabase(dir.File("hq.db"), "company");
  tarvo::CreateEmbeddedDatabase(dir.File("store.db"), "company");
  tarvo::test::ExecSql(dir.File("common.db"), file("common.sql"));
  tarvo::test::ExecSql(dir.File("hq.db"), file("company.sql") + file("hq.sql"));
  tarvo::test::ExecSql(dir.File("store.db"), file("company.sql"));
  // Company 00 comes first; its store is the silent host.
  tarvo::test::ExecSql(
      dir.File("common.db"),
      "INSERT INTO vcServicesTV (Suite, SvrName, SvrCatCode, CO, Branch, LocDBConnector, LocDBHost, LocDBDBase, "
      "LocDBUser, LocDBPswd, StartTime, EndTime, RemDBConnector, RemDBHost, RemDBDBase, RemDBUser, RemDBPswd, "
      "RunInterval0) VALUES ('CORVALA', 'TVSTSVR', 'RETAIL', '00', '001', 'SQLServer', '" +
          SilentHost() + "', 'SilentStore', 'sa', 'Secret9', '00:00:00', '23:59:59', 'SQLite', '" + dir.path() +
          "', 'hq.db', '', '', 1)");
  tarvo::test::ExecSql(dir.File("store.db"),
                       "INSERT INTO SvrTrig (Status, CO, Branch, TxTp) VALUES ('0', '01', '001', 'POSCSH')");
  WriteConfig("SQLite", dir.path(), "common.db");
  Start({"CAT", "RETAIL", "AUTO"}, timeout);
}

// The silent store's row is logged with the cause and skipped, and the
// other row's store trigger is answered; SIGTERM then ends the program.
TEST_P(SilentDatabaseTest, AStoreOnTheSilentHostStopsOnlyItsRow) {
  ServeASilentAndAnEmbeddedStore();
  const std::string failed = SilentStoreFailed();
  ASSERT_TRUE(WaitOutput(failed, kConnectEnds)) << Output();
  bool answered = false;
  for (const auto end = Clock::now() + seconds(30); !answered && Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto store = tarvo::test::OpenEmbedded(dir.path(), "store.db");
    answered = tarvo::test::QueryRows(*store, "SELECT Status FROM SvrTrig WHERE TxTp = 'POSCSH'") == "9";
  }
  EXPECT_TRUE(answered) << Output();
  EXPECT_EQ(Output().find("Secret9"), std::string::npos) << Output();
  // A connect of the silent row may be under way: it ends within its bound,
  // before the watchdog's grace.
  Clock::duration took{};
  EXPECT_EQ(Terminate((tarvo::kStopGraceSeconds + 5) * 1000, &took), 0) << Output();
  EXPECT_LT(took, seconds(kTimeout + tarvo::db::kConnectMarginSeconds + 1)) << Output();
}

// Pass after pass the silent store's connect fails (the driver may hold the
// first given-up attempt for good): the program's threads and descriptors
// after the sixth failure are those after the second.
TEST_P(SilentDatabaseTest, GivenUpConnectsLeaveNothingBehind) {
  ServeASilentAndAnEmbeddedStore(1);
  ASSERT_TRUE(WaitOutput(SilentStoreFailed(), seconds(30), 2)) << Output();
  const auto after_second = ThreadsAndDescriptors();
  ASSERT_TRUE(WaitOutput(SilentStoreFailed(), seconds(60), 6)) << Output();
  const auto after_sixth = ThreadsAndDescriptors();
  EXPECT_LE(after_sixth.first, after_second.first) << "threads";
  EXPECT_LE(after_sixth.second, after_second.second) << "descriptors";
  EXPECT_EQ(Output().find("Secret9"), std::string::npos) << Output();
}

INSTANTIATE_TEST_SUITE_P(Silent, SilentDatabaseTest, ::testing::ValuesIn(kProtocols), tarvo::test::CaseName());

}  // namespace
