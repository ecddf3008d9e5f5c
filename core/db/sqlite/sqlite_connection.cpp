#include "core/db/sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/db/error_kinds.h"
#include "core/strings.h"

namespace tarvo::db {
namespace {

std::mutex g_proc_mutex;

// Resets a kept statement and its bindings when a use of it ends.
struct ResetAfterUse {
  sqlite3_stmt* stmt;
  ~ResetAfterUse() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};
std::atomic<const Dialect*> g_embedded_dialect{nullptr};
std::atomic<WriteWatch> g_write_watch{nullptr};

const Dialect* EmbeddedDialect() {
  const Dialect* d = g_embedded_dialect.load();
  return d ? d : &SqliteDialect();
}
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

[[noreturn]] void FailOn(sqlite3* db) {
  throw DbError(sqlite3_errmsg(db), KindOf(ErrorSource::kSqlite, std::to_string(sqlite3_errcode(db) & 0xff)));
}

std::vector<std::string> ColumnNames(sqlite3_stmt* stmt) {
  std::vector<std::string> columns;
  const int n = sqlite3_column_count(stmt);
  columns.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) columns.emplace_back(sqlite3_column_name(stmt, i));
  return columns;
}

// The current row of stmt into row (one value per column; a float as
// FloatToStr writes it), reusing the texts row holds.
void ReadRow(sqlite3_stmt* stmt, std::vector<std::optional<std::string>>& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    const int c = static_cast<int>(i);
    std::optional<std::string>& value = row[i];
    switch (sqlite3_column_type(stmt, c)) {
      case SQLITE_NULL:
        value.reset();
        break;
      case SQLITE_FLOAT:
        value = FloatToStr(sqlite3_column_double(stmt, c));
        break;
      default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        const size_t length = static_cast<size_t>(sqlite3_column_bytes(stmt, c));
        if (value)
          value->assign(t, length);
        else
          value.emplace(t, length);
      }
    }
  }
}

// A statement's rows as they are stepped; the first row is stepped at open,
// so that the statement's errors raise there.
class SqliteCursor final : public RowCursor {
 public:
  SqliteCursor(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {
    columns_ = ColumnNames(stmt_);
    row_.resize(columns_.size());
    pending_ = Step();
  }
  ~SqliteCursor() override { Release(); }

 protected:
  bool Fetch() override {
    if (pending_) {
      pending_ = false;
      return true;
    }
    return stmt_ && Step();
  }
  void Release() override {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }

 private:
  // Steps to the next row and reads it; false (released) at the end.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
      ReadRow(stmt_, row_);
      return true;
    }
    if (rc == SQLITE_DONE) {
      Release();
      return false;
    }
    try {
      FailOn(db_);
    } catch (...) {
      Release();
      throw;
    }
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool pending_ = false;
};

// A text with markers that Execute runs: its statements prepared so far, in
// order, where the rest of the text begins, and its markers.
struct KeptText {
  std::vector<sqlite3_stmt*> stmts;
  size_t rest = 0;
  size_t markers = 0;
};

class SqliteConnection final : public Connection {
 public:
  ~SqliteConnection() override { Close(); }

  void Open(const ConnectSpec& spec) override {
    Close();
    dialect_ = EmbeddedDialect();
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
    if (dialect_ != &SqliteDialect() && g_write_watch.load()) sqlite3_set_authorizer(db_, WatchWrites, this);
  }

  static void Prepare(sqlite3* db, int timeout_seconds, int busy_timeout_ms = 0) {
    sqlite3_busy_timeout(db,
                         busy_timeout_ms > 0 ? busy_timeout_ms : (timeout_seconds > 0 ? timeout_seconds : 30) * 1000);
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
    EndCursors();
    ForgetPrepared();
    if (db_) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
    }
    EndTransaction();
  }

  bool IsOpen() const override { return db_ != nullptr; }
  bool ReadsBesideCursor() const override { return true; }
  const Dialect& dialect() const override { return *dialect_; }
  std::string Describe() const override { return name_; }

 protected:
  void DoBegin() override { Exec("BEGIN IMMEDIATE"); }
  void DoCommit() override { Exec("COMMIT"); }
  void DoRollback() override {
    if (db_ && !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
  }

  void DoExecuteBatch(const std::string& sql) override {
    std::string rendered;
    RunBatchText(Rendered(sql, rendered));
  }

  ResultSet DoQuery(const std::string& sql, const Params& params) override {
    std::string rendered;
    return RunQueryText(Rendered(sql, rendered), params);
  }

  void RunBatchText(const std::string& sql) {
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

  ResultSet RunQueryText(const std::string& sql, const Params& params) {
    RequireOpen();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt, &tail) != SQLITE_OK) Fail();
    if (!stmt) return {};
    StatementGuard guard{stmt};
    Bind(stmt, params);
    ResultSet result = FetchAll(stmt);
    // Anything after the first statement runs too, as a batch would.
    if (!Blank(tail)) RunBatchText(tail);
    return result;
  }

  ResultSet DoQueryPrepared(const std::string& given, const Params& params) override {
    RequireOpen();
    std::string rendered;
    const std::string& sql = Rendered(given, rendered);
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt, &tail) != SQLITE_OK) Fail();
      // Only a single statement is kept; anything else runs as Query runs it.
      if (!stmt || !Blank(tail)) {
        sqlite3_finalize(stmt);
        return RunQueryText(sql, params);
      }
      if (prepared_.size() >= kKeptStatements) ForgetPrepared();
      it = prepared_.emplace(sql, stmt).first;
    }
    sqlite3_stmt* stmt = it->second;
    const ResetAfterUse reset{stmt};
    Bind(stmt, params);
    return FetchAll(stmt);
  }

  ResultSet DoQueryBound(const Statement& given) override {
    RequireOpen();
    Statement rendered;
    const Statement& st = Rendered(given, rendered);
    const std::string& sql = st.Text();
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()) + 1, SQLITE_PREPARE_PERSISTENT, &stmt,
                             &tail) != SQLITE_OK)
        Fail();
      if (!stmt || !Blank(tail)) {
        sqlite3_finalize(stmt);
        throw DbError("A read with bound values is one statement");
      }
      if (prepared_.size() >= kKeptStatements) ForgetPrepared();
      it = prepared_.emplace(sql, stmt).first;
    }
    sqlite3_stmt* stmt = it->second;
    const ResetAfterUse reset{stmt};
    const int count = sqlite3_bind_parameter_count(stmt);
    if (static_cast<size_t>(count) != st.ValueCount())
      throw DbError("The statement has " + std::to_string(count) + " markers for " + std::to_string(st.ValueCount()) +
                    " values");
    for (int idx = 1; idx <= count; ++idx) BindValue(stmt, idx, st, static_cast<size_t>(idx - 1));
    return FetchAll(stmt);
  }

  std::unique_ptr<RowCursor> DoOpenCursor(const std::string& given, const Params& params) override {
    RequireOpen();
    std::string rendered;
    const std::string& sql = Rendered(given, rendered);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt, &tail) != SQLITE_OK) Fail();
    if (!stmt || !Blank(tail)) {
      sqlite3_finalize(stmt);
      throw DbError("A streamed read is one statement");
    }
    try {
      Bind(stmt, params);
    } catch (...) {
      sqlite3_finalize(stmt);
      throw;
    }
    return std::make_unique<SqliteCursor>(db_, stmt);
  }

  void DoExecute(const Statement& given) override {
    RequireOpen();
    if (given.ValueCount() == 0) return DoExecuteBatch(given.Text());
    Statement rendered;
    const Statement& st = Rendered(given, rendered);
    KeptText& kept = KeptStatements(st.Text());
    if (kept.markers != st.ValueCount()) throw MarkerMismatch(kept.markers, st.ValueCount());
    size_t next = 0;
    for (size_t i = 0; i < kept.stmts.size() || PrepareNext(kept, st.Text()); ++i) {
      sqlite3_stmt* stmt = kept.stmts[i];
      const ResetAfterUse reset{stmt};
      const int count = sqlite3_bind_parameter_count(stmt);
      const size_t upto = next + static_cast<size_t>(count);
      if (upto > st.ValueCount()) throw MarkerMismatch(upto, st.ValueCount());
      for (int idx = 1; idx <= count; ++idx, ++next) BindValue(stmt, idx, st, next);
      int rc;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) Fail();
    }
  }

  ResultSet DoCallProcedure(const std::string& name, const Params& params) override {
    EmbeddedProcedure proc;
    {
      std::lock_guard<std::mutex> lock(g_proc_mutex);
      auto it = Procedures().find(UpperCase(name));
      if (it == Procedures().end()) throw DbError("Could not find stored procedure '" + name + "'.");
      proc = it->second;
    }
    if (dialect_ == &SqliteDialect()) return proc(*this, params);
    // A dialect of the seam is given the call's text; the stand-in's own
    // statements are no text of that dialect.
    std::vector<std::string> names;
    names.reserve(params.size());
    for (const Param& p : params) names.push_back(p.name);
    (void)dialect_->Render(dialect_->ExecProcedure(name, names));
    const Dialect* seam = dialect_;
    struct Restore {
      const Dialect*& dialect;
      const Dialect* seam;
      ~Restore() { dialect = seam; }
    } restore{dialect_, seam};
    dialect_ = &SqliteDialect();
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

  [[noreturn]] void Fail() const { FailOn(db_); }

  // Tells the write watch of each table a statement of the seam's dialect
  // writes itself; allows everything.
  static int WatchWrites(void* self, int action, const char* table, const char*, const char*, const char* inner) {
    const bool write = action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE;
    const WriteWatch watch = g_write_watch.load();
    if (write && table && !inner && watch && static_cast<SqliteConnection*>(self)->dialect_ != &SqliteDialect())
      watch(table);
    return SQLITE_OK;
  }

  // sql as the engine is given it: the text the dialect renders when it is
  // not the engine's own (kept in rendered), else sql itself.
  const std::string& Rendered(const std::string& sql, std::string& rendered) const {
    if (dialect_ == &SqliteDialect()) return sql;
    rendered = dialect_->Render(sql);
    return rendered;
  }

  // The same for a statement with bound values (kept in rendered).
  const Statement& Rendered(const Statement& st, Statement& rendered) const {
    if (dialect_ == &SqliteDialect()) return st;
    if (!dialect_->RenderBound(st, &rendered)) {
      rendered.Append(st);
      rendered.Text() = dialect_->Render(st.Text());
    }
    return rendered;
  }

  static bool Blank(const char* tail) {
    if (!tail) return true;
    for (; *tail; ++tail)
      if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail))) return false;
    return true;
  }

  // Every row of a bound statement. The columns are taken after the first
  // step: a kept statement whose tables changed is prepared again inside it.
  ResultSet FetchAll(sqlite3_stmt* stmt) const {
    int rc = sqlite3_step(stmt);
    std::vector<std::string> columns = ColumnNames(stmt);
    const size_t n = columns.size();
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
      std::vector<std::optional<std::string>>& row = rows.emplace_back(n);
      ReadRow(stmt, row);
    }
    if (rc != SQLITE_DONE) Fail();
    return ResultSet(std::move(columns), std::move(rows));
  }

  void ForgetPrepared() {
    for (auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
    prepared_.clear();
    ForgetBound();
  }

  void ForgetBound() {
    for (auto& [sql, kept] : bound_)
      for (sqlite3_stmt* stmt : kept.stmts) sqlite3_finalize(stmt);
    bound_.clear();
  }

  // The statements of a text with markers, kept; more texts than kKeptBound
  // start the cache anew.
  KeptText& KeptStatements(const std::string& sql) {
    auto it = bound_.find(sql);
    if (it != bound_.end()) return it->second;
    if (bound_.size() >= kKeptBound) ForgetBound();
    KeptText kept;
    kept.markers = MarkerPositions(sql).size();
    return bound_.emplace(sql, std::move(kept)).first->second;
  }

  // Prepares the next statement of kept's text (sql), just before it first
  // runs: a statement may need a table that one before it makes. False when
  // the text has no further statement.
  bool PrepareNext(KeptText& kept, const std::string& sql) {
    while (kept.rest < sql.size()) {
      const char* tail = sql.c_str() + kept.rest;
      sqlite3_stmt* stmt = nullptr;
      const char* next = nullptr;
      if (sqlite3_prepare_v3(db_, tail, static_cast<int>(sql.size() - kept.rest) + 1, SQLITE_PREPARE_PERSISTENT, &stmt,
                             &next) != SQLITE_OK)
        Fail();
      kept.rest = static_cast<size_t>(next - sql.c_str());
      if (!stmt) continue;  // blank text or a lone ";"
      kept.stmts.push_back(stmt);
      return true;
    }
    return false;
  }

  static DbError MarkerMismatch(size_t markers, size_t values) {
    return DbError("The statement has " + std::to_string(markers) + " markers for " + std::to_string(values) +
                   " values");
  }

  // Binds value i of st to marker idx: the value's text as text (what the
  // quoted literal gave), a flag as a whole number, NULL, or bytes.
  void BindValue(sqlite3_stmt* stmt, int idx, const Statement& st, size_t i) {
    const std::string_view v = st.ValueAt(i);
    int rc = SQLITE_OK;
    switch (st.KindAt(i)) {
      case ValueKind::kText:
      case ValueKind::kInteger:
      case ValueKind::kFloat:
        rc = sqlite3_bind_text(stmt, idx, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        break;
      case ValueKind::kFlag:
        rc = sqlite3_bind_int64(stmt, idx, v == "0" ? 0 : -1);
        break;
      case ValueKind::kBinary:
        rc = v.empty() ? sqlite3_bind_zeroblob(stmt, idx, 0)
                       : sqlite3_bind_blob(stmt, idx, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        break;
      case ValueKind::kNull:
        rc = sqlite3_bind_null(stmt, idx);
        break;
    }
    if (rc != SQLITE_OK) Fail();
  }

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

  // Statements kept by QueryPrepared; more than this many texts start the
  // cache anew.
  static constexpr size_t kKeptStatements = 64;

  sqlite3* db_ = nullptr;
  const Dialect* dialect_ = EmbeddedDialect();
  std::string path_;
  std::string name_;
  std::unordered_map<std::string, sqlite3_stmt*> prepared_;
  // Texts with markers that Execute ran, each one statement or more.
  static constexpr size_t kKeptBound = 256;
  std::unordered_map<std::string, KeptText> bound_;
};

}  // namespace

std::unique_ptr<Connection> CreateSqliteConnection() { return std::make_unique<SqliteConnection>(); }

size_t SqliteHostParameterLimit() {
  static const size_t limit = [] {
    InitialiseLibrary();
    sqlite3* db = nullptr;
    size_t n = 999;  // the smallest limit a build of the library has
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK)
      n = static_cast<size_t>(sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    sqlite3_close(db);
    return n;
  }();
  return limit;
}

std::string SqliteFilePath(const ConnectSpec& spec) {
  std::filesystem::path folder =
      Trim(spec.host).empty() ? std::filesystem::path(spec.program_folder) : std::filesystem::path(Trim(spec.host));
  std::filesystem::path file = Trim(spec.database);
  if (!file.has_extension()) file += ".db";
  return (folder / file).string();
}

namespace {

// The statement's text without the blanks and comments before it.
const char* StatementStart(const char* sql) {
  for (;;) {
    while (std::isspace(static_cast<unsigned char>(*sql))) ++sql;
    if (sql[0] == '-' && sql[1] == '-') {
      while (*sql && *sql != '\n') ++sql;
    } else if (sql[0] == '/' && sql[1] == '*') {
      const char* end = std::strstr(sql + 2, "*/");
      sql = end ? end + 2 : sql + std::strlen(sql);
    } else {
      return sql;
    }
  }
}

// The statement begins "CREATE UNIQUE INDEX" (letter case and spacing aside).
bool CreatesUniqueIndex(const char* sql) {
  std::string words;
  for (const char* c = sql; *c && words.size() < 20; ++c) {
    if (std::isspace(static_cast<unsigned char>(*c))) {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
  }
  return words.starts_with("CREATE UNIQUE INDEX ");
}

// The rows of a query as texts (NULL as empty); raises DbError.
std::vector<std::vector<std::string>> SchemaRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw DbError(sqlite3_errmsg(db));
  std::vector<std::vector<std::string>> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    auto& row = rows.emplace_back();
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const auto* text = sqlite3_column_text(st, c);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw DbError(sqlite3_errmsg(db));
  return rows;
}

std::string QuotedName(const std::string& name) { return "\"" + name + "\""; }

// The ALTER TABLE statements that give db's tables the columns the schema
// (as built in schema_db) has and db lacks: each with its declared type,
// collation and default.
std::string MissingColumns(sqlite3* db, sqlite3* schema_db) {
  std::string sql;
  for (const auto& table :
       SchemaRows(schema_db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
    const std::string& name = table[0];
    const std::string info = "PRAGMA table_info(" + QuotedName(name) + ")";
    const auto have = SchemaRows(db, info);
    if (have.empty()) continue;                            // created by the schema just now
    for (const auto& col : SchemaRows(schema_db, info)) {  // cid, name, type, notnull, dflt_value, pk
      bool found = false;
      for (const auto& h : have) found = found || UpperCase(h[1]) == UpperCase(col[1]);
      if (found || col[5] != "0") continue;
      const char* collation = nullptr;
      sqlite3_table_column_metadata(schema_db, "main", name.c_str(), col[1].c_str(), nullptr, &collation, nullptr,
                                    nullptr, nullptr);
      sql += "ALTER TABLE " + QuotedName(name) + " ADD COLUMN " + QuotedName(col[1]) + " " + col[2];
      if (collation && UpperCase(collation) != "BINARY") sql += std::string(" COLLATE ") + collation;
      if (!col[4].empty()) sql += " DEFAULT " + col[4];
      if (col[3] == "1" && !col[4].empty()) sql += " NOT NULL";
      sql += ";";
    }
  }
  return sql;
}

}  // namespace

std::vector<std::string> CreateSqliteDatabase(const std::string& path, const std::string& schema_sql) {
  InitialiseLibrary();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw DbError("unable to create database file " + path + ": " + msg);
  }
  sqlite3* schema_db = nullptr;
  std::string sql;
  std::string failure;
  try {
    SqliteConnection::Prepare(db, 30);
    sql = schema_sql;
    const bool existed = !SchemaRows(db, "SELECT name FROM sqlite_master WHERE type = 'table' LIMIT 1").empty();
    if (existed) {
      // A database of an earlier schema: its tables get the columns added since.
      if (sqlite3_open(":memory:", &schema_db) != SQLITE_OK) throw DbError("out of memory");
      sqlite3_create_collation(schema_db, "SQLSRV", SQLITE_UTF8, nullptr, CollateSqlServer);
      char* err = nullptr;
      if (sqlite3_exec(schema_db, schema_sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "schema failed";
        sqlite3_free(err);
        throw DbError(msg);
      }
      sql = MissingColumns(db, schema_db) + sql;
    }
  } catch (const DbError& e) {
    failure = e.what();
  }
  sqlite3_close(schema_db);
  std::vector<std::string> unmade;
  const char* next = sql.c_str();
  while (failure.empty() && *next) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, next, -1, &st, &tail) != SQLITE_OK) {
      failure = sqlite3_errmsg(db);
      break;
    }
    next = tail;
    if (!st) continue;  // blanks or a comment
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
      const std::string msg = sqlite3_errmsg(db);
      const char* text = StatementStart(sqlite3_sql(st));
      if ((rc & 0xff) == SQLITE_CONSTRAINT && CreatesUniqueIndex(text))
        unmade.push_back(std::string(text) + ": " + msg);
      else
        failure = msg.empty() ? "error " + std::to_string(rc) : msg;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  if (!failure.empty()) throw DbError("schema failed on " + path + ": " + failure);
  return unmade;
}

void SetEmbeddedDialect(const Dialect* dialect) { g_embedded_dialect.store(dialect); }

void SetEmbeddedWriteWatch(WriteWatch watch) { g_write_watch.store(watch); }

void RegisterEmbeddedProcedure(const std::string& name, EmbeddedProcedure procedure) {
  std::lock_guard<std::mutex> lock(g_proc_mutex);
  Procedures()[UpperCase(name)] = std::move(procedure);
}

}  // namespace tarvo::db
