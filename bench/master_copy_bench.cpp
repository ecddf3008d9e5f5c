// Master-copy benchmark on the embedded engine.
//
// 1. Item downloads: a head office with N items (each with a price and two
//    barcodes) and one STKMS trigger per item; the head-office pass runs until
//    no trigger is open. Prints items per second and the peak memory after
//    the first passes and at the end (it should not grow with the passes).
// 2. Whole-table copy: R category rows copied by the copy engine (one STKC0
//    trigger through the pass), against the same rows read and inserted
//    through one prepared statement in one transaction (the engine's floor).
//    Prints both rates, their ratio and the peak memory.
//
// Usage: master_copy_bench [items=20000] [rows=100000]
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "core/data_modules.h"
#include "core/frontend.h"
#include "core/globals.h"
#include "core/schema.h"
#include "core/strings.h"
#include "core/triggers/handlers.h"
#include "core/triggers/passes.h"
#include "masters/register.h"
#include "masters/stock_item.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;
using Clock = SteadyClock;

// ---- 1. item downloads ------------------------------------------------------------

void ItemDownloads(const std::string& folder, int items) {
  Dbs d = CreateDatabases(folder, "items");
  LoadItems(d, items);
  Connect(d);

  const bool stkms = HandlerRegistered("svexa_stkms_Process");
  std::printf("item downloads: %d items, %s\n", items,
              stkms ? "STKMS triggers" : "STKMS handler not registered, its rows fail by name");
  auto start = Clock::now();
  int passes = 0;
  long rss_early = 0;
  while (OpenTriggers() > 0) {
    ProcessRemoteTriggers();
    if (++passes == 10) rss_early = PeakRssKb();
    if (passes > items) break;
  }
  double secs = Seconds(start);
  int64_t done = HeadOfficeDB().Query("SELECT COUNT(*) AS n FROM SvrTrig WHERE Status = '9'").Get(0, "n").AsInteger();
  int64_t stored = StoreDB().Query("SELECT COUNT(*) AS n FROM STKMaster").Get(0, "n").AsInteger();
  std::printf("  passes %d, answered 9: %lld, store items %lld, %.2f s, %.0f items/s\n", passes,
              static_cast<long long>(done), static_cast<long long>(stored), secs, items / secs);
  std::printf("  peak memory after 10 passes %ld kB, after all passes %ld kB\n", rss_early, PeakRssKb());
}

// ---- 2. whole-table copy against the floor -------------------------------------------

constexpr const char* kCategoryColumns =
    "CO, Category0, Description, DTODate, DTOTime, DTOUser, DTOMacID, GLAccNo, GLSubAccNo, GLPostGroupCode, OnlineID";

void WholeTable(const std::string& folder, int rows) {
  Dbs d = CreateDatabases(folder, "table");
  {
    RawDb hq(d.hq);
    hq.Exec("BEGIN");
    sqlite3_stmt* s = hq.Prepare(std::string("INSERT INTO STKCategory0 (") + kCategoryColumns +
                                 ") VALUES ('A',?1,?2,'2026/01/01','08:00:00','HQ','HQPC',?3,?4,'PG1',?5)");
    for (int i = 0; i < rows; ++i) {
      std::string code = "C" + PadLeft(IntToStr(i), '0', 7);
      std::string desc = "Category " + IntToStr(i) + " O'Neil";
      sqlite3_bind_text(s, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, desc.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(s, 3, 4000 + i % 100);
      sqlite3_bind_int(s, 4, i % 7);
      sqlite3_bind_int(s, 5, i);
      Step(s);
    }
    sqlite3_finalize(s);
    hq.Exec("INSERT INTO SvrTrig (Status, CO, Branch, TxTp) VALUES ('0','A','01','STKC0')");
    hq.Exec("COMMIT");
  }
  Connect(d);
  long rss_before = PeakRssKb();
  auto start = Clock::now();
  ProcessRemoteTriggers();
  double engine = Seconds(start);
  int64_t copied = StoreDB().Query("SELECT COUNT(*) AS n FROM STKCategory0").Get(0, "n").AsInteger();
  long rss_engine = PeakRssKb();
  CloseDB_ZEL();
  CloseDB_Remote();

  // The floor: read the same rows and insert them through one prepared statement, one transaction.
  std::string floor_path = folder + "/store-floor.db";
  CreateEmbeddedDatabase(floor_path, "company");
  start = Clock::now();
  {
    RawDb hq(d.hq);
    RawDb store(floor_path);
    store.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    sqlite3_stmt* read = hq.Prepare(std::string("SELECT ") + kCategoryColumns + " FROM STKCategory0 WHERE CO = 'A'");
    sqlite3_stmt* ins = store.Prepare(std::string("INSERT INTO STKCategory0 (") + kCategoryColumns +
                                      ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");
    store.Exec("BEGIN");
    store.Exec("DELETE FROM STKCategory0 WHERE CO = 'A'");
    while (sqlite3_step(read) == SQLITE_ROW) {
      for (int c = 0; c < 11; ++c) sqlite3_bind_value(ins, c + 1, sqlite3_column_value(read, c));
      Step(ins);
    }
    store.Exec("COMMIT");
    sqlite3_finalize(read);
    sqlite3_finalize(ins);
  }
  double floor = Seconds(start);

  std::printf("whole-table copy: %d rows (%lld copied)\n", rows, static_cast<long long>(copied));
  std::printf("  engine %.0f rows/s (%.2f s), floor %.0f rows/s (%.2f s), engine takes %.2fx the floor's time\n",
              rows / engine, engine, rows / floor, floor, engine / floor);
  std::printf("  peak memory before %ld kB, after the copy %ld kB\n", rss_before, rss_engine);
}

}  // namespace

int main(int argc, char** argv) {
  int items = argc > 1 ? std::atoi(argv[1]) : 20000;
  int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
  try {
    std::string folder = (fs::temp_directory_path() / ("tarvo-master-bench-" + std::to_string(getpid()))).string();
    fs::remove_all(folder);
    fs::create_directories(folder + "/SQL");
    QuietFrontEnd fe;
    SetFrontEnd(&fe);
    SetUpSession(folder);
    RegisterMasterHandlers();
    if (!HandlerRegistered("svexa_stkms_Process")) RegisterHandler("svexa_stkms_Process", svexa_stkms_Process);

    ItemDownloads(folder, items);
    WholeTable(folder, rows);
    SetFrontEnd(nullptr);
    fs::remove_all(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
