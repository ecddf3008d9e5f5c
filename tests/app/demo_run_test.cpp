// The built program over the demo rows (scripts/demo-data), run twice as a
// supervisor runs it: on embedded databases, and with its common, head-office
// and store databases on the ODBC test server through the driver manager.
// Both runs publish to a demo BEES platform of their own. The server run
// ends with every trigger row's result, the platform's requests and every
// column of every row of every table as the embedded run left them; aside
// are the values of the clock (today's date, a time of the run), new
// identifiers, the platform's address, row keys and the service rows'
// connection values, which differ by design.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db/connection.h"
#include "core/schema.h"
#include "tests/app/program_run.h"
#include "tests/support/engines.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tarvo::test::DemoFiles;
using tarvo::test::EndOfProcess;
using tarvo::test::Engine;
using tarvo::test::ReadWhole;
using tarvo::test::SqlText;
using tarvo::test::StartProcess;
using tarvo::test::Substituted;

// The local date (YYYY/MM/DD) and time (HH:MM:SS), seconds from now.
std::pair<std::string, std::string> LocalNow(int seconds = 0) {
  const std::time_t t = std::time(nullptr) + seconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  char date[16], time[16];
  std::strftime(date, sizeof date, "%Y/%m/%d", &tm);
  std::strftime(time, sizeof time, "%H:%M:%S", &tm);
  return {date, time};
}

// How one run reaches its databases: the service rows' and the machine
// configuration's connection values.
struct DemoDatabases {
  std::string connector, host, common, store, hq, user, password;
  bool server = false;
  // What the test support's ExecSql takes for the database.
  std::string ExecPath(const std::string& name) const {
    return server ? tarvo::test::kOdbcPathPrefix + name : host + "/" + name;
  }
  std::unique_ptr<tarvo::db::Connection> Connect(const tarvo::test::OdbcServer& odbc, const std::string& name) const {
    auto c = tarvo::db::CreateConnection(connector);
    if (server) {
      c->Open(tarvo::test::OdbcDatabaseSpec(odbc, name));
    } else {
      tarvo::db::ConnectSpec spec;
      spec.connector = connector;
      spec.host = host;
      spec.database = name;
      c->Open(spec);
    }
    return c;
  }
};

// Sorted trigger rows with the stock-balance rows that are alike as one:
// each pass of the demo company adds one, so their number is that of the
// passes.
void OneOfEachStockBalanceRow(std::vector<std::string>& rows) {
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const std::string& a, const std::string& b) {
                           return a == b && a.find("STKBLD|") != std::string::npos;
                         }),
             rows.end());
}

// What a run left: every table's rows as normalised text, sorted, and the
// platform's journal.
struct DemoOutcome {
  std::map<std::string, std::vector<std::string>> tables;  // "hq.SvrTrig" -> rows
  std::vector<std::string> triggers;                       // "db: TxTp|Status|ReturnMsg"
  std::vector<std::string> requests;                       // the platform's (verb, entity, version)
  std::string log;
};

class OdbcDemoRunTest : public ::testing::Test {
 protected:
  // value with the run's clock, new identifiers and number spellings made
  // alike on both engines.
  std::string Normalised(std::string value) const {
    while (!value.empty() && value.back() == ' ') value.pop_back();
    static const std::regex guid("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    value = std::regex_replace(value, guid, "<id>");
    static const std::regex trace_id("[0-9a-f]{32}");
    value = std::regex_replace(value, trace_id, "<id>");
    if (!platform_url_.empty())
      for (size_t at = value.find(platform_url_); at != std::string::npos; at = value.find(platform_url_))
        value.replace(at, platform_url_.size(), "<platform>");
    for (const std::string& today : {today_, Dashed(today_)})
      for (size_t at = value.find(today); at != std::string::npos; at = value.find(today))
        value.replace(at, today.size(), "<today>");
    static const std::regex time("\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?");
    std::string out;
    auto from = value.cbegin();
    for (std::sregex_iterator it(value.begin(), value.end(), time), end; it != end; ++it) {
      const std::string t = it->str().substr(0, 8);
      out.append(from, (*it)[0].first);
      out += t >= first_time_ && t <= last_time_ ? "<now>" : it->str();
      from = (*it)[0].second;
    }
    out.append(from, value.cend());
    static const std::regex decimal("-?\\d+\\.\\d+");
    if (std::regex_match(out, decimal)) {
      char text[64];
      std::snprintf(text, sizeof text, "%.10g", std::stod(out));
      out = text;
    }
    return out;
  }
  static std::string Dashed(std::string date) {
    std::replace(date.begin(), date.end(), '/', '-');
    return date;
  }

  // Runs the program over the demo rows on dbs until no row is left open,
  // and reads what it left.
  DemoOutcome Run(const DemoDatabases& dbs, const tarvo::test::OdbcServer& odbc) {
    DemoOutcome outcome;
    tarvo::test::TempDir dir;
    const std::string info = dir.File("platform.info"), journal = dir.File("platform-journal.txt");
    std::vector<std::string> platform_args = {TARVO_DEMO_PLATFORM, info, journal};
    for (const auto& e : fs::directory_iterator(fs::path(TARVO_SOURCE_DIR) / "scripts/demo-data"))
      if (e.path().filename().string().rfind("platform-", 0) == 0) platform_args.push_back(e.path().string());
    std::sort(platform_args.begin() + 3, platform_args.end());
    const pid_t platform = StartProcess(platform_args, {}, dir.File("platform.out"));
    std::string url, ca;
    for (int i = 0; i < 200 && ca.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::istringstream lines(ReadWhole(info));
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("url=", 0) == 0) url = line.substr(4);
        if (line.rfind("ca=", 0) == 0) ca = line.substr(3);
      }
    }
    EXPECT_FALSE(ca.empty()) << ReadWhole(dir.File("platform.out"));
    platform_url_ = url;

    const std::map<std::string, std::string> values = {{"@DEMO_DIR@", SqlText(dir.path())},
                                                       {"@CO@", "01"},
                                                       {"@BRANCH@", "001"},
                                                       {"@TODAY@", today_},
                                                       {"@BEES_URL@", SqlText(url)},
                                                       {"@DB_CONNECTOR@", dbs.connector},
                                                       {"@DB_HOST@", SqlText(dbs.host)},
                                                       {"@STORE_DB@", dbs.store},
                                                       {"@HQ_DB@", dbs.hq},
                                                       {"@DB_USER@", SqlText(dbs.user)},
                                                       {"@DB_PASSWORD@", SqlText(dbs.password)}};
    for (const auto& [kind, name] : {std::pair{"common", dbs.common}, {"hq", dbs.hq}, {"store", dbs.store}}) {
      if (!dbs.server)
        tarvo::CreateEmbeddedDatabase(dbs.host + "/" + name, std::string(kind) == "common" ? "common" : "company");
      for (const fs::path& file : DemoFiles(kind))
        tarvo::test::ExecSql(dbs.ExecPath(name), Substituted(ReadWhole(file.string()), values));
    }
    tarvo::test::CloseOdbcSqlConnections();

    const fs::path cnf = fs::path(dir.path()) / "C/Program Files/Common Files/Microsoft Shared/MSHelp16";
    fs::create_directories(cnf);
    std::ofstream(cnf / "MSHelp16.cnf") << "[Common]\nConnector=" << dbs.connector << "\nHost=" << dbs.host
                                        << "\nDBName=" << dbs.common << "\nUser=" << dbs.user
                                        << "\nPswd=" << dbs.password << "\n";
    std::vector<std::string> env = tarvo::test::ProgramEnvironment(true);
    env.insert(env.end(),
               {"QT_QPA_PLATFORM=offscreen", "TARVO_DRIVE_C=" + dir.path() + "/C", "TARVO_LOG_STDOUT=1",
                "TARVO_MESSAGE_TIMEOUT=5", "TARVO_BEES_CA_BUNDLE=" + ca, "no_proxy=127.0.0.1", "NO_PROXY=127.0.0.1"});
    const pid_t server = StartProcess({TARVO_SERVER_PROGRAM, "CAT", "RETAIL", "AUTO"}, env, dir.File("out.txt"));

    // Done once no trigger row of the served stores is open for three
    // service intervals in a row (rows scheduled for later aside, and the
    // stock-balance row each pass of the demo company adds and runs).
    auto hq = dbs.Connect(odbc, dbs.hq);
    auto store = dbs.Connect(odbc, dbs.store);
    const std::string open =

        "SELECT COUNT(*) AS n FROM SvrTrig WHERE Status = '0' AND Text1 NOT LIKE 'SCHEDULED%' AND TxTp <> 'STKBLD' "
        "AND Branch = '001' AND CO IN ('01', '02')";
    int quiet = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (quiet < 6 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const bool started = ReadWhole(dir.File("out.txt")).find("Starting Server") != std::string::npos;
      const int64_t left = hq->Query(open).Get(0, "n").AsInteger() + store->Query(open).Get(0, "n").AsInteger();
      quiet = started && left == 0 ? quiet + 1 : 0;
    }
    EXPECT_EQ(quiet, 6) << "trigger rows still open\n" << ReadWhole(dir.File("out.txt"));
    kill(server, SIGTERM);
    EXPECT_EQ(EndOfProcess(server, 30000), 0) << ReadWhole(dir.File("out.txt"));
    kill(platform, SIGTERM);
    EXPECT_EQ(EndOfProcess(platform, 10000), 0);
    outcome.log = ReadWhole(dir.File("out.txt"));

    std::istringstream lines(ReadWhole(journal));
    for (std::string line; std::getline(lines, line);) {
      // verb, entity, version; the trace id and the payload's times differ.
      std::istringstream fields(line);
      std::string verb, entity, version;
      fields >> verb >> entity >> version;
      outcome.requests.push_back(verb + " " + entity + " " + version);
    }
    std::sort(outcome.requests.begin(), outcome.requests.end());

    for (const auto& [kind, name] : {std::pair{"common", dbs.common}, {"hq", dbs.hq}, {"store", dbs.store}}) {
      auto c = dbs.Connect(odbc, name);
      for (const auto& [table, columns] : kind == std::string("common") ? common_tables_ : company_tables_) {
        std::string list;
        for (const std::string& col : columns) list += (list.empty() ? "[" : ", [") + col + "]";
        const tarvo::db::ResultSet rs = c->Query("SELECT " + list + " FROM " + table);
        std::vector<std::string>& rows = outcome.tables[std::string(kind) + "." + table];
        for (size_t r = 0; r < rs.RowCount(); ++r) {
          std::string row;
          for (size_t f = 0; f < rs.ColumnCount(); ++f) {
            const tarvo::db::Field field = rs.Get(r, f);
            row += (f ? "|" : "") + columns[f] + "=" + (field.IsNull() ? "NULL" : Normalised(field.AsString()));
          }
          rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        if (table == "SvrTrig") OneOfEachStockBalanceRow(rows);
      }
      if (kind == std::string("common")) continue;
      const tarvo::db::ResultSet trig = c->Query("SELECT TxTp, Status, ReturnMsg FROM SvrTrig");
      for (size_t r = 0; r < trig.RowCount(); ++r)
        outcome.triggers.push_back(std::string(kind) + ": " + trig.Get(r, "TxTp").AsString() + "|" +
                                   trig.Get(r, "Status").AsString() + "|" +
                                   Normalised(trig.Get(r, "ReturnMsg").AsString()));
    }
    std::sort(outcome.triggers.begin(), outcome.triggers.end());
    OneOfEachStockBalanceRow(outcome.triggers);
    return outcome;
  }

  // The tables of a kind of database and their columns, row keys aside, as
  // the schema gives them.
  static std::map<std::string, std::vector<std::string>> SchemaTables(const std::string& kind) {
    tarvo::test::TempDir dir;
    tarvo::CreateEmbeddedDatabase(dir.File("schema.db"), kind);
    auto c = tarvo::db::CreateConnection("SQLite");
    tarvo::db::ConnectSpec spec;
    spec.connector = "SQLite";
    spec.host = dir.path();
    spec.database = "schema.db";
    c->Open(spec);
    std::map<std::string, std::vector<std::string>> tables;
    const tarvo::db::ResultSet names =
        c->Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'");
    for (size_t r = 0; r < names.RowCount(); ++r) {
      const std::string table = names.Get(r, "name").AsString();
      const tarvo::db::ResultSet cols = c->Query("SELECT name, type, pk FROM pragma_table_info('" + table + "')");
      for (size_t k = 0; k < cols.RowCount(); ++k) {
        const bool row_key = cols.Get(k, "pk").AsInteger() == 1 && cols.Get(k, "type").AsString() == "INTEGER";
        const std::string name = cols.Get(k, "name").AsString();
        // A service row's connection values are the run's, not its outcome.
        const bool connection = table == "vcServicesTV" && (name.rfind("LocDB", 0) == 0 || name.rfind("RemDB", 0) == 0);
        if (!row_key && !connection) tables[table].push_back(name);
      }
    }
    c->Close();
    return tables;
  }

  void SetUp() override {
    std::tie(today_, first_time_) = LocalNow(-5);
    // The runs' times: from now to half an hour later (this day's part).
    const auto [later_date, later] = LocalNow(1800);
    last_time_ = later_date == today_ ? later : "23:59:59";
    common_tables_ = SchemaTables("common");
    company_tables_ = SchemaTables("company");
  }

  std::string today_, first_time_, last_time_;
  std::string platform_url_;  // the platform of the run
  std::map<std::string, std::vector<std::string>> common_tables_, company_tables_;
};

TEST_F(OdbcDemoRunTest, ServerRunEndsAsTheEmbeddedRun) {
  tarvo::test::OdbcTestDatabases server_dbs;
  if (!tarvo::test::FreshOdbcTestDatabases(&server_dbs)) return;
  tarvo::test::TempDir embedded_dir;
  const DemoDatabases embedded{"SQLite", embedded_dir.path(), "common.db", "store.db", "hq.db", "", "", false};
  const DemoDatabases on_server{"SQLServer",   server_dbs.server.host, server_dbs.common,          server_dbs.store,
                                server_dbs.hq, server_dbs.server.user, server_dbs.server.password, true};
  const DemoOutcome first = Run(embedded, server_dbs.server);
  const DemoOutcome second = Run(on_server, server_dbs.server);

  // The embedded run did the demo's work: every row of a served store has
  // its result but the one scheduled for later.
  EXPECT_GE(first.triggers.size(), 30u);
  EXPECT_EQ(second.triggers, first.triggers) << second.log;
  EXPECT_FALSE(first.requests.empty());
  EXPECT_EQ(second.requests, first.requests);
  for (const auto& [table, rows] : first.tables) {
    const std::vector<std::string>& other = second.tables.at(table);
    std::vector<std::string> only_first, only_second;
    std::set_difference(rows.begin(), rows.end(), other.begin(), other.end(), std::back_inserter(only_first));
    std::set_difference(other.begin(), other.end(), rows.begin(), rows.end(), std::back_inserter(only_second));
    std::string diff;
    for (const std::string& r : only_first) diff += "\n  embedded only: " + r;
    for (const std::string& r : only_second) diff += "\n  server only:   " + r;
    EXPECT_TRUE(diff.empty()) << table << diff;
  }
}

}  // namespace
