// One case per store upload type: store rows, head-office rows before, the
// trigger, and head office's rows and the written-back row expected. Each
// case runs through the real store pass (twice: a second run changes
// nothing), under lock waits and lost links on every connection, and with
// each database call failing in turn, where head office always holds either
// its old rows or the new ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/triggers/passes.h"
#include "documents/upload_tables.h"
#include "tests/documents/uploads_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/site_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

struct UploadCase {
  const char* name;
  const char* txtp;
  const char* handler;
  const char* stock_code;  // trigger StockCode
  const char* doc_no;      // trigger DocNo
  std::string store;       // store rows
  const char* hq;          // head-office rows before
  const char* query;       // head-office rows compared
  const char* expected;    // ... after the upload
  const char* status;      // written back
  const char* text;        // ReturnMsg written back
  // A copy in two steps: head office's rows after the first alone (which
  // stays when the second fails).
  const char* between = nullptr;
};

constexpr const char* kDone = "Processed Successfully.";
constexpr const char* kNotCatered = "Transaction Type NOT catered for in Service";

constexpr const char* kBalanceRows =
    "SELECT Branch, StockCode, LinkCode, AP, WH, OnHand, SalesOrder, Lastsupplier, LastGRVNo, BinLoc1, OnHand05, "
    "Cases, DTODate, DTOUser FROM STKBalance ORDER BY Branch, StockCode";
constexpr const char* kDayBalances =
    "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, AP, WH, OnHand, Lastsupplier, DTODate) VALUES "
    "('A','01','S1','L-STORE',8,'W1',12.5,'O''Neil','2026/01/13'),('A','01','S2','L2',8,'W1',3,'','2026/01/13'),"
    "('A','01','S3','L3',8,'W1',4,'','2026/01/12');";
constexpr const char* kDayBalancesHQ =
    "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, AP, WH, OnHand, BinLoc1, DTODate) VALUES "
    "('A','01','S1','L-HO',6,'W1',1,'BIN','2026/01/01'),('A','01','S1','L-HO',6,'W2',2,'BIN2','2026/01/01'),"
    "('A','01','S3','L3',6,'W1',1,'','2026/01/01');";
constexpr const char* kDayRows =
    "SELECT StockCode, LinkCode, AP, OnHand, Lastsupplier, BinLoc1, DTODate FROM STKBalance ORDER BY StockCode, WH";
constexpr const char* kDayRowsBefore =
    "S1|L-HO|6|1|NULL|BIN|2026/01/01;S1|L-HO|6|2|NULL|BIN2|2026/01/01;S3|L3|6|1|NULL||2026/01/01";

constexpr const char* kStats =
    "INSERT INTO STKDailyStats (CO, Branch, StockCode, LinkCode, Period, DayNo, SaleQty, SaleExcl, Units) VALUES "
    "('A','01','S1','',7,1,2.5,10,1),('A','01','S1','',7,2,NULL,NULL,NULL),('A','01','S1','',6,1,9,9,9);";
constexpr const char* kStatsHQ =
    "INSERT INTO STKDailyStats (CO, Branch, StockCode, LinkCode, Period, DayNo, SaleQty, SaleExcl, Units) VALUES "
    "('A','01','OLD','',7,1,1,1,1),('A','01','P6','',6,1,1,1,1),('A','02','B2','',7,1,1,1,1);";
constexpr const char* kStatsRows =
    "SELECT Branch, StockCode, Period, DayNo, SaleQty, SaleExcl, Units FROM STKDailyStats "
    "ORDER BY Branch, Period, StockCode, DayNo";
constexpr const char* kStatsBefore = "01|P6|6|1|1|1|1;01|OLD|7|1|1|1|1;02|B2|7|1|1|1|1";

constexpr const char* kItems =
    "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, LastCostExcl, AvgCostExcl, "
    "ListCostIncl, MaxQty) VALUES ('A','01','S1','','N','A',10.5,9.25,12,100),('A','01','S2','','C','A',2,2,2,2),"
    "('A','01','S3','','N','X',3,3,3,3),('A','01','S4','','N','A',4,4,4,4);";
constexpr const char* kCosts =
    "INSERT INTO STKDailyCosts (CO, Branch, StockCode, LinkCode, Period, Description2, LastCost01, RebAvg31) VALUES "
    "('A','01','S1','',7,'Desc',5.5,0.25),('A','01','S1','',6,'Old period',1,1),('A','01','S5','L1',7,'Link',2,2);";
constexpr const char* kCostsHQ =
    "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, LastCostExcl, AvgCostExcl, "
    "ListCostIncl, MaxQty, DTOUser) VALUES ('A','01','S1','','N','A',1,1,1,1,'old'),('A','01','S1','L9','N','A',1,1,1,1,'old'),"
    "('A','01','S2','','C','A',1,1,1,1,'old'),('A','01','S3','','N','X',1,1,1,1,'old'),"
    "('A','02','S1','','N','A',1,1,1,1,'old'),('B','01','S1','','N','A',1,1,1,1,'old');"
    "INSERT INTO STKDailyCosts (CO, Branch, StockCode, LinkCode, Period, Description2, LastCost01, RebAvg31) VALUES "
    "('A','01','GONE','',7,'x',1,1),('A','01','P6','',6,'keep',1,1);";
constexpr const char* kCostRows =
    "SELECT 'M', Branch, StockCode, LastCostExcl, AvgCostExcl, ListCostIncl, MaxQty, DTOUser FROM STKMaster "
    "UNION ALL SELECT 'D', Branch, StockCode, Period, Description2, LastCost01, RebAvg31, '' FROM STKDailyCosts "
    "ORDER BY 1, 2, 3, 4";
constexpr const char* kCostsBefore =
    "D|01|GONE|7|x|1|1|;D|01|P6|6|keep|1|1|;M|01|S1|1|1|1|1|old;M|01|S1|1|1|1|1|old;M|01|S1|1|1|1|1|old;M|01|S2|1|1|1|1|old;"
    "M|01|S3|1|1|1|1|old;M|02|S1|1|1|1|1|old";

constexpr const char* kCostsOfItems =
    "D|01|GONE|7|x|1|1|;D|01|P6|6|keep|1|1|;M|01|S1|1|1|1|1|old;M|01|S1|1|1|1|1|old;M|01|S1|10.5|9.25|12|100|SYSTEM;M|01|S2|1|1|1|1|old;"
    "M|01|S3|1|1|1|1|old;M|02|S1|1|1|1|1|old";

constexpr const char* kHeaders =
    "INSERT INTO STKCprHdr (CO, Branch, CprNo, Description, Source, OnlineRange, Status, PromoImage) VALUES "
    "('A','01','C1','O''Brien deal','X','Y','A',X'00FF10'),('A','01','C2','other','X','Y','A',NULL);";
constexpr const char* kHeadersHQ =
    "INSERT INTO STKCprHdr (CO, Branch, CprNo, Description, Source, OnlineRange, Status, PromoImage) VALUES "
    "('A','01','C1','old','G','N','A',X'AA'),('A','02','C1','branch 2','G','N','A',X'BB');";
constexpr const char* kHeaderRows =
    "SELECT Branch, CprNo, Description, Source, OnlineRange, Status, hex(PromoImage) FROM STKCprHdr "
    "ORDER BY Branch, CprNo";
constexpr const char* kHeadersBefore = "01|C1|old|G|N|A|AA;02|C1|branch 2|G|N|A|BB";

const UploadCase kCases[] = {
    {"Balances", "STKBAL", "svexa_stkbal_Process", "", "",
     "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, AP, WH, OnHand, SalesOrder, Lastsupplier, LastGRVNo, "
     "BinLoc1, OnHand05, Cases, DTODate, DTOUser) VALUES ('A','01','S1','L1',7,'W1',12.5,1,'O''Neil',42,'B1',3,2,"
     "'2026/01/13','U1'),('A','01','S2','',7,'W1',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL),"
     "('A','02','S9','',7,'W1',9,0,'',0,'',0,0,'','');",
     "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','01','OLD','W1',5),('A','02','KEEP','W1',6);",
     kBalanceRows,
     "01|S1||7|W1|12.5|1|O'Neil|42|B1|3|2|2026/01/13|U1;01|S2||7|W1|0|0||0||0|0||;"
     "02|KEEP|NULL|NULL|W1|6|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
     "9", kDone},
    {"BalancesNoneInStore", "STKBAL", "svexa_stkbal_Process", "", "",
     "INSERT INTO STKBalance (CO, Branch, StockCode, WH) VALUES ('A','02','S9','W1');",
     "INSERT INTO STKBalance (CO, Branch, StockCode, WH) VALUES ('A','01','OLD','W1'),('A','02','KEEP','W1');",
     "SELECT Branch, StockCode FROM STKBalance ORDER BY 1, 2", "01|OLD;02|KEEP", "2",
     "[STKBAL] - Source Data not Found"},
    {"BalancesOfADayKeepHeadOfficeLinkCode", "STKBLD", "svexa_stkbld_Process", "2026/01/13", "", kDayBalances,
     kDayBalancesHQ, kDayRows,
     "S1|L-HO|6|12.5|O'Neil|BIN|2026/01/13;S1|L-HO|6|2|NULL|BIN2|2026/01/01;S2|L2|8|3|||2026/01/13;"
     "S3|L3|6|1|NULL||2026/01/01",
     "9", kDone},
    {"BalancesOfADayWithoutChanges", "STKBLD", "svexa_stkbld_Process", "2026/02/01", "", kDayBalances, kDayBalancesHQ,
     kDayRows, kDayRowsBefore, "5", kNotCatered},
    {"DailyStats", "STKDST", "svexa_stkdst_Process", "7", "", kStats, kStatsHQ, kStatsRows,
     "01|P6|6|1|1|1|1;01|S1|7|1|2.5|10|1;01|S1|7|2|0|0|0;02|B2|7|1|1|1|1", "9", kDone},
    {"DailyStatsBlankPeriod", "STKDST", "svexa_stkdst_Process", "  ", "", kStats, kStatsHQ, kStatsRows, kStatsBefore,
     "5", kNotCatered},
    {"DailyStatsPeriodZero", "STKDST", "svexa_stkdst_Process", "0", "", kStats, kStatsHQ, kStatsRows, kStatsBefore, "5",
     kNotCatered},
    {"DailyStatsPeriodNotWhole", "STKDST", "svexa_stkdst_Process", "7x", "", kStats, kStatsHQ, kStatsRows, kStatsBefore,
     "2", "[STKDST] - Period is not a whole number : 7x"},
    {"DailyStatsNoneOfThePeriod", "STKDST", "svexa_stkdst_Process", "8", "", kStats, kStatsHQ, kStatsRows, kStatsBefore,
     "2", "[STKDST] - Source STKDailyStats Data not Found : 8"},
    {"DailyCosts", "STKCOS", "scos_STK_DailyCosts", "", "", std::string(kItems) + kCosts, kCostsHQ, kCostRows,
     "D|01|P6|6|keep|1|1|;D|01|S1|7|Desc|5.5|0.25|;D|01|S5|7|Link|2|2|;M|01|S1|1|1|1|1|old;M|01|S1|1|1|1|1|old;M|01|S1|10.5|9.25|12|100|SYSTEM;M|01|S2|1|1|1|1|old;"
     "M|01|S3|1|1|1|1|old;M|02|S1|1|1|1|1|old",
     "9", kDone, kCostsOfItems},
    {"DailyCostsWithoutItems", "STKCOS", "scos_STK_DailyCosts", "", "",
     "INSERT INTO STKMaster (CO, Branch, StockCode, StockType, Status) VALUES ('A','01','S2','C','A'),"
     "('A','01','S3','N','X');",
     kCostsHQ, kCostRows, kCostsBefore, "2", "NO STKMaster Records Found"},
    {"DailyCostsWithoutRowsOfThePeriodUpdateTheItems", "STKCOS", "scos_STK_DailyCosts", "", "", kItems, kCostsHQ,
     kCostRows, kCostsOfItems, "2", "NO STKDailyCosts Records Found: A-01 [7]", kCostsOfItems},
    {"ContractHeader", "STKX", "svexa_stkpdf_Process", "", "C1", kHeaders, kHeadersHQ, kHeaderRows,
     "01|C1|O'Brien deal|G|N|A|00FF10;02|C1|branch 2|G|N|A|BB", "9", kDone},
    {"ContractHeaderWithoutImage", "STKXAD", "svexa_stkpdf_Process", "", "C2", kHeaders, kHeadersHQ, kHeaderRows,
     "01|C1|old|G|N|A|AA;01|C2|other|G|N|A|;02|C1|branch 2|G|N|A|BB", "9", kDone},
    {"ContractHeaderMissing", "STKXA", "svexa_stkpdf_Process", "", "C9", kHeaders, kHeadersHQ, kHeaderRows,
     kHeadersBefore, "2", "[STKXA] - Source Contract Header NOT Found : C9"},
};

void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

// The tables of the login company's stock rows: a sharing site keeps them
// under its stock branch, in the store and at head office.
constexpr const char* kStockTables[] = {"STKBalance", "STKDailyStats", "STKDailyCosts", "STKMaster"};

// Rows the store's own branch holds on a sharing site, which no upload may send.
constexpr const char* kStaleRows =
    "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, AP, WH, OnHand, DTODate) VALUES "
    "('A','01','STALE','',7,'W1',99,'2026/01/13');"
    "INSERT INTO STKDailyStats (CO, Branch, StockCode, LinkCode, Period, DayNo, SaleQty) VALUES "
    "('A','01','STALE','',7,1,99),('A','01','STALE','',8,1,99);"
    "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, LastCostExcl) VALUES "
    "('A','01','STALE','','N','A',99),('A','01','S1','','N','A',99);"
    "INSERT INTO STKDailyCosts (CO, Branch, StockCode, LinkCode, Period, LastCost01) VALUES "
    "('A','01','STALE','',7,99);";

class UploadCaseTest : public SiteCaseTest<UploadTest, UploadCase> {
 protected:
  void SetUp() override {
    SiteCaseTest::SetUp();
    if (IsSkipped() || !Shared()) return;
    ASSERT_TRUE(ShareStockAndDebtors(store_db));
  }
  // The contract header is no stock row: it stays under the branch.
  static bool KeptAsStock() { return std::string(GetParam().handler) != "svexa_stkpdf_Process"; }
  // Head office's rows of the case after the upload, as the site keeps them
  // (in the order of SiteRows).
  static std::string Kept(const char* rows) {
    if (!rows) return {};
    return Shared() && KeptAsStock() ? SiteRows(OnSharedBranch(rows, "01", kSharedStock)) : rows;
  }
  // Head office's rows of query; on a sharing site in text order, as the
  // stock branch sorts elsewhere than 01.
  static std::string Now(const char* query) {
    const std::string rows = HeadOffice(query);
    return Shared() && KeptAsStock() ? SiteRows(rows) : rows;
  }
  static std::string SiteRows(const std::string& rows) {
    std::vector<std::string> list;
    for (size_t at = 0; at <= rows.size();) {
      const size_t end = std::min(rows.find(';', at), rows.size());
      list.push_back(rows.substr(at, end - at));
      at = end + 1;
    }
    std::sort(list.begin(), list.end());
    std::string out;
    for (const std::string& r : list) out += (out.empty() ? "" : ";") + r;
    return out;
  }
  // Fresh rows in both databases and an open trigger row of the case; on a
  // sharing site the stock rows of branch 01 live under the stock branch,
  // and the store's branch 01 holds stale ones.
  int64_t Reset() {
    const UploadCase& c = GetParam();
    const std::string clear =
        "DELETE FROM STKBalance; DELETE FROM STKDailyStats; DELETE FROM STKDailyCosts; DELETE FROM STKMaster; "
        "DELETE FROM STKCprHdr;";
    std::string move;
    if (Shared() && KeptAsStock())
      for (const char* table : kStockTables)
        move += std::string("UPDATE ") + table + " SET Branch = '" + kSharedStock + "' WHERE Branch = '01';";
    Exec(store_db, clear + "DELETE FROM SvrTrig;" + c.store + move + (Shared() ? kStaleRows : ""));
    Exec(hq_db, clear + c.hq + move);
    SetLocal(c.txtp, c.stock_code, c.doc_no);
    return InsertTrigger(StoreDB(), {.TxTp = c.txtp, .StockCode = c.stock_code, .DocNo = c.doc_no});
  }
  bool Expected(const StoredTrigger& t) const {
    return t.Status == GetParam().status && t.ReturnMsg == GetParam().text;
  }
};

TEST_P(UploadCaseTest, ThroughTheStorePass) {
  const UploadCase& c = GetParam();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const int64_t id =
        run == 1 ? Reset() : InsertTrigger(StoreDB(), {.TxTp = c.txtp, .StockCode = c.stock_code, .DocNo = c.doc_no});
    // A copy's rows are compared whole with the store's, each column of its
    // own, for every definition of its chain.
    std::vector<WholeRowCheck> whole;
    for (const CopyDef* def = DefinitionOf(StoreUploadDefs(), c.handler); def; def = def->finish.next.get()) {
      if (run == 1) VarySourceRows(*def, c.store + c.query);
      whole.emplace_back(*def);
    }
    for (WholeRowCheck& check : whole) check.Before();
    ProcessLocalTriggers();
    const StoredTrigger t = ReadTrigger(StoreDB(), id);
    EXPECT_EQ(t.Status, c.status) << t.ReturnMsg;
    EXPECT_EQ(t.ReturnMsg, c.text);
    EXPECT_EQ(Now(c.query), Kept(c.expected));
    EXPECT_TRUE(SQLMemo1.empty() && SQLMemo2.empty());
    SetLocal(c.txtp, c.stock_code, c.doc_no);
    if (t.Status == "9")
      for (const WholeRowCheck& check : whole) check.ExpectCopied();
  }
}

// Rows of head office under another company, branch, item or period than
// the trigger's, each differing from what the copy's keys find in one key
// column, come through every copy of the chain whole.
TEST_P(UploadCaseTest, NeighbourRowsComeThroughWhole) {
  const UploadCase& c = GetParam();
  const CopyDef* first = DefinitionOf(StoreUploadDefs(), c.handler);
  if (!first) GTEST_SKIP() << "not a copy";
  const int64_t id = Reset();
  for (const CopyDef* def = first; def; def = def->finish.next.get()) VarySourceRows(*def, c.store + c.query);
  NeighbourRows neighbours(*first);
  neighbours.Seed();
  ProcessLocalTriggers();
  EXPECT_EQ(ReadTrigger(StoreDB(), id).Status, c.status);
  neighbours.ExpectUntouched();
}

// Lock waits and lost links on each connection: the row stays open, or is
// answered as a clean pass answers it; head office holds its old rows or the
// new ones; the next clean pass finishes the row.
TEST_P(UploadCaseTest, OutagesNeverFailTheRow) {
  const UploadCase& c = GetParam();
  int64_t id = Reset();
  const std::string before = Now(c.query);
  for (const NamedFault& fault : FaultKinds()) {
    if (!IsOutagePlan(fault.plan)) continue;
    SCOPED_TRACE(fault.name);
    SweepDatabaseFaults(
        [&] {
          ReconnectClosed();
          id = Reset();
        },
        [] { ProcessLocalTriggers(); },
        [&](int64_t) {
          ReconnectClosed();
          StoredTrigger t = ReadTrigger(StoreDB(), id);
          const std::string now = Now(c.query);
          if (t.Status == "0") {
            EXPECT_TRUE(now == before || now == Kept(c.expected) || (c.between && now == Kept(c.between))) << now;
          } else {
            EXPECT_TRUE(Expected(t)) << t.Status << " " << t.ReturnMsg;
            EXPECT_EQ(now, Kept(c.expected));
          }
          ProcessLocalTriggers();
          EXPECT_TRUE(Expected(ReadTrigger(StoreDB(), id)));
          EXPECT_EQ(Now(c.query), Kept(c.expected));
        },
        1000, fault.plan);
  }
}

TEST_P(UploadCaseTest, AFailedUploadLeavesHeadOfficeAsItWas) {
  const UploadCase& c = GetParam();
  Reset();
  const std::string before = Now(c.query);
  bool ok = false, raised = false;
  SweepDatabaseFaults([&] { Reset(); },
                      [&] {
                        raised = false;
                        try {
                          ok = Call(c.handler);
                        } catch (const std::exception&) {  // the pass fails the row with it
                          ok = false;
                          raised = true;
                        }
                      },
                      [&](int64_t) {
                        const std::string now = Now(c.query);
                        if (ok && LocalTrigger.Status == "9") {
                          EXPECT_EQ(now, Kept(c.expected));
                        } else {
                          EXPECT_TRUE(now == before || (c.between && now == Kept(c.between))) << now;
                        }
                        // A failure always says why.
                        if (!ok && !raised) {
                          EXPECT_FALSE(LocalTrigger.ReturnMsg.empty() && SessionContext.LastError.empty());
                        }
                      });
  EXPECT_EQ(ok, std::string(c.status) != "2");
}

INSTANTIATE_TEST_SUITE_P(Uploads, UploadCaseTest, OnBothSites(kCases), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
