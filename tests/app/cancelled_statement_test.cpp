// The built program, started three times as a supervisor would start it
// again, on the ODBC test server, over three head-office rows whose first
// copy's statement the server always cancels (a statement time-out below
// what the statement takes), one pass per start: the first two leave every
// row open and count the cancel, the third fails the row "2" with the
// reason and answers the rows behind it. The count lives in the program folder, so the
// restarts go on counting.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/db/connection.h"
#include "tests/app/program_run.h"
#include "tests/support/engines.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(OdbcCancelledStatementTest, ThreeStartsFailTheRowAndAnswerTheRowsBehindIt) {
  tarvo::test::OdbcTestDatabases dbs;
  if (!tarvo::test::FreshOdbcTestDatabases(&dbs)) return;
  tarvo::test::TempDir dir;
  const tarvo::test::OdbcServer& server = dbs.server;
  const std::map<std::string, std::string> values = {{"@CO@", "01"},
                                                     {"@BRANCH@", "001"},
                                                     {"@DB_CONNECTOR@", "SQLServer"},
                                                     {"@DB_HOST@", tarvo::test::SqlText(server.host)},
                                                     {"@STORE_DB@", dbs.store},
                                                     {"@HQ_DB@", dbs.hq},
                                                     {"@DB_USER@", tarvo::test::SqlText(server.user)},
                                                     {"@DB_PASSWORD@", tarvo::test::SqlText(server.password)}};
  const std::string data = std::string(TARVO_SOURCE_DIR) + "/scripts/demo-data/";
  auto file = [&](const std::string& name) {
    return tarvo::test::Substituted(tarvo::test::ReadWhole(data + name), values);
  };
  const std::string common = tarvo::test::kOdbcPathPrefix + dbs.common;
  const std::string hq = tarvo::test::kOdbcPathPrefix + dbs.hq;
  const std::string store = tarvo::test::kOdbcPathPrefix + dbs.store;
  // One pass per start: the row's interval outlasts each run.
  tarvo::test::ExecSql(common, file("common.sql") + "; UPDATE vcServicesTV SET RunInterval0 = 600");
  tarvo::test::ExecSql(hq, file("company.sql") + file("hq.sql") +
                               "INSERT INTO STKCategory0 (CO, Category0, Description) VALUES ('01','C1','one');"
                               "INSERT INTO STKCategory1 (CO, Category1, Description) VALUES ('01','K1','k');"
                               "INSERT INTO STKCategory2 (CO, Category2, Category1) VALUES ('01','L1','K1');");
  tarvo::test::ExecSql(store, file("company.sql"));
  for (const char* txtp : {"STKC0", "STKC1", "STKC2"})
    tarvo::test::ExecSql(
        hq, std::string("INSERT INTO SvrTrig (Status, CO, Branch, TxTp) VALUES ('0', '01', '001', '") + txtp + "')");

  // Every insert into the store's STKCategory0 takes two seconds; the
  // store's sessions cancel a statement after 300 ms.
  auto admin = tarvo::db::CreateConnection("SQL Server");
  admin->Open(tarvo::test::OdbcDatabaseSpec(server, dbs.store));
  const tarvo::test::ServerDatabaseSetting slow(*admin, dbs.store, "statement_timeout = '300ms'", true);
  tarvo::test::CloseOdbcSqlConnections();

  const fs::path cnf = fs::path(dir.path()) / "C/Program Files/Common Files/Microsoft Shared/MSHelp16";
  fs::create_directories(cnf);
  std::ofstream(cnf / "MSHelp16.cnf") << "[Common]\nConnector=SQLServer\nHost=" << server.host
                                      << "\nDBName=" << dbs.common << "\nUser=" << server.user
                                      << "\nPswd=" << server.password << "\n";
  std::vector<std::string> env = tarvo::test::ProgramEnvironment(true);
  env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "TARVO_DRIVE_C=" + dir.path() + "/C", "TARVO_LOG_STDOUT=1",
                         "TARVO_MESSAGE_TIMEOUT=5"});
  // The program folder (where the count is kept) is the program's own: a
  // copy of it in the test's folder.
  const std::string program = dir.File("TarvoStoreSvr");
  fs::copy_file(TARVO_SERVER_PROGRAM, program);

  auto statuses = [&] {
    auto c = tarvo::db::CreateConnection("SQL Server");
    c->Open(tarvo::test::OdbcDatabaseSpec(server, dbs.hq));
    return tarvo::test::QueryRows(*c, "SELECT TxTp, Status FROM SvrTrig ORDER BY RecID");
  };
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string out = dir.File("out" + std::to_string(run) + ".txt");
    const pid_t pid = tarvo::test::StartProcess({program, "CO", "01", "001", "AUTO"}, env, out);
    const std::string told = "SvrTrig [1] [STKC0] - statement time-out or cancel " + std::to_string(run) +
                             " of 3: " + (run < 3 ? "the row stays open" : "the row fails");
    bool seen = false;
    for (const auto end = Clock::now() + std::chrono::seconds(60); !seen && Clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      seen = tarvo::test::ReadWhole(out).find(told) != std::string::npos;
    }
    EXPECT_TRUE(seen) << told << "\n" << tarvo::test::ReadWhole(out);
    if (run == 3) {
      for (const auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
        if (statuses() == "STKC0|2;STKC1|9;STKC2|9") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(tarvo::test::EndOfProcess(pid, 20000), 0) << tarvo::test::ReadWhole(out);
    EXPECT_EQ(statuses(), run < 3 ? "STKC0|0;STKC1|0;STKC2|0" : "STKC0|2;STKC1|9;STKC2|9")
        << tarvo::test::ReadWhole(out);
    if (HasFailure()) break;
  }
  auto hq_connection = tarvo::db::CreateConnection("SQL Server");
  hq_connection->Open(tarvo::test::OdbcDatabaseSpec(server, dbs.hq));
  const std::string reason = tarvo::test::QueryRows(*hq_connection, "SELECT ReturnMsg FROM SvrTrig WHERE RecID = 1");
  EXPECT_EQ(reason.rfind("[STKC0] - Statement time-out or cancel in 3 passes: [57014]", 0), 0u) << reason;
  EXPECT_NE(reason.find("statement timeout"), std::string::npos) << reason;
}

}  // namespace
