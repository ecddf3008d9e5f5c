// The inter-company goods-received voucher that company B books for A's sale,
// through B's head-office pass: the voucher's rows, the checks and refusals
// (cases as data, each answered twice), the ranging of the missing global
// item, the merged lines (cases as data), and the fault sweep (the whole
// voucher or none of it, booked once).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "core/strings.h"
#include "documents/grv_lines.h"
#include "tests/documents/grv_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/server_day.h"
#include "tests/support/site_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

class GrvCreateFixture : public GrvTest {
 protected:
  void SetUp() override {
    GrvTest::SetUp();
    if (IsSkipped()) return;
    At("B01");
    day.emplace();
  }
  // A's sale D7 at head office as the upload left it; B as the buyer.
  void Sale(const std::string& txtp = "POSASL") {
    Exec(hq_db, ForType(kSale, txtp) + kGlobalItem);
    Exec(store_b_db, kBuyer);
  }
  // B's vouchers (type/supplier/document), their lines, serial numbers,
  // supplier documents and logs (with the kind), and the G1 rows of B's
  // STKMaster; not the other store's voucher of D8 (GOLD and SILV) on the site
  // of two stores.
  std::string Booked() {
    return Store(
        "SELECT (SELECT COALESCE(GROUP_CONCAT(v, ','), '') FROM (SELECT TxTp || '/' || Account || '/' || DocNo AS v "
        "FROM STKGRVHead WHERE DocNo <> 'D8' ORDER BY RecID) AS h), "
        "(SELECT COUNT(*) FROM STKGRVDetl WHERE StockCode NOT IN ('GOLD', 'SILV')), (SELECT COUNT(*) FROM "
        "STKGRVDSer), (SELECT COUNT(*) FROM STKGRVHSupp), "
        "(SELECT COALESCE(GROUP_CONCAT(GRVType), '') FROM STKGLog), "
        "(SELECT COUNT(*) FROM STKMaster WHERE StockCode = 'G1')");
  }
  std::optional<ServerDay> day;  // read before the run
};

class GrvCreateTest : public EngineTest<GrvCreateFixture> {};

TEST_P(GrvCreateTest, VoucherOfTheSale) {
  Sale();
  const int64_t id = VoucherRow();
  ProcessRemoteTriggers();
  ASSERT_EQ(Outcome(HeadOfficeDB(), id), "9|Processed Successfully");

  EXPECT_EQ(Store("SELECT CO, Branch, Account, SubAccount, TxTp, GRVNo, " + day->Sql("GRVDate") +
                  ", DocNo, DocDate, DocType, DocReference, DocTotalIncl, DocTotalExcl, DocTax, GRVTotalExcl, "
                  "GRVTotalIncl, GRVTax, GRVDiscount, CreditorPost, TaxIndicator, Currency, Rate, OrderNo, WH, "
                  "GRVStatus, CreateTime, CreateUser, CreateMacID, AuthUser, InvTotal, InvTax, SAPDocNo, PostDate, "
                  "DueDate = GRVDate, InvDate, AP, DetailLines, Version, InUse, FreeStockGRV, GRVTallyExcl, Tonnage "
                  "FROM STKGRVHead"),
            "B01|B01|A01||STKGRV|1|1|D7|2026/01/10|T|PO-77|345|300|45|300|345|45|5|N|E||0|0|W1|O|14:05:09|SYSTEM|"
            "00-11-22-33-44-55||300|45|SAP7||1|2026/01/10|7|3|1.2.3|N|N|0|0");
  // S1 merged from lines 1 and 3 with B's own item values; G1 ranged first,
  // then read from B's stock master.
  EXPECT_EQ(Store("SELECT LineNo, StockCode, LinkCode, Description1, Description2, StockType, WH, RecvQty, "
                  "RecvPrice, RecvTotal, RecvTax, RecvNetUnit, RecvNNet, TaxRate, Units, RecvTaxCode, RecvTotalIncl, "
                  "PackSize, BarCode, InvQty, InvPrice, InvTotal, InvTax, SQMBox, Cases, RebateCost, RebatenCost, "
                  "LinkQty, InvLinkQty, AP, " +
                  day->Sql("GRVDate") +
                  ", TaxIndicator, ReturnLine, SerialTrack, InvWeight, RecvWeight, ScaleItem, ScaleType, InvCases, "
                  "Status, DTOTime, DTOMacID FROM STKGRVDetl ORDER BY LineNo"),
            "1|S1||B widget|blue|N|W1|5|56|280|42|6|280|15|6|S|322|6|6001|5|56|280|42|0.5|2.5|3|1.5|30|30|7|1|E|N|Y|"
            "6.25|6.25|Y|W|0||14:05:09|00-11-22-33-44-55;"
            "2|G1||Global tea||N|W1|1|20|20|3|1|20|0|1|Z|23|||1|20|20|3|0|0|0|0|1|1|7|1|E|N||0|0|||0||14:05:09|"
            "00-11-22-33-44-55");
  // Serial numbers keep the source document's line numbers.
  EXPECT_EQ(Store("SELECT CO, Branch, Account, TxTp, GRVNo, LineNo, StockCode, Serialno, " + day->Sql("RecvDate") +
                  ", Period, ExpireDate, LinkCode, NoOfBox FROM STKGRVDSer ORDER BY LineNo"),
            "B01|B01|A01|STKGRV|1|1|S1|SN-0|1|7|||0;B01|B01|A01|STKGRV|1|3|S1|SN-1|1|7|||0");
  EXPECT_EQ(Store("SELECT CO, Branch, Account, TxTp, GRVNo, Supplier, Name, DocNo, DocTotalIncl, DocTotalExcl, DocTax, "
                  "ClaimReason, ClaimTotal FROM STKGRVHSupp"),
            "B01|B01|A01|STKGRV|1|A01|Company A|D7|345|300|45||0");
  EXPECT_EQ(Store("SELECT CO, Branch, Account, SubAccount, GRVNo, " + day->Sql("GRVDate") +
                  ", DocType, RecvDate = GRVDate, RecvTime, RecvUser, RecvMacID, PrintDate, ReconUser, AuthMacID, "
                  "PostTime, GRVType, TxTp FROM STKGLog"),
            "B01|B01|A01||1|1|T|1|14:05:09|SYSTEM|1A2B3C4D|||||G|STKGRV");
  // The ranging of G1 committed at head office and in the store.
  EXPECT_EQ(HeadOffice("SELECT CO, Branch, StockCode, Description1 FROM STKMaster"), "B01|B01|G1|Global tea");
  EXPECT_EQ(Store("SELECT CO, Branch, Description1 FROM STKMaster WHERE StockCode = 'G1'"), "B01|B01|Global tea");
  for (const char* line : {"[stkgrv_Check_GRV_Created] Checking if GRV is created", "Auto Range Stock Items",
                           "Checking if Item Exists : [S1]", "Checking if Item Exists : [G1]",
                           "[stkgrv_Read_SourceData] Auto-Range Item: [A01/A01] -G1"})
    EXPECT_TRUE(fe.Logged(line)) << line;

  // Answered again, and a second GSMGRV row for the same document: one voucher.
  Reopen(HeadOfficeDB());
  const int64_t again = VoucherRow();
  ProcessRemoteTriggers();
  EXPECT_EQ(Outcome(HeadOfficeDB(), id), "9|Processed Successfully");
  EXPECT_EQ(Outcome(HeadOfficeDB(), again), "9|Processed Successfully");
  EXPECT_EQ(Booked(), "STKGRV/A01/D7|2|2|1|G|1");
  EXPECT_TRUE(fe.Logged("GRV \"A01/D7\" has already been created. Skipping process."));
}

// Every column of the voucher's rows is written: with defaults of
// their own in B's tables, no new row keeps one but in the columns the
// inserts leave: the header's InterCO (AP and Period are 7 in the sale too;
// VoucherOfTheSale checks it).
TEST_F(GrvCreateFixture, NoVoucherColumnKeepsItsDefault) {
  const std::map<std::string, std::vector<std::string>> left = {{"STKGRVHead", {"AP", "InterCO"}},
                                                                {"STKGRVDetl", {"AP"}},
                                                                {"STKGRVDSer", {"Period"}},
                                                                {"STKGRVHSupp", {}},
                                                                {"STKGLog", {}}};
  for (const auto& [table, columns] : left) SetOddDefaults(StoreDB(), table);
  Sale();
  const int64_t id = VoucherRow();
  ProcessRemoteTriggers();
  ASSERT_EQ(Outcome(HeadOfficeDB(), id), "9|Processed Successfully");
  for (const auto& [table, columns] : left) ExpectNoOddDefaults(StoreDB(), table, columns);
}

// A document inclusive of VAT: price and totals of the voucher lines include
// it; RecvTotalIncl always does.
TEST_P(GrvCreateTest, InclusiveDocumentTakesTheInclusiveFigures) {
  Sale();
  Exec(hq_db, "UPDATE DOCHeader SET VATIndicator = 'I';");
  const int64_t id = VoucherRow();
  ProcessRemoteTriggers();
  ASSERT_EQ(Outcome(HeadOfficeDB(), id), "9|Processed Successfully");
  EXPECT_EQ(Store("SELECT StockCode, RecvQty, RecvPrice, RecvTotal, RecvNNet, InvPrice, InvTotal, RecvTax, "
                  "RecvTotalIncl, TaxIndicator FROM STKGRVDetl ORDER BY LineNo"),
            "S1|5|64.4|322|322|64.4|322|42|322|I;G1|1|23|23|23|23|23|3|23|I");
  EXPECT_EQ(Store("SELECT TaxIndicator FROM STKGRVHead"), "I");
}

// The items are looked for, read and ranged under the shared stock branch:
// S1 kept there counts as present and its line takes that item's values; the
// stale S1 of the trigger's branch is not read, and G1 is ranged there.
TEST_P(GrvCreateTest, ItemsOfTheSharedStockBranch) {
  Sale();
  Exec(store_b_db,
       "INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamValue) VALUES "
       "('B01','X','','',1,'WX');"
       "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, Description2, StockType, VATCode, "
       "PackSize, BarCode, SqmBox, SerialTrack, Units, ScaleItem, ScaleType) VALUES "
       "('B01','X','S1','','X widget','red','N','S','12','6002',0.75,'N',12,'N','N');");
  SessionContext.SHSTK = "X";
  const int64_t id = VoucherRow();
  ProcessRemoteTriggers();
  ASSERT_EQ(Outcome(HeadOfficeDB(), id), "9|Processed Successfully");
  EXPECT_EQ(Store("SELECT Branch, StockCode, Description1, VATCode FROM STKMaster ORDER BY Branch, StockCode"),
            "B01|S1|B widget|S;X|G1|Global tea|Z;X|S1|X widget|S");
  EXPECT_EQ(Store("SELECT Branch, StockCode, Description1, StockType, RecvTaxCode, TaxRate, Units, RecvNetUnit, "
                  "PackSize, BarCode, SQMBox, SerialTrack, ScaleItem, ScaleType FROM STKGRVDetl ORDER BY LineNo"),
            "X|S1|X widget|N|S|15|12|12|12|6002|0.75|N|N|N;X|G1|Global tea|N|Z|0|1|1|||0|||");
}

// A line whose item the store does not keep under the line's link code (G1
// is ranged without one) takes the item values of the sale's line.
TEST_P(GrvCreateTest, ALineWithoutTheStoresItemTakesTheSalesItemValues) {
  Sale();
  Exec(hq_db, "UPDATE DOCDetails SET LinkCode = 'P6', Description1 = 'Tea P6', VATRate = 14 WHERE StockCode = 'G1'");
  const int64_t id = VoucherRow();
  ProcessRemoteTriggers();
  ASSERT_EQ(Outcome(HeadOfficeDB(), id), "9|Processed Successfully");
  EXPECT_EQ(Store("SELECT StockCode, LinkCode FROM STKMaster WHERE StockCode = 'G1'"), "G1|");
  EXPECT_EQ(Store("SELECT StockCode, LinkCode, Description1, Description2, StockType, TaxRate, Units, PackSize, "
                  "BarCode, SQMBox, SerialTrack FROM STKGRVDetl WHERE StockCode = 'G1'"),
            "G1|P6|Tea P6||N|14|1|1|700|0|N");
}

// A voucher the store holds under the key and number the counter gives next
// (written before the counter was the branch's): the sale's voucher is
// refused with the database's reason, the held one keeps its lines alone, and
// the row answered again takes the next number.
TEST_P(GrvCreateTest, ANumberHeldUnderTheKeyIsRefusedNotMixed) {
  Sale();
  Exec(store_b_db,
       "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, DocNo, GRVNo) VALUES ('B01','B01','A01','STKGRV','D5',1);"
       "INSERT INTO STKGRVDetl (CO, Branch, Account, TxTp, GRVNo, LineNo, StockCode) VALUES "
       "('B01','B01','A01','STKGRV',1,1,'BRASS');");
  const int64_t id = VoucherRow();
  ProcessRemoteTriggers();
  const std::string outcome = Outcome(HeadOfficeDB(), id);
  EXPECT_TRUE(outcome.starts_with("2|[GSMGRV] - Failed to write the GRV : A01/D7\rSQL Error\r")) << outcome;
  EXPECT_NE(LowerCase(outcome).find("stkgrvhead"), std::string::npos) << outcome;
  EXPECT_EQ(Booked(), "STKGRV/A01/D5|1|0|0||1");
  EXPECT_EQ(Store("SELECT COUNT(*) FROM SvrBookedDoc"), "0");

  Reopen(HeadOfficeDB());
  ProcessRemoteTriggers();
  EXPECT_EQ(Outcome(HeadOfficeDB(), id), "9|Processed Successfully");
  EXPECT_EQ(Store("SELECT DocNo, GRVNo, (SELECT COUNT(*) FROM STKGRVDetl d WHERE d.GRVNo = h.GRVNo) FROM STKGRVHead h "
                  "ORDER BY GRVNo"),
            "D5|1|1;D7|2|2");
}

struct VoucherCase {
  const char* name;
  const char* source_type;  // the sale's type and the row's StockCode
  const char* text3;
  const char* store;  // B's store after the buyer's rows
  const char* hq;     // head office after the sale
  const char* group;  // company parameter CO 64
  bool zero_number;   // the number generator answers 0
  const char* outcome;
  const char* booked;  // Booked() afterwards
};
void PrintTo(const VoucherCase& c, std::ostream* os) { *os << c.name; }

const VoucherCase kVouchers[] = {
    {"Sale", "POSASL", "", "", "", "GRP", false, "9|Processed Successfully", "STKGRV/A01/D7|2|2|1|G|1"},
    {"AccountReturn", "POSACR", "", "", "", "GRP", false, "9|Processed Successfully", "STKRTD/A01/D7|2|2|1|R|1"},
    {"SupplierOfBlanks", "POSASL", "   ", "", "", "GRP", false, "9|Processed Successfully", "STKGRV/A01/D7|2|2|1|G|1"},
    {"SupplierNamed", "POSASL", "ALT",
     "INSERT INTO CRDMaster (CO, Branch, Account, Name, GroupCode) VALUES "
     "('B01','B01','ALT','Alt','GRP');",
     "", "GRP", false, "9|Processed Successfully", "STKGRV/ALT/D7|2|2|1|G|1"},
    // Recorded before contents were: the held voucher keeps the sale's values.
    {"AlreadyCreated", "POSASL", "",
     "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, DocNo, GRVNo, DocDate, DocTotalIncl, Docreference) VALUES "
     "('B01','B01','A01','STKGRV','D7',99,'2026/01/10',345,'PO-77');"
     "INSERT INTO SvrBookedDoc (CO, Branch, DocType, TargetKey, SrcCO, SrcBranch, SrcType, SrcAccount, SrcDocNo) "
     "VALUES ('B01','B01','STKGRV','A01/D7','A01','A01','POSASL','B01','D7');",
     "", "GRP", false, "9|Processed Successfully", "STKGRV/A01/D7|0|0|0||0"},
    {"AVoucherOfTheNumberNotBookedHere", "POSASL", "",
     "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, DocNo, GRVNo) VALUES ('B01','B01','A01','STKGRV','D7',99);",
     "", "GRP", false,
     "2|[GSMGRV] - STKGRV A01/D7 No. 99 (0) is held already for a document this server did not book; not booked for "
     "A01/A01 POSASL B01 D7 (2026/01/10 345 3 lines",
     "STKGRV/A01/D7|0|0|0||0"},
    {"AReturnOfTheNumberIsAnotherVoucher", "POSASL", "",
     "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, DocNo, GRVNo) VALUES ('B01','B01','A01','STKRTD','D7',99);",
     "", "GRP", false, "9|Processed Successfully", "STKRTD/A01/D7,STKGRV/A01/D7|2|2|1|G|1"},
    {"NoSerialNumbers", "POSASL", "", "", "DELETE FROM DOCSerials;", "GRP", false, "9|Processed Successfully",
     "STKGRV/A01/D7|2|0|1|G|1"},
    {"LinesAndSerialsUnderTheHeadersBranch", "POSASL", "", "",
     "UPDATE DOCHeader SET Branch = 'A09'; UPDATE DOCDetails SET Branch = 'A09'; UPDATE DOCSerials SET Branch = 'A09';",
     "GRP", false, "9|Processed Successfully", "STKGRV/A01/D7|2|2|1|G|1"},
    {"NoDocument", "POSASL", "", "", "DELETE FROM DOCHeader;", "GRP", false,
     "2|[stkgrv_Read_SourceData] \"GSMGRV\" - DocHeader Data not Found : D7", "|0|0|0||0"},
    {"NoLines", "POSASL", "", "", "DELETE FROM DOCDetails;", "GRP", false, "2|DocDetails Data not Found : D7",
     "|0|0|0||0"},
    {"UnknownSupplierStillRanges", "POSASL", "", "DELETE FROM CRDMaster;", "", "GRP", false,
     "2|[stkgrv_Read_Creditor] Supplier NOT FOUND : A01", "|0|0|0||1"},
    {"GroupCodeWithTrailingBlank", "POSASL", "", "UPDATE CRDMaster SET GroupCode = 'GRP ';", "", "GRP", false,
     "2|Supplier is NOT SET As an InterCompany Group: GRP ", "|0|0|0||1"},
    {"BlankGroupCodesAreNoSisters", "POSASL", "", "UPDATE CRDMaster SET GroupCode = '';", "", "", false,
     "2|Supplier is NOT SET As an InterCompany Group: ", "|0|0|0||1"},
    {"RangingFails", "POSASL", "", "", "DELETE FROM GSMMaster;", "GRP", false,
     "2|[A01/A01] -G1 - Range Failed: GSM Master Record NOT FOUND", "|0|0|0||0"},
    {"EveryRangingIsTried", "POSASL", "", "", "UPDATE DOCDetails SET StockCode = 'G0' WHERE LineNo = 1;", "GRP", false,
     "2|[A01/A01] -G0 - Range Failed: GSM Master Record NOT FOUND", "|0|0|0||1"},
    {"NoNumber", "POSASL", "", "", "", "GRP", true, "2|[GSMGRV] - Failed to Generate GRV Number: [B01] B01\r",
     "|0|0|0||1"},
    {"StoreRefusesTheVoucher", "POSASL", "", "DROP TABLE STKGRVHSupp; CREATE TABLE STKGRVHSupp (RecID INTEGER);", "",
     "GRP", false, "2|[GSMGRV] - Failed to write the GRV : A01/D7\rSQL Error\r", "|0|0|0||1"},
    {"VouchersUnreadable", "POSASL", "", "DROP TABLE STKGRVHead; CREATE TABLE STKGRVHead (RecID INTEGER);", "", "GRP",
     false, "2|[stkgrv_Check_GRV_Created] SQL Error Reading STKGRVHead: ", ""},
    {"SerialsUnreadable", "POSASL", "", "", "DROP TABLE DOCSerials;", "GRP", false,
     "2|[stkgrv_Read_SourceData] SQL Error Reading : DocSerials\r", "|0|0|0||0"},
    {"CreditorsUnreadable", "POSASL", "", "DROP TABLE CRDMaster;", "", "GRP", false,
     "2|[stkgrv_Read_Creditor] SQL Error Reading CRDMaster: ", "|0|0|0||1"},
};

// On a sharing site B keeps its items, vouchers and booked vouchers under
// its stock branch, and the parameters of the branch ranging writes there;
// its own branch keeps none of them.
constexpr const char* kItemsUnderStockBranch =
    "UPDATE STKMaster SET Branch = 'S2' WHERE Branch = 'B01';"
    "INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamValue) VALUES "
    "('B01','S2','','',1,'W9');";
constexpr const char* kVouchersUnderStockBranch =
    "UPDATE STKGRVHead SET Branch = 'S2' WHERE Branch = 'B01'; UPDATE SvrBookedDoc SET Branch = 'S2' WHERE Branch "
    "= 'B01';";
// On the site of two stores, B's other store (03) has booked A's sale D8 of
// GOLD x2 and SILV x3 under the stock branch beforehand: voucher 1 of the
// type, drawn from the branch's counter, with its lines and its record.
constexpr const char* kOtherStoresVoucher =
    "INSERT INTO DocNumberCounter (CO, Branch, ModCode, TxTp, LastNumber) VALUES ('B01','S2','STK','{V}',1);"
    "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, DocNo, GRVNo, DocDate, DocTotalIncl, Docreference) VALUES "
    "('B01','S2','A01','{V}','D8',1,'2026/01/09',80,'PO-03');"
    "INSERT INTO STKGRVDetl (CO, Branch, Account, TxTp, GRVNo, LineNo, StockCode, RecvQty) VALUES "
    "('B01','S2','A01','{V}',1,1,'GOLD',2),('B01','S2','A01','{V}',1,2,'SILV',3);"
    "INSERT INTO SvrBookedDoc (CO, Branch, DocType, TargetKey, TargetNo, SrcCO, SrcBranch, SrcType, SrcAccount, "
    "SrcDocNo) VALUES ('B01','S2','{V}','A01/D8','1','A01','A01','{T}','B01','D8');";

std::string VoucherType(const VoucherCase& c) { return std::string(c.source_type) == "POSASL" ? "STKGRV" : "STKRTD"; }

class GrvCreateCaseTest : public SiteCaseTest<GrvCreateFixture, VoucherCase> {
 protected:
  void SetUp() override {
    SiteCaseTest::SetUp();
    if (!IsSkipped() && Shared()) {
      ASSERT_TRUE(ShareStockAndDebtors(store_b_db, TwoStores()));
    }
  }
  // The other store's voucher rows.
  std::string OtherStores() {
    return Store(
        "SELECT 'H', Branch, Account, TxTp, GRVNo, DocNo FROM STKGRVHead WHERE DocNo = 'D8' UNION ALL SELECT 'L', "
        "Branch, Account, TxTp, GRVNo, StockCode || ' ' || RecvQty FROM STKGRVDetl WHERE StockCode IN ('GOLD', "
        "'SILV') UNION ALL SELECT 'B', Branch, TargetKey, DocType, TargetNo, SrcDocNo FROM SvrBookedDoc WHERE "
        "SrcDocNo = 'D8' ORDER BY 1, 6");
  }
  // Lines that the whole key of a voucher joins to another sale's voucher:
  // the other store's GOLD and SILV to D7's, or the sale's to D8's.
  std::string LinesOfAnotherSale() {
    return Store(
        "SELECT h.DocNo, d.StockCode FROM STKGRVHead h JOIN STKGRVDetl d ON d.CO = h.CO AND d.Branch = h.Branch AND "
        "d.Account = h.Account AND d.TxTp = h.TxTp AND d.GRVNo = h.GRVNo WHERE CASE WHEN h.DocNo = 'D8' THEN 1 ELSE "
        "0 END <> CASE WHEN d.StockCode IN ('GOLD', 'SILV') THEN 1 ELSE 0 END ORDER BY 1, 2");
  }
};

// On the site of two stores each store's voucher has a number of its own
// under the stock branch, and the other store's rows stay as they were.
TEST_P(GrvCreateCaseTest, ThroughTheHeadOfficePass) {
  const VoucherCase& c = GetParam();
  Sale(c.source_type);
  if (Shared()) Exec(store_b_db, kItemsUnderStockBranch);
  Exec(store_b_db, c.store);
  if (Shared() && std::string(c.store).find("INSERT INTO STKGRVHead") != std::string::npos)
    Exec(store_b_db, kVouchersUnderStockBranch);
  const bool neighbour = TwoStores() && *c.booked;  // a case that keeps B's vouchers readable
  std::string other_before;
  if (neighbour) {
    std::string other = ForType(kOtherStoresVoucher, c.source_type);
    for (size_t at; (at = other.find("{V}")) != std::string::npos;) other.replace(at, 3, VoucherType(c));
    Exec(store_b_db, other);
    other_before = OtherStores();
  }
  Exec(hq_db, c.hq);
  ParameterList[0].ParamValue = c.group;
  if (c.zero_number) DocumentNumbersAreZero();
  const int64_t id = VoucherRow(c.source_type, c.text3);
  for (int pass = 1; pass <= 2; ++pass) {  // answered again: still one voucher at most
    SCOPED_TRACE(pass);
    ProcessRemoteTriggers();
    const std::string outcome = Outcome(HeadOfficeDB(), id);
    EXPECT_EQ(outcome.substr(0, std::string(c.outcome).size()), c.outcome) << outcome;
    if (*c.booked) {
      EXPECT_EQ(Booked(), c.booked);
    }
    if (neighbour) {
      EXPECT_EQ(OtherStores(), other_before);
      EXPECT_EQ(LinesOfAnotherSale(), "");
      // The sale's voucher, when booked now, takes the branch's next number.
      EXPECT_EQ(Store("SELECT GRVNo FROM STKGRVHead WHERE DocNo = 'D7' AND GRVNo NOT IN (2, 99)"), "");
    }
    Reopen(HeadOfficeDB());
  }
}

INSTANTIATE_TEST_SUITE_P(Vouchers, GrvCreateCaseTest, OnEverySite(kVouchers), EngineCaseName());

// ---- the work table ----------------------------------------------------------------

struct MergeCase {
  const char* name;
  // Source lines "StockCode LinkCode Quantity Units LineTotalExcl LineTotalIncl NoOfBox" ("-" an empty link
  // code), ";" between them.
  const char* lines;
  // "StockCode/LinkCode Quantity LinkQty PriceExcl PriceIncl LineTotalExcl LineTotalIncl NoOfBox" per line.
  const char* expected;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

const MergeCase kMerges[] = {
    {"MergedInOrderOfFirstAppearance", "A - 2 6 20 23 4;B - 1 1 5 5 0;A - 3 6 30 34.5 9",
     "A/ 5 30 10 11.5 50 57.5 4;B/ 1 1 5 5 5 5 0"},
    {"ThirdsRounded", "X - 3 1 10 20 0", "X/ 3 3 3.33 6.67 10 20 0"},
    {"HalvesToEven", "X - 8 1 1 3 0", "X/ 8 8 0.12 0.38 1 3 0"},
    {"TwoLinkCodesTwoLines", "A L1 1 12 12 12 0;A L2 2 1 4 4 0;A L1 1 12 12 12 0",
     "A/L1 2 24 12 12 24 24 0;A/L2 2 2 2 2 4 4 0"},
    {"ZeroQuantityHasNoUnitPrice", "A - 2 1 10 10 0;A - -2 1 0 0 0", "A/ 0 0 0 0 10 10 0"},
    {"BlankStockCodeIsALineOfItsOwn", "- - 1 1 1 1 0;A - 1 1 2 2 0", "/ 1 1 1 1 1 1 0;A/ 1 1 2 2 2 2 0"},
};

db::ResultSet SourceLines(const std::string& spec) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  std::stringstream lines(spec);
  for (std::string line; std::getline(lines, line, ';');) {
    std::stringstream fields(line);
    std::vector<std::optional<std::string>> row;
    for (std::string f; fields >> f;) row.emplace_back(f == "-" ? "" : f);
    for (int extra = 0; extra < 5; ++extra) row.emplace_back("0");  // LineVAT, Cases, Weight, RebAmnt, RebAvgAmnt
    rows.push_back(row);
  }
  return db::ResultSet({"StockCode", "LinkCode", "Quantity", "Units", "LineTotalExcl", "LineTotalIncl", "NoOfBox",
                        "LineVAT", "Cases", "Weight", "RebAmnt", "RebAvgAmnt"},
                       rows);
}

class GrvMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(GrvMergeTest, WorkTableLines) {
  std::string out;
  for (const GrvLine& l : stkgrv_Build_Lines(SourceLines(GetParam().lines))) {
    if (!out.empty()) out += ";";
    out += l.StockCode + "/" + l.LinkCode;
    for (double v : {l.Quantity, l.LinkQty, l.PriceExcl, l.PriceIncl, l.LineTotalExcl, l.LineTotalIncl})
      out += " " + FloatToStr(v);
    out += " " + IntToStr(l.NoOfBox);
  }
  EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Merges, GrvMergeTest, ::testing::ValuesIn(kMerges), CaseName());

// ---- faults ------------------------------------------------------------------------

// Every database call failing in turn, with every fault kind, through B's
// head-office pass: the store holds the whole voucher or none of it, a "9"
// row the whole, a "2" row none, and the next clean pass books it once.
TEST_P(GrvCreateTest, FaultSweepBooksTheWholeVoucherOnce) {
  Sale();
  SweepPass({.head_office = true,
             .clear =
                 [&] {
                   StoreDB().ExecuteBatch(
                       "DELETE FROM STKGRVHead; DELETE FROM STKGRVDetl; DELETE FROM STKGRVDSer; DELETE FROM "
                       "STKGRVHSupp; DELETE FROM STKGLog; DELETE FROM STKMaster WHERE StockCode = 'G1'; DELETE FROM "
                       "STKBalance; DELETE FROM SvrBookedDoc;");
                   HeadOfficeDB().ExecuteBatch("DELETE FROM STKMaster; DELETE FROM STKBalance; DELETE FROM SysAudit;");
                 },
             .row = [&] { return VoucherRow(); },
             .at =
                 [&] {
                   return Store(
                       "SELECT (SELECT COUNT(*) FROM STKGRVHead), (SELECT COUNT(*) FROM STKGRVDetl), (SELECT "
                       "COUNT(*) FROM STKGRVDSer), (SELECT COUNT(*) FROM STKGRVHSupp), (SELECT COUNT(*) FROM "
                       "STKGLog)");
                 },
             .none = "0|0|0|0|0",
             .done = "1|2|2|1|1"});
}

INSTANTIATE_TEST_SUITE_P(Documents, GrvCreateTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
