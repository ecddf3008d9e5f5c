// Database access layer: one connection interface, two engines.
//
// A Connection is opened from a ConnectSpec. The connector value picks the
// engine: "SQLite" (any letter case) is the embedded engine, anything else is
// SQL Server reached over ODBC. Every operation that reaches the database
// raises DbError carrying the database's own message on failure.
//
// Transactions: outside a transaction every statement commits by itself.
// Begin() starts a unit of work that lasts until Commit() or Rollback(); the
// scoped Transaction object rolls back unless committed, so no unit of work is
// left open between calls.
//
// Failures carry a kind (error_kinds.h maps the engines' codes): a statement
// error, a lost link, a transient lock wait, a full disk or a cancelled
// statement (its time-out), and
// the role of the connection and the statement's table they met. Every
// outage that leaves a connection is noted in the process-wide OutageLatch.
//
// Local failover (the common database): a connection given its ConnectSpec by
// EnableFailover reconnects when the link is lost outside a unit of work. A
// statement batch (and Begin) is then run once more; a query still reports
// its error, and the next call runs on the new link. A connection found
// closed is connected again before the call.
//
// Fault seam: every call that reaches the database first passes the process-wide
// FaultInjector, which tests arm to make the N-th call fail, once or from then
// on, with a kind, on every connection or on the connections of one role.
//
// Reads: Query fetches the whole result; QueryPrepared does the same with the
// statement prepared once per connection and kept (for reads whose text is the
// same on every call and whose values are bound parameters); OpenCursor
// streams the rows of one statement (RowCursor). Kept statements and open
// cursors end when the connection closes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/dialect.h"
#include "core/db/statement.h"

namespace tarvo::db {

// What a failure says about the work that met it.
enum class DbErrorKind {
  kStatement,  // the statement or its data is at fault: the work fails with the message
  kLinkLost,   // the link to the server is gone: nobody's fault, try again later
  kTransient,  // a lock wait or deadlock: nobody's fault, try again later
  kFull,       // the disk or the transaction log is full: nobody's fault, try again once there is space
  // The statement was cancelled, by its time-out or a cancel: nobody's fault
  // at first, but a row whose statement meets it again and again fails
  // (core/triggers/passes.h).
  kCancelled,
};

// What a connection is for; the data modules tag theirs so that a fault can be
// aimed at one of them, and a failure names the database it met.
enum class ConnectionRole { kUntagged, kCommon, kStore, kHeadOffice };

class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, DbErrorKind kind = DbErrorKind::kStatement)
      : std::runtime_error(message), kind_(kind) {}
  DbErrorKind Kind() const { return kind_; }
  // True when the engine reports that the link to the server is gone.
  bool ConnectionLost() const { return kind_ == DbErrorKind::kLinkLost; }
  bool Transient() const { return kind_ == DbErrorKind::kTransient; }
  bool Full() const { return kind_ == DbErrorKind::kFull; }
  bool Cancelled() const { return kind_ == DbErrorKind::kCancelled; }
  // A lost link, a transient error, a full disk or a cancelled statement: not
  // (at first) the fault of the row being worked on.
  bool IsOutage() const { return kind_ != DbErrorKind::kStatement; }
  // The connection the failure met (kUntagged when unknown) and the table of
  // its statement (empty when unknown); set once, by the first to know.
  ConnectionRole Role() const { return role_; }
  const std::string& Table() const { return table_; }
  void Place(ConnectionRole role, const std::string& table) {
    if (role_ == ConnectionRole::kUntagged) role_ = role;
    if (table_.empty()) table_ = table;
  }

 private:
  DbErrorKind kind_ = DbErrorKind::kStatement;
  ConnectionRole role_ = ConnectionRole::kUntagged;
  std::string table_;
};

// The table a statement (or a batch) works on: the one table it writes, else
// the first it reads; empty when it writes several or names none.
std::string StatementTable(const std::string& sql);

// True when e is a DbError that is an outage (lost link or transient).
bool IsOutage(const std::exception& e);

// Raises DbError(message) as a lost link of role (noted in the latch): for
// callers that find the connection they need closed or missing.
[[noreturn]] void RaiseLinkLost(const std::string& message, ConnectionRole role = ConnectionRole::kUntagged);

// Process-wide record of the last outage any connection raised. The trigger
// passes reset it before each row and look at it afterwards, so an outage is
// seen even where a handler turned the error into a false result.
class OutageLatch {
 public:
  static void Reset();
  static void Note(const DbError& e);  // ignored for statement errors
  static bool Tripped();
  static DbErrorKind Kind();  // kStatement when not tripped
  static const std::string& Message();
  // The outage noted last, with its database and table (Tripped only).
  static const DbError& Error();
  // True the first time it is asked after an outage was noted, until Reset:
  // the operator is told of an outage once per row (and so once per pass,
  // which the outage ends; the pass resets the latch when it has logged it).
  static bool FirstNotice();
};

// A failed conversion of a field value (AsInteger of "abc", and so on).
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const std::string& message) : std::runtime_error(message) {}
};

struct ConnectSpec {
  std::string connector;  // "SQLite" selects the embedded engine
  std::string host;       // SQL Server host ("host", "host,port" or "host:port"); SQLite: folder
  std::string database;   // SQL Server database name; SQLite: file name in the folder
  std::string user;
  std::string password;
  int connect_timeout_seconds = 30;
  // Embedded engine: how long a statement waits for a lock another connection
  // holds; 0 means connect_timeout_seconds.
  int busy_timeout_ms = 0;
  std::string program_folder;  // SQLite: folder used when host is empty
};

// True when the connector names the embedded engine.
bool IsEmbeddedConnector(const std::string& connector);

// One field of a fetched row. NULL reads as "" / 0 / 0.0 / false.
class Field {
 public:
  Field() = default;
  // Both pointers must outlive the field (they point into a ResultSet).
  Field(const std::optional<std::string>* value, const std::string* name) : value_(value), name_(name) {}

  bool IsNull() const { return value_ == nullptr || !value_->has_value(); }
  std::string AsString() const;
  // Whole number; a decimal text is truncated toward zero ("12.000" -> 12).
  // Raises ConversionError for text that is not a number.
  int64_t AsInteger() const;
  double AsFloat() const;
  // "1", "-1", "true", "Y" (any case) are true.
  bool AsBoolean() const;
  const std::string& Name() const;

 private:
  const std::optional<std::string>* value_ = nullptr;
  const std::string* name_ = nullptr;
};

// A fully fetched result set; column lookup by name ignores letter case.
class ResultSet {
 public:
  ResultSet() = default;
  ResultSet(std::vector<std::string> columns, std::vector<std::vector<std::optional<std::string>>> rows);

  size_t RowCount() const { return rows_.size(); }
  size_t ColumnCount() const { return columns_.size(); }
  bool Empty() const { return rows_.empty(); }
  const std::vector<std::string>& Columns() const { return columns_; }
  bool HasColumn(std::string_view name) const;
  // Raises DbError naming the column when it does not exist.
  Field Get(size_t row, std::string_view column) const;
  Field Get(size_t row, size_t column) const;
  const std::vector<std::optional<std::string>>& Row(size_t row) const { return rows_.at(row); }

 private:
  int ColumnIndex(std::string_view name) const;
  std::vector<std::string> columns_;
  // Open-addressed hash of the names, letter case ignored: column + 1 per
  // slot, 0 for none; built on the first look-up by name.
  mutable std::vector<uint32_t> index_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
};

class Connection;

// A forward-only read of one statement's rows, fetched one at a time as Next
// asks for them, so a long read holds one row, never the whole result. The
// statement runs when the cursor opens (its errors raise there); Next raises
// DbError later (an outage noted in the latch) and gives false at the end,
// when the statement is released. A cursor whose connection closed raises a
// lost link. While it is open its connection runs nothing else: on SQL
// Server one connection streams one result at a time.
class RowCursor {
 public:
  virtual ~RowCursor();
  RowCursor(const RowCursor&) = delete;
  RowCursor& operator=(const RowCursor&) = delete;

  const std::vector<std::string>& Columns() const { return columns_; }
  // Position of a column, letter case ignored; raises DbError naming it.
  size_t ColumnIndex(const std::string& name) const;
  // Moves to the next row: false when there is none.
  bool Next();
  // The current row (after Next gave true).
  const std::vector<std::optional<std::string>>& Row() const { return row_; }
  Field Get(size_t column) const { return Field(&row_.at(column), &columns_.at(column)); }
  Field Get(const std::string& column) const { return Get(ColumnIndex(column)); }

 protected:
  RowCursor() = default;
  // Reads the next row into row_ (columns_ set at open); false at the end,
  // with the statement released.
  virtual bool Fetch() = 0;
  // Releases the statement; Fetch is not called again.
  virtual void Release() = 0;

  std::vector<std::string> columns_;
  std::vector<std::optional<std::string>> row_;

 private:
  friend class Connection;
  Connection* owner_ = nullptr;  // null once the connection closed
  ConnectionRole role_{};
  bool done_ = false;
};

// Named parameters: the SQL text refers to them as :Name.
struct Param {
  std::string name;  // without the colon
  std::optional<std::string> value;
  bool binary = false;  // value is binary data (an image), bound as such
};
using Params = std::vector<Param>;

// One planned fault: the at-th call (counted on the target's connections only)
// raises a DbError of the kind; a persistent fault also fails every later
// call, and a rollback under it fails too (which ends the session).
struct FaultPlan {
  int64_t at = 0;  // 0: no fault
  DbErrorKind kind = DbErrorKind::kStatement;
  bool persistent = false;
  std::optional<ConnectionRole> target = std::nullopt;  // none: every connection
  bool fetches = false;                                 // each row a cursor fetches counts as a call too
};

// Process-wide fault seam. The counter keeps running so tests can see how many
// calls a unit of work made. Messages: "injected fault", "injected lost
// connection", "injected lock wait", "injected full disk".
class FaultInjector {
 public:
  static void Arm(const FaultPlan& plan);
  static void Arm(int64_t fail_at);  // a one-time statement error; 0 disarms
  // As Arm, but the fault reads as a lost connection.
  static void ArmLostConnection(int64_t fail_at);
  static void Disarm();
  static int64_t Calls();  // calls counted since the last Arm/Disarm
  // Counts a call on a connection of role and raises when it is to fail.
  static void Check(ConnectionRole role);
  // True while a persistent fault aimed at role has fired.
  static bool Failing(ConnectionRole role);
  // As Check, for a row a cursor fetches: counted only when the plan says so.
  static void CheckFetch(ConnectionRole role);
};

class Connection {
 public:
  virtual ~Connection() = default;

  virtual void Open(const ConnectSpec& spec) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  void Begin();
  void Commit();
  // Never raises; a no-op outside a transaction. A rollback that fails ends
  // the session (Close), so nothing of the unit can be committed later.
  void Rollback();
  bool InTransaction() const { return in_transaction_; }

  void SetRole(ConnectionRole role) { role_ = role; }
  ConnectionRole Role() const { return role_; }
  // Local failover with spec (see the top of this file).
  void EnableFailover(const ConnectSpec& spec) { failover_ = spec; }
  bool FailoverEnabled() const { return failover_.has_value(); }
  // Calls that have succeeded on this connection.
  uint64_t SuccessCount() const { return successes_; }

  // Runs a multi-statement batch as one command; any failing statement fails
  // the whole call.
  void ExecuteBatch(const std::string& sql);
  // Runs one statement and returns its full result (empty for statements
  // without rows).
  ResultSet Query(const std::string& sql, const Params& params = {});
  // Calls a stored procedure with named parameters; returns its first result.
  ResultSet CallProcedure(const std::string& name, const Params& params);
  // As Query, the statement prepared on the first call with this text and
  // kept for the next ones (the parameters change, the text does not).
  ResultSet QueryPrepared(const std::string& sql, const Params& params = {});
  // As Query, a read with its values bound (statement.h): prepared on the
  // first call with its text and kept, the values bound each time; one
  // without values runs as Query runs its text.
  ResultSet Query(const Statement& statement);
  // Runs a statement with its values bound (statement.h): prepared on the
  // first call with its text and kept for the next ones, the values bound
  // each time; one without values runs as a batch. A text of several
  // statements has each prepared just before it first runs (a later one may
  // use a table an earlier one makes). The kept statements are bounded in
  // number and go when the connection closes.
  void Execute(const Statement& statement);
  // The statements in order as one call (a part of a unit of work).
  void Execute(const std::vector<Statement>& statements);
  // Runs one statement and streams its rows (see RowCursor).
  std::unique_ptr<RowCursor> OpenCursor(const std::string& sql, const Params& params = {});
  // True when a read may run while a cursor of this connection is open, and
  // it then reads what the cursor reads (the embedded engine: one read
  // transaction lasts while any statement of the connection runs).
  virtual bool ReadsBesideCursor() const { return false; }

  virtual const Dialect& dialect() const = 0;
  // Text that names the database for messages (never the connection string).
  virtual std::string Describe() const = 0;

 protected:
  virtual void DoBegin() = 0;
  virtual void DoCommit() = 0;
  virtual void DoRollback() = 0;
  virtual void DoExecuteBatch(const std::string& sql) = 0;
  virtual ResultSet DoQuery(const std::string& sql, const Params& params) = 0;
  virtual ResultSet DoCallProcedure(const std::string& name, const Params& params) = 0;
  // Engines keep prepared statements of their own; this one prepares anew.
  virtual ResultSet DoQueryPrepared(const std::string& sql, const Params& params) { return DoQuery(sql, params); }
  // Engines bind and keep; this one runs the read as it renders.
  virtual ResultSet DoQueryBound(const Statement& statement) { return DoQuery(statement.Render(), {}); }
  // Engines bind and keep; this one runs the statement as it renders.
  virtual void DoExecute(const Statement& statement) { DoExecuteBatch(statement.Render()); }
  // Engines stream; this one hands out the fully fetched result row by row.
  virtual std::unique_ptr<RowCursor> DoOpenCursor(const std::string& sql, const Params& params);
  void EndTransaction() { in_transaction_ = false; }
  // Ends every open cursor of the connection (the engines' Close calls it).
  void EndCursors();

 private:
  // Runs call through the fault seam, the failover rule (rerun: a batch that
  // may run again) and the outage latch.
  // sql: the statement's text, for the table a failure names.
  template <typename Call>
  auto Run(bool rerun, const std::string* sql, Call call) -> decltype(call());
  void Reconnect();

  friend class RowCursor;
  bool in_transaction_ = false;
  ConnectionRole role_ = ConnectionRole::kUntagged;
  std::vector<RowCursor*> cursors_;  // open cursors
  std::optional<ConnectSpec> failover_;
  uint64_t successes_ = 0;
};

// Rolls back on destruction unless Commit() was called.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

// Creates an unopened connection of the engine the connector selects
// (core/db/engines.cpp, the one file that knows the engines).
std::unique_ptr<Connection> CreateConnection(const std::string& connector);

// Routine that stands in for a stored procedure on the embedded engine.
using EmbeddedProcedure = std::function<ResultSet(Connection&, const Params&)>;
// Registers a procedure for every embedded connection (name ignores case).
void RegisterEmbeddedProcedure(const std::string& name, EmbeddedProcedure procedure);

}  // namespace tarvo::db
