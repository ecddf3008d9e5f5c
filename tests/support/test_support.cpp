#include "tests/support/test_support.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/globals.h"
#include "core/schema.h"
#include "core/triggers/handlers.h"

namespace tarvo::test {

namespace fs = std::filesystem;

namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

std::optional<db::ConnectSpec> OdbcTestServer() {
  if (Env("TARVO_TEST_ODBC_HOST").empty()) return std::nullopt;
  const std::string driver = Env("TARVO_TEST_ODBC_DRIVER");
  setenv("TARVO_ODBC_DRIVER", driver.empty() ? "PostgreSQL Unicode" : driver.c_str(), 1);
  db::ConnectSpec spec;
  spec.connector = "SQL Server";
  spec.host = Env("TARVO_TEST_ODBC_HOST");
  spec.database = Env("TARVO_TEST_ODBC_DATABASE");
  spec.user = Env("TARVO_TEST_ODBC_USER");
  spec.password = Env("TARVO_TEST_ODBC_PASSWORD");
  spec.connect_timeout_seconds = 10;
  return spec;
}

std::string QueryRows(db::Connection& connection, const std::string& sql) {
  db::ResultSet rs = connection.Query(sql);
  std::string out;
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    if (r) out += ";";
    for (size_t k = 0; k < rs.ColumnCount(); ++k) {
      if (k) out += "|";
      db::Field f = rs.Get(r, k);
      out += f.IsNull() ? "NULL" : f.AsString();
    }
  }
  return out;
}

bool NoOdbcSkips() { return Env("TARVO_ALLOW_NO_ODBC") == "1"; }

bool CallHandler(const std::string& name) {
  HandlerFn fn = FindHandler(name);
  if (!fn) {
    ADD_FAILURE() << name << " is not registered";
    return false;
  }
  return fn();
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  fs::path base = fs::temp_directory_path() /
                  ("tarvo-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(base);
  fs::create_directories(base);
  path_ = base.string();
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

bool RecordingFrontEnd::Logged(const std::string& text) const {
  for (const auto& l : lines)
    if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
  return false;
}

void FakeClock::SleepMs(int64_t ms) {
  slept_ms += ms;
  sleeps.push_back(ms);
  carry_ms_ += ms;
  int64_t s = now.hour * 3600 + now.minute * 60 + now.second + carry_ms_ / 1000;
  carry_ms_ %= 1000;
  s %= 86400;
  now.hour = static_cast<int>(s / 3600);
  now.minute = static_cast<int>(s / 60 % 60);
  now.second = static_cast<int>(s % 60);
}

void CoreTest::SetUp() {
  db::FaultInjector::Disarm();
  ResetDataModules();
  ResetGlobals();
  SetFrontEnd(&fe);
  SessionContext.ProgramFolder = dir.path() + "/";
  SessionContext.SuiteCode = "CORVALA";
  SessionContext.UserCode = "SYSTEM";
  SessionContext.ComputerName = "TESTPC";
  fs::create_directories(dir.File("SQL"));
}

void CoreTest::TearDown() {
  db::FaultInjector::Disarm();
  ResetDataModules();
  ResetGlobals();
  SetFrontEnd(nullptr);
  SetClock(nullptr);
}

std::string CoreTest::CreateDb(const std::string& name, const std::string& kind) {
  std::string path = dir.File(name + ".db");
  CreateEmbeddedDatabase(path, kind);
  return path;
}

void CoreTest::ConnectAll() {
  common_db = CreateDb("common", "common");
  store_db = CreateDb("store", "company");
  hq_db = CreateDb("hq", "company");
  db::ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = dir.path();
  spec.database = "common.db";
  ConnectDB_CommonSpec(spec);
  ConnectDB_ZEL("SQLite", dir.path(), "store.db", "", "", "N");
  ConnectDB_Remote("SQLite", dir.path(), "hq.db", "", "", "N");
}

void CoreTest::ReconnectClosed() {
  if (!gData().Corvala || !gData().Corvala->IsOpen()) ConnectDB_ZEL("SQLite", dir.path(), "store.db", "", "", "N");
  if (!gData().RemoteDB || !gData().RemoteDB->IsOpen()) ConnectDB_Remote("SQLite", dir.path(), "hq.db", "", "", "N");
}

void CoreTest::Exec(const std::string& path, const std::string& sql) {
  auto conn = db::CreateConnection("SQLite");
  db::ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = fs::path(path).parent_path().string();
  spec.database = fs::path(path).filename().string();
  conn->Open(spec);
  conn->ExecuteBatch(sql);
}

}  // namespace tarvo::test
