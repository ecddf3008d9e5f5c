// What a failed global download writes into its trigger row, through the
// head-office pass: a read error carries the database's message (never "not
// found", never a success), a failed batch its own text, and the keys follow
// where the row's text takes the handler's.
#include <gtest/gtest.h>

#include "core/strings.h"
#include "core/triggers/passes.h"
#include "tests/globalstock/gsm_fixture.h"

namespace tarvo::test {
namespace {

// Runs failed downloads from a table of cases: each case breaks one table, queues one head-office
// trigger row, runs the pass and reads that same row back. A read failure is provoked by dropping
// the table at head office, a write failure by recreating the store's copy with too few columns.
// The stored message is matched by its beginning and its end, so the database's own wording in
// between stays free. Some cases also query the store to prove that the failed download left no
// rows there.
struct TextCase {
  const char* name;
  const char* txtp;
  const char* keys;
  const char* hq;      // head-office set-up
  const char* store;   // store set-up
  const char* starts;  // the row's ReturnMsg begins ...
  const char* ends;    // ... and ends so
  // A query on GSMMaster shows that an item whose kit lines or split codes could not be read was
  // not written either; one on SysAudit shows that a failed batch left no audit row.
  const char* check;   // store query whose result must be empty afterwards ("" none)
};

// The expected "no such table" is SQLite's wording, so these cases hold only on that engine.
const TextCase kTexts[] = {
    {"ItemReadError", "STKMS", "StockCode=S1;LinkCode=01", "DROP TABLE GSMMaster;", "",
     "[gsmms_GetSourceData] - ERROR Reading GSMMaster - [S1] Link[01]\rno such table", "", ""},
    {"KitLinesReadErrorFailsTheItem", "STKMS", "StockCode=K1",
     "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, KitFunction) VALUES ('K1','','K','1');"
     "DROP TABLE GSMKitMaster;",
     "", "ERROR Reading GSMKitMaster - [K1] Link[]\rno such table", "", "SELECT * FROM GSMMaster"},
    {"SplitCodesReadErrorFailsTheItem", "STKMS", "StockCode=K1",
     "INSERT INTO GSMMaster (StockCode, LinkCode, SplitCodeItem) VALUES ('K1','','Y');"
     "DROP TABLE GSMMstSplitCodes;",
     "", "ERROR Reading GSMMstSplitCodes - [K1] Link[]\rno such table", "", "SELECT * FROM GSMMaster"},
    {"ItemBatchFails", "STKMS", "StockCode=S1", "INSERT INTO GSMMaster (StockCode, LinkCode) VALUES ('S1','');",
     "DROP TABLE GSMMaster; CREATE TABLE GSMMaster (RecID INTEGER, StockCode TEXT, LinkCode TEXT);",
     "[STKMS] - SQL Error\r", "", "SELECT * FROM SysAudit"},
    {"PriceReadError", "STKSP", "StockCode=S1;LinkCode=L1;PriceCode=P1", "DROP TABLE GSMPrice;", "",
     "SQL Error reading GSMPrice\rno such table", "", ""},
    {"PriceStoreReadIsPartOfTheWrite", "STKSP", "StockCode=S1;LinkCode=L1;PriceCode=P1",
     "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl) VALUES ('S1','L1','P1',1);",
     "DROP TABLE GSMPrice; CREATE TABLE GSMPrice (RecID INTEGER, StockCode TEXT, LinkCode TEXT, PriceCode TEXT);",
     "[STKSP] - SQL Error\r", "", "SELECT * FROM SysAudit"},
    {"BarcodeReadError", "STKAB", "StockCode=S1;LinkCode=L1", "DROP TABLE GSMAltBarcodes;", "",
     "[STKAB] SQL Error Reading GSMAltBarcodes : S1/L1\rno such table", "StockCode : S1 - LinkCode : L1", ""},
    {"BarcodeWriteFails", "STKAB", "StockCode=S1;LinkCode=L1",
     "INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode) VALUES ('S1','L1','1');",
     "DROP TABLE GSMAltBarcodes; CREATE TABLE GSMAltBarcodes (StockCode TEXT, LinkCode TEXT);", "SQL Error\r",
     "StockCode : S1 - LinkCode : L1", ""},
    {"AltStockCodesReadError", "STKAST", "StockCode=S1;LinkCode=L1", "DROP TABLE GSMAltStockCodes;", "",
     "[STKAST] SQL Error Reading GSMAltStockCodes: S1/L1\rno such table", "StockCode : S1 - LinkCode : L1", ""},
    {"SuppliersWriteFails", "STKASA", "StockCode=S1",
     "INSERT INTO GSMAltSuppliers (StockCode, Account) VALUES ('S1','A1');",
     "DROP TABLE GSMAltSuppliers; CREATE TABLE GSMAltSuppliers (StockCode TEXT, LinkCode TEXT);", "SQL Error\r",
     "StockCode : S1", ""},
    {"BrandsWriteFails", "STKBRD", "StockCode=S1", "INSERT INTO GSMBrands (BrandID) VALUES ('B1');",
     "DROP TABLE GSMBrands; CREATE TABLE GSMBrands (BrandID TEXT);", "SQL Error\r", "StockCode : S1", ""},
    {"UnitsReadError", "STKUOM", "StockCode=S1", "DROP TABLE GSMUOMUnits;", "",
     "SQL Error Reading [GSMUOMUnits] : no such table", "StockCode : S1", ""},
    {"PackSizeReadErrorIsNoSuccess", "STKPS", "StockCode=P6", "DROP TABLE GSMPack;", "",
     "ERROR - GSM Stock Pack Size NOT processed : P6", "", ""},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase; without it a failing case is printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class GlobalTextTest : public GlobalStockTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(GlobalTextTest, TheRowSaysWhy) {
  const TextCase& c = GetParam();
  if (*c.hq) Exec(hq_db, c.hq);
  if (*c.store) Exec(store_db, c.store);
  // Must come before the insert, which builds the row from RemoteTrigger. With
  // "StockCode=S1;LinkCode=L1;PriceCode=P1" the first two keys go through SetTrigger and P1 is set
  // separately.
  SetGlobalTrigger(c.txtp, c.keys);
  const int64_t id = InsertGlobalTrigger();

  ProcessRemoteTriggers();

  const StoredTrigger t = ReadTrigger(HeadOfficeDB(), id);
  EXPECT_EQ(t.Status, "2");
  EXPECT_TRUE(StartsWith(t.ReturnMsg, c.starts)) << t.ReturnMsg;
  const std::string ends = c.ends;
  // The size test comes first because the subtraction is unsigned: a 5-character message against
  // the 14 of "StockCode : S1" would wrap round and make compare throw. An empty ending matches
  // every message.
  EXPECT_TRUE(t.ReturnMsg.size() >= ends.size() &&
              t.ReturnMsg.compare(t.ReturnMsg.size() - ends.size(), ends.size(), ends) == 0)
      << t.ReturnMsg;
  EXPECT_EQ(t.ReturnMsg.find("not Found"), std::string::npos) << t.ReturnMsg;
  if (*c.check) {
    EXPECT_EQ(StoreRows(c.check), "");
  }
}

// The case name becomes part of the test's name, so names in the table must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Global, GlobalTextTest, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarvo::test
