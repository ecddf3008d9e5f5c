/*
 * Runs statements through the ODBC driver manager against SQL Server or PostgreSQL. Open connects
 * on a helper thread that can be given up, then takes over its handles; Close frees the statements
 * first and the connection after them. Each run has its text rendered by the dialect, its values
 * bound to ? markers, and its results read to the last one, because a later result can still carry
 * an error. Driver errors of statements pass through Diag and Fail, which mark an open transaction
 * as failed so that DoCommit refuses it.
 */
#include "core/db/odbc/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/db/error_kinds.h"
#include "core/strings.h"

namespace tarvo::db {

// What the driver said about one failure. The default kind has the lowest rank, so it is the
// neutral start when the kinds of several records are folded together.
struct OdbcDiagnostic {
  std::string text;
  DbErrorKind kind = DbErrorKind::kStatement;
};

namespace {

using Diagnostic = OdbcDiagnostic;

constexpr char kDefaultDriver[] = "FreeTDS";
constexpr SQLLEN kChunk = 16384;      // SQLGetData buffer
// The length is counted in bytes and the limit is inclusive: 8000 bytes still go as VARCHAR, 8001
// as LONGVARCHAR.
constexpr size_t kVarcharMax = 8000;  // longer parameters go as long text

// Statement text for the driver: its length is passed, and a NUL follows it
// for drivers that read on to one all the same.
std::vector<SQLCHAR> DriverText(const std::string& sql) {
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  // The vector is one longer than the statement, which is why callers pass size() - 1 as the
  // length.
  text.push_back(0);
  return text;
}

// The diagnostic records of a handle: their "[SQLSTATE] message" lines and the
// gravest kind their codes name (SQL Server error numbers only when
// sql_server).
Diagnostic Diagnose(SQLSMALLINT type, SQLHANDLE handle, bool sql_server) {
  Diagnostic out;
  // Diagnostic records are numbered from 1; the loop ends at the first number the driver has no
  // record for.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::vector<SQLCHAR> text(1024);
    SQLRETURN rc =
        SQLGetDiagRec(type, handle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()), &length);
    // The length reported leaves out the final NUL, so a message of 1023 bytes fits the buffer of
    // 1024 and one of 1024 is cut. Reading a record does not consume it, so the same one is read
    // again into a buffer that fits.
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
      text.resize(static_cast<size_t>(length) + 1);
      rc = SQLGetDiagRec(type, handle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    const std::string sqlstate(reinterpret_cast<const char*>(state));
    out.kind = GraverKind(out.kind, KindOf(ErrorSource::kSqlState, sqlstate));
    if (sql_server) out.kind = GraverKind(out.kind, KindOf(ErrorSource::kSqlServerError, std::to_string(native)));
    std::string message(reinterpret_cast<const char*>(text.data()));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    std::string line;
    line.append("[").append(sqlstate).append("] ").append(message);
    // Only the line added last is compared, so A, A, B gives two lines while A, B, A keeps three.
    if (out.text == line || out.text.ends_with("\n" + line)) continue;  // drivers repeat records
    if (!out.text.empty()) out.text += "\n";
    out.text += line;
  }
  if (out.text.empty()) out.text = "the ODBC call failed without a diagnostic";
  return out;
}

std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) { return Diagnose(type, handle, false).text; }

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  // An empty text is found at every position, and the loop would never end; a connection without a
  // password gets here with one.
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// A connect diagnostic without anything that could echo the connection string.
std::string Scrub(std::string message, const std::string& connect_string, const std::string& password) {
  // The whole string goes first. If the password inside it were masked before, the connection
  // string would no longer match and its other values would stay in the message.
  ReplaceAll(message, connect_string, "***");
  ReplaceAll(message, password, "***");
  std::string upper = UpperCase(message);
  // The search runs on an upper-case copy to find any spelling, and its positions are used in the
  // message itself. "pwd=abc;x" becomes "PWD=***;x"; the next search starts one further on, so the
  // masked entry is not found again.
  for (size_t at = upper.find("PWD="); at != std::string::npos; at = upper.find("PWD=", at + 1)) {
    size_t end = message.find(';', at);
    if (end == std::string::npos) end = message.size();
    message.replace(at, end - at, "PWD=***");
    upper = UpperCase(message);
  }
  return message;
}

// Encloses a connection value in braces, so that a ';' in it does not end it. A closing brace
// inside is doubled: a}b becomes {a}}b}.
std::string Braced(const std::string& value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

// A driver whose name does not hold this word, in whatever letter case, is treated as one for SQL
// Server.
bool IsPostgresDriver(const std::string& driver) { return UpperCase(driver).find("POSTGRESQL") != std::string::npos; }

// "host,port" or "host:port" (one colon only, so IPv6 stays whole).
void SplitHost(const std::string& host, std::string& name, std::string& port) {
  // A comma is taken before any colon is looked at, so an IPv6 host can still name a port after a
  // comma. With neither, both searches for a colon find nothing and the port stays empty.
  size_t at = host.rfind(',');
  if (at == std::string::npos && host.find(':') == host.rfind(':')) at = host.find(':');
  if (at == std::string::npos) {
    name = Trim(host);
    port.clear();
  } else {
    name = Trim(host.substr(0, at));
    port = Trim(host.substr(at + 1));
  }
}

// RAII statement handle.
class StatementHandle {
 public:
  StatementHandle(SQLHDBC dbc, bool sql_server) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle_))) {
      handle_ = SQL_NULL_HSTMT;
      // No statement handle exists yet, so the reason is read from the connection.
      Diagnostic d = Diagnose(SQL_HANDLE_DBC, dbc, sql_server);
      throw DbError(d.text, d.kind);
    }
  }
  ~StatementHandle() {
    if (handle_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  }
  // A copy would free the same handle a second time.
  StatementHandle(const StatementHandle&) = delete;
  StatementHandle& operator=(const StatementHandle&) = delete;
  SQLHSTMT get() const { return handle_; }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// One connect and the session's set-up, run on a thread of its own so that
// the caller can give it up: a driver's own login time-out does not hold on
// every road (FreeTDS retrying with another protocol version waits for ever
// on a server that accepts and never answers). The thread uses only the
// attempt. Until done the handles are the thread's; then the caller's,
// unless the caller gave the attempt up, in which case the thread frees them.
struct ConnectAttempt {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  std::vector<SQLCHAR> text;       // the connection string
  std::vector<std::string> setup;  // the session's statements, as the driver gets them
  bool sql_server = true;

  std::mutex mutex;  // guards the fields below
  std::condition_variable ended;
  // done says that the outcome can be read, finished that nothing but the return is left. They
  // differ for an attempt given up, where freeing the handles lies between the two and may take
  // time.
  bool done = false;
  bool abandoned = false;
  bool finished = false;  // the thread is about to return
  bool connected = false;
  std::optional<Diagnostic> failure;

  // Ends the session (when connected) and frees the handles.
  void Release() {
    // The order is fixed by ODBC: the session ends before its connection handle is freed, and the
    // environment goes last. The handles are reset on the way, so a second call does nothing.
    if (dbc != SQL_NULL_HDBC) {
      if (connected) SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      dbc = SQL_NULL_HDBC;
    }
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    env = SQL_NULL_HENV;
  }

  // The failure of one set-up statement, every result drained.
  std::optional<Diagnostic> RunSetup(const std::string& sql) const {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) return Diagnose(SQL_HANDLE_DBC, dbc, sql_server);
    std::vector<SQLCHAR> statement = DriverText(sql);
    SQLRETURN rc = SQLExecDirect(st, statement.data(), static_cast<SQLINTEGER>(statement.size() - 1));
    while (SQL_SUCCEEDED(rc)) rc = SQLMoreResults(st);
    std::optional<Diagnostic> out;
    // Running out of results is the good end, and an execution that returns SQL_NO_DATA at once
    // counts as that too. Any other code left by the loop is a failure, read before the handle is
    // freed.
    if (rc != SQL_NO_DATA) out = Diagnose(SQL_HANDLE_STMT, st, sql_server);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return out;
  }

  // The thread holds its own share of the attempt, so the handles and the text in use stay alive
  // after Open has thrown and gone.
  static void Run(const std::shared_ptr<ConnectAttempt>& a) {
    const SQLRETURN rc =
        SQLDriverConnect(a->dbc, nullptr, a->text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::optional<Diagnostic> failure;
    if (!SQL_SUCCEEDED(rc)) failure = Diagnose(SQL_HANDLE_DBC, a->dbc, a->sql_server);
    // Nothing is set up on a failed connect, and the first statement that fails stops the rest.
    for (size_t i = 0; i < a->setup.size() && !failure; ++i) failure = a->RunSetup(a->setup[i]);
    // The mutex is taken only after the driver calls. Held during them, it would keep the caller's
    // timed wait from returning, and the attempt could not be given up.
    std::unique_lock<std::mutex> lock(a->mutex);
    // This follows the connect alone: when only a set-up statement failed there is still a
    // session, which Release has to end.
    a->connected = SQL_SUCCEEDED(rc);
    a->failure = std::move(failure);
    a->done = true;
    // done and abandoned are set and read under the one mutex, so exactly one side ends up freeing
    // the handles. The lock is let go during Release because disconnecting can take time and
    // Finished waits for this mutex.
    if (a->abandoned) {
      lock.unlock();
      a->Release();
      lock.lock();
    }
    a->finished = true;
    a->ended.notify_all();
  }
};

// The attempts given up while their thread is still inside the driver, at
// most one per server (a new connect to it fails at once); a thread that has
// ended is joined. At exit the ended ones are joined and the others, which
// the driver holds for good, are let go.
class GivenUpAttempts {
 public:
  GivenUpAttempts() = default;
  GivenUpAttempts(const GivenUpAttempts&) = delete;
  GivenUpAttempts& operator=(const GivenUpAttempts&) = delete;
  // A thread object that is neither joined nor detached ends the whole program when it is
  // destroyed, so each one gets one or the other here.
  ~GivenUpAttempts() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [server, given_up] : attempts_) {
      if (Finished(*given_up.attempt))
        given_up.thread.join();
      else
        given_up.thread.detach();
    }
  }

  // Joins the threads that have ended; true when server's still runs.
  bool Holds(const std::string& server) {
    // The sweep covers the attempts of all servers, not only the one asked about. A join here is
    // short, as a finished thread has nothing left but to return.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto at = attempts_.begin(); at != attempts_.end();) {
      if (!Finished(*at->second.attempt)) {
        ++at;
        continue;
      }
      at->second.thread.join();
      at = attempts_.erase(at);
    }
    return attempts_.contains(server);
  }

  void Add(const std::string& server, std::shared_ptr<ConnectAttempt> attempt, std::thread thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Open refuses a held server first; a second one, should Opens race,
    // is let go.
    if (attempts_.contains(server))
      thread.detach();
    else
      attempts_.emplace(server, GivenUp{std::move(attempt), std::move(thread)});
  }

 private:
  struct GivenUp {
    std::shared_ptr<ConnectAttempt> attempt;
    std::thread thread;
  };
  // Takes the attempt's mutex while the list's is held. The connecting thread takes only its own,
  // and Open unlocks it before Add, so the two cannot wait for each other.
  static bool Finished(ConnectAttempt& attempt) {
    std::lock_guard<std::mutex> lock(attempt.mutex);
    return attempt.finished;
  }

  std::mutex mutex_;
  std::map<std::string, GivenUp> attempts_;
};

GivenUpAttempts& GivenUp() {
  static GivenUpAttempts attempts;
  return attempts;
}

// The server a connection reaches: host name and port as ODBC is given them.
std::string ServerOf(const ConnectSpec& spec, bool postgres) {
  std::string host, port;
  SplitHost(spec.host, host, port);
  // The default port makes "db" and "db,1433" the same key, "DB,1433". For PostgreSQL a missing
  // port stays empty and the key is "DB,".
  if (port.empty() && !postgres) port = "1433";
  return UpperCase(host) + "," + port;
}

}  // namespace

std::string TdsVersionSetting() {
  const char* env = std::getenv("TARVO_TDS_VERSION");
  return env && *env ? Trim(env) : kDefaultTdsVersion;
}

// For SQL Server, host "db,1444", database d and user u give
// DRIVER={...};SERVER={db};PORT={1444};DATABASE={d};UID={u};PWD={...};ClientCharset=UTF-8;TDS_Version=...,
// with the driver, the password and the version filled in. PostgreSQL takes the middle values
// without braces and gets no port entry when none was given.
std::string BuildOdbcConnectString(const std::string& driver, const ConnectSpec& spec, const std::string& tds_version) {
  const bool postgres = IsPostgresDriver(driver);
  std::string host, port;
  SplitHost(spec.host, host, port);
  if (port.empty() && !postgres) port = "1433";

  // psqlODBC removes braces from PWD only; other values must go plain.
  auto plain = [&](const char* key, const std::string& value) {
    // Without braces a ';' would end the value and start a new entry, so such a value is refused,
    // not altered. Blanks at either end are refused as well.
    if (value.find_first_of(";{}") != std::string::npos || Trim(value) != value)
      throw DbError(std::string("The connection value ") + key + " holds characters the ODBC driver cannot take");
    return value;
  };
  auto value = [&](const char* key, const std::string& v) { return postgres ? plain(key, v) : Braced(v); };

  const auto known = {"7.0", "7.1", "7.2", "7.3", "7.4", "8.0", "auto"};
  // The version is pasted into the string without braces, so only the spellings of this list may
  // pass.
  if (!postgres && std::find(known.begin(), known.end(), tds_version) == known.end())
    throw DbError("TARVO_TDS_VERSION '" + PrintableText(tds_version) +
                  "' is not a protocol version of the driver (7.0 to 7.4, 8.0 or auto)");
  std::string cs = "DRIVER=" + Braced(driver);
  cs += ";SERVER=" + value("SERVER", host);
  if (!port.empty()) cs += ";PORT=" + value("PORT", port);
  cs += ";DATABASE=" + value("DATABASE", spec.database);
  cs += ";UID=" + value("UID", spec.user);
  cs += ";PWD=" + Braced(spec.password);
  if (postgres)
    cs += ";CommLog=0";  // the driver's own file log stays off
  else                   // constants: FreeTDS fails on them braced
    cs += ";ClientCharset=UTF-8;TDS_Version=" + tds_version;
  return cs;
}

// "a = :X AND b = ':Y' AND c = :X" becomes "a = ? AND b = ':Y' AND c = ?" with names X, X. A name
// is listed once for each place it stands in, because each ? is bound on its own.
std::string ToPositionalMarkers(const std::string& sql, std::vector<std::string>& names) {
  auto name_start = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::string out;
  out.reserve(sql.size());
  names.clear();
  const size_t n = sql.size();
  size_t i = 0;
  auto copy_until = [&](size_t end) {
    out.append(sql, i, end - i);
    i = end;
  };
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '[') {
      char close = c == '[' ? ']' : c;
      size_t end = sql.find(close, i + 1);  // a doubled quote reads as two literals
      copy_until(end == std::string::npos ? n : end + 1);
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      size_t end = sql.find('\n', i);
      copy_until(end == std::string::npos ? n : end);
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      copy_until(end == std::string::npos ? n : end + 2);
    } else if (c == ':' && i + 1 < n && name_start(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
      // Neither colon of a cast such as x::text gets here: the first is not followed by a letter
      // or underscore, the second has a colon before it. A digit after the colon, as in 12:30,
      // does not start a name either.
      size_t end = i + 1;
      while (end < n && name_char(sql[end])) ++end;
      names.push_back(sql.substr(i + 1, end - i - 1));
      out += '?';
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

OdbcConnection::~OdbcConnection() { Close(); }

void OdbcConnection::Open(const ConnectSpec& spec) {
  // Opening again first ends the old session, with its cursors, kept statements and open
  // transaction.
  Close();
  const char* env_driver = std::getenv("TARVO_ODBC_DRIVER");
  const std::string driver = env_driver && *env_driver ? env_driver : kDefaultDriver;
  const bool postgres = IsPostgresDriver(driver);
  // These are set before anything can fail on the server's side, so that after a failed Open the
  // message of RequireOpen still names the database.
  dialect_ = postgres ? &PostgresDialect() : &SqlServer();
  sql_server_ = !postgres;
  describe_ = spec.host + "/" + spec.database;
  const std::string connect_string = BuildOdbcConnectString(driver, spec, TdsVersionSetting());
  const std::string server = ServerOf(spec, postgres);
  // Asked before any handle is allocated. Otherwise each new try at a server that never answers
  // would leave one more thread waiting in the driver.
  if (GivenUp().Holds(server))
    throw DbError("The database server " + spec.host +
                      " has not ended a connection given up earlier (it still waits inside the ODBC driver); the "
                      "server is not tried again until that one ends (TARVO_TDS_VERSION 7.0 to 7.4 end every "
                      "connect)",
                  DbErrorKind::kLinkLost);

  auto attempt = std::make_shared<ConnectAttempt>();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &attempt->env))) {
    attempt->env = SQL_NULL_HENV;
    throw DbError("The ODBC driver manager could not be initialised");
  }
  // The ODBC version has to be declared before a connection handle can be allocated from the
  // environment.
  SQLSetEnvAttr(attempt->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, attempt->env, &attempt->dbc))) {
    attempt->dbc = SQL_NULL_HDBC;
    // The message is read before Release frees the handle it comes from.
    std::string message = Diagnostics(SQL_HANDLE_ENV, attempt->env);
    attempt->Release();
    throw DbError(message);
  }
  // With zero or less the driver keeps its own time-outs. The login time-out works only when set
  // before the connect.
  if (spec.connect_timeout_seconds > 0) {
    // ODBC takes an integer attribute in the pointer argument.
    auto seconds = reinterpret_cast<SQLPOINTER>(  // NOLINT(performance-no-int-to-ptr)
        static_cast<intptr_t>(spec.connect_timeout_seconds));
    SQLSetConnectAttr(attempt->dbc, SQL_ATTR_LOGIN_TIMEOUT, seconds, 0);
    // Not every driver has a connection timeout; the login timeout still holds.
    SQLSetConnectAttr(attempt->dbc, SQL_ATTR_CONNECTION_TIMEOUT, seconds, 0);
  }
  attempt->text = DriverText(connect_string);
  // The statements are rendered and copied here, so the thread never touches this connection or
  // its dialect.
  for (const std::string& statement : dialect_->SessionSetup()) attempt->setup.push_back(dialect_->Render(statement));
  attempt->sql_server = !postgres;
  std::thread thread;
  try {
    thread = std::thread(&ConnectAttempt::Run, attempt);
  } catch (const std::system_error& e) {
    // No thread has started, so the handles are still this function's to free.
    attempt->Release();
    throw DbError(std::string("The connection could not be started: ") + e.what());
  }

  std::unique_lock<std::mutex> lock(attempt->mutex);
  auto ended = [&attempt] { return attempt->done; };
  if (spec.connect_timeout_seconds <= 0) {
    // The wait outlasts the login time-out by kConnectMarginSeconds, so a driver that keeps to its
    // time-out reports its own error first. Giving up is for those that do not.
    attempt->ended.wait(lock, ended);
  } else if (!attempt->ended.wait_for(lock, std::chrono::seconds(spec.connect_timeout_seconds + kConnectMarginSeconds),
                                      ended)) {
    // Still under the lock, and done was false when last looked at, so the thread is sure to see
    // this flag when it comes to its end.
    attempt->abandoned = true;  // its thread frees the handles once the driver returns
    lock.unlock();
    GivenUp().Add(server, attempt, std::move(thread));
    throw DbError("The database server did not answer within " + std::to_string(spec.connect_timeout_seconds) +
                      " s of being connected to (TARVO_CONNECT_TIMEOUT); the connection is given up",
                  DbErrorKind::kLinkLost);
  }
  lock.unlock();
  // The outcome is already set, so the join is short; after it the attempt belongs to this thread
  // alone and is read without the lock.
  thread.join();
  if (attempt->failure) {
    Diagnostic d = *attempt->failure;
    // When the connect worked and a set-up statement failed, this also ends the session.
    attempt->Release();
    // A login time-out is a server out of reach, not a statement's.
    throw DbError(Scrub(d.text, connect_string, spec.password),
                  d.kind == DbErrorKind::kCancelled ? DbErrorKind::kLinkLost : d.kind);
  }
  // The attempt has no destructor that frees handles, so these copies stay valid once it is gone,
  // and from here on Close has to free them.
  env_ = attempt->env;
  dbc_ = attempt->dbc;
  autocommit_ = true;
}

// The order matters: transaction, cursors and kept statements go before the disconnect, because
// SQLDisconnect frees the statement handles of the connection, and freeing them again afterwards
// would use dead handles. On a closed connection only the bookkeeping is reset.
void OdbcConnection::Close() {
  if (InTransaction()) EndTransaction();
  EndCursors();
  ForgetPrepared();
  if (dbc_ != nullptr) {
    // A failure here leaves nothing to do: disconnecting ends the session,
    // and with it any transaction still open on the server.
    if (!autocommit_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    // ODBC refuses to disconnect while a transaction is open, hence the rollback just before.
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
  }
  if (env_ != nullptr) {
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = nullptr;
  }
  autocommit_ = true;
  unit_failed_ = false;
  unit_statements_ = 0;
}

void OdbcConnection::RequireOpen() const {
  if (dbc_ == nullptr) throw DbError("Not connected to the database " + describe_, DbErrorKind::kLinkLost);
}

// Adds a question to what the records say: when no code names a lost link, the driver is asked
// whether the connection is dead. An error that looks like the statement's own is thus still
// reported as a lost link.
OdbcDiagnostic OdbcConnection::Diag(short type, void* handle) const {
  Diagnostic d = Diagnose(type, handle, sql_server_);
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (d.kind != DbErrorKind::kLinkLost && dbc_ != nullptr &&
      SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
    d.kind = DbErrorKind::kLinkLost;
  return d;
}

void OdbcConnection::Fail(const std::string& message) { Fail(OdbcDiagnostic{message, DbErrorKind::kStatement}); }

// Inside a transaction the failure is remembered, so that DoCommit refuses even if the caller
// catches this error and goes on.
void OdbcConnection::Fail(const OdbcDiagnostic& diagnostic) {
  if (InTransaction()) unit_failed_ = true;
  throw DbError(diagnostic.text, diagnostic.kind);
}

// Unlike Fail, this leaves unit_failed_ alone; it serves the steps that begin and end a
// transaction, not the statements within it.
void OdbcConnection::Raise(short type, void* handle) const {
  Diagnostic d = Diag(type, handle);
  throw DbError(d.text, d.kind);
}

void OdbcConnection::SetAutocommit(bool on) {
  // ODBC takes an integer attribute in the pointer argument.
  auto value = reinterpret_cast<SQLPOINTER>(  // NOLINT(performance-no-int-to-ptr)
      static_cast<intptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF));
  SQLRETURN rc = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, value, SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(rc)) Raise(SQL_HANDLE_DBC, dbc_);
  // Recorded only once the driver has agreed, because Close relies on this flag to know whether a
  // rollback is due.
  autocommit_ = on;
}

// ODBC has no call to begin a transaction: with auto-commit off, the statements that follow belong
// to one until SQLEndTran. The counters restart with it.
void OdbcConnection::DoBegin() {
  RequireOpen();
  SetAutocommit(false);
  unit_failed_ = false;
  unit_statements_ = 0;
}

void OdbcConnection::DoCommit() {
  RequireOpen();
  if (unit_failed_) throw DbError("The transaction was rolled back after a failed statement; nothing was committed");
  // A unit without statements has nothing that could have been lost, so the server is not asked.
  // PostgreSQL is not asked either, as @@TRANCOUNT belongs to SQL Server.
  if (sql_server_ && unit_statements_ > 0) {
    // Under XACT_ABORT the server may already have rolled the unit back.
    ResultSet count = RunQuery("SELECT @@TRANCOUNT AS TranCount", {});
    if (count.Empty() || count.Get(0, size_t{0}).AsInteger() == 0)
      throw DbError("The server has already rolled the transaction back; nothing was committed");
  }
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) Raise(SQL_HANDLE_DBC, dbc_);
  try {
    SetAutocommit(true);
  } catch (const DbError& e) {
    // The data is already committed here. With auto-commit still off, later single statements
    // would silently wait for a commit, so the session is closed, and the message tells the caller
    // not to take this for a lost transaction.
    Close();
    throw DbError(std::string("The transaction was committed, but the connection could not return to auto-commit "
                              "and was closed: ") +
                      e.what(),
                  e.Kind());
  }
  unit_failed_ = false;
}

void OdbcConnection::DoRollback() {
  unit_failed_ = false;
  // Without a session there is nothing to undo, since its end has rolled the work back; this is
  // not an error.
  if (dbc_ == nullptr) return;
  try {
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK))) Raise(SQL_HANDLE_DBC, dbc_);
    // Under ODBC, turning auto-commit on commits whatever is open, so it may come only after the
    // rollback has succeeded.
    SetAutocommit(true);
  } catch (const DbError&) {
    // The session is closed rather than left with a transaction open.
    Close();
    throw;
  }
}

void OdbcConnection::DoExecuteBatch(const std::string& sql) {
  RequireOpen();
  RunBatch(sql);
}

void OdbcConnection::RunBatch(const std::string& sql) {
  // A batch of no statement runs nothing (the driver manager refuses a text
  // of no length), as on the embedded engine.
  if (sql.find_first_not_of(" \t\r\n") == std::string::npos) return;
  StatementHandle st(dbc_, sql_server_);
  // Counted before the run, so a statement that fails counts too.
  if (InTransaction()) ++unit_statements_;
  std::vector<SQLCHAR> text = DriverText(dialect_->Render(sql));
  SQLRETURN rc = SQLExecDirect(st.get(), text.data(), static_cast<SQLINTEGER>(text.size() - 1));
  // SQL_NO_DATA is no failure: an update or delete that touches no row returns it. The walk below
  // then starts without a current result.
  if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) Fail(Diag(SQL_HANDLE_STMT, st.get()));
  WalkResults(st.get(), rc != SQL_NO_DATA, nullptr);
}

// Steps through every result of a statement and hands the first one with columns to read, if
// given; the rest are fetched and dropped. For UPDATE, SELECT, SELECT the first has 0 columns and
// is passed over, the second is read, the third drained. Stopping early would hide an error raised
// by a later statement of the batch.
void OdbcConnection::WalkResults(void* statement, bool has_result, const std::function<void(short columns)>& read) {
  SQLHSTMT st = statement;
  bool unread = static_cast<bool>(read);
  for (;;) {
    SQLSMALLINT columns = 0;
    if (has_result && !SQL_SUCCEEDED(SQLNumResultCols(st, &columns))) Fail(Diag(SQL_HANDLE_STMT, st));
    if (columns > 0 && unread) {
      // The reader has to fetch its rows to the end, as the SQLMoreResults that follows discards
      // what is left of them.
      read(columns);
      unread = false;
    } else if (columns > 0) {
      SQLRETURN rc;
      for (rc = SQLFetch(st); SQL_SUCCEEDED(rc); rc = SQLFetch(st)) {
      }
      if (rc != SQL_NO_DATA) Fail(Diag(SQL_HANDLE_STMT, st));
    }
    SQLRETURN rc = SQLMoreResults(st);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) Fail(Diag(SQL_HANDLE_STMT, st));
    has_result = true;
  }
}

ResultSet OdbcConnection::DoQuery(const std::string& sql, const Params& params) {
  RequireOpen();
  return RunQuery(sql, params);
}

ResultSet OdbcConnection::DoCallProcedure(const std::string& name, const Params& params) {
  RequireOpen();
  std::vector<std::string> names;
  names.reserve(params.size());
  for (const Param& p : params) names.push_back(p.name);
  // The names become markers in the call text, and RunQuery turns those into ? again and looks
  // each value up by name: for A and B the driver gets "EXEC p ?, ?" on SQL Server.
  return RunQuery(dialect_->ExecProcedure(name, names), params);
}

// ---- reading ----------------------------------------------------------------------

// The columns of the current result of a statement: names, and which are
// binary (read as their bytes, not as hexadecimal text).
struct OdbcColumns {
  std::vector<std::string> names;
  std::vector<bool> binary;
};

// Parameter values bound to a statement; they must outlive its execution.
struct OdbcBound {
  std::vector<const Param*> values;
  // The driver keeps the address of each element, so this must have its full size before the first
  // bind and not grow after it.
  std::vector<SQLLEN> indicators;
};

OdbcColumns OdbcConnection::DescribeColumns(void* statement, short columns) {
  SQLHSTMT st = statement;
  OdbcColumns out;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
    std::vector<SQLCHAR> name(256);
    SQLSMALLINT length = 0, data_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeCol(st, c, name.data(), static_cast<SQLSMALLINT>(name.size()), &length, &data_type, &size,
                                  &digits, &nullable);
    // A column name that fills the buffer was cut; it is asked for again with room for its full
    // length and the NUL.
    if (SQL_SUCCEEDED(rc) && length >= static_cast<SQLSMALLINT>(name.size())) {
      name.resize(static_cast<size_t>(length) + 1);
      rc = SQLDescribeCol(st, c, name.data(), static_cast<SQLSMALLINT>(name.size()), &length, &data_type, &size,
                          &digits, &nullable);
    }
    if (!SQL_SUCCEEDED(rc)) Fail(Diag(SQL_HANDLE_STMT, st));
    out.names.emplace_back(reinterpret_cast<const char*>(name.data()));
    // Every other type, numbers and dates included, is fetched as text converted by the driver.
    out.binary.push_back(data_type == SQL_BINARY || data_type == SQL_VARBINARY || data_type == SQL_LONGVARBINARY);
  }
  return out;
}

// Fills row from the row just fetched, with chunk as a buffer kept from row to row. Columns are
// read from left to right, and each value to its end before the next, since ODBC drivers need not
// allow any other order.
void OdbcConnection::ReadRow(void* statement, const OdbcColumns& columns, std::vector<char>& chunk,
                             std::vector<std::optional<std::string>>& row) {
  SQLHSTMT st = statement;
  chunk.resize(static_cast<size_t>(kChunk));
  row.resize(columns.names.size());
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns.names.size()); ++c) {
    std::optional<std::string>& value = row[c - 1];
    // A value that stays unset means NULL; an empty string is set, with no bytes. The two must not
    // be mixed up.
    value.reset();
    const bool bytes = columns.binary[c - 1];
    // A text chunk ends with its terminating NUL, a binary one does not.
    const SQLLEN room = bytes ? kChunk : kChunk - 1;
    for (;;) {
      SQLLEN indicator = 0;
      SQLRETURN got = SQLGetData(st, c, bytes ? SQL_C_BINARY : SQL_C_CHAR, chunk.data(), kChunk, &indicator);
      if (got == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(got)) Fail(Diag(SQL_HANDLE_STMT, st));
      if (indicator == SQL_NULL_DATA) break;
      if (!value) value.emplace();
      // The indicator is the length that was left before this call. A text of 40000 bytes reports
      // 40000, then 23617, then 7234: two chunks of 16383 bytes are added, then the last 7234.
      // When the driver cannot tell the length, the buffer counts as full and the reading goes on.
      if (indicator == SQL_NO_TOTAL || indicator > room) {
        value->append(chunk.data(), static_cast<size_t>(room));  // the rest follows
        continue;
      }
      value->append(chunk.data(), static_cast<size_t>(indicator));
      break;
    }
  }
}

// Gives the rows of the first result that has columns. A statement without one, such as a plain
// update, leaves the ResultSet empty.
ResultSet OdbcConnection::ReadResult(void* statement, bool has_result) {
  SQLHSTMT st = statement;
  ResultSet result;
  std::vector<char> chunk;
  WalkResults(st, has_result, [&](SQLSMALLINT count) {
    OdbcColumns columns = DescribeColumns(st, count);
    std::vector<std::vector<std::optional<std::string>>> rows;
    SQLRETURN rc;
    for (rc = SQLFetch(st); SQL_SUCCEEDED(rc); rc = SQLFetch(st)) ReadRow(st, columns, chunk, rows.emplace_back());
    if (rc != SQL_NO_DATA) Fail(Diag(SQL_HANDLE_STMT, st));
    result = ResultSet(std::move(columns.names), std::move(rows));
  });
  return result;
}

// Puts a value behind each marker in the order of names. A parameter that no marker names is
// ignored; a marker without a parameter fails before anything is sent.
void OdbcConnection::BindParams(void* statement, const std::vector<std::string>& names, const Params& params,
                                OdbcBound& bound) {
  SQLHSTMT st = statement;
  bound.values.clear();
  for (const std::string& name : names) {
    const Param* found = nullptr;
    // The search goes on after a match, so of two parameters with the same name the last one
    // counts.
    for (const Param& p : params)
      if (SameText(p.name, name)) found = &p;
    if (found == nullptr) Fail("No value for the parameter :" + name);
    bound.values.push_back(found);
  }
  // Sized before the loop that binds, because the address of each element goes to the driver
  // there.
  bound.indicators.assign(bound.values.size(), 0);
  for (size_t i = 0; i < bound.values.size(); ++i) {
    const std::optional<std::string>& v = bound.values[i]->value;
    const size_t length = v ? v->size() : 0;
    bound.indicators[i] = v ? static_cast<SQLLEN>(length) : SQL_NULL_DATA;
    // ODBC takes a plain pointer even for input; an input parameter is only read. The bytes are
    // not copied here, so the caller's params have to live until the execution is over.
    SQLPOINTER data = v ? const_cast<char*>(v->data()) : nullptr;
    const bool binary = bound.values[i]->binary;
    const auto type = static_cast<SQLSMALLINT>(binary ? (length > kVarcharMax ? SQL_LONGVARBINARY : SQL_VARBINARY)
                                                      : (length > kVarcharMax ? SQL_LONGVARCHAR : SQL_VARCHAR));
    // An empty or NULL value is declared with size 1, as a character type of size 0 is not valid.
    SQLRETURN rc =
        SQLBindParameter(st, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, binary ? SQL_C_BINARY : SQL_C_CHAR,
                         type, length == 0 ? 1 : length, 0, data, static_cast<SQLLEN>(length), &bound.indicators[i]);
    if (!SQL_SUCCEEDED(rc)) Fail(Diag(SQL_HANDLE_STMT, st));
  }
}

ResultSet OdbcConnection::RunQuery(const std::string& sql, const Params& params) {
  StatementHandle st(dbc_, sql_server_);
  if (InTransaction()) ++unit_statements_;
  std::vector<std::string> names;
  // Without parameters the text is not searched for markers, so a ":name" in it reaches the driver
  // unchanged.
  const std::string text_sql =
      params.empty() ? dialect_->Render(sql) : ToPositionalMarkers(dialect_->Render(sql), names);
  OdbcBound bound;
  BindParams(st.get(), names, params, bound);
  std::vector<SQLCHAR> text = DriverText(text_sql);
  SQLRETURN rc = SQLExecDirect(st.get(), text.data(), static_cast<SQLINTEGER>(text.size() - 1));
  // SQL_NEED_DATA would mean that the driver waits for values sent piece by piece; that is not
  // done here, so it counts as a failure.
  if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE || rc == SQL_NEED_DATA) Fail(Diag(SQL_HANDLE_STMT, st.get()));
  return ReadResult(st.get(), rc != SQL_NO_DATA);
}

// ---- kept statements ------------------------------------------------------------------

struct OdbcPrepared {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  std::vector<std::string> names;  // parameter markers in order
  // Both kinds are counted, the named ones turned into ? and those written as ? from the start.
  // DoQueryBound compares this with its number of values.
  size_t markers = 0;              // ? markers of the text as prepared
};

// Looks the statement up by its text before rendering, and prepares it when it is new. At
// kKeptStatements all kept ones are dropped, so a reference from an earlier call must not be used
// after this one.
OdbcPrepared& OdbcConnection::Prepared(const std::string& sql) {
  auto it = prepared_.find(sql);
  if (it != prepared_.end()) return *it->second;
  if (prepared_.size() >= kKeptStatements) ForgetPrepared();
  auto kept = std::make_unique<OdbcPrepared>();
  const std::string text_sql = ToPositionalMarkers(dialect_->Render(sql), kept->names);
  kept->markers = MarkerPositions(text_sql).size();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &kept->handle))) {
    kept->handle = SQL_NULL_HSTMT;
    Fail(Diag(SQL_HANDLE_DBC, dbc_));
  }
  std::vector<SQLCHAR> text = DriverText(text_sql);
  if (!SQL_SUCCEEDED(SQLPrepare(kept->handle, text.data(), static_cast<SQLINTEGER>(text.size() - 1)))) {
    // The statement is not in the map yet and OdbcPrepared has no destructor to free its handle,
    // so it is freed here, after its message has been read.
    OdbcDiagnostic d = Diag(SQL_HANDLE_STMT, kept->handle);
    SQLFreeHandle(SQL_HANDLE_STMT, kept->handle);
    Fail(d);
  }
  return *prepared_.emplace(sql, std::move(kept)).first->second;
}

void OdbcConnection::ForgetPrepared() {
  for (auto& [sql, kept] : prepared_)
    if (kept->handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, kept->handle);
  // The handles of prepared_ had to be freed by hand above; those of bound_ are freed by the
  // destructor of its entries.
  prepared_.clear();
  bound_.clear();
}

namespace {
// The server refusing a kept statement because its tables changed since it
// was prepared (PostgreSQL: the result's columns are no longer the ones
// prepared); prepared again, the statement runs.
bool StalePlan(const OdbcDiagnostic& d) {
  return d.kind == DbErrorKind::kStatement && d.text.find("[0A000]") != std::string::npos &&
         d.text.find("cached plan must not change result type") != std::string::npos;
}
}  // namespace

// Runs a kept statement, at most twice: a stale plan on the first try is dropped and prepared
// afresh, on the second it is an error like any other. The caller's bind runs again on the new
// handle, so it must be able to repeat its work.
ResultSet OdbcConnection::RunPrepared(const std::string& sql, const std::function<void(OdbcPrepared&)>& bind) {
  RequireOpen();
  for (bool again = true;; again = false) {
    OdbcPrepared& kept = Prepared(sql);
    SQLHSTMT st = kept.handle;
    if (InTransaction()) ++unit_statements_;
    // After this both st and kept are dead, so the loop has to fetch the statement anew or leave.
    auto forget = [&] {
      SQLFreeHandle(SQL_HANDLE_STMT, st);
      prepared_.erase(sql);
    };
    try {
      bind(kept);
      SQLRETURN rc = SQLExecute(st);
      if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE || rc == SQL_NEED_DATA) {
        OdbcDiagnostic d = Diag(SQL_HANDLE_STMT, st);
        if (again && StalePlan(d)) {
          forget();
          continue;
        }
        Fail(d);
      }
      ResultSet result = ReadResult(st, rc != SQL_NO_DATA);
      // Closing the cursor lets the handle be executed again, and resetting the parameters drops
      // the pointers to values that will be gone by then.
      SQLFreeStmt(st, SQL_CLOSE);
      SQLFreeStmt(st, SQL_RESET_PARAMS);
      return result;
    } catch (...) {
      // After an error the state of the handle is unknown, so it is not kept; the next call
      // prepares the text again.
      forget();
      throw;
    }
  }
}

ResultSet OdbcConnection::DoQueryPrepared(const std::string& sql, const Params& params) {
  // Declared outside the callback because the driver reads the indicators during the execution,
  // after the callback has returned.
  OdbcBound bound;
  return RunPrepared(sql, [&](OdbcPrepared& kept) { BindParams(kept.handle, kept.names, params, bound); });
}

// ---- bound statements ------------------------------------------------------------------

struct OdbcKeptBound {
  // The three lists run in step, one entry for each statement.
  std::vector<std::string> texts;  // each statement of the text, rendered
  std::vector<SQLHSTMT> handles;   // each prepared just before it first runs
  std::vector<size_t> markers;     // the markers of each
  ~OdbcKeptBound() {
    for (SQLHSTMT h : handles)
      if (h != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
};

OdbcKeptBound& OdbcConnection::KeptBound(const std::string& sql) {
  auto it = bound_.find(sql);
  if (it != bound_.end()) return *it->second;
  // Dropping the entries frees their handles too, so a reference returned earlier ends here.
  if (bound_.size() >= kKeptBound) bound_.clear();
  auto kept = std::make_unique<OdbcKeptBound>();
  // The text is cut into its single statements, as each is prepared on its own handle. The markers
  // are counted in the rendered text, the one the driver sees.
  for (std::string_view piece : StatementPieces(sql)) {
    std::string text_sql = dialect_->Render(std::string(piece));
    kept->markers.push_back(MarkerPositions(text_sql).size());
    kept->texts.push_back(std::move(text_sql));
    kept->handles.push_back(SQL_NULL_HSTMT);
  }
  return *bound_.emplace(sql, std::move(kept)).first->second;
}

// Statement p of kept, prepared on its first run: a statement may need a
// table that one before it makes.
void* OdbcConnection::PreparedPiece(OdbcKeptBound& kept, size_t p) {
  // A reference, so that the new handle is stored in kept and found there by the next run.
  SQLHSTMT& h = kept.handles[p];
  if (h != SQL_NULL_HSTMT) return h;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h))) {
    h = SQL_NULL_HSTMT;
    Fail(Diag(SQL_HANDLE_DBC, dbc_));
  }
  std::vector<SQLCHAR> text = DriverText(kept.texts[p]);
  // If this fails the handle stays in kept; DoExecute then erases the entry, which frees it.
  if (!SQL_SUCCEEDED(SQLPrepare(h, text.data(), static_cast<SQLINTEGER>(text.size() - 1))))
    Fail(Diag(SQL_HANDLE_STMT, h));
  return h;
}

namespace {
// Binds value i of st to marker at of h: its text as text (what the quoted
// literal gave), a flag as a whole number, NULL, or bytes.
SQLRETURN BindValue(SQLHSTMT h, SQLUSMALLINT at, const Statement& st, size_t i, SQLLEN& indicator) {
  // Only the address goes to the driver, so the statement and the indicator have to stay in place
  // until SQLExecute returns.
  const std::string_view v = st.ValueAt(i);
  SQLPOINTER data = const_cast<char*>(v.data());
  const size_t length = v.size();
  indicator = static_cast<SQLLEN>(length);
  switch (st.KindAt(i)) {
    case ValueKind::kFlag:
      return SQLBindParameter(h, at, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, data, indicator, &indicator);
    case ValueKind::kNull:
      indicator = SQL_NULL_DATA;
      return SQLBindParameter(h, at, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &indicator);
    case ValueKind::kBinary:
      return SQLBindParameter(h, at, SQL_PARAM_INPUT, SQL_C_BINARY,
                              static_cast<SQLSMALLINT>(length > kVarcharMax ? SQL_LONGVARBINARY : SQL_VARBINARY),
                              length == 0 ? 1 : length, 0, data, indicator, &indicator);
    // Whole and floating-point numbers take the same road as text, and it is left to the server to
    // convert them.
    case ValueKind::kText:
    case ValueKind::kInteger:
    case ValueKind::kFloat:
      break;
  }
  return SQLBindParameter(h, at, SQL_PARAM_INPUT, SQL_C_CHAR,
                          static_cast<SQLSMALLINT>(length > kVarcharMax ? SQL_LONGVARCHAR : SQL_VARCHAR),
                          length == 0 ? 1 : length, 0, data, indicator, &indicator);
}
}  // namespace

void OdbcConnection::DoExecute(const Statement& st) {
  RequireOpen();
  // Without values there is nothing to bind, so the text runs as one batch and is not kept.
  if (st.ValueCount() == 0) return RunBatch(st.Text());
  OdbcKeptBound& kept = KeptBound(st.Text());
  size_t markers = 0;
  for (size_t m : kept.markers) markers += m;
  // Checked over the whole text before its first statement runs, so a wrong number of values
  // changes nothing in the database.
  if (markers != st.ValueCount())
    throw DbError("The statement has " + std::to_string(markers) + " markers for " + std::to_string(st.ValueCount()) +
                  " values");
  if (InTransaction()) ++unit_statements_;
  std::vector<SQLLEN> indicators(st.ValueCount());
  size_t next = 0;
  try {
    for (size_t p = 0; p < kept.handles.size(); ++p) {
      SQLHSTMT h = PreparedPiece(kept, p);
      // m starts again with each statement while next runs on: with 2 markers in the first and 1
      // in the second, values 0 and 1 go to the first and value 2 to marker 1 of the second.
      for (size_t m = 0; m < kept.markers[p]; ++m, ++next) {
        if (!SQL_SUCCEEDED(BindValue(h, static_cast<SQLUSMALLINT>(m + 1), st, next, indicators[next])))
          Fail(Diag(SQL_HANDLE_STMT, h));
      }
      SQLRETURN rc = SQLExecute(h);
      if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE || rc == SQL_NEED_DATA) Fail(Diag(SQL_HANDLE_STMT, h));
      // The results are drained before the next statement starts, so that a late error stops the
      // run at the statement that caused it.
      WalkResults(h, rc != SQL_NO_DATA, nullptr);
      SQLFreeStmt(h, SQL_CLOSE);
      SQLFreeStmt(h, SQL_RESET_PARAMS);
    }
  } catch (...) {
    // A statement that failed is prepared again next time.
    bound_.erase(st.Text());
    throw;
  }
}

ResultSet OdbcConnection::DoQueryBound(const Statement& st) {
  // Sized once and kept outside the callback, as the driver holds the addresses until the
  // statement has run.
  std::vector<SQLLEN> indicators(st.ValueCount());
  return RunPrepared(st.Text(), [&](OdbcPrepared& kept) {
    // The values of a Statement have a position and no name, so a :name marker in the text is
    // refused as well as a wrong count.
    if (!kept.names.empty() || kept.markers != st.ValueCount())
      throw DbError("The statement has " + std::to_string(kept.markers) + " markers for " +
                    std::to_string(st.ValueCount()) + " values");
    for (size_t i = 0; i < st.ValueCount(); ++i)
      if (!SQL_SUCCEEDED(BindValue(kept.handle, static_cast<SQLUSMALLINT>(i + 1), st, i, indicators[i])))
        Fail(Diag(SQL_HANDLE_STMT, kept.handle));
  });
}

// ---- streamed reads ----------------------------------------------------------------------

// The rows of the first result that has columns, fetched as asked; the
// results after it are drained at the end.
class OdbcCursor final : public RowCursor {
 public:
  // The cursor owns the handle from here on. A null handle makes a cursor without rows.
  OdbcCursor(OdbcConnection& connection, SQLHSTMT handle, OdbcColumns columns)
      : connection_(connection), handle_(handle), columns_info_(std::move(columns)) {
    columns_ = columns_info_.names;
  }
  ~OdbcCursor() override { Release(); }

 protected:
  bool Fetch() override {
    // After the last row the handle is gone, so further calls simply keep answering false.
    if (handle_ == SQL_NULL_HSTMT) return false;
    SQLRETURN rc = SQLFetch(handle_);
    if (SQL_SUCCEEDED(rc)) {
      connection_.ReadRow(handle_, columns_info_, chunk_, row_);
      return true;
    }
    if (rc != SQL_NO_DATA) connection_.Fail(connection_.Diag(SQL_HANDLE_STMT, handle_));
    // Later results may still carry an error of the statement.
    for (rc = SQLMoreResults(handle_); rc != SQL_NO_DATA; rc = SQLMoreResults(handle_)) {
      if (!SQL_SUCCEEDED(rc)) connection_.Fail(connection_.Diag(SQL_HANDLE_STMT, handle_));
      SQLSMALLINT count = 0;
      if (SQL_SUCCEEDED(SQLNumResultCols(handle_, &count)) && count > 0)
        while (SQL_SUCCEEDED(rc = SQLFetch(handle_))) {
        }
    }
    // Freed as soon as the last row has been passed, so a cursor that is kept around does not hold
    // its statement open.
    Release();
    return false;
  }
  // May be called several times, at the end of the rows and again by the destructor; the handle is
  // reset so that it is freed once.
  void Release() override {
    if (handle_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
    handle_ = SQL_NULL_HSTMT;
  }

 private:
  OdbcConnection& connection_;
  SQLHSTMT handle_;
  OdbcColumns columns_info_;
  std::vector<char> chunk_;
};

// Executes the statement and moves on to its first result with columns, but fetches no row itself.
// Errors of the execution are thus thrown here, those of later rows and results by Fetch.
std::unique_ptr<RowCursor> OdbcConnection::DoOpenCursor(const std::string& sql, const Params& params) {
  RequireOpen();
  if (InTransaction()) ++unit_statements_;
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) Fail(Diag(SQL_HANDLE_DBC, dbc_));
  try {
    std::vector<std::string> names;
    const std::string text_sql =
        params.empty() ? dialect_->Render(sql) : ToPositionalMarkers(dialect_->Render(sql), names);
    OdbcBound bound;  // read by the execution
    BindParams(st, names, params, bound);
    std::vector<SQLCHAR> text = DriverText(text_sql);
    SQLRETURN rc = SQLExecDirect(st, text.data(), static_cast<SQLINTEGER>(text.size() - 1));
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE || rc == SQL_NEED_DATA) Fail(Diag(SQL_HANDLE_STMT, st));
    // The first result with columns (row counts before it are passed over).
    SQLSMALLINT count = 0;
    for (bool has_result = rc != SQL_NO_DATA;;) {
      if (has_result && !SQL_SUCCEEDED(SQLNumResultCols(st, &count))) Fail(Diag(SQL_HANDLE_STMT, st));
      if (count > 0) break;
      rc = SQLMoreResults(st);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) Fail(Diag(SQL_HANDLE_STMT, st));
      has_result = true;
    }
    if (count == 0) {  // no rows to stream
      SQLFreeHandle(SQL_HANDLE_STMT, st);
      // The caller still gets a cursor, with no columns and no rows, and never a null pointer.
      return std::make_unique<OdbcCursor>(*this, SQLHSTMT{}, OdbcColumns{});
    }
    OdbcColumns columns = DescribeColumns(st, count);
    SQLHSTMT handle = st;
    st = SQL_NULL_HSTMT;
    return std::make_unique<OdbcCursor>(*this, handle, std::move(columns));
  } catch (...) {
    // StatementHandle is not used here because on success the handle has to outlive this function;
    // the failing paths therefore free it by hand, after Fail has read its message.
    if (st != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, st);
    throw;
  }
}

std::unique_ptr<Connection> CreateOdbcConnection() { return std::make_unique<OdbcConnection>(); }

}  // namespace tarvo::db
