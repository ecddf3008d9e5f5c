/*
 * Gives tests their surroundings: temporary folders, databases, a clock that does not wait and a
 * fixture that starts from reset globals. The fixture runs against embedded database files or an
 * ODBC server, and a path that begins with kOdbcPathPrefix stands for a database on that server.
 * Helpers that take such a path check the prefix to choose the connection, the trigger syntax or
 * the error text. The common database is connected before the store and head office ones.
 */
#include "tests/support/test_support.h"

#include "tests/support/rows.h"
#include "tests/support/sqlserver_shapes.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/globals.h"
#include "core/schema.h"
#include "core/strings.h"
#include "core/triggers/handlers.h"

namespace tarvo::test {

namespace fs = std::filesystem;

std::string QueryRows(db::Connection& connection, const std::string& sql) {
  return RowsText(connection, sql, ";", false, "NULL");
}

std::unique_ptr<db::Connection> OpenEmbedded(const std::string& folder, const std::string& file) {
  auto c = db::CreateConnection("SQLite");
  db::ConnectSpec spec;
  spec.connector = "SQLite";
  // For the embedded engine the host is the folder and the database is the file name in it.
  spec.host = folder;
  spec.database = file;
  c->Open(spec);
  return c;
}

bool CallHandler(const std::string& name) {
  HandlerFn fn = FindHandler(name);
  // A handler may return false itself, so a missing one is also reported as a test failure to tell
  // the two apart.
  if (!fn) {
    ADD_FAILURE() << name << " is not registered";
    return false;
  }
  return fn(TriggerRecordOf(name));
}

// Returns the global record itself, not a copy, so a test can fill it before CallHandler passes
// the same one to the handler. A name without a contract gets RemoteTrigger.
TTriggerRecord& TriggerRecordOf(const std::string& name) {
  for (const HandlerContract& c : RegisteredContracts())
    if (c.name == name) return c.kind == HandlerKind::kHeadOffice ? RemoteTrigger : LocalTrigger;
  return RemoteTrigger;
}

TempDir::TempDir() {
  // The process id keeps parallel test processes apart and the counter the folders within one. A
  // folder left by an earlier process with the same id is removed first.
  static std::atomic<int> counter{0};
  fs::path base =
      fs::temp_directory_path() / ("tarvo-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(base);
  fs::create_directories(base);
  path_ = base.string();
}

TempDir::~TempDir() {
  // With an error code remove_all does not throw for a file it cannot delete, which a destructor
  // must not do.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

bool RecordingFrontEnd::Logged(const std::string& text) const {
  // Compares the end of each line, so whatever stands before text in a line does not matter.
  for (const auto& l : lines)
    if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
  return false;
}

void FakeClock::SleepMs(int64_t ms) {
  slept_ms += ms;
  sleeps.push_back(ms);
  // Parts of a second are carried to the next call. From 23:59:59, a sleep of 600 ms leaves the
  // time alone with 600 carried; a second one makes 1200, which adds one second, wraps to 00:00:00
  // and carries 200. No other field of now changes at midnight.
  carry_ms_ += ms;
  int64_t s = now.hour * 3600 + now.minute * 60 + now.second + carry_ms_ / 1000;
  carry_ms_ %= 1000;
  s %= 86400;
  now.hour = static_cast<int>(s / 3600);
  now.minute = static_cast<int>(s / 60 % 60);
  now.second = static_cast<int>(s % 60);
}

void CoreTest::SetUp() {
  // Comes before any connection of the test, because a connection takes its dialect when it is
  // opened.
  RecordSqlServerShapesWhenAsked();
  db::FaultInjector::Disarm();
  ResetDataModules();
  ResetGlobals();
  SetFrontEnd(&fe);
  // Session values are set after ResetGlobals, so that the reset cannot undo them.
  SessionContext.ProgramFolder = dir.path() + "/";
  SessionContext.SuiteCode = "CORVALA";
  SessionContext.UserCode = "SYSTEM";
  SessionContext.ComputerName = "TESTPC";
  fs::create_directories(dir.File("SQL"));
}

void CoreTest::TearDown() {
  // A fault that the test armed and did not use up must not strike the next test.
  db::FaultInjector::Disarm();
  ResetDataModules();
  ResetGlobals();
  // The front end is a member of this fixture, so the global pointer has to be cleared before the
  // fixture is destroyed.
  SetFrontEnd(nullptr);
  SetClock(nullptr);
}

std::string CoreTest::CreateDb(const std::string& name, const std::string& kind) {
  std::string path = dir.File(name + ".db");
  CreateEmbeddedDatabase(path, kind);
  return path;
}

bool CoreTest::OdbcReady() {
  // The databases are made once per fixture object; after a failure the flag stays false and the
  // next call tries again.
  if (!odbc_ready_) odbc_ready_ = FreshOdbcTestDatabases(&odbc);
  return odbc_ready_;
}

bool CoreTest::ConnectCommon() {
  if (DatabaseEngine() == Engine::kOdbc) {
    if (!OdbcReady()) return false;
    common_db = kOdbcPathPrefix + odbc.common;
    ConnectDB_CommonSpec(OdbcDatabaseSpec(odbc.server, odbc.common));
    return true;
  }
  // CreateDb adds ".db" to the name, so "common" here and "common.db" below are the same file.
  common_db = CreateDb("common", "common");
  db::ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = dir.path();
  spec.database = "common.db";
  ConnectDB_CommonSpec(spec);
  return true;
}

bool CoreTest::ConnectAll() {
  if (!ConnectCommon()) return false;
  if (DatabaseEngine() == Engine::kOdbc) {
    store_db = kOdbcPathPrefix + odbc.store;
    hq_db = kOdbcPathPrefix + odbc.hq;
    // Opens both connections on the server, as neither is open yet in a fresh test.
    ReconnectClosed();
    return true;
  }
  store_db = CreateDb("store", "company");
  hq_db = CreateDb("hq", "company");
  ConnectDB_ZEL("SQLite", dir.path(), "store.db", "", "", "N");
  ConnectDB_Remote("SQLite", dir.path(), "hq.db", "", "", "N");
  return true;
}

std::string CoreTest::CreateOtherDb(const std::string& name, const std::string& kind) {
  if (DatabaseEngine() != Engine::kOdbc) return CreateDb(name, kind);
  if (!OdbcReady()) return "";
  return kOdbcPathPrefix + OdbcOtherTestDatabase(odbc, name, kind);
}

namespace {

// The connection values of the database at path: connector, host, database.
void SpecOf(const std::string& path, const OdbcServer& server, std::string* connector, std::string* host,
            std::string* database) {
  // For "/tmp/x/store.db" the host is "/tmp/x" and the database "store.db"; for a server path the
  // database is what follows the prefix.
  if (path.starts_with(kOdbcPathPrefix)) {
    *connector = "SQL Server";
    *host = server.host;
    *database = path.substr(std::string_view(kOdbcPathPrefix).size());
    return;
  }
  *connector = "SQLite";
  *host = fs::path(path).parent_path().string();
  *database = fs::path(path).filename().string();
}

}  // namespace

void CoreTest::ConnectStoreAt(const std::string& path) {
  std::string connector, host, database;
  SpecOf(path, odbc.server, &connector, &host, &database);
  ConnectDB_ZEL(connector, host, database, odbc.server.user, odbc.server.password, "N");
}

void CoreTest::ConnectHeadOfficeAt(const std::string& path) {
  std::string connector, host, database;
  SpecOf(path, odbc.server, &connector, &host, &database);
  ConnectDB_Remote(connector, host, database, odbc.server.user, odbc.server.password, "N");
}

// A connection that is still open is left as it is; one that is missing or closed is opened again
// with the values ConnectAll uses.
void CoreTest::ReconnectClosed() {
  if (DatabaseEngine() == Engine::kOdbc) {
    const OdbcServer& s = odbc.server;
    if (!gData().Corvala || !gData().Corvala->IsOpen())
      ConnectDB_ZEL("SQL Server", s.host, odbc.store, s.user, s.password, "N");
    if (!gData().RemoteDB || !gData().RemoteDB->IsOpen())
      ConnectDB_Remote("SQL Server", s.host, odbc.hq, s.user, s.password, "N");
    return;
  }
  if (!gData().Corvala || !gData().Corvala->IsOpen()) ConnectDB_ZEL("SQLite", dir.path(), "store.db", "", "", "N");
  if (!gData().RemoteDB || !gData().RemoteDB->IsOpen()) ConnectDB_Remote("SQLite", dir.path(), "hq.db", "", "", "N");
}

void ExecSql(const std::string& path, const std::string& sql) {
  if (path.starts_with(kOdbcPathPrefix)) {
    ExecOdbcSql(path.substr(std::string_view(kOdbcPathPrefix).size()), sql);
    return;
  }
  auto conn = db::CreateConnection("SQLite");
  db::ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = fs::path(path).parent_path().string();
  spec.database = fs::path(path).filename().string();
  {
    // While shapes are recorded for the run, the connection opens with the engine's own dialect
    // and keeps it, so the guard need not last until ExecuteBatch.
    NotRecorded set_up;
    conn->Open(spec);
  }
  conn->ExecuteBatch(sql);
}

void RefuseWrites(const std::string& path, const std::string& name, const std::string& table, const std::string& event,
                  const std::string& condition, const std::string& message) {
  // An empty condition refuses every row: the embedded trigger then has no WHEN, and the server's
  // function tests "true". The condition is pasted into both forms, so it has to be valid in the
  // engine that path names.
  if (!path.starts_with(kOdbcPathPrefix)) {
    ExecSql(path, "CREATE TRIGGER " + name + " BEFORE " + event + " ON " + table +
                      (condition.empty() ? "" : " WHEN " + condition) + " BEGIN SELECT RAISE(ABORT, " +
                      QuotedStr(message) + "); END");
    return;
  }
  // PostgreSQL runs a trigger through a function, which must exist first. The message is an
  // argument to '%', so percent signs in it are not read as format.
  ExecSql(path, "CREATE OR REPLACE FUNCTION " + name + "_refuses() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF " +
                    (condition.empty() ? "true" : condition) + " THEN RAISE EXCEPTION '%', " + QuotedStr(message) +
                    "; END IF; RETURN NEW; END$$;"
                    "CREATE TRIGGER " +
                    name + " BEFORE " + event + " ON " + table + " FOR EACH ROW EXECUTE FUNCTION " + name +
                    "_refuses()");
}

void AllowWrites(const std::string& path, const std::string& name, const std::string& table) {
  // PostgreSQL trigger names belong to a table and need ON. The function stays behind, and CREATE
  // OR REPLACE lets RefuseWrites use the name again.
  ExecSql(path, path.starts_with(kOdbcPathPrefix) ? "DROP TRIGGER " + name + " ON " + table : "DROP TRIGGER " + name);
}

// P0001 is the state PostgreSQL reports for RAISE EXCEPTION without a code of its own.
std::string RefusedReason(const std::string& path, const std::string& message) {
  // The server's driver adds its own line.
  return path.starts_with(kOdbcPathPrefix) ? "[P0001] ERROR: " + message + ";\nError while executing the query"
                                           : message;
}

// Rewrites each embedded reason in text and keeps what stands between them. "no such table: Foo"
// becomes the server's line for relation "foo" with state 42P01, PostgreSQL's code for an
// undefined table. bound_read changes just the closing words.
std::string MissingTableReasons(const std::string& path, const std::string& text, bool bound_read) {
  if (!path.starts_with(kOdbcPathPrefix)) return text;
  static const std::string kEmbedded = "no such table: ";
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(kEmbedded); at != std::string::npos; at = text.find(kEmbedded, from)) {
    size_t end = at + kEmbedded.size();
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    // The server keeps unquoted names in lower case; its driver adds its own line.
    out += text.substr(from, at - from) + "[42P01] ERROR: relation \"" +
           LowerCase(text.substr(at + kEmbedded.size(), end - at - kEmbedded.size())) +
           "\" does not exist;\nError while " + (bound_read ? "preparing parameters" : "executing the query");
    // The search goes on behind the table name, which ended at the first character that is no
    // letter, digit or "_".
    from = end;
  }
  return out + text.substr(from);
}

}  // namespace tarvo::test
