// A statement error reading the buyer's item fails the row with the
// database's reason and books nothing: the voucher's item check and item
// read, and the credit note's cost read (where "not found" would take the
// seller's item values or zero costs).
#include <gtest/gtest.h>

#include "tests/documents/grv_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::test {
namespace {

// The store's STKMaster as a view whose rows of branch {B} fail to read (the
// overflow is computed row by row, never folded into a constant).
constexpr const char* kFailingItems =
    "ALTER TABLE STKMaster RENAME TO STKMaster0;"
    "CREATE VIEW STKMaster AS SELECT *, CASE WHEN Branch = '{B}' THEN abs(-9223372036854775807 - 1 + 0 * length(Branch)) END AS Boom "
    "FROM STKMaster0;";

struct ItemRead {
  const char* name;
  bool voucher;       // GSMGRV at B01, else GSMCRN at A01
  const char* shstk;  // the shared stock branch
  const char* items;  // more store rows before the view
  const char* fails;  // the branch whose items fail to read
  const char* outcome;
};
void PrintTo(const ItemRead& c, std::ostream* os) { *os << c.name; }

const ItemRead kReads[] = {
    {"VoucherItemCheck", true, "B01",
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES ('B01','B01','G1','');", "B01",
     "2|[stkgrv_Check_Item] SQL Error Reading STKMaster: integer overflow"},
    // The check looks where the item is read, under the shared stock branch:
    // it meets the error first.
    {"VoucherItemRead", true, "X",
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES ('B01','B01','G1',''),('B01','X','S1','');", "X",
     "2|[stkgrv_Check_Item] SQL Error Reading STKMaster: integer overflow"},
    {"CreditNoteCosts", false, "A01",
     "INSERT INTO DEBMaster (CO, Branch, Account, Name, GroupCode) VALUES ('A01','A01','B01','Company B','GRP');"
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, AvgCostExcl) VALUES ('A01','A01','S1','',40);",
     "A01", "2|SQL Error on Table: STKMaster :-\rinteger overflow"},
};

class ItemReadTest : public EngineCaseTest<GrvTest, ItemRead> {};

TEST_P(ItemReadTest, AStatementErrorFailsTheRow) {
  const ItemRead& c = GetParam();
  std::string view = kFailingItems;
  view.replace(view.find("{B}"), 3, c.fails);
  int64_t id = 0;
  if (c.voucher) {
    At("B01");
    Exec(hq_db, ForType(kSale, "POSASL") + kGlobalItem);
    Exec(store_b_db, std::string(kBuyer) + c.items + view);
    id = VoucherRow();
  } else {
    Exec(hq_db,
         "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo, DocNo, TaxIndicator, DocTax, DocTotalExcl, "
         "DocTotalIncl) VALUES ('B01','B01','A01','STKRTD',5,'RET-5','I',15,100,115);"
         "INSERT INTO STKGRVDetl (CO, Branch, Account, TxTp, GRVNo, LineNo, StockCode, LinkCode, Description1, "
         "RecvQty, RecvPrice, RecvTax, LinkQty, RecvTaxCode, TaxRate) VALUES "
         "('B01','B01','A01','STKRTD',5,1,'S1','','Item',1,115,15,1,'S',15);");
    Exec(store_db, std::string(c.items) + view);
    id = Insert(
        HeadOfficeDB(),
        {.TxTp = "GSMCRN", .StockCode = "STKRTD", .Account = "A01", .DocNo = "5", .Text1 = "B01", .Text2 = "B01"});
  }
  SessionContext.SHSTK = c.shstk;
  ProcessRemoteTriggers();
  // The overflow in the engine's words.
  std::string outcome = c.outcome;
  if (store_db.starts_with(kOdbcPathPrefix))
    outcome.replace(outcome.find("integer overflow"), 16,
                    "[22003] ERROR: bigint out of range;\nError while executing the query");
  EXPECT_EQ(Outcome(HeadOfficeDB(), id), outcome);
  EXPECT_EQ(Store("SELECT (SELECT COUNT(*) FROM STKGRVHead), (SELECT COUNT(*) FROM POSParkHeader), (SELECT COUNT(*) "
                  "FROM SvrBookedDoc)"),
            "0|0|0");
}

INSTANTIATE_TEST_SUITE_P(Reads, ItemReadTest, OnBothEngines(kReads), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
