// Shared pieces of the benchmarks (header only: every bench/*.cpp is a
// program of its own).
//
// QuietFrontEnd drops log lines; RawDb is a bare handle on a database file
// for fixtures and floors (the schema's SQLSRV collation registered, WAL and
// the durability level NORMAL as the engine sets them); CreateDatabases makes
// a store and a head-office database (and the common one once) in a folder.
//
// LoadItems fills a head office with N items (each with a price and two
// barcodes) and one open STKMS trigger per item, and gives the store the
// warehouses W1 and W2. ItemFloor does the item pass's work on those rows
// with prepared statements and bound values: per trigger the same reads (the
// item, its split codes, the warehouses), one store transaction (the item
// rows updated or inserted, a balance row per warehouse, the audit row) and
// one head-office transaction (the trigger answered "9"); it returns seconds.
#pragma once

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/frontend.h"
#include "core/globals.h"
#include "core/schema.h"
#include "core/strings.h"

namespace tarvo::bench {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

class QuietFrontEnd : public FrontEnd {
 public:
  void AppendLog(const std::string&) override {}
  void ProcessEvents() override {}
  void ShowMessage(MessageKind, const std::string& text) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  void ShowSystemError(const SystemErrorInfo& info) override {
    std::fprintf(stderr, "system error: %s\n", info.Message.c_str());
  }
};

inline long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A "Vm...:" line of /proc/self/status in kB (0 when missing).
inline long StatusKb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
  std::fclose(f);
  return kb;
}

// Resident memory now, and the highest since the last ResetPeakRss.
inline long CurrentRssKb() { return StatusKb("VmRSS"); }
inline long PeakSinceResetKb() { return StatusKb("VmHWM"); }
// Starts the peak (VmHWM) again from the current resident memory.
inline void ResetPeakRss() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

inline double Mb(long kb) { return static_cast<double>(kb) / 1024.0; }

inline double Seconds(SteadyClock::time_point since) {
  return std::chrono::duration<double>(SteadyClock::now() - since).count();
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline int CompareNoCase(void*, int a, const void* x, int b, const void* y) {
  int c = sqlite3_strnicmp(static_cast<const char*>(x), static_cast<const char*>(y), a < b ? a : b);
  return c != 0 ? c : a - b;
}

class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    // The schema names this collation; fixtures and floors compare plain codes with it.
    sqlite3_create_collation(db_, "SQLSRV", SQLITE_UTF8, nullptr, CompareNoCase);
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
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
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    return s;
  }
  int64_t Count(const std::string& sql) {
    sqlite3_stmt* s = Prepare(sql);
    int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_finalize(s);
    return n;
  }
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Runs a statement that returns no rows and resets it.
inline void Step(sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(s)));
  sqlite3_reset(s);
}

inline void BindText(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_text(s, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// Binds values as text to the parameters 1, 2, ... of s.
inline void BindTexts(sqlite3_stmt* s, std::initializer_list<std::string> values) {
  int i = 0;
  for (const std::string& v : values) BindText(s, ++i, v);
}

struct Dbs {
  std::string folder, common, store, hq;
};

inline Dbs CreateDatabases(const std::string& folder, const std::string& tag) {
  Dbs d{folder, folder + "/common.db", folder + "/store-" + tag + ".db", folder + "/hq-" + tag + ".db"};
  if (!fs::exists(d.common)) CreateEmbeddedDatabase(d.common, "common");
  CreateEmbeddedDatabase(d.store, "company");
  CreateEmbeddedDatabase(d.hq, "company");
  return d;
}

// Connects the data modules to the databases.
inline void Connect(const Dbs& d) {
  db::ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = d.folder;
  spec.database = "common.db";
  ConnectDB_CommonSpec(spec);
  ConnectDB_ZEL("SQLite", d.folder, fs::path(d.store).filename().string(), "", "", "N");
  ConnectDB_Remote("SQLite", d.folder, fs::path(d.hq).filename().string(), "", "", "N");
}

inline int64_t OpenTriggers() {
  return HeadOfficeDB().Query("SELECT COUNT(*) AS n FROM SvrTrig WHERE Status = '0'").Get(0, "n").AsInteger();
}

// The login the passes run under: company "A", branch "01", user SYSTEM.
inline void SetUpSession(const std::string& folder) {
  SessionContext.ProgramFolder = folder + "/";
  SessionContext.UserCode = "SYSTEM";
  SessionContext.ComputerName = "BENCH";
  SessionContext.ProgramVersion = "1.0.0";
  SessionContext.CO = ServiceContext.ServiceCO = "A";
  SessionContext.Branch = ServiceContext.ServiceBranch = SessionContext.SHSTK = "01";
  VatRateList = {{"S", "Standard", 15, "", ""}};
}

inline void LoadItems(const Dbs& d, int items) {
  RawDb hq(d.hq);
  hq.Exec("BEGIN");
  sqlite3_stmt* item = hq.Prepare(
      "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Status, LastCostExcl, "
      "AvgCostExcl, VATCode, DTODate, DTOTime, DTOUser, CreateDate) VALUES ('A','01','N',?1,'',?2,'A',?3,?3,'S',"
      "'2026/01/01','08:00:00','HQ','2025/01/01')");
  sqlite3_stmt* price = hq.Prepare(
      "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl, Incl) VALUES ('A','01',?1,'','01',?2,?3)");
  sqlite3_stmt* barcode = hq.Prepare(
      "INSERT INTO STKAltBarcodes (CO, Branch, StockCode, LinkCode, Barcode, Description1) VALUES ('A','01',?1,'',?2,?3)");
  sqlite3_stmt* trig = hq.Prepare(
      "INSERT INTO SvrTrig (Status, CO, Branch, TxTp, StockCode, Description1) VALUES ('0','A','01','STKMS',?1,?2)");
  for (int i = 0; i < items; ++i) {
    std::string code = "ITEM" + PadLeft(IntToStr(i), '0', 6);
    std::string desc = "Product " + IntToStr(i) + " 500ml";
    double cost = 10 + (i % 500) * 0.37;
    BindText(item, 1, code);
    BindText(item, 2, desc);
    sqlite3_bind_double(item, 3, cost);
    Step(item);
    BindText(price, 1, code);
    sqlite3_bind_double(price, 2, cost * 1.3);
    sqlite3_bind_double(price, 3, cost * 1.3 * 1.15);
    Step(price);
    for (int b = 0; b < 2; ++b) {
      BindText(barcode, 1, code);
      BindText(barcode, 2, "600" + PadLeft(IntToStr(i * 2 + b), '0', 10));
      BindText(barcode, 3, desc);
      Step(barcode);
    }
    BindText(trig, 1, code);
    BindText(trig, 2, desc);
    Step(trig);
  }
  for (sqlite3_stmt* s : {item, price, barcode, trig}) sqlite3_finalize(s);
  hq.Exec("COMMIT");
  RawDb store(d.store);
  store.Exec("INSERT INTO SysWH (CO, Branch, WH) VALUES ('A','01','W1'),('A','01','W2')");
}

namespace floor_detail {

// Column names of a table, RecID left out.
inline std::vector<std::string> Columns(RawDb& db, const std::string& table) {
  sqlite3_stmt* s = db.Prepare("SELECT * FROM " + table + " WHERE 0");
  std::vector<std::string> names;
  for (int c = 0; c < sqlite3_column_count(s); ++c) {
    std::string name = sqlite3_column_name(s, c);
    if (LowerCase(name) != "recid") names.push_back(name);
  }
  sqlite3_finalize(s);
  return names;
}

inline std::string Join(const std::vector<std::string>& names, const std::string& suffix, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? sep : "") + names[i] + suffix;
  return out;
}

}  // namespace floor_detail

inline double ItemFloor(const Dbs& d) {
  using floor_detail::Columns;
  using floor_detail::Join;
  RawDb hq(d.hq);
  RawDb store(d.store);
  const std::vector<std::string> cols = Columns(store, "STKMaster");
  const std::vector<std::string> keys = {"CO", "Branch", "StockCode", "LinkCode"};
  std::vector<std::string> set_cols;
  for (const std::string& c : cols)
    if (std::find(keys.begin(), keys.end(), c) == keys.end()) set_cols.push_back(c);

  auto start = SteadyClock::now();
  sqlite3_stmt* open = hq.Prepare(
      "SELECT RecID, CO, Branch, StockCode, LinkCode FROM SvrTrig WHERE Status = '0' AND CO = 'A' AND Branch = '01' "
      "ORDER BY RecID LIMIT 200");
  sqlite3_stmt* read = hq.Prepare("SELECT " + Join(cols, "", ", ") +
                                  " FROM STKMaster WHERE CO = ?1 AND Branch = ?2 AND StockCode = ?3 "
                                  "ORDER BY StockType DESC");
  sqlite3_stmt* splits =
      hq.Prepare("SELECT * FROM STKMstSplitCodes WHERE CO = ?1 AND Branch = ?2 AND StockCode = ?3 AND LinkCode = ?4");
  sqlite3_stmt* whs = store.Prepare("SELECT WH FROM SysWH WHERE CO = ?1 AND Branch = ?2 ORDER BY WH");
  // Values bind by their place in cols (1..n); the keys' places follow from it.
  auto at = [&cols](const std::string& name) {
    return static_cast<int>(std::find(cols.begin(), cols.end(), name) - cols.begin()) + 1;
  };
  std::string set_list;
  for (size_t i = 0; i < set_cols.size(); ++i)
    set_list += (i ? ", " : "") + set_cols[i] + " = ?" + IntToStr(at(set_cols[i]));
  sqlite3_stmt* update = store.Prepare("UPDATE STKMaster SET " + set_list + " WHERE CO = ?" + IntToStr(at("CO")) +
                                       " AND Branch = ?" + IntToStr(at("Branch")) + " AND StockCode = ?" +
                                       IntToStr(at("StockCode")) + " AND LinkCode = ?" + IntToStr(at("LinkCode")));
  std::string places;
  for (size_t i = 0; i < cols.size(); ++i) places += (i ? ",?" : "?") + IntToStr(static_cast<int64_t>(i + 1));
  sqlite3_stmt* insert = store.Prepare("INSERT INTO STKMaster (" + Join(cols, "", ", ") + ") VALUES (" + places + ")");
  sqlite3_stmt* bal_update = store.Prepare(
      "UPDATE STKBalance SET DTODate = ?5, DTOTime = ?6, DTOUser = ?7, DTOMacID = ?8 "
      "WHERE CO = ?1 AND Branch = ?2 AND StockCode = ?3 AND WH = ?4");
  sqlite3_stmt* bal_insert = store.Prepare(
      "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, AP, WH, OnHand, DTODate, DTOTime, DTOUser, DTOMacID) "
      "VALUES (?1, ?2, ?3, '', 0, ?4, 0, ?5, ?6, ?7, ?8)");
  sqlite3_stmt* audit = store.Prepare(
      "INSERT INTO SysAudit (CO, Branch, ModCode, FormCode, StockCode, LinkCode, Description1, FieldName, FieldDesc, "
      "DTODate, DTOTime, DTOUser, DTOMacID) VALUES (?1, ?2, 'STK', 'STKMST', ?3, ?4, ?5, 'INSERT/UPDATE', "
      "'INSERT/UPDATE STOCK ITEM', ?6, ?7, 'SYSTEM', 'BENCH')");
  sqlite3_stmt* answer = hq.Prepare(
      "UPDATE SvrTrig SET Status = '9', ProcessDate = ?2, ProcessTime = ?3, ProcessUser = 'SYSTEM', "
      "ProcessMacID = 'BENCH', ReturnMsg = '' WHERE RecID = ?1");

  const std::string date = GetLocalDateStr(), time = GetTimeStr();
  for (;;) {
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(open) == SQLITE_ROW) {
      std::vector<std::string> r;
      for (int c = 0; c < 5; ++c) {
        const unsigned char* t = sqlite3_column_text(open, c);
        r.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
      }
      rows.push_back(r);
    }
    sqlite3_reset(open);
    if (rows.empty()) break;
    for (const auto& r : rows) {
      const std::string &id = r[0], &co = r[1], &branch = r[2], &code = r[3], &link = r[4];
      BindTexts(read, {co, branch, code});
      BindTexts(splits, {co, branch, code, link});
      while (sqlite3_step(splits) == SQLITE_ROW) {
      }
      sqlite3_reset(splits);
      BindTexts(whs, {co, branch});
      std::vector<std::string> warehouses;
      while (sqlite3_step(whs) == SQLITE_ROW)
        warehouses.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(whs, 0)));
      sqlite3_reset(whs);

      store.Exec("BEGIN IMMEDIATE");
      std::string description;
      while (sqlite3_step(read) == SQLITE_ROW) {
        for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
          sqlite3_bind_value(update, c + 1, sqlite3_column_value(read, c));
          sqlite3_bind_value(insert, c + 1, sqlite3_column_value(read, c));
        }
        const unsigned char* desc = sqlite3_column_text(read, at("Description1") - 1);
        description = desc ? reinterpret_cast<const char*>(desc) : "";
        Step(update);
        if (sqlite3_changes(store.handle()) == 0) Step(insert);
      }
      sqlite3_reset(read);
      for (const std::string& wh : warehouses) {
        for (sqlite3_stmt* s : {bal_update, bal_insert})
          BindTexts(s, {co, branch, code, wh, date, time, "SYSTEM", "BENCH"});
        Step(bal_update);
        if (sqlite3_changes(store.handle()) == 0) Step(bal_insert);
      }
      BindTexts(audit, {co, branch, code, link, description, date, time});
      Step(audit);
      store.Exec("COMMIT");

      hq.Exec("BEGIN IMMEDIATE");
      BindTexts(answer, {id, date, time});
      Step(answer);
      if (sqlite3_changes(hq.handle()) != 1) throw std::runtime_error("trigger " + id + " not answered");
      hq.Exec("COMMIT");
    }
  }
  double secs = Seconds(start);
  for (sqlite3_stmt* s : {open, read, splits, whs, update, insert, bal_update, bal_insert, audit, answer})
    sqlite3_finalize(s);
  return secs;
}

// The engines' floor: the rows of select in the source file copied into
// table of the target file through one prepared statement, after the delete,
// all committed once. Gives the seconds it took.
inline double CopyFloor(const std::string& source, const std::string& target, const std::string& select,
                        const std::string& table, const std::string& columns, int column_count,
                        const std::string& delete_sql) {
  auto start = SteadyClock::now();
  RawDb from(source);
  RawDb to(target);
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

// A fresh folder for the run (with its SQL folder) and the session of
// company "A", branch "01" that the benchmarks' triggers address.
inline std::string StartBench(const std::string& name) {
  std::string folder = (fs::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string();
  fs::remove_all(folder);
  fs::create_directories(folder + "/SQL");
  SetUpSession(folder);
  return folder;
}

}  // namespace tarvo::bench
