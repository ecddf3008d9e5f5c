/*
 * Breaks head office's tables one at a time and checks how ranging and de-ranging report the read
 * that fails. The first suite runs RangeStockItem against a dropped table or renamed column and
 * expects the failing step's text, then the database's message, in RangeRequest.ErrorText, with no
 * trigger, audit or store item written. The second calls tvorg_FindStockItem directly and tells
 * its three answers from a lost link, which is thrown. Both depend on the shared RangeRequest,
 * which carries the error text and the found RecID out of the calls.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/globals.h"
#include "core/strings.h"
#include "globalstock/ranging.h"
#include "tests/globalstock/ranging_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo {
namespace {

// A read that fails at head office: the ranging fails with the step's text
// and the database's message, and writes nothing.
struct ReadErrorCase {
  const char* name;
  const char* item;
  // 1 ranges the item and 3 de-ranges it.
  int64_t mode;
  const char* hq;  // run at head office before the ranging
  // Only the start of the error text; a carriage return and the database's own message must follow
  // it.
  const char* text;
  bool raised = false;  // raised again (after ErrorText has the text)
};

void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }

// Dropping a table fails the first read of it, while renaming a column fails only a read that uses
// it. That is how ParentRows gets past the first read of GSMMaster, and RangedRows past the lookup
// in STKMaster. The cases that insert a branch row first need it: without one the lookup would
// find nothing, and neither the refresh nor the de-range reads would be reached.
const ReadErrorCase kReadErrors[] = {
    {"GlobalMaster", "S1", 1, "DROP TABLE GSMMaster", "SQL Error Reading GSMMaster : "},
    {"ParentRows", "P1", 1, "ALTER TABLE GSMMaster RENAME COLUMN Units TO Unitz", "SQL Error Reading GSMMASTER : "},
    {"TargetLookup", "S1", 1, "DROP TABLE STKMaster", "[tvorg_FindStockItem] SQL Error on Table: STKMaster :-"},
    {"RangedRows", "S1", 1,
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES ('A','02','S1','');"
     "ALTER TABLE STKMaster RENAME COLUMN Units TO Unitz",
     "[tvorg_Update_Ranged_Items] SQL Error on Table: STKMaster :-"},
    {"Price", "S1", 1, "DROP TABLE GSMPrice", "[tvorg_AddPrice] SQL Error on Table: GSMPrice :-"},
    {"Barcodes", "S1", 1, "DROP TABLE GSMAltBarcodes", "[tvorg_AddAltBarcodes] SQL Error on Table: GSMAltBarcodes :-"},
    {"KitLines", "S1", 1, "DROP TABLE GSMKitMaster", "[tvorg_RangeKitItems] SQL Error on Table: GSMKitMaster :-"},
    {"SplitCodes", "S1", 1, "DROP TABLE GSMMstSplitCodes",
     "[tvorg_RangeSplitCodes] SQL Error on Table: GSMMstSplitCodes :-"},
    {"DeRangeItem", "S1", 3,
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES ('A','02','S1','');"
     "ALTER TABLE STKMaster RENAME COLUMN Description1 TO Descr",
     "[tvorg_Update_Ranged_Items] SQL Error on Table: STKMaster :-"},
    {"DeRangeTransactions", "S1", 3,
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES ('A','02','S1','');DROP TABLE STKTxan",
     "[tvorg_FindTxans] SQL Error on Table: STKTxan :-"},
    {"DeRangeOnHand", "S1", 3,
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES ('A','02','S1','');DROP TABLE STKBalance",
     "[tvorg_GetOnHand] SQL Error on Table: STKBalance :-", true},
};

class RangingReadErrorFixture : public test::RangingTest {
 protected:
  void SetUp() override {
    RangingTest::SetUp();
    if (IsSkipped()) return;
    // A kit with split codes, a price and a barcode; a parent with one more row.
    GlobalItem("S1", "", "K", "SplitCodeItem='Y'");
    GlobalItem("P1", "", "P");
    GlobalItem("P1", "L1", "N", "Units='2'");
    Exec(hq_db,
         "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl) VALUES ('S1','','P1',5);"
         "INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode) VALUES ('S1','','600');"
         "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitQty) VALUES ('S1','C1',1);"
         "INSERT INTO GSMMstSplitCodes (StockCode, SplitCode) VALUES ('S1',1);");
  }
};

class RangingReadErrorTest : public test::EngineCaseTest<RangingReadErrorFixture, ReadErrorCase> {};

TEST_P(RangingReadErrorTest, FailsWithTheDatabaseMessageAndWritesNothing) {
  const ReadErrorCase& c = GetParam();
  // Run after SetUp has filled the tables, since its inserts would fail on a dropped or renamed
  // one.
  Exec(hq_db, c.hq);
  const std::string store_before = Items(StoreDB());
  RangeInput input = Range(c.item, c.mode);
  // In the raised case the exception leaves no result to inspect, so the checks below read the
  // text from RangeRequest, which is filled before the throw.
  if (c.raised) {
    EXPECT_THROW(RangeStockItem(input, RangeRequest), db::DbError);
  } else {
    const RangeResult result = RangeStockItem(input, RangeRequest);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error_text, RangeRequest.ErrorText);
  }
  const std::string& text = RangeRequest.ErrorText;
  EXPECT_TRUE(StartsWith(text, std::string(c.text) + "\r")) << text;
  // The extra 1 is the carriage return: a text of 30 characters needs at least 32 in all, so that
  // something of the database's message is there.
  EXPECT_GT(text.size(), std::string(c.text).size() + 1) << "no database message";
  EXPECT_EQ(Items(StoreDB()), store_before);
  EXPECT_EQ(Count(HeadOfficeDB(), "SvrTrig") + Count(HeadOfficeDB(), "SysAudit"), 0);
}

INSTANTIATE_TEST_SUITE_P(Reads, RangingReadErrorTest, test::OnBothEngines(kReadErrors), test::EngineCaseName());

class FindStockItemTest : public test::EngineTest<test::RangingTest> {};

TEST_P(FindStockItemTest, TellsFoundNotFoundAndErrorApart) {
  // A database made before the unique key of STKMaster may hold doubles.
  Exec(hq_db, "DROP INDEX UX_STKMaster");
  // Two rows with the same key: the lookup must still answer found, and settle on the lower RecID.
  Exec(hq_db, "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES ('A','02','S1','L'),('A','02','S1','L')");
  const int64_t first = HeadOfficeDB().Query("SELECT MIN(RecID) AS id FROM STKMaster").Get(0, "id").AsInteger();

  EXPECT_EQ(tvorg_FindStockItem(RangeRequest, "A", "02", "S1", "L"), FindResult::kFound);
  EXPECT_EQ(RangeRequest.RecID, first);
  // Cleared so that a lookup that finds nothing but still sets RecID would show up below.
  RangeRequest.RecID = 0;
  // The link code has to match exactly; a blank one does not stand for any link, so the rows under
  // L are not found.
  for (const char* link : {"", "M"})
    EXPECT_EQ(tvorg_FindStockItem(RangeRequest, "A", "02", "S1", link), FindResult::kNotFound);
  EXPECT_EQ(tvorg_FindStockItem(RangeRequest, "A", "01", "S1", "L"), FindResult::kNotFound);
  EXPECT_EQ(RangeRequest.RecID, 0);
  EXPECT_EQ(RangeRequest.ErrorText, "");

  // A lost link is nobody's fault: raised, never an answer.
  db::FaultInjector::Arm({.at = 1, .kind = db::DbErrorKind::kLinkLost, .target = db::ConnectionRole::kHeadOffice});
  // Written out instead of EXPECT_THROW because the exception itself is examined: it must count as
  // an outage.
  try {
    tvorg_FindStockItem(RangeRequest, "A", "02", "S1", "L");
    ADD_FAILURE() << "no exception";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsOutage());
  }
  // The fault has to be disarmed and the link restored first, or the DROP TABLE below would meet a
  // closed connection.
  db::FaultInjector::Disarm();
  ReconnectClosed();

  Exec(hq_db, "DROP TABLE STKMaster");
  // A failed statement on a working link is returned as kError with its text, unlike the lost link
  // above, and it leaves no RecID behind.
  EXPECT_EQ(tvorg_FindStockItem(RangeRequest, "A", "02", "S1", "L"), FindResult::kError);
  EXPECT_TRUE(StartsWith(RangeRequest.ErrorText, "[tvorg_FindStockItem] SQL Error on Table: STKMaster :-\r"))
      << RangeRequest.ErrorText;
  EXPECT_EQ(RangeRequest.RecID, 0);
}

INSTANTIATE_TEST_SUITE_P(Reads, FindStockItemTest, test::BothEngines(), test::EngineParamName);

}  // namespace
}  // namespace tarvo
