// What the benchmarks share: a front end that prints only messages, the
// peak memory, a stopwatch and a raw handle on an embedded database file for
// loading fixtures and measuring floors.
#pragma once

#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <filesystem>
#include <unistd.h>

#include "core/frontend.h"
#include "core/globals.h"

namespace tarvo::bench {

using Clock = std::chrono::steady_clock;

class QuietFrontEnd : public FrontEnd {
 public:
  void AppendLog(const std::string&) override {}
  void ProcessEvents() override {}
  void ShowMessage(MessageKind, const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
  void ShowSystemError(const SystemErrorInfo& info) override {
    std::fprintf(stderr, "system error: %s\n", info.Message.c_str());
  }
};

inline long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Raw handle on a database file (fixture loading and the floors).
class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    // The schema names this collation; the fixtures and the floors never compare with it.
    sqlite3_create_collation(db_, "SQLSRV", SQLITE_UTF8, nullptr, CompareNoCase);
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "exec failed";
      sqlite3_free(err);
      throw std::runtime_error(msg);
    }
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    return s;
  }
  sqlite3* handle() { return db_; }

 private:
  static int CompareNoCase(void*, int a, const void* x, int b, const void* y) {
    int c = sqlite3_strnicmp(static_cast<const char*>(x), static_cast<const char*>(y), a < b ? a : b);
    return c != 0 ? c : a - b;
  }
  sqlite3* db_ = nullptr;
};

// Runs a prepared statement that returns no rows and resets it.
inline void Step(sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(s)));
  sqlite3_reset(s);
}

// The engines' floor: the rows of select in the source file copied into
// table of the target file through one prepared statement, after the delete,
// all committed once. Gives the seconds it took.
inline double CopyFloor(const std::string& source, const std::string& target, const std::string& select,
                        const std::string& table, const std::string& columns, int column_count,
                        const std::string& delete_sql) {
  auto start = Clock::now();
  RawDb from(source);
  RawDb to(target);
  to.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  sqlite3_stmt* read = from.Prepare(select);
  std::string markers;
  for (int i = 1; i <= column_count; ++i) markers += (i > 1 ? ",?" : "?") + std::to_string(i);
  sqlite3_stmt* ins = to.Prepare("INSERT INTO " + table + " (" + columns + ") VALUES (" + markers + ")");
  to.Exec("BEGIN");
  to.Exec(delete_sql);
  while (sqlite3_step(read) == SQLITE_ROW) {
    for (int c = 0; c < column_count; ++c) sqlite3_bind_value(ins, c + 1, sqlite3_column_value(read, c));
    Step(ins);
  }
  to.Exec("COMMIT");
  sqlite3_finalize(read);
  sqlite3_finalize(ins);
  return Seconds(start);
}

// A fresh folder for the run (with its SQL folder) and the login of company
// "A", branch "01" that the benchmarks' triggers address.
inline std::string StartBench(const std::string& name) {
  namespace fs = std::filesystem;
  const std::string folder = (fs::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string();
  fs::remove_all(folder);
  fs::create_directories(folder + "/SQL");
  SessionContext.ProgramFolder = folder + "/";
  SessionContext.UserCode = "SYSTEM";
  SessionContext.ComputerName = "BENCH";
  SessionContext.ProgramVersion = "1.0.0";
  SessionContext.CO = ServiceContext.ServiceCO = "A";
  SessionContext.Branch = ServiceContext.ServiceBranch = SessionContext.SHSTK = "01";
  return folder;
}

}  // namespace tarvo::bench
