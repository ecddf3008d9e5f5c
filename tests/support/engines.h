// The engines a test runs on: the embedded engine on files in a temp folder,
// and the ODBC engine through the driver manager to a PostgreSQL test server.
//
// The server's settings come from TARVO_TEST_ODBC_HOST, _DATABASE,
// _DATABASE_HQ, _USER, _PASSWORD and _DRIVER, or, when TARVO_TEST_ODBC_HOST is
// not set, from the file that ctest's odbc fixture writes after starting a
// server (scripts/odbc-test-fixture; TARVO_TEST_ODBC_SETTINGS names another
// file). Without a server FindOdbcTestServer skips the calling test with the
// reason, or fails it when TARVO_REQUIRE_ODBC=1 (scripts/test);
// scripts/test-alone runs a test program so and requires only skips.
//
// Parametrised tests name their engine with EngineName: a test whose name
// holds "/Odbc" needs the server, and tests/CMakeLists.txt gives exactly those
// the label odbc and the fixture.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/db/connection.h"

namespace tarvo::test {

enum class Engine { kSqlite, kOdbc };

// "Sqlite" or "Odbc".
std::string EngineName(Engine engine);
void PrintTo(Engine engine, std::ostream* os);
// Name generator of tests whose parameter is an Engine.
std::string EngineParamName(const ::testing::TestParamInfo<Engine>& info);

struct OdbcServer {
  std::string host, database, database_hq, user, password;
};

// The server's settings, with TARVO_ODBC_DRIVER set to its driver (default
// "PostgreSQL Unicode"). Without a server: false, the calling test skipped
// with the reason (failed under TARVO_REQUIRE_ODBC=1) and *server empty; the
// caller then returns (a skip ends only the function that skips).
[[nodiscard]] bool FindOdbcTestServer(OdbcServer* server);
// The same server as a connection's settings (its first database, connector
// "SQL Server", a 10 s connect time-out); false, the test skipped as above,
// without one.
[[nodiscard]] bool FindOdbcTestSpec(db::ConnectSpec* spec);

// The three databases a test program keeps on the server ("<program>_common",
// "<program>_store", "<program>_hq"): made with the schema the first time a
// test asks in the process (dropped first when left from an earlier run) and
// emptied, row keys restarted, every time after. False, the test skipped
// as FindOdbcTestServer does, without a server.
struct OdbcTestDatabases {
  OdbcServer server;
  std::string common, store, hq;  // database names
};
[[nodiscard]] bool FreshOdbcTestDatabases(OdbcTestDatabases* out);
// One more database of the program on that server, "<program>_" + name,
// of kind ("common" or "company"): made the first time (dropped first when
// left from an earlier run), emptied every time after. Its name.
std::string OdbcOtherTestDatabase(const OdbcTestDatabases& databases, const std::string& name, const std::string& kind);
// The settings of a connection to one of those databases.
db::ConnectSpec OdbcDatabaseSpec(const OdbcServer& server, const std::string& database);

// "odbc:" + database: what a test holds in place of a database file path
// when its databases are on the server (ExecSql takes either).
inline constexpr char kOdbcPathPrefix[] = "odbc:";
// Runs sql on that server database through a connection kept for it.
void ExecOdbcSql(const std::string& database, const std::string& sql);
// Closes the kept connections (before the server is stopped or its sessions
// ended by a test).
void CloseOdbcSqlConnections();

// A setting of a test server database's sessions (e.g. "statement_timeout =
// '300ms'"), and with slow_inserts every insert into its STKCategory0 made to
// take two seconds, through admin (a connection to it); undone at the end.
class ServerDatabaseSetting {
 public:
  ServerDatabaseSetting(db::Connection& admin, const std::string& database, const std::string& setting,
                        bool slow_inserts);
  ~ServerDatabaseSetting();
  ServerDatabaseSetting(const ServerDatabaseSetting&) = delete;
  ServerDatabaseSetting& operator=(const ServerDatabaseSetting&) = delete;

 private:
  db::Connection& admin_;
  std::string database_;
};

// Stops the server the fixture started, keeping its databases, and starts it
// again on its port (scripts/pg-test-server halt / resume). False, with the
// reason, when the tests use a server of their own (TARVO_TEST_ODBC_HOST) or
// the script failed.
bool HaltOdbcTestServer(std::string* reason);
bool ResumeOdbcTestServer(std::string* reason);

}  // namespace tarvo::test
