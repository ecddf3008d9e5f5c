// The credit note that company A parks for B's return, through A's
// head-office pass: the line arithmetic (cases as data, quantities above 1),
// the refusals, and one credit note however often the row comes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/documents/group_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

// B's return 5 to A at head office, without lines; A's debtor B01 (a group
// account) and A's item S1.
constexpr const char* kReturn =
    "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo, DocNo, TaxIndicator, DocTax, DocTotalExcl, "
    "DocTotalIncl) VALUES ('B01','B01','A01','STKRTD',5,'RET-5','{I}',30,200,230);";
constexpr const char* kLine =
    "INSERT INTO STKGRVDetl (CO, Branch, Account, TxTp, GRVNo, LineNo, StockCode, LinkCode, Description1, RecvQty, "
    "RecvPrice, RecvTax, LinkQty, RecvTaxCode, TaxRate) VALUES ";
constexpr const char* kDebtorAndItem =
    "INSERT INTO DEBMaster (CO, Branch, Account, Name, GroupCode, VATNumber) VALUES ('A01','A01','B01','Company B',"
    "'GRP','VAT-B');"
    "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, AvgCostExcl, AvgCostIncl) VALUES "
    "('A01','A01','S1','',40,46),('A01','A01','S3','',9.875,11.25),('A01','A01','S4','',9.625,11);";

class CreditNoteFixture : public GroupTest {
 protected:
  int64_t CreditRow() {
    return Insert(
        HeadOfficeDB(),
        {.TxTp = "GSMCRN", .StockCode = "STKRTD", .Account = "A01", .DocNo = "5", .Text1 = "B01", .Text2 = "B01"});
  }
  static std::string Return(const std::string& indicator) {
    std::string sql = kReturn;
    sql.replace(sql.find("{I}"), 3, indicator);
    return sql;
  }
  std::string Parked() {
    return Store("SELECT (SELECT COUNT(*) FROM POSParkHeader), (SELECT COUNT(*) FROM POSParkDetails)");
  }
};

class CreditNoteTest : public EngineTest<CreditNoteFixture> {};

struct LineCase {
  const char* name;
  const char* indicator;  // the return's TaxIndicator
  const char* line;       // StockCode, RecvQty, RecvPrice, RecvTax
  const char* expected;   // PriceExcl|PriceIncl|LineTotal|LineTotalExcl|LineTotalIncl|CostExcl|TotalCostExcl|
                          // TotalCostIncl|Profit
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// RecvTax is the VAT of the whole line: the unit prices share it out over
// the quantity.
const LineCase kLines[] = {
    {"InclusiveOfTwo", "I", "'S1',2,115,30", "100|115|230|200|230|40|80|92|120"},
    {"ExclusiveOfTwo", "E", "'S1',2,115,30", "115|130|230|230|260|40|80|92|150"},
    {"InclusiveOfOne", "I", "'S1',1,115,15", "100|115|115|100|115|40|40|46|60"},
    {"ItemNotStocked", "I", "'S2',4,10,4", "9|10|40|36|40|0|0|0|36"},
    // Profits of a real half (0.125 and 0.375 are exact): halves to even.
    {"ProfitRoundedHalvesToEven", "E", "'S3',1,10,0", "10|10|10|10|10|9.875|9.875|11.25|0.12"},
    {"ProfitHalfRoundedUpToEven", "E", "'S4',1,10,0", "10|10|10|10|10|9.625|9.625|11|0.38"},
    {"ThirdsOfTheVAT", "I", "'S2',3,10,1", "9.66666666666667|10|30|29|30|0|0|0|29"},
};

class CreditNoteLineTest : public EngineCaseTest<CreditNoteFixture, LineCase> {};

TEST_P(CreditNoteLineTest, PricesTotalsAndProfit) {
  const LineCase& c = GetParam();
  Exec(hq_db, Return(c.indicator) + kLine + "('B01','B01','A01','STKRTD',5,1," +
                  std::string(c.line).insert(std::string(c.line).find(','), ",'','Item'") + ",1,'S',15);");
  Exec(store_db, kDebtorAndItem);
  const int64_t id = CreditRow();
  ProcessRemoteTriggers();
  EXPECT_EQ(Outcome(HeadOfficeDB(), id), "9|");
  EXPECT_EQ(Store("SELECT PriceExcl, PriceIncl, LineTotal, LineTotalExcl, LineTotalIncl, CostExcl, TotalCostExcl, "
                  "TotalCostIncl, Profit FROM POSParkDetails"),
            c.expected);
  EXPECT_EQ(Store("SELECT VATIndicator FROM POSParkDetails"), c.indicator);
}

INSTANTIATE_TEST_SUITE_P(Lines, CreditNoteLineTest, OnBothEngines(kLines), EngineCaseName());

struct Refusal {
  const char* name;
  const char* hq;     // after the return's header
  const char* store;  // after A's debtor and item
  const char* group;  // company parameter CO 64
  const char* text;   // ReturnMsg of the failed row
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal kRefusals[] = {
    {"NoReturnAtHeadOffice", "DELETE FROM STKGRVHead;", "", "GRP", "STKGRVHead Record NOT Found"},
    {"ReturnWithoutLines", "DELETE FROM STKGRVDetl;", "", "GRP", "STKGRVDetl Record NOT FOUND: A01-A01-5-STKRTD"},
    {"DebtorMissing", "", "DELETE FROM DEBMaster;", "GRP", "Debtor NOT FOUND : B01"},
    {"DebtorOfAnotherGroup", "", "UPDATE DEBMaster SET GroupCode = 'OTHER';", "GRP",
     "Supplier is NOT SET As an InterCompany Group: OTHER"},
    {"BlankGroupCodesAreNoSisters", "", "UPDATE DEBMaster SET GroupCode = '';", "",
     "Supplier is NOT SET As an InterCompany Group: "},
    {"NumberParkedForAnotherSister", "",
     "INSERT INTO POSParkHeader (CO, Branch, TxTp, DocNo, Account) VALUES ('A01','A01','ICOCRN','5','C01');", "GRP",
     "[GSMCRN] - ICOCRN 5 No. 5 (C01 0) is held already for a document this server did not book; not booked for "
     "B01/B01 STKRTD A01 5 (230 1 line #cff3c3007304bc74)"},
};

class CreditNoteRefusalTest : public EngineCaseTest<CreditNoteFixture, Refusal> {};

TEST_P(CreditNoteRefusalTest, ParksNothing) {
  const Refusal& r = GetParam();
  Exec(hq_db, Return("I") + kLine + "('B01','B01','A01','STKRTD',5,1,'S1','','Item',2,115,30,2,'S',15);" + r.hq);
  Exec(store_db, std::string(kDebtorAndItem) + r.store);
  ParameterList[0].ParamValue = r.group;
  const std::string before = Parked();
  const int64_t id = CreditRow();
  ProcessRemoteTriggers();
  EXPECT_EQ(Outcome(HeadOfficeDB(), id), std::string("2|") + r.text);
  EXPECT_EQ(Parked(), before);
}

INSTANTIATE_TEST_SUITE_P(Refusals, CreditNoteRefusalTest, OnBothEngines(kRefusals), EngineCaseName());

TEST_P(CreditNoteTest, OneCreditNoteWithTheReturnsReference) {
  Exec(hq_db, Return("E") + kLine + "('B01','B01','A01','STKRTD',5,1,'S1','','Item',2,115,30,2,'S',15)," +
                  "('B01','B01','A01','STKRTD',5,2,'S9','L','Other',1,10,1.5,1,'S',15);" +
                  "UPDATE STKGRVHead SET DocNo = '12345678901234567890';");
  Exec(store_db, kDebtorAndItem);
  const int64_t id = CreditRow();
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    ProcessRemoteTriggers();
    EXPECT_EQ(Outcome(HeadOfficeDB(), id), "9|");
    EXPECT_EQ(Parked(), "1|2");
    Reopen(HeadOfficeDB());
  }
  EXPECT_EQ(Store("SELECT Reference, ReturnInvoice, VATNumber, TotalCostExcl, TotalCostIncl, Profit, DetailLines, "
                  "SourceBranch, Dispatch, UnAllocated, OnlineAccount, DTOUser, DTOMacID, TranTime FROM POSParkHeader"),
            "12345678901234567890|123456789012345|VAT-B|80|92|160|2|A01|N|N|N|SYSTEM|TESTPC|14:05:09");
  EXPECT_EQ(Store("SELECT CO, Branch, DocNo, Account, LineNo, LinkCode, Description1, LinkQty, VATCode, VATRate, AP, "
                  "DrCr, Text1, SourceBranch FROM POSParkDetails ORDER BY LineNo"),
            "A01|A01|5|B01|1||Item|2|S|15|7|C||;A01|A01|5|B01|2|L|Other|1|S|15|7|C||");
}

// Every column of the parked row not drawn from a source holds 0 or an empty
// text (or NULL); a column the insert leaves holds the table's default, which
// on the embedded engine is the odd one SetOddDefaults gave it.
void ExpectRestZeroOrEmpty(db::Connection& c, const std::string& table, const std::vector<std::string>& drawn,
                           bool odd_defaults) {
  const std::vector<std::string>& left = LeftOutColumns("stkrtd_Create_CRN", table);
  const db::ResultSet rs = c.Query("SELECT * FROM " + table);
  ASSERT_EQ(rs.RowCount(), 1u) << table;
  for (size_t i = 0; i < rs.ColumnCount(); ++i) {
    const std::string& name = rs.Columns()[i];
    const db::Field f = rs.Get(0, i);
    if (SameText(name, "RecID") || f.IsNull()) continue;
    bool from_source = false, unwritten = false;
    for (const std::string& d : drawn) from_source = from_source || SameText(d, name);
    for (const std::string& l : left) unwritten = unwritten || SameText(l, name);
    if (from_source) continue;
    if (unwritten && odd_defaults)
      EXPECT_TRUE(f.AsString() == "7" || f.AsString() == "default") << table << "." << name << " = " << f.AsString();
    else
      EXPECT_TRUE(f.AsString() == "0" || f.AsString().empty()) << table << "." << name << " = " << f.AsString();
  }
}

std::vector<std::string> Drawn(db::Connection& c, const std::string& sql) { return c.Query(sql).Columns(); }

// The parked credit note against its sources, every source column holding a
// value of its own: the return's header and line at head office, A's debtor
// and item in the store.
TEST_P(CreditNoteTest, EveryParkedColumnFromItsSource) {
  Exec(hq_db, Return("I") + kLine + "('B01','B01','A01','STKRTD',5,1,'S1','','Item',2,115,30,2,'S',15);");
  Exec(store_db, kDebtorAndItem);
  VaryRows(HeadOfficeDB(), "STKGRVHead", "", {"CO", "Branch", "Account", "TxTp", "GRVNo", "TaxIndicator"});
  VaryRows(HeadOfficeDB(), "STKGRVDetl", "", {"CO", "Branch", "Account", "TxTp", "GRVNo", "StockCode", "LinkCode"}, 1);
  VaryRows(StoreDB(), "DEBMaster", "", {"CO", "Branch", "Account", "GroupCode"}, 2);
  VaryRows(StoreDB(), "STKMaster", "StockCode = 'S1'", {"CO", "Branch", "StockCode", "LinkCode"}, 3);
  // Defaults of their own, so that a column the insert drops shows below
  // (the server's tables keep theirs).
  if (!OnServer())
    for (const char* table : {"POSParkHeader", "POSParkDetails"}) SetOddDefaults(StoreDB(), table);
  const int64_t id = CreditRow();
  ProcessRemoteTriggers();
  ASSERT_EQ(Outcome(HeadOfficeDB(), id), "9|");

  // The item's costs and the line's quantity, as the store and head office hold them.
  const std::string cost_excl = Store("SELECT AvgCostExcl FROM STKMaster WHERE StockCode = 'S1'");
  const std::string cost_incl = Store("SELECT AvgCostIncl FROM STKMaster WHERE StockCode = 'S1'");
  const std::string qty = HeadOffice("SELECT RecvQty FROM STKGRVDetl");
  const std::string price_excl = "(RecvPrice - RecvTax * 1.0 / RecvQty)";
  const std::string line =
      "SELECT 'A01' AS CO, 'A01' AS Branch, 'ICOCRN' AS TxTp, GRVNo AS DocNo, 'B01' AS Account, LineNo, StockCode, "
      "LinkCode, Description1, Description2, LinkQty, RecvQty AS Quantity, RecvPrice AS Price, " +
      price_excl + " AS PriceExcl, RecvPrice AS PriceIncl, RecvTax AS LineVAT, RecvQty * RecvPrice AS LineTotal, " +
      "RecvQty * " + price_excl + " AS LineTotalExcl, RecvQty * RecvPrice AS LineTotalIncl, RecvTaxCode AS VATCode, " +
      "TaxRate AS VATRate, 'I' AS VATIndicator, " + cost_excl + " AS CostExcl, " + cost_incl + " AS CostIncl, " +
      "RecvQty * " + cost_excl + " AS TotalCostExcl, RecvQty * " + cost_incl + " AS TotalCostIncl, " +
      "ROUND(RecvQty * " + price_excl + " - RecvQty * " + cost_excl + ", 2) AS Profit, 'C' AS DrCr, '7' AS AP " +
      "FROM STKGRVDetl";
  ExpectSameRow(HeadOfficeDB(), line, StoreDB(), "SELECT * FROM POSParkDetails", {});
  const std::string header =
      "SELECT Account AS CO, Account AS Branch, 'ICOCRN' AS TxTp, GRVNo AS DocNo, 'B01' AS Account, "
      "DocNo AS Reference, substr(DocNo, 1, 15) AS ReturnInvoice, TaxIndicator AS VATIndicator, DocTax AS TotalVAT, "
      "DocTotalExcl AS TotalExcl, DocTotalIncl AS TotalIncl, DocTotalIncl AS TotalTaxable, " +
      // (as numbers of the server's exact type: its whole-number literals are 32 bits)
      std::string("CAST(") + qty + " AS NUMERIC) * " + cost_excl + " AS TotalCostExcl, CAST(" + qty +
      " AS NUMERIC) * " + cost_incl + " AS TotalCostIncl, " + "(SELECT ROUND(RecvQty * " + price_excl +
      " - RecvQty * " + cost_excl + ", 2) FROM STKGRVDetl) AS Profit, " +
      "'Inter-Company Return' AS Details, 1 AS DetailLines, 'A01' AS SourceBranch, 'C' AS DrCr, 'N' AS Dispatch, "
      "'N' AS UnAllocated, 'N' AS InUse, 'N' AS OnlineAccount, 'SYSTEM' AS DTOUser, 'TESTPC' AS DTOMacID, "
      "'14:05:09' AS TranTime, '14:05:09' AS DTOTime, '7' AS AP FROM STKGRVHead";
  const std::string debtor =
      "SELECT Name, BusAddress1 AS Address1, BusAddress2 AS Address2, BusAddress3 AS Address3, "
      "BusAddress4 AS Address4, Contact, Telephone, Fax, VATNumber FROM DEBMaster";
  ExpectSameRow(HeadOfficeDB(), header, StoreDB(), "SELECT * FROM POSParkHeader", {});
  ExpectSameRow(StoreDB(), debtor, StoreDB(), "SELECT * FROM POSParkHeader", {});

  // The day and warehouse stamps, one for the note; the rest 0 or empty.
  EXPECT_EQ(Store("SELECT COUNT(*) FROM POSParkHeader h JOIN POSParkDetails d ON d.TranDate = h.TranDate "
                  "AND d.Wh = h.WH AND h.DTODate = h.TranDate WHERE h.TranDate <> ''"),
            "1");
  const std::vector<std::string> stamps = {"TranDate", "DTODate", "WH"};
  std::vector<std::string> drawn = Drawn(HeadOfficeDB(), line);
  drawn.insert(drawn.end(), stamps.begin(), stamps.end());
  ExpectRestZeroOrEmpty(StoreDB(), "POSParkDetails", drawn, !OnServer());
  drawn = Drawn(HeadOfficeDB(), header);
  for (const std::string& c : Drawn(StoreDB(), debtor)) drawn.push_back(c);
  drawn.insert(drawn.end(), stamps.begin(), stamps.end());
  ExpectRestZeroOrEmpty(StoreDB(), "POSParkHeader", drawn, !OnServer());
}

INSTANTIATE_TEST_SUITE_P(Documents, CreditNoteTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
