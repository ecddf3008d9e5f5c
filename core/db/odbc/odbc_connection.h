// The ODBC engine: SQL Server through the unixODBC driver manager.
//
// The driver is named by the environment variable TARVO_ODBC_DRIVER (default
// "FreeTDS"). A driver whose name contains "PostgreSQL" gets the PostgreSQL
// dialect (the tests reach a throw-away PostgreSQL server that way), and every
// statement is given to the driver as that dialect renders it (Render); any
// other gets the SQL Server dialect, whose session set-up runs right after
// connect, and the statements as written.
//
// Connect: every connection-string value is quoted by ODBC's rules; the
// connection string and the password never appear in an error text. FreeTDS
// is given its protocol version (TdsVersionSetting): with its own choice, a
// server that accepts and never answers holds its second login attempt for
// ever. The connect and the session set-up run on a thread of their own
// (one per attempt, in odbc_connection.cpp; it touches nothing but the
// attempt's handles and fields, handed over under a mutex), and Open waits
// for it at most ConnectSpec::connect_timeout_seconds and
// kConnectMarginSeconds more; then it gives the attempt up with a lost link
// and goes on, and the thread ends the session and frees the handles
// whenever the driver returns (with "auto" or 8.0 on such a server, never).
// A given-up attempt is kept, one per server (host and port): while its
// thread is inside the driver, Open to that server fails at once with a lost
// link naming it, so given-up connects never pile up. Every thread that has
// ended is joined: by Open itself, by the next Open for a given-up one, and
// at exit.
//
// Transactions: auto-commit is on between units of work. Begin switches it
// off; Commit and Rollback end the transaction and switch it back on. Once a
// statement has failed inside a unit of work, or the server has already ended
// the transaction, Commit raises DbError and nothing is committed.
//
// A batch is one SQLExecDirect of the whole text; every result is drained and
// an error in any of them fails the batch. Query and CallProcedure bind :Name
// markers (outside literals and comments) as text parameters, read every
// column as text and return the first row set. QueryPrepared keeps the
// statement prepared (SQLPrepare) per text until the connection closes; a
// kept statement that fails is prepared again next time, and one that the
// server refuses because its tables changed since (PostgreSQL's "cached
// plan must not change result type") is prepared again and run once more.
// A cursor streams the first row set with SQLFetch and drains the rest at
// its end.
//
// Errors take their kind from the SQLSTATE of every diagnostic record and, on
// SQL Server, its error number (error_kinds.h); a connection that the driver
// reports dead (SQL_ATTR_CONNECTION_DEAD) after a failure is a lost link.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/db/connection.h"

namespace tarvo::db {

struct OdbcDiagnostic;  // diagnostic text and kind
struct OdbcColumns;     // names and binary flags of a result's columns
struct OdbcBound;       // parameter values bound to a statement
struct OdbcPrepared;    // a statement kept by QueryPrepared
struct OdbcKeptBound;   // the statements of a text kept by Execute
class OdbcCursor;

class OdbcConnection : public Connection {
 public:
  OdbcConnection() = default;
  ~OdbcConnection() override;
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  void Open(const ConnectSpec& spec) override;
  void Close() override;  // never raises; an open unit of work is rolled back
  bool IsOpen() const override { return dbc_ != nullptr; }
  const Dialect& dialect() const override { return *dialect_; }
  std::string Describe() const override { return describe_; }

 protected:
  void DoBegin() override;
  void DoCommit() override;
  void DoRollback() override;
  void DoExecuteBatch(const std::string& sql) override;
  ResultSet DoQuery(const std::string& sql, const Params& params) override;
  ResultSet DoCallProcedure(const std::string& name, const Params& params) override;
  ResultSet DoQueryPrepared(const std::string& sql, const Params& params) override;
  std::unique_ptr<RowCursor> DoOpenCursor(const std::string& sql, const Params& params) override;
  void DoExecute(const Statement& statement) override;
  ResultSet DoQueryBound(const Statement& statement) override;

 private:
  friend class OdbcCursor;
  // Statements kept by QueryPrepared; more texts than this start anew.
  static constexpr size_t kKeptStatements = 64;

  OdbcColumns DescribeColumns(void* statement, short columns);
  // The current row of a fetched statement into row.
  void ReadRow(void* statement, const OdbcColumns& columns, std::vector<char>& chunk,
               std::vector<std::optional<std::string>>& row);
  // The first result with columns of an executed statement.
  ResultSet ReadResult(void* statement, bool has_result);
  // Binds the values of the named markers (in order) as text or binary.
  void BindParams(void* statement, const std::vector<std::string>& names, const Params& params, OdbcBound& bound);
  OdbcPrepared& Prepared(const std::string& sql);
  // Runs sql's kept statement with the values bind puts on it and reads its
  // first result; a statement that failed is prepared again next time.
  ResultSet RunPrepared(const std::string& sql, const std::function<void(OdbcPrepared&)>& bind);
  OdbcKeptBound& KeptBound(const std::string& sql);
  // Statement p of kept (SQLHSTMT), prepared when it first runs.
  void* PreparedPiece(OdbcKeptBound& kept, size_t p);
  // Texts kept by Execute; more than this start anew.
  static constexpr size_t kKeptBound = 256;
  void ForgetPrepared();
  void RunBatch(const std::string& sql);
  ResultSet RunQuery(const std::string& sql, const Params& params);
  // Walks every result of an executed statement (SQLHSTMT); read(columns)
  // takes the first result that has columns, when given; the rows of every
  // other result are fetched and dropped.
  void WalkResults(void* statement, bool has_result, const std::function<void(short columns)>& read);
  void SetAutocommit(bool on);
  void RequireOpen() const;
  // The diagnostics of a handle (SQL_HANDLE_*), read as a lost link also when
  // the driver says the connection is dead.
  OdbcDiagnostic Diag(short type, void* handle) const;
  // Raises DbError(message / the diagnostic's text and kind); inside a unit of
  // work the unit can no longer commit.
  [[noreturn]] void Fail(const std::string& message);
  [[noreturn]] void Fail(const OdbcDiagnostic& diagnostic);
  // Raises the diagnostics of a handle.
  [[noreturn]] void Raise(short type, void* handle) const;

  void* env_ = nullptr;  // SQLHENV
  void* dbc_ = nullptr;  // SQLHDBC, set while connected
  const Dialect* dialect_ = &SqlServer();
  bool sql_server_ = true;
  bool autocommit_ = true;
  bool unit_failed_ = false;  // a statement failed in the current unit of work
  int unit_statements_ = 0;   // statements run in the current unit of work
  std::string describe_;
  std::map<std::string, std::unique_ptr<OdbcPrepared>> prepared_;
  std::map<std::string, std::unique_ptr<OdbcKeptBound>> bound_;
};

std::unique_ptr<Connection> CreateOdbcConnection();

inline constexpr char kDefaultTdsVersion[] = "7.4";
// How much longer than the connect time-out Open waits for the driver.
inline constexpr int kConnectMarginSeconds = 2;
// FreeTDS's protocol version: TARVO_TDS_VERSION, else kDefaultTdsVersion.
std::string TdsVersionSetting();

// Connection string for the driver. FreeTDS takes every value in braces (a "}"
// doubled) and the protocol version tds_version (7.0 to 7.4, 8.0 or "auto",
// the driver's own choice; another raises DbError naming TARVO_TDS_VERSION);
// the PostgreSQL driver reads braces on PWD only, so there any other value
// holding ";", "{", "}" or edge blanks raises DbError.
std::string BuildOdbcConnectString(const std::string& driver, const ConnectSpec& spec,
                                   const std::string& tds_version = kDefaultTdsVersion);

// sql with every :Name marker outside quotes, brackets and comments replaced by
// "?"; names receives the marker names in order of appearance.
std::string ToPositionalMarkers(const std::string& sql, std::vector<std::string>& names);

}  // namespace tarvo::db
