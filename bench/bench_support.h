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

#include "core/frontend.h"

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

}  // namespace tarvo::bench
