#include "core/db/sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/db/error_kinds.h"
#include "core/strings.h"

namespace tarvo::db {
namespace {

std::mutex g_proc_mutex;
std::map<std::string, EmbeddedProcedure>& Procedures() {
  static std::map<std::string, EmbeddedProcedure> procs;
  return procs;
}

// Compare ignoring ASCII letter case and trailing blanks.
int CollateSqlServer(void*, int la, const void* a, int lb, const void* b) {
  const unsigned char* pa = static_cast<const unsigned char*>(a);
  const unsigned char* pb = static_cast<const unsigned char*>(b);
  while (la > 0 && pa[la - 1] == ' ') --la;
  while (lb > 0 && pb[lb - 1] == ' ') --lb;
  int n = la < lb ? la : lb;
  for (int i = 0; i < n; ++i) {
    int ca = pa[i], cb = pb[i];
    if (ca >= 'a' && ca <= 'z') ca -= 32;
    if (cb >= 'a' && cb <= 'z') cb -= 32;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

void FnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string out;
  for (int i = 0; i < argc; ++i) {
    const unsigned char* t = sqlite3_value_text(argv[i]);
    if (t) out.append(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_value_bytes(argv[i])));
  }
  sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void FnIsNull(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

void FnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const unsigned char* t = sqlite3_value_text(argv[0]);
  std::string s = TrimRight(t ? reinterpret_cast<const char*>(t) : "");
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(s.size()));
}

void FnGetDate(sqlite3_context* ctx, int, sqlite3_value**) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}

// Library settings, once, before the library initialises itself: memory
// statistics cost a lock on every allocation and nothing reads them.
void InitialiseLibrary() {
  static const int rc = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return sqlite3_initialize();
  }();
  (void)rc;
}

class SqliteConnection final : public Connection {
 public:
  ~SqliteConnection() override { Close(); }

  void Open(const ConnectSpec& spec) override {
    Close();
    path_ = SqliteFilePath(spec);
    name_ = spec.database;
    InitialiseLibrary();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close(db);
      throw DbError("unable to open database file " + path_ + ": " + msg);
    }
    db_ = db;
    Prepare(db_, spec.connect_timeout_seconds, spec.busy_timeout_ms);
  }

  static void Prepare(sqlite3* db, int timeout_seconds, int busy_timeout_ms = 0) {
    sqlite3_busy_timeout(db, busy_timeout_ms > 0 ? busy_timeout_ms : (timeout_seconds > 0 ? timeout_seconds : 30) * 1000);
    sqlite3_create_collation(db, "SQLSRV", SQLITE_UTF8, nullptr, CollateSqlServer);
    sqlite3_create_function(db, "CONCAT", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnConcat, nullptr, nullptr);
    sqlite3_create_function(db, "ISNULL", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnIsNull, nullptr, nullptr);
    sqlite3_create_function(db, "LEN", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnLen, nullptr, nullptr);
    sqlite3_create_function(db, "GETDATE", 0, SQLITE_UTF8, nullptr, FnGetDate, nullptr, nullptr);
    char* err = nullptr;
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "pragma failed";
      sqlite3_free(err);
      throw DbError(msg, KindOfResult(sqlite3_errcode(db)));
    }
  }

  // The kind of a result code (the table of error_kinds.h).
  static DbErrorKind KindOfResult(int rc) { return KindOf(ErrorSource::kSqlite, std::to_string(rc & 0xff)); }

  void Close() override {
    if (db_) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
    }
    EndTransaction();
  }

  bool IsOpen() const override { return db_ != nullptr; }
  const Dialect& dialect() const override { return SqliteDialect(); }
  std::string Describe() const override { return name_; }

 protected:
  void DoBegin() override { Exec("BEGIN IMMEDIATE"); }
  void DoCommit() override { Exec("COMMIT"); }
  void DoRollback() override {
    if (db_ && !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
  }

  void DoExecuteBatch(const std::string& sql) override {
    RequireOpen();
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    while (tail < end) {
      sqlite3_stmt* stmt = nullptr;
      const char* next = nullptr;
      // The length includes the terminating NUL: SQLite then reads the text
      // in place instead of copying the rest of the batch for each statement.
      int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail) + 1, &stmt, &next);
      if (rc != SQLITE_OK) Fail();
      tail = next;
      if (!stmt) continue;  // blank text or a lone ";"
      StatementGuard guard{stmt};
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) Fail();
    }
  }

  ResultSet DoQuery(const std::string& sql, const Params& params) override {
    RequireOpen();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt, &tail) != SQLITE_OK) Fail();
    if (!stmt) return {};
    StatementGuard guard{stmt};
    Bind(stmt, params);
    std::vector<std::string> columns;
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) columns.emplace_back(sqlite3_column_name(stmt, i));
    std::vector<std::vector<std::optional<std::string>>> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<std::optional<std::string>> row;
      row.reserve(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
          row.emplace_back(std::nullopt);
        } else if (sqlite3_column_type(stmt, i) == SQLITE_FLOAT) {
          row.emplace_back(FloatToStr(sqlite3_column_double(stmt, i)));
        } else {
          const unsigned char* t = sqlite3_column_text(stmt, i);
          row.emplace_back(std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
        }
      }
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) Fail();
    // Anything after the first statement runs too, as a batch would.
    if (tail && *tail) {
      std::string rest(tail);
      if (!Trim(rest).empty() && Trim(rest) != ";") DoExecuteBatch(rest);
    }
    return ResultSet(std::move(columns), std::move(rows));
  }

  ResultSet DoCallProcedure(const std::string& name, const Params& params) override {
    EmbeddedProcedure proc;
    {
      std::lock_guard<std::mutex> lock(g_proc_mutex);
      auto it = Procedures().find(UpperCase(name));
      if (it == Procedures().end()) throw DbError("Could not find stored procedure '" + name + "'.");
      proc = it->second;
    }
    return proc(*this, params);
  }

 private:
  struct StatementGuard {
    sqlite3_stmt* stmt;
    ~StatementGuard() { sqlite3_finalize(stmt); }
  };

  void RequireOpen() const {
    if (!db_) throw DbError("Connection is not open", DbErrorKind::kLinkLost);
  }

  [[noreturn]] void Fail() const { throw DbError(sqlite3_errmsg(db_), KindOfResult(sqlite3_errcode(db_))); }

  void Exec(const char* sql) {
    RequireOpen();
    char* err = nullptr;
    if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw DbError(msg, KindOfResult(rc));
    }
  }

  // Binds each :Name marker of the statement to the parameter of that name
  // (letter case ignored, as on SQL Server); markers without one stay NULL.
  void Bind(sqlite3_stmt* stmt, const Params& params) {
    int count = sqlite3_bind_parameter_count(stmt);
    for (int idx = 1; idx <= count; ++idx) {
      const char* marker = sqlite3_bind_parameter_name(stmt, idx);
      if (!marker || !*marker) continue;
      std::string name = marker + 1;
      for (const Param& p : params) {
        if (!SameText(p.name, name)) continue;
        int rc = SQLITE_OK;
        if (!p.value)
          rc = sqlite3_bind_null(stmt, idx);
        else if (p.binary && p.value->empty())
          rc = sqlite3_bind_zeroblob(stmt, idx, 0);
        else if (p.binary)
          rc = sqlite3_bind_blob(stmt, idx, p.value->data(), static_cast<int>(p.value->size()), SQLITE_TRANSIENT);
        else
          rc = sqlite3_bind_text(stmt, idx, p.value->c_str(), static_cast<int>(p.value->size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) Fail();
        break;
      }
    }
  }

  sqlite3* db_ = nullptr;
  std::string path_;
  std::string name_;
};

}  // namespace

std::unique_ptr<Connection> CreateSqliteConnection() { return std::make_unique<SqliteConnection>(); }

std::string SqliteFilePath(const ConnectSpec& spec) {
  std::filesystem::path folder = Trim(spec.host).empty() ? std::filesystem::path(spec.program_folder)
                                                         : std::filesystem::path(Trim(spec.host));
  std::filesystem::path file = Trim(spec.database);
  if (!file.has_extension()) file += ".db";
  return (folder / file).string();
}

void CreateSqliteDatabase(const std::string& path, const std::string& schema_sql) {
  InitialiseLibrary();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw DbError("unable to create database file " + path + ": " + msg);
  }
  try {
    SqliteConnection::Prepare(db, 30);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  char* err = nullptr;
  int rc = sqlite3_exec(db, schema_sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw DbError("schema failed on " + path + ": " + msg);
}

void RegisterEmbeddedProcedure(const std::string& name, EmbeddedProcedure procedure) {
  std::lock_guard<std::mutex> lock(g_proc_mutex);
  Procedures()[UpperCase(name)] = std::move(procedure);
}

}  // namespace tarvo::db
