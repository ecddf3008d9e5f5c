// Edges of the global stock downloads and of ranging: a whole-table copy
// decides that head office is empty from the very read it copies; a failed
// check of the store's variants still replaces them; ranged split codes carry
// the item's link code; a second server ranging the same new item in
// between, or at the same time, does not double it at head office; head
// office and the store are each written in their own dialect's text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/globals.h"
#include "core/strings.h"
#include "globalstock/ranging.h"
#include "tests/globalstock/gsm_fixture.h"
#include "tests/globalstock/ranging_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/engines.h"
#include "tests/support/sqlserver_shapes.h"

namespace tarvo::test {
namespace {

struct StreamedCase {
  const char* name;
  const char* txtp;
  const char* handler;
  const char* keys;
  const char* hq;     // head-office rows
  const char* store;  // store rows
  const char* table;
};

const StreamedCase kStreamed[] = {
    {"Barcodes", "STKAB", "svexa_gsmab_Process", "StockCode=S1;LinkCode=L1",
     "INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode) VALUES ('S1','L1','111');",
     "INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode) VALUES ('S1','L1','100');", "GSMAltBarcodes"},
    {"Suppliers", "STKASA", "svexa_gsmasa_Process", "StockCode=S1",
     "INSERT INTO GSMAltSuppliers (StockCode, Account) VALUES ('S1','SUP1');",
     "INSERT INTO GSMAltSuppliers (StockCode, Account) VALUES ('S1','SUP0');", "GSMAltSuppliers"},
    {"AssociatedItems", "STKASS", "svexa_gsmass_Process", "StockCode=S1;LinkCode=L1",
     "INSERT INTO GSMMstAssItems (StockCode, LinkCode, AssStockCode) VALUES ('S1','L1','A1');",
     "INSERT INTO GSMMstAssItems (StockCode, LinkCode, AssStockCode) VALUES ('S1','L1','A0');", "GSMMstAssItems"},
    {"Categories", "STKC1", "svexa_gsmc1_Process", "", "INSERT INTO GSMCategory1 (Category1) VALUES ('K1');",
     "INSERT INTO GSMCategory1 (Category1) VALUES ('K0');", "GSMCategory1"},
    {"Variants", "STKVR", "svexa_gsmvr_Process", "", "INSERT INTO GSMVariant (VariantCode) VALUES ('V1');",
     "INSERT INTO GSMVariant (VariantCode) VALUES ('V0');", "GSMVariant"},
    {"Brands", "STKBRD", "svexa_gsmbrd_Process", "", "INSERT INTO GSMBrands (BrandID) VALUES ('B1');",
     "INSERT INTO GSMBrands (BrandID) VALUES ('B0');", "GSMBrands"},
    {"Units", "STKUOM", "svexa_gsmuom_Process", "", "INSERT INTO GSMUOMUnits (UnitID) VALUES ('KG');",
     "INSERT INTO GSMUOMUnits (UnitID) VALUES ('EA');", "GSMUOMUnits"},
    {"PostingGroups", "STKIGP", "svexa_stkigp_Process", "",
     "INSERT INTO STKMstGLPostGroup (CO, GroupCode) VALUES ('A','G1');",
     "INSERT INTO STKMstGLPostGroup (CO, GroupCode) VALUES ('A','G0');", "STKMstGLPostGroup"},
};

void PrintTo(const StreamedCase& c, std::ostream* os) { *os << c.name; }

class StreamedEmptinessTest : public EngineCaseTest<GlobalStockTest, StreamedCase> {
 protected:
  // The head-office calls one run of the handler makes; its result in ok.
  int64_t HeadOfficeCalls(bool& ok) {
    const StreamedCase& c = GetParam();
    SetTrigger(c.txtp, c.keys);
    db::FaultInjector::Arm({.at = int64_t{1} << 40, .target = db::ConnectionRole::kHeadOffice});
    ok = Call(c.handler);
    const int64_t calls = db::FaultInjector::Calls();
    db::FaultInjector::Disarm();
    return calls;
  }
  std::string Codes() { return StoreRows(std::string("SELECT * FROM ") + GetParam().table + " ORDER BY 1, 2"); }
};

// The rows copied and the answer "head office has none" come from one read
// of head office: a table that empties between a count and the copy can no
// longer clear the store's table.
TEST_P(StreamedEmptinessTest, OneReadDecidesAndCopies) {
  const StreamedCase& c = GetParam();
  Exec(store_db, std::string("DELETE FROM ") + c.table + ";" + c.store);
  const std::string kept = Codes();
  bool ok = true;
  EXPECT_EQ(HeadOfficeCalls(ok), 1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Codes(), kept);

  Exec(hq_db, c.hq);
  EXPECT_EQ(HeadOfficeCalls(ok), 1);
  EXPECT_TRUE(ok) << RemoteTrigger.ReturnMsg;
  EXPECT_NE(Codes(), kept);
  EXPECT_EQ(CountRows(StoreDB(), c.table), 1);
}

INSTANTIATE_TEST_SUITE_P(Global, StreamedEmptinessTest, OnBothEngines(kStreamed), EngineCaseName());

class VariantCheckTest : public EngineTest<GlobalStockTest> {};

// A check of the store's variants that fails still clears them before the
// copy: the store ends with head office's variants, never old ones or doubles.
TEST_P(VariantCheckTest, FailedVariantCheckStillReplacesTheStoresVariants) {
  Exec(hq_db, "INSERT INTO GSMVariant (VariantCode) VALUES ('V1'),('V2');");
  Exec(store_db, "INSERT INTO GSMVariant (VariantCode) VALUES ('V0'),('V1');");
  SetTrigger("STKVR", "");
  db::FaultInjector::Arm({.at = 1, .kind = db::DbErrorKind::kStatement, .target = db::ConnectionRole::kStore});
  const bool ok = Call("svexa_gsmvr_Process");
  db::FaultInjector::Disarm();
  EXPECT_TRUE(ok) << RemoteTrigger.ReturnMsg;
  EXPECT_TRUE(fe.Logged("SQL Error Reading : GSMVariant \rinjected fault"));
  EXPECT_EQ(StoreRows("SELECT VariantCode FROM GSMVariant ORDER BY 1"), "V1;V2");
}

// A front end that runs a step of the test's own after a log line.
class HookedFrontEnd : public RecordingFrontEnd {
 public:
  void AppendLog(const std::string& line) override {
    RecordingFrontEnd::AppendLog(line);
    if (on_line) on_line(line);
  }
  std::function<void(const std::string&)> on_line;
};

class RangingEdgeTest : public EngineTest<RangingTest> {};

TEST_P(RangingEdgeTest, SplitCodesGetTheItemsLinkCode) {
  GlobalItem("S1", "", "N", "SplitCodeItem='Y'");
  Exec(hq_db, "INSERT INTO GSMMstSplitCodes (StockCode, SplitCode, Description1) VALUES ('S1',1,'Half'),('S1',2,'Q');");
  const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
  ASSERT_TRUE(result.ok) << result.error_text;
  // The company's stock download finds them by the item's link code.
  for (db::Connection* c : {&HeadOfficeDB(), &StoreDB()})
    EXPECT_EQ(Rows(*c, "SELECT SplitCode, LinkCode FROM STKMstSplitCodes WHERE LinkCode = '' ORDER BY 1"), "1|;2|");
}

// A second server (its own connection) ranges the same new item into the
// same branch after this one looked it up: head office holds it once.
TEST_P(RangingEdgeTest, AnItemRangedMeanwhileByAnotherServerIsNotDoubled) {
  GlobalItem("S1", "", "P", "Units='1'");
  GlobalItem("S1", "L6", "N", "Units='6'");
  HookedFrontEnd hooked;
  hooked.on_line = [&](const std::string& line) {
    if (line.find("Adding Global Stock Master Stock Item : [L6]") != std::string::npos)
      Exec(hq_db,
           "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1) VALUES "
           "('A','02','S1','L6','N','other server');");
  };
  SetFrontEnd(&hooked);
  const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
  SetFrontEnd(&fe);
  ASSERT_TRUE(result.ok) << result.error_text;
  EXPECT_TRUE(hooked.Logged("Adding Global Stock Master Stock Item : [L6]"));
  EXPECT_EQ(Hq("SELECT Branch, StockCode, LinkCode, Description1 FROM STKMaster ORDER BY LinkCode"),
            "02|S1||Global S1;02|S1|L6|Global S1L6");
  EXPECT_EQ(Store("SELECT Branch, StockCode, LinkCode, Description1 FROM STKMaster ORDER BY LinkCode"),
            "02|S1||Global S1;02|S1|L6|Global S1L6");
}

// Two servers range one new item at once: the other server's insert is not
// committed yet when this one writes it. Head office holds the item once.
// The embedded engine lets one writer in at a time: this server waits, then
// refreshes the other's row. On the server the look-up and the write take no
// lock: the unique index on STKMaster's key refuses this server's insert once
// the other commits, and its ranging fails with the server's reason.
TEST_P(RangingEdgeTest, TwoServersRangingOneItemAtOnceHoldItOnce) {
  GlobalItem("S1", "", "N");
  auto other = db::CreateConnection(OnServer() ? "SQL Server" : "SQLite");
  std::unique_ptr<db::Connection> watcher;
  if (OnServer()) {
    other->Open(OdbcDatabaseSpec(odbc.server, odbc.hq));
    watcher = db::CreateConnection("SQL Server");
    watcher->Open(OdbcDatabaseSpec(odbc.server, odbc.server.database));
  } else {
    db::ConnectSpec spec;
    spec.connector = "SQLite";
    spec.host = std::filesystem::path(hq_db).parent_path().string();
    spec.database = std::filesystem::path(hq_db).filename().string();
    other->Open(spec);
  }
  other->Begin();
  other->ExecuteBatch(
      "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Description1) VALUES "
      "('A','02','S1','','N','other server')");
  std::string other_error;
  std::thread commit([&] {
    try {
      // The other server commits once this one waits for it (on the server),
      // or after a while (the embedded engine's wait cannot be seen).
      for (int i = 0; i < 500; ++i) {
        if (!watcher && i == 30) break;
        if (watcher && watcher->Query("SELECT count(*) AS n FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                      "WHERE NOT l.granted AND a.datname = " +
                                      QuotedStr(odbc.hq))
                               .Get(0, "n")
                               .AsInteger() > 0)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      other->Commit();
    } catch (const std::exception& e) {
      other_error = e.what();
    }
  });
  const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
  commit.join();
  EXPECT_EQ(other_error, "");
  if (OnServer()) {
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error_text.find("ux_stkmaster"), std::string::npos) << result.error_text;
    EXPECT_EQ(Hq("SELECT Branch, StockCode, LinkCode, Description1 FROM STKMaster"), "02|S1||other server");
    EXPECT_EQ(Count(StoreDB(), "STKMaster"), 0);
  } else {
    EXPECT_TRUE(result.ok) << result.error_text;
    EXPECT_EQ(Hq("SELECT Branch, StockCode, LinkCode, Description1 FROM STKMaster"), "02|S1||Global S1");
    EXPECT_EQ(Store("SELECT Branch, StockCode, LinkCode, Description1 FROM STKMaster"), "02|S1||Global S1");
  }
}

// Head office and the store on connections of different dialects (the
// store's writes as SQL Server text): each is written in its own text.
TEST_F(RangingTest, EachDatabaseIsWrittenInItsOwnDialect) {
  GlobalItem("S1", "", "N");
  Exec(hq_db, "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl) VALUES ('S1','','P1',10)");
  std::vector<std::string> store_writes;
  {
    const NotRecorded own;  // the head office on the engine's own dialect, recorded or not
    ConnectHeadOfficeAt(hq_db);
  }
  {
    SqlServerTexts texts;
    ConnectStoreAt(store_db);
    ASSERT_NE(&StoreDB().dialect(), &HeadOfficeDB().dialect());
    const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
    ASSERT_TRUE(result.ok) << result.error_text;
    for (const std::string& s : texts.Statements())
      if (s.find("STKPrice") != std::string::npos) store_writes.push_back(s);
  }
  ASSERT_EQ(store_writes.size(), 1u);
  EXPECT_EQ(store_writes[0].rfind("IF EXISTS ( SELECT", 0), 0u) << store_writes[0];
  for (db::Connection* c : {&HeadOfficeDB(), &StoreDB()})
    EXPECT_EQ(Rows(*c, "SELECT Branch, StockCode, PriceCode, Excl FROM STKPrice"), "02|S1|P1|10");
}

INSTANTIATE_TEST_SUITE_P(Global, VariantCheckTest, BothEngines(), EngineParamName);
INSTANTIATE_TEST_SUITE_P(Ranging, RangingEdgeTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
