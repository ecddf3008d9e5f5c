// Store upload benchmark on the embedded engine.
//
// A store with N balance rows of one branch (every one of the 63 uploaded
// columns filled) and one STKBAL trigger; the store pass uploads them to head
// office through the copy engine (delete and inserts in one unit of work).
// Compared in the same run with the engine's floor: the same rows read and
// inserted into a second head office through one prepared statement, the
// delete and every insert committed once, as the engine commits. Prints both
// rates, their ratio and the peak memory of the upload, each run on fresh
// databases; the last line is the median of the runs:
//   upload: N rows, X.XXx the floor, peak P MB
//
// Usage: upload_bench [rows=100000] [runs=3]
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/data_modules.h"
#include "core/frontend.h"
#include "core/globals.h"
#include "core/schema.h"
#include "core/strings.h"
#include "core/triggers/passes.h"
#include "documents/register.h"

namespace {

using namespace tarvo;
namespace fs = std::filesystem;
using namespace tarvo::bench;

// The 63 uploaded balance columns.
std::string BalanceColumns() {
  std::string c =
      "CO, Branch, StockCode, LinkCode, AP, WH, Onhand, SalesOrder, PurOrder, Laybye, Dispatch, Consignment, "
      "Unpacked, Intransit, LastSupplier, LastQuantity, LastCostExcl, LastInvoiceNo, LastGRVNo, BinLoc1, BinLoc2, "
      "BinLoc3, BinLoc4, BinLoc5, DTODate, DTOTime, DTOUser, DTOMacID";
  for (int d = 1; d <= 31; ++d) c += ", Onhand" + PadLeft(IntToStr(d), '0', 2);
  return c + ", Damaged, Cases, Weight, SplitQty";
}

std::string Markers(int n) {
  std::string m;
  for (int i = 1; i <= n; ++i) m += (i > 1 ? ",?" : "?") + std::to_string(i);
  return m;
}

void FillStore(const std::string& path, int rows) {
  RawDb store(path);
  store.Exec("BEGIN");
  sqlite3_stmt* s = store.Prepare("INSERT INTO STKBalance (" + BalanceColumns() + ") VALUES (" + Markers(63) + ")");
  for (int i = 0; i < rows; ++i) {
    const std::string code = "ITEM" + PadLeft(IntToStr(i), '0', 6);
    const std::string texts[] = {"A", "01", code, "L1"};
    for (int c = 0; c < 4; ++c) sqlite3_bind_text(s, c + 1, texts[c].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 5, 7);
    sqlite3_bind_text(s, 6, i % 2 ? "W1" : "W2", -1, SQLITE_STATIC);
    for (int c = 7; c <= 14; ++c) sqlite3_bind_double(s, c, (i % 97) * 1.25 + c);
    sqlite3_bind_text(s, 15, "SUP O'Neil", -1, SQLITE_STATIC);
    sqlite3_bind_double(s, 16, 12);
    sqlite3_bind_double(s, 17, 10.75 + i % 13);
    sqlite3_bind_text(s, 18, "INV123", -1, SQLITE_STATIC);
    sqlite3_bind_int(s, 19, 1000 + i % 50);
    for (int c = 20; c <= 24; ++c) sqlite3_bind_text(s, c, "BIN-A1", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 25, "2026/01/13", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 26, "14:05:09", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 27, "POS", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 28, "TILL01", -1, SQLITE_STATIC);
    for (int c = 29; c <= 59; ++c) sqlite3_bind_double(s, c, (i + c) % 200 * 0.5);
    sqlite3_bind_double(s, 60, 0);
    sqlite3_bind_int(s, 61, 2);
    sqlite3_bind_double(s, 62, 0.75);
    sqlite3_bind_int(s, 63, 1);
    Step(s);
  }
  sqlite3_finalize(s);
  store.Exec("INSERT INTO SvrTrig (Status, CO, Branch, TxTp) VALUES ('0','A','01','STKBAL')");
  store.Exec("COMMIT");
}

// The floor: the same rows read and inserted through one prepared statement,
// delete and inserts committed once.
double Floor(const std::string& store_path, const std::string& hq_path) {
  return CopyFloor(store_path, hq_path,
                   "SELECT " + BalanceColumns() + " FROM STKBalance WHERE CO = 'A' AND Branch = '01' ORDER BY RecID",
                   "STKBalance", BalanceColumns(), 63, "DELETE FROM STKBalance WHERE CO = 'A' AND Branch = '01'");
}

int64_t Count(db::Connection& c, const std::string& sql) { return c.Query(sql).Get(0, "n").AsInteger(); }

struct UploadRun {
  double ratio = 0;
  long peak_kb = 0;
};

UploadRun Upload(const std::string& folder, int rows) {
  const std::string common = folder + "/common.db", store = folder + "/store.db", hq = folder + "/hq.db",
                    hq_floor = folder + "/hq-floor.db";
  CreateEmbeddedDatabase(common, "common");
  for (const std::string& p : {store, hq, hq_floor}) CreateEmbeddedDatabase(p, "company");
  FillStore(store, rows);
  for (const std::string& p : {hq, hq_floor})
    RawDb(p).Exec("INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ('A','01','OLD','W1',5)");

  db::ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = folder;
  spec.database = "common.db";
  ConnectDB_CommonSpec(spec);
  ConnectDB_ZEL("SQLite", folder, "store.db", "", "", "N");
  ConnectDB_Remote("SQLite", folder, "hq.db", "", "", "N");

  const long rss_before = CurrentRssKb();
  ResetPeakRss();
  auto start = SteadyClock::now();
  ProcessLocalTriggers();
  const double engine = Seconds(start);
  const long peak = PeakSinceResetKb();
  const int64_t uploaded = Count(HeadOfficeDB(), "SELECT COUNT(*) AS n FROM STKBalance WHERE Branch = '01'");
  const int64_t answered = Count(StoreDB(), "SELECT COUNT(*) AS n FROM SvrTrig WHERE Status = '9'");
  CloseDB_ZEL();
  CloseDB_Remote();

  const double floor = Floor(store, hq_floor);
  std::printf("STKBAL upload: %d balance rows (%lld at head office, trigger answered 9: %s)\n", rows,
              static_cast<long long>(uploaded), answered == 1 ? "yes" : "NO");
  std::printf("  engine %.0f rows/s (%.2f s), floor %.0f rows/s (%.2f s), engine takes %.2fx the floor's time\n",
              rows / engine, engine, rows / floor, floor, engine / floor);
  std::printf("  memory before the upload %ld kB, peak during it %ld kB\n", rss_before, peak);
  return {engine / floor, peak};
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  try {
    const std::string folder = StartBench("tarvo-upload-bench");
    QuietFrontEnd fe;
    SetFrontEnd(&fe);
    RegisterStoreUploads();
    std::vector<double> ratio, peak;
    for (int r = 0; r < runs; ++r) {
      const std::string run_folder = folder + "/run" + IntToStr(r);
      fs::create_directories(run_folder);
      const UploadRun u = Upload(run_folder, rows);
      ratio.push_back(u.ratio);
      peak.push_back(Mb(u.peak_kb));
      fs::remove_all(run_folder);
    }
    SetFrontEnd(nullptr);
    fs::remove_all(folder);
    std::printf("upload: %d rows, %.2fx the floor, peak %.0f MB\n", rows, Median(ratio), Median(peak));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
