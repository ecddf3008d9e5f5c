// Master-copy benchmark on the embedded engine: the item pass and a
// whole-table copy, each against its floor (bench_support.h), each figure the
// median of several runs in this process, every run on fresh databases.
//
// 1. Item pass: a head office with N items (each with a price and two
//    barcodes) and one STKMS trigger per item; the head-office pass runs
//    until no trigger is open. Against ItemFloor on the same rows. The
//    resident memory is read after every pass: "flat" when the last passes
//    hold no more than the early ones (2 MB of slack), else "growing".
// 2. Whole-table copy: R category rows copied by the copy engine (one STKC0
//    trigger through the pass), against CopyFloor (the same rows read and
//    inserted through one prepared statement, delete and inserts committed
//    once). Peak and current resident memory of the copy.
//
// 3. Growth: the copy of 2. at each of the sizes given (10,000 and
//    1,000,000 rows unless told), the time per row and the peak memory.
//
// The last lines read
//   items: N triggers, X.XXx the floor, current memory per pass flat|growing
//   copy: N rows, X.XXx the floor, peak P MB, current C MB
//   copy at N rows: X.XXx the floor, T us per row (floor F us), peak P MB
//
// Usage: master_copy_bench [items=20000] [rows=100000] [runs=3] [sizes=10000,1000000]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/data_modules.h"
#include "core/frontend.h"
#include "core/globals.h"
#include "core/schema.h"
#include "core/strings.h"
#include "core/triggers/handlers.h"
#include "core/triggers/passes.h"
#include "masters/register.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;

void RemoveDatabases(const Dbs& d) {
  for (const std::string& p : {d.store, d.hq})
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p + suffix);
}

// ---- 1. the item pass ------------------------------------------------------------

struct ItemRun {
  double pass = 0, floor = 0;
  bool flat = true;
};

ItemRun ItemPass(const std::string& folder, int items, int run) {
  ItemRun out;
  Dbs d = CreateDatabases(folder, "items" + IntToStr(run));
  LoadItems(d, items);
  Connect(d);
  std::vector<long> rss;  // after each pass
  auto start = SteadyClock::now();
  for (int passes = 0; OpenTriggers() > 0 && passes <= items; ++passes) {
    ProcessRemoteTriggers();
    rss.push_back(CurrentRssKb());
  }
  out.pass = Seconds(start);
  const int64_t answered =
      HeadOfficeDB().Query("SELECT COUNT(*) AS n FROM SvrTrig WHERE Status = '9'").Get(0, "n").AsInteger();
  if (answered != items)
    std::fprintf(stderr, "items: %lld of %d triggers answered 9\n", static_cast<long long>(answered), items);
  CloseDB_ZEL();
  CloseDB_Remote();
  RemoveDatabases(d);
  // Early: the passes of the second tenth; late: those of the last tenth.
  if (rss.size() >= 10) {
    const size_t tenth = rss.size() / 10;
    const long early = *std::max_element(rss.begin() + static_cast<std::ptrdiff_t>(tenth),
                                         rss.begin() + static_cast<std::ptrdiff_t>(2 * tenth));
    const long late = *std::max_element(rss.end() - static_cast<std::ptrdiff_t>(tenth), rss.end());
    out.flat = late <= early + 2048;
  }

  Dbs f = CreateDatabases(folder, "floor" + IntToStr(run));
  LoadItems(f, items);
  out.floor = ItemFloor(f);
  RemoveDatabases(f);
  std::printf(
      "items run %d: pass %.2f s, floor %.2f s, %.2fx, memory %s (after the first pass %ld kB, the last %ld kB)\n",
      run + 1, out.pass, out.floor, out.pass / out.floor, out.flat ? "flat" : "growing", rss.empty() ? 0 : rss.front(),
      rss.empty() ? 0 : rss.back());
  return out;
}

// ---- 2. the whole-table copy -----------------------------------------------------

constexpr const char* kCategoryColumns =
    "CO, Category0, Description, DTODate, DTOTime, DTOUser, DTOMacID, GLAccNo, GLSubAccNo, GLPostGroupCode, OnlineID";

struct CopyRun {
  double copy = 0, floor = 0;  // seconds
  long peak_kb = 0, current_kb = 0;
};

CopyRun WholeTable(const std::string& folder, int rows, int run) {
  CopyRun out;
  Dbs d = CreateDatabases(folder, "table" + IntToStr(run));
  {
    RawDb hq(d.hq);
    hq.Exec("BEGIN");
    sqlite3_stmt* s = hq.Prepare(std::string("INSERT INTO STKCategory0 (") + kCategoryColumns +
                                 ") VALUES ('A',?1,?2,'2026/01/01','08:00:00','HQ','HQPC',?3,?4,'PG1',?5)");
    for (int i = 0; i < rows; ++i) {
      BindText(s, 1, "C" + PadLeft(IntToStr(i), '0', 7));
      BindText(s, 2, "Category " + IntToStr(i) + " O'Neil");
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
  ResetPeakRss();
  auto start = SteadyClock::now();
  ProcessRemoteTriggers();
  out.copy = Seconds(start);
  out.peak_kb = PeakSinceResetKb();
  out.current_kb = CurrentRssKb();
  const int64_t copied = StoreDB().Query("SELECT COUNT(*) AS n FROM STKCategory0").Get(0, "n").AsInteger();
  if (copied != rows) std::fprintf(stderr, "copy: %lld of %d rows copied\n", static_cast<long long>(copied), rows);
  CloseDB_ZEL();
  CloseDB_Remote();

  const std::string floor_store = folder + "/store-floor" + IntToStr(run) + ".db";
  CreateEmbeddedDatabase(floor_store, "company");
  out.floor =
      CopyFloor(d.hq, floor_store, std::string("SELECT ") + kCategoryColumns + " FROM STKCategory0 WHERE CO = 'A'",
                "STKCategory0", kCategoryColumns, 11, "DELETE FROM STKCategory0 WHERE CO = 'A'");
  RemoveDatabases(d);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(floor_store + suffix);
  std::printf("copy run %d: engine %.2f s, floor %.2f s, %.2fx, peak %.1f MB, current %.1f MB\n", run + 1, out.copy,
              out.floor, out.copy / out.floor, Mb(out.peak_kb), Mb(out.current_kb));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int items = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::vector<int> sizes;
  for (const char* p = argc > 4 ? argv[4] : "10000,1000000"; *p; ++p) {
    if (std::atoi(p) > 0) sizes.push_back(std::atoi(p));
    while (p[1] && *p != ',') ++p;
  }
  try {
    const std::string folder = StartBench("tarvo-master-bench");
    QuietFrontEnd fe;
    SetFrontEnd(&fe);
    RegisterMasterHandlers();
    if (!HandlerRegistered("svexa_stkms_Process")) {
      std::fprintf(stderr, "the STKMS handler is not registered\n");
      return 1;
    }
    std::vector<double> item_ratio, copy_ratio, peak, current;
    bool flat = true;
    for (int r = 0; r < runs && items > 0; ++r) {
      const ItemRun i = ItemPass(folder, items, r);
      item_ratio.push_back(i.pass / i.floor);
      flat = flat && i.flat;
    }
    for (int r = 0; r < runs && rows > 0; ++r) {
      const CopyRun c = WholeTable(folder, rows, r);
      copy_ratio.push_back(c.copy / c.floor);
      peak.push_back(Mb(c.peak_kb));
      current.push_back(Mb(c.current_kb));
    }
    struct Growth {
      int rows;
      double ratio, per_row, floor_per_row, peak;
    };
    std::vector<Growth> growth;
    for (int size : sizes) {
      std::vector<double> ratio, per_row, floor_per_row, size_peak;
      for (int r = 0; r < runs; ++r) {
        const CopyRun c = WholeTable(folder, size, r);
        ratio.push_back(c.copy / c.floor);
        per_row.push_back(c.copy / size * 1e6);
        floor_per_row.push_back(c.floor / size * 1e6);
        size_peak.push_back(Mb(c.peak_kb));
      }
      growth.push_back({size, Median(ratio), Median(per_row), Median(floor_per_row), Median(size_peak)});
    }
    SetFrontEnd(nullptr);
    fs::remove_all(folder);
    if (items > 0)
      std::printf("items: %d triggers, %.2fx the floor, current memory per pass %s\n", items, Median(item_ratio),
                  flat ? "flat" : "growing");
    if (rows > 0)
      std::printf("copy: %d rows, %.2fx the floor, peak %.0f MB, current %.0f MB\n", rows, Median(copy_ratio),
                  Median(peak), Median(current));
    for (const Growth& g : growth)
      std::printf("copy at %d rows: %.2fx the floor, %.2f us per row (floor %.2f us), peak %.0f MB\n", g.rows, g.ratio,
                  g.per_row, g.floor_per_row, g.peak);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
