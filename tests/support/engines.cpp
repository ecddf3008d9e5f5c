#include "tests/support/engines.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "core/schema.h"

namespace tarvo::test {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The NAME=value lines of the fixture's file; ODBCSYSINI goes into the
// environment, where the driver manager reads it.
std::map<std::string, std::string> FixtureSettings(std::string* reason) {
  std::map<std::string, std::string> settings;
  std::string file = Env("TARVO_TEST_ODBC_SETTINGS");
  if (file.empty()) file = TARVO_TEST_ODBC_SETTINGS;
  std::ifstream in(file);
  if (!in) {
    *reason =
        "no ODBC test server: TARVO_TEST_ODBC_HOST is not set and ctest's odbc fixture has not started one "
        "(run the tests through ctest, or a test program through scripts/odbc-test-env)";
    return settings;
  }
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (settings.count("TARVO_TEST_ODBC_SKIP"))
    *reason = settings["TARVO_TEST_ODBC_SKIP"];
  else if (settings["TARVO_TEST_ODBC_HOST"].empty())
    *reason = "no server in " + file;
  if (settings.count("ODBCSYSINI")) setenv("ODBCSYSINI", settings["ODBCSYSINI"].c_str(), 1);
  return settings;
}

}  // namespace

std::string EngineName(Engine engine) { return engine == Engine::kSqlite ? "Sqlite" : "Odbc"; }

void PrintTo(Engine engine, std::ostream* os) { *os << EngineName(engine); }

std::string EngineParamName(const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); }

bool FindOdbcTestServer(OdbcServer* server) {
  *server = {};
  std::map<std::string, std::string> settings;
  std::string reason;
  if (!Env("TARVO_TEST_ODBC_HOST").empty()) {
    for (const char* name : {"TARVO_TEST_ODBC_HOST", "TARVO_TEST_ODBC_DATABASE", "TARVO_TEST_ODBC_DATABASE_HQ",
                             "TARVO_TEST_ODBC_USER", "TARVO_TEST_ODBC_PASSWORD", "TARVO_TEST_ODBC_DRIVER"})
      settings[name] = Env(name);
  } else {
    settings = FixtureSettings(&reason);
  }
  if (!reason.empty()) {
    // The macros return from the function they are in: here the lambda.
    if (Env("TARVO_REQUIRE_ODBC") == "1")
      [&] { GTEST_FAIL() << reason << " (TARVO_REQUIRE_ODBC=1)"; }();
    else
      [&] { GTEST_SKIP() << reason; }();
    return false;
  }
  const std::string driver = settings["TARVO_TEST_ODBC_DRIVER"];
  setenv("TARVO_ODBC_DRIVER", driver.empty() ? "PostgreSQL Unicode" : driver.c_str(), 1);
  const std::string hq = settings["TARVO_TEST_ODBC_DATABASE_HQ"];
  *server = {settings["TARVO_TEST_ODBC_HOST"], settings["TARVO_TEST_ODBC_DATABASE"], hq.empty() ? "tarvo_test_hq" : hq,
             settings["TARVO_TEST_ODBC_USER"], settings["TARVO_TEST_ODBC_PASSWORD"]};
  return true;
}

bool FindOdbcTestSpec(db::ConnectSpec* spec) {
  OdbcServer server;
  if (!FindOdbcTestServer(&server)) return false;
  spec->connector = "SQL Server";
  spec->host = server.host;
  spec->database = server.database;
  spec->user = server.user;
  spec->password = server.password;
  spec->connect_timeout_seconds = 10;
  return true;
}

namespace {

// The test program's name in lower case, as a database name prefix.
std::string ProgramPrefix() {
  std::error_code ec;
  std::string name = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
  std::string out;
  for (char c : name.empty() ? std::string("tarvo_tests") : name)
    out += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                                                       : '_';
  return out;
}

std::map<std::string, std::unique_ptr<db::Connection>>& KeptConnections() {
  static std::map<std::string, std::unique_ptr<db::Connection>> kept;
  return kept;
}

OdbcServer& KeptServer() {
  static OdbcServer server;
  return server;
}

db::Connection& KeptConnection(const std::string& database) {
  std::unique_ptr<db::Connection>& c = KeptConnections()[database];
  if (!c) c = db::CreateConnection("SQL Server");
  if (!c->IsOpen()) c->Open(OdbcDatabaseSpec(KeptServer(), database));
  return *c;
}

}  // namespace

db::ConnectSpec OdbcDatabaseSpec(const OdbcServer& server, const std::string& database) {
  db::ConnectSpec spec;
  spec.connector = "SQL Server";
  spec.host = server.host;
  spec.database = database;
  spec.user = server.user;
  spec.password = server.password;
  spec.connect_timeout_seconds = 10;
  return spec;
}

namespace {

// The schema of kind and the tests' own functions in the database that c
// reaches.
void LoadOdbcTestSchema(db::Connection& c, const std::string& kind) {
  c.ExecuteBatch(ServerSchemaSql(kind));
  // The embedded engine's IFNULL and HEX, which the tests' own queries use.
  c.ExecuteBatch(
      "CREATE FUNCTION ifnull(value anynonarray, otherwise text) RETURNS text LANGUAGE sql IMMUTABLE "
      "AS $$SELECT coalesce(value::text, otherwise)$$;"
      "CREATE FUNCTION hex(value bytea) RETURNS text LANGUAGE sql IMMUTABLE "
      "AS $$SELECT coalesce(upper(encode(value, 'hex')), '')$$;"
      // ... and GROUP_CONCAT.
      "CREATE FUNCTION tarvo_concat(acc text, value anynonarray, sep text) RETURNS text LANGUAGE sql IMMUTABLE "
      "AS $$SELECT CASE WHEN value IS NULL THEN acc WHEN acc IS NULL THEN value::text "
      "ELSE acc || sep || value::text END$$;"
      "CREATE FUNCTION tarvo_concat(acc text, value anynonarray) RETURNS text LANGUAGE sql IMMUTABLE "
      "AS $$SELECT tarvo_concat(acc, value, ',')$$;"
      "CREATE AGGREGATE group_concat(anynonarray, text) (SFUNC = tarvo_concat, STYPE = text);"
      "CREATE AGGREGATE group_concat(anynonarray) (SFUNC = tarvo_concat, STYPE = text);"
      // ... and SUM of comparisons (true counts 1).
      "CREATE FUNCTION tarvo_count_true(acc bigint, value boolean) RETURNS bigint LANGUAGE sql IMMUTABLE "
      "AS $$SELECT CASE WHEN value IS NULL THEN acc ELSE coalesce(acc, 0) + CASE WHEN value THEN 1 ELSE 0 END END$$;"
      "CREATE AGGREGATE sum(boolean) (SFUNC = tarvo_count_true, STYPE = bigint)");
}

// The program's template database of kind ("<program>_template_" + kind),
// made with the schema once per process: copying it is much cheaper than
// loading the schema again.
std::string OdbcTemplateDatabase(db::Connection& admin, const std::string& kind) {
  static std::set<std::string> made;
  std::string name = ProgramPrefix() + "_template_" + kind;
  if (made.insert(name).second) {
    admin.ExecuteBatch("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    admin.ExecuteBatch("CREATE DATABASE " + name);
    // Copying needs the template without sessions: its connection ends here.
    auto c = db::CreateConnection("SQL Server");
    c->Open(OdbcDatabaseSpec(KeptServer(), name));
    LoadOdbcTestSchema(*c, kind);
    c->Close();
  }
  return name;
}

// Makes database name of kind on the server, dropped first when left from an
// earlier run.
void MakeOdbcTestDatabase(db::Connection& admin, const std::string& name, const std::string& kind) {
  admin.ExecuteBatch("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  admin.ExecuteBatch("CREATE DATABASE " + name + " TEMPLATE " + OdbcTemplateDatabase(admin, kind));
  // A lock wait ends as on a server with a lock time-out, not never (after
  // the deadlock check, which runs at one second).
  admin.ExecuteBatch("ALTER DATABASE " + name + " SET lock_timeout = '3s'");
}

// The databases whose tables a test changed (DDL other than the triggers a
// test makes, which emptying drops): made again, not emptied, for the next.
std::set<std::string>& SpoiltDatabases() {
  static std::set<std::string> spoilt;
  return spoilt;
}

bool ChangesTables(const std::string& sql) {
  std::string upper;
  for (char c : sql) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* word : {"DROP TABLE", "DROP VIEW", "ALTER TABLE", "CREATE TABLE", "CREATE VIEW", "CREATE INDEX",
                           "CREATE UNIQUE INDEX", "DROP INDEX"})
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

// Empties database for the next test, or makes it again when a test changed
// its tables.
void FreshOdbcTestDatabase(const OdbcServer& server, const std::string& database, const std::string& kind) {
  if (SpoiltDatabases().erase(database)) {
    KeptConnection(database).Close();
    auto admin = db::CreateConnection("SQL Server");
    admin->Open(OdbcDatabaseSpec(server, server.database));
    MakeOdbcTestDatabase(*admin, database, kind);
    return;
  }
  KeptConnection(database).Query("SELECT tarvo_clear()");
}

std::unique_ptr<db::Connection> OdbcAdmin(const OdbcServer& server) {
  auto admin = db::CreateConnection("SQL Server");
  admin->Open(OdbcDatabaseSpec(server, server.database));
  return admin;
}

}  // namespace

bool FreshOdbcTestDatabases(OdbcTestDatabases* out) {
  OdbcServer server;
  if (!FindOdbcTestServer(&server)) return false;
  KeptServer() = server;
  const std::string prefix = ProgramPrefix();
  *out = {server, prefix + "_common", prefix + "_store", prefix + "_hq"};
  static bool made = false;
  if (!made) {
    CloseOdbcSqlConnections();
    auto admin = OdbcAdmin(server);
    for (const auto& [name, kind] : {std::pair{out->common, "common"}, {out->store, "company"}, {out->hq, "company"}})
      MakeOdbcTestDatabase(*admin, name, kind);
    made = true;
    return true;
  }
  for (const auto& [name, kind] : {std::pair{out->common, "common"}, {out->store, "company"}, {out->hq, "company"}})
    FreshOdbcTestDatabase(server, name, kind);
  return true;
}

std::string OdbcOtherTestDatabase(const OdbcTestDatabases& databases, const std::string& name,
                                  const std::string& kind) {
  static std::set<std::string> made;
  // The server keeps unquoted names in lower case.
  std::string database = ProgramPrefix() + "_";
  for (char c : name) database += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (made.insert(database).second)
    MakeOdbcTestDatabase(*OdbcAdmin(databases.server), database, kind);
  else
    FreshOdbcTestDatabase(databases.server, database, kind);
  return database;
}

namespace {

// sql with the embedded engine's binary literals (X'0A1B') written as the
// server's ('\x0A1B'::bytea); other literals stay as they are.
std::string ServerBinaryLiterals(const std::string& sql) {
  std::string out;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    const bool starts = (c == 'X' || c == 'x') && i + 1 < sql.size() && sql[i + 1] == '\'' &&
                        (i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_'));
    if (c == '\'' || starts) {
      const size_t open = starts ? i + 1 : i;
      const size_t end = sql.find('\'', open + 1);
      const size_t stop = end == std::string::npos ? sql.size() : end + 1;
      if (starts)
        out += "'\\x" + sql.substr(open + 1, stop - open - 1) + "::bytea";
      else
        out.append(sql, i, stop - i);
      i = stop - 1;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

void ExecOdbcSql(const std::string& database, const std::string& sql) {
  if (KeptServer().host.empty()) return;  // no server: the test was skipped
  if (ChangesTables(sql)) SpoiltDatabases().insert(database);
  KeptConnection(database).ExecuteBatch(ServerBinaryLiterals(sql));
}

namespace {

// Runs scripts/pg-test-server verb on the fixture's server folder.
bool RunPgTestServer(const std::string& verb, std::string* reason) {
  if (!Env("TARVO_TEST_ODBC_HOST").empty()) {
    *reason = "the tests use a server the fixture did not start";
    return false;
  }
  std::ifstream in(std::filesystem::path(TARVO_TEST_ODBC_SETTINGS).parent_path() / "server-dir");
  std::string folder;
  if (!std::getline(in, folder) || folder.empty()) {
    *reason = "the fixture started no server";
    return false;
  }
  const std::string command =
      std::string("'") + TARVO_SOURCE_DIR + "/scripts/pg-test-server' " + verb + " '" + folder + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {  // NOLINT(cert-env33-c): the test server's own script
    *reason = "pg-test-server " + verb + " failed";
    return false;
  }
  return true;
}

}  // namespace

bool HaltOdbcTestServer(std::string* reason) {
  CloseOdbcSqlConnections();
  return RunPgTestServer("halt", reason);
}

bool ResumeOdbcTestServer(std::string* reason) { return RunPgTestServer("resume", reason); }

void CloseOdbcSqlConnections() {
  for (auto& [name, c] : KeptConnections())
    if (c) c->Close();
}

ServerDatabaseSetting::ServerDatabaseSetting(db::Connection& admin, const std::string& database,
                                             const std::string& setting, bool slow_inserts)
    : admin_(admin), database_(database) {
  if (slow_inserts)
    admin_.ExecuteBatch(
        "CREATE FUNCTION tarvo_slow_insert() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(2); "
        "RETURN NEW; END $$; CREATE TRIGGER tarvo_slow BEFORE INSERT ON STKCategory0 FOR EACH ROW EXECUTE FUNCTION "
        "tarvo_slow_insert()");
  admin_.ExecuteBatch("ALTER DATABASE " + database_ + " SET " + setting);
}

ServerDatabaseSetting::~ServerDatabaseSetting() {
  try {
    admin_.ExecuteBatch(
        "DROP TRIGGER IF EXISTS tarvo_slow ON STKCategory0; DROP FUNCTION IF EXISTS tarvo_slow_insert(); "
        "ALTER DATABASE " +
        database_ + " RESET ALL");
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

}  // namespace tarvo::test
