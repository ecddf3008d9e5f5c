// Test support: temporary folders, embedded databases, a recording front end
// and a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/db/connection.h"
#include "core/frontend.h"
#include "core/globals.h"
#include "tests/support/engines.h"

namespace tarvo::test {

// The rows of a query as "a|b;c|d", NULL as "NULL".
std::string QueryRows(db::Connection& connection, const std::string& sql);
// A new embedded connection to the database file at folder/file.
std::unique_ptr<db::Connection> OpenEmbedded(const std::string& folder, const std::string& file);
// Calls the handler registered under name; a name nobody registered fails
// the test and gives false.
bool CallHandler(const std::string& name);
// The record the pass hands a registered handler: LocalTrigger for store
// uploads and publishers, RemoteTrigger otherwise.
TTriggerRecord& TriggerRecordOf(const std::string& name);

// Name generator of parametrised tests whose cases carry a name.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

// A fresh folder under the system temp folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // no trailing separator
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class RecordingFrontEnd : public FrontEnd {
 public:
  void AppendLog(const std::string& line) override { lines.push_back(line); }
  void ProcessEvents() override {
    ++events;
    if (on_events) on_events();
  }
  void ShowMessage(MessageKind, const std::string& text) override { messages.push_back(text); }
  void ShowSystemError(const SystemErrorInfo& info) override { system_errors.push_back(info); }
  void SetStatusText(int panel, const std::string& text) override { status[static_cast<size_t>(panel)] = text; }
  void SetLabel(const std::string& name, const std::string& text) override { labels.push_back(name + "=" + text); }

  // True when some log line ends with text.
  bool Logged(const std::string& text) const;
  std::vector<std::string> lines, messages, labels;
  std::vector<SystemErrorInfo> system_errors;
  std::string status[3];
  int events = 0;
  std::function<void()> on_events;
};

// A clock that stands still unless advanced; sleeping advances it.
class FakeClock : public Clock {
 public:
  LocalDateTime Now() const override { return now; }
  void SleepMs(int64_t ms) override;
  LocalDateTime now{2026, 1, 13, 14, 5, 9};
  int64_t slept_ms = 0;
  std::vector<int64_t> sleeps;

 private:
  int64_t carry_ms_ = 0;
};

// Runs sql on an embedded database file through a connection of its own, or
// on a server database ("odbc:" + name, engines.h) through the one kept for it.
void ExecSql(const std::string& path, const std::string& sql);

// Makes a database refuse a write, on either engine: a trigger named name
// before event ("INSERT", "UPDATE", "UPDATE OF Column") on table fails the
// statement with message when condition (over NEW; "" for always) holds.
// The server's databases lose such triggers when they are emptied.
void RefuseWrites(const std::string& path, const std::string& name, const std::string& table, const std::string& event,
                  const std::string& condition, const std::string& message);
// Drops that trigger again.
void AllowWrites(const std::string& path, const std::string& name, const std::string& table);
// The reason a refused statement fails with, as the database's engine says it.
std::string RefusedReason(const std::string& path, const std::string& message);
// text with each reason of a missing table as the embedded engine words it
// ("no such table: T") worded as the engine of the database at path does;
// bound_read: the failing read had bound values (the server's driver then
// words its own line otherwise).
std::string MissingTableReasons(const std::string& path, const std::string& text, bool bound_read = false);

// Resets the process-wide state, installs a recording front end, and makes a
// program folder in a temp dir. Helpers create and connect the databases:
// embedded ones, or with DatabaseEngine kOdbc the test program's databases
// on the ODBC test server (emptied for each test; the test is skipped, as
// FindOdbcTestServer says, without a server). A skip ends only the helper
// that skips: a helper that may skip answers false then, and the SetUp that
// called it returns, as does every SetUp of a fixture above it
// (`if (IsSkipped()) return;` after its base's SetUp).
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The engine ConnectAll and ConnectCommon connect to.
  virtual Engine DatabaseEngine() const { return Engine::kSqlite; }

  // Creates an embedded database of kind ("common" or "company") named name
  // in the temp folder; returns its path.
  std::string CreateDb(const std::string& name, const std::string& kind);
  // Creates and connects the common, store and head-office databases; false
  // when the test was skipped.
  [[nodiscard]] bool ConnectAll();
  // Connects the store and head-office databases of ConnectAll again when
  // they were closed (as the cycle does for its next service row).
  void ReconnectClosed();
  // One more database of kind named name, on the engine of ConnectAll (made
  // or emptied for the test); its path as common_db, store_db and hq_db hold
  // theirs. "" when the test was skipped.
  std::string CreateOtherDb(const std::string& name, const std::string& kind);
  // Connects the store (head-office) connection to the database at path.
  void ConnectStoreAt(const std::string& path);
  void ConnectHeadOfficeAt(const std::string& path);
  // Creates and connects the common database only; false when the test was
  // skipped.
  [[nodiscard]] bool ConnectCommon();
  // Runs sql on an embedded database file directly (fixture set-up).
  static void Exec(const std::string& path, const std::string& sql) { ExecSql(path, sql); }

  TempDir dir;
  RecordingFrontEnd fe;
  // Embedded: the database files; on the server: "odbc:" + database name.
  std::string common_db, store_db, hq_db;
  OdbcTestDatabases odbc;  // set when DatabaseEngine is kOdbc

 private:
  // The server databases, made or emptied once per test; false: skipped.
  bool OdbcReady();
  bool odbc_ready_ = false;
};

// A CoreTest with the common, store and head-office databases connected.
class DatabaseTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (!ConnectAll()) return;
  }
};

}  // namespace tarvo::test
