// SQL text that differs between SQL Server and the embedded engine.
//
// Handlers never write engine-specific SQL themselves: they ask the dialect of
// their connection. The SQL Server dialect emits the production text exactly;
// the standard dialect (SQLite, and PostgreSQL in the ODBC tests) emits an
// equivalent that runs there.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::db {

class Statement;

// "INSERT INTO " + table + " ( " + columns + " ) VALUES ( " + values + ")",
// appended to out. Every composed INSERT goes through here.
void AppendInsert(std::string& out, std::string_view table, std::string_view columns, std::string_view values);

// Multi-row inserts, written in place: AppendInsertHead writes "INSERT INTO "
// + table + " ( " + columns + " ) VALUES ", each row then opens with
// AppendInsertRowOpen ("( ", after the first row ", ( "), appends its values
// and closes with ")". One row reads exactly as AppendInsert writes it. Both
// engines take such a list; SQL Server takes 1,000 rows at most, a run writes
// kRowsPerInsert.
inline constexpr size_t kRowsPerInsert = 100;
void AppendInsertHead(std::string& out, std::string_view table, std::string_view columns);
inline void AppendInsertRowOpen(std::string& out, bool first) { out += first ? "( " : ", ( "; }

// One row of an update-or-insert (or insert-if-missing), each part as the
// statement spells it; values are SQL text already (quoted by the caller).
struct UpsertParts {
  std::string_view table{};            // the existence test and the update
  std::string_view insert_table{};     // the insert; empty: table
  std::string_view probe = "[RecID]";  // what the existence test selects
  std::string_view where{};            // " WHERE ..." of the row's keys
  std::string_view assignments{};      // "[a] = 'x',[b] = 'y'" (update only)
  std::string_view columns{};          // "[k], [a], [b]"
  std::string_view values{};           // "'v','x','y'"
  std::string_view sep = " ";          // between the parts
  // The keys find one row at most and probe is the table's integer row key
  // (RecID): the embedded dialect then writes one statement, an insert of
  // the found row's key that updates that row on the conflict. SQL Server's
  // text does not change.
  bool single_row = false;
};

// A statement text a composer writes once per shape: the text with its ?
// markers, and the composer's note of where each value comes from.
struct KeptShape {
  std::string text, order;
};

class Dialect {
 public:
  virtual ~Dialect() = default;
  virtual std::string Name() const = 0;

  // Table hint after a table name: " WITH (NOLOCK)" or "".
  virtual std::string NoLock() const = 0;
  // Row limit: TopPrefix goes right after SELECT ("TOP(200) "), LimitSuffix at
  // the end of the statement (" LIMIT 200"); one of them is empty.
  virtual std::string TopPrefix(int n) const = 0;
  virtual std::string LimitSuffix(int n) const = 0;
  // The row updated when the keys find it, inserted otherwise: on SQL Server
  // "IF EXISTS ( SELECT probe FROM table WITH (NOLOCK) where ) UPDATE table
  // SET assignments where ELSE INSERT INTO ..." (sep between the parts). The
  // standard dialect writes the update and an insert where the keys find
  // none; the embedded one with single_row "INSERT INTO t ( probe, columns )
  // VALUES ( (SELECT probe FROM t where),values) ON CONFLICT ( probe ) DO
  // UPDATE SET assignments".
  virtual void AppendUpdateOrInsert(std::string& out, const UpsertParts& row) const = 0;
  // The row inserted only when the keys find none: on SQL Server
  // "IF NOT EXISTS ( SELECT probe FROM table WITH (NOLOCK) where ) INSERT INTO ...".
  virtual void AppendInsertIfMissing(std::string& out, const UpsertParts& row) const = 0;
  // Statement that returns the server's current date and time as column SDate.
  virtual std::string CurrentTimestampQuery() const = 0;
  // Statement that returns the connection's server process id as column SPID.
  virtual std::string SpidQuery() const = 0;
  // Statement text of a procedure call, the parameters passed in order as
  // :name markers ("EXEC p :A, :B" on SQL Server).
  virtual std::string ExecProcedure(const std::string& name, const std::vector<std::string>& params) const = 0;
  // Statements run once on every new connection.
  virtual std::vector<std::string> SessionSetup() const = 0;
  // The most values one statement may bind (a multi-row insert takes fewer
  // rows when its columns would pass it).
  virtual size_t MaxBoundValues() const = 0;
  // The text the engine is given for sql; the same text unless the server
  // reads names or operators otherwise.
  virtual std::string Render(const std::string& sql) const { return sql; }
  // The same for a statement with bound values, when the dialect's text
  // moves or drops markers: true with the statement the engine is given in
  // *out; false when st is given as it stands (its text as Render gives it).
  virtual bool RenderBound(const Statement& /*st*/, Statement* /*out*/) const { return false; }

  // The shapes composed on this dialect, by the composer's key (a text with
  // markers never depends on the values): null when the key is not kept.
  // Once kKeptShapes are kept, they are all dropped before the next is kept.
  static constexpr size_t kKeptShapes = 256;
  std::shared_ptr<const KeptShape> FindShape(std::string_view key) const;
  void KeepShape(std::string key, std::shared_ptr<const KeptShape> shape) const;

 private:
  mutable std::mutex shapes_mutex_;
  mutable std::map<std::string, std::shared_ptr<const KeptShape>, std::less<>> shapes_;
};

class SqlServerDialect : public Dialect {
 public:
  std::string Name() const override { return "SQL Server"; }
  std::string NoLock() const override { return " WITH (NOLOCK)"; }
  std::string TopPrefix(int n) const override;
  std::string LimitSuffix(int) const override { return ""; }
  void AppendUpdateOrInsert(std::string& out, const UpsertParts& row) const override;
  void AppendInsertIfMissing(std::string& out, const UpsertParts& row) const override;
  std::string CurrentTimestampQuery() const override { return "SELECT current_timestamp as SDate"; }
  std::string SpidQuery() const override { return "SELECT @@SPID AS SPID"; }
  std::string ExecProcedure(const std::string& name, const std::vector<std::string>& params) const override;
  std::vector<std::string> SessionSetup() const override { return {"SET XACT_ABORT ON"}; }
  size_t MaxBoundValues() const override { return 2100; }
};

// Standard SQL as SQLite and PostgreSQL take it. With row_key_upsert (the
// embedded engine, where a NULL row key is given a new one) a single_row
// update-or-insert is one statement.
class StandardDialect : public Dialect {
 public:
  explicit StandardDialect(std::string name, std::string timestamp_query, std::string spid_query,
                           bool row_key_upsert = false, size_t max_bound_values = 2100)
      : name_(std::move(name)),
        timestamp_query_(std::move(timestamp_query)),
        spid_query_(std::move(spid_query)),
        row_key_upsert_(row_key_upsert),
        max_bound_values_(max_bound_values) {}
  std::string Name() const override { return name_; }
  std::string NoLock() const override { return ""; }
  std::string TopPrefix(int) const override { return ""; }
  std::string LimitSuffix(int n) const override;
  void AppendUpdateOrInsert(std::string& out, const UpsertParts& row) const override;
  void AppendInsertIfMissing(std::string& out, const UpsertParts& row) const override;
  std::string CurrentTimestampQuery() const override { return timestamp_query_; }
  std::string SpidQuery() const override { return spid_query_; }
  std::string ExecProcedure(const std::string& name, const std::vector<std::string>& params) const override;
  std::vector<std::string> SessionSetup() const override { return {}; }
  size_t MaxBoundValues() const override { return max_bound_values_; }

 private:
  std::string name_, timestamp_query_, spid_query_;
  bool row_key_upsert_ = false;
  size_t max_bound_values_;
};

// PostgreSQL, the test server of the ODBC engine. Render writes every
// bracketed name outside literals and comments as a quoted lower-case name
// (the server folds unquoted names to lower case, so [RecID], "recid" and
// RecID are one column) and LIKE as a case-insensitive match under the
// binary collation (the key columns' collation takes no LIKE). A procedure
// call is a set-returning function: "SELECT * FROM p(:A, :B)".
class PostgresServerDialect : public StandardDialect {
 public:
  PostgresServerDialect();
  std::string ExecProcedure(const std::string& name, const std::vector<std::string>& params) const override;
  std::string Render(const std::string& sql) const override;
};

// The embedded engine's host-parameter limit (sqlite3_limit), from the engine.
size_t SqliteHostParameterLimit();

const Dialect& SqlServer();
const Dialect& SqliteDialect();
const Dialect& PostgresDialect();

}  // namespace tarvo::db
