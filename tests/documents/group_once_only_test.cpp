// Group documents booked once, keyed by the whole source document: two
// documents that share a number (across stores, branches, types and
// accounts) are each booked once, the same document answered twice is
// booked once, and a document of the number that cannot be told from this
// one refuses the row with both named.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "documents/group_accounts.h"
#include "tests/documents/grv_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::test {
namespace {

// The manual debtor document's upload (kUpload) is the store pass's; the
// others are the head-office pass's.
enum class Kind { kCreditNote, kCreditorInvoice, kVoucher, kManualDocument, kUpload };

// One source document: its store or branch, its type, its account and a tag
// (its reference, which the booked document carries).
struct Source {
  const char* store;
  const char* type;
  const char* account;
  const char* tag;
  auto Key() const {
    return std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>(store, type, account,
                                                                                              tag);
  }
  bool operator<(const Source& o) const { return Key() < o.Key(); }
};

struct SharedNumber {
  const char* name;
  Kind kind;
  std::vector<Source> rows;       // one trigger row each, in order
  std::vector<const char*> ends;  // Status|ReturnMsg of each row (a prefix)
  const char* booked;             // the target's documents
  const char* store_rows = "";    // the target's rows before the pass
};
void PrintTo(const SharedNumber& c, std::ostream* os) { *os << c.name; }

const SharedNumber kCases[] = {
    // Returns: one credit note per number; the second store's return is refused, named.
    {"ReturnsOfTwoStores",
     Kind::kCreditNote,
     {{"B01", "STKRTD", "A01", "R-115"}, {"B02", "STKRTD", "A01", "R-230"}},
     {"9|", "2|[GSMCRN] - ICOCRN 5 is held already for B01/B01 STKRTD A01 5; not booked for B01/B02 STKRTD A01 5 ("},
     "R-115"},
    {"OneReturnTwice",
     Kind::kCreditNote,
     {{"B01", "STKRTD", "A01", "R-115"}, {"B01", "STKRTD", "A01", "R-115"}},
     {"9|", "9|"},
     "R-115"},
    {"ReturnOfANoteParkedByHand",
     Kind::kCreditNote,
     {{"B01", "STKRTD", "A01", "R-115"}},
     {"2|[GSMCRN] - ICOCRN 5 No. 5 (B01 0 HAND) is held already for a document this server did not book; not booked "
      "for B01/B01 STKRTD A01 5 (115 1 line"},
     "HAND",
     "INSERT INTO POSParkHeader (CO, Branch, TxTp, DocNo, Account, Reference) VALUES "
     "('A01','A01','ICOCRN','5','B01','HAND');"},
    // Manual debtor documents booked as creditor invoices.
    {"DebtorDocumentsOfTwoBranches",
     Kind::kCreditorInvoice,
     {{"A01", "DEBMIN", "B01", "M-115"}, {"A02", "DEBMIN", "B01", "M-575"}},
     {"9|", "9|"},
     "M-115;M-575"},
    {"OneDebtorDocumentTwice",
     Kind::kCreditorInvoice,
     {{"A01", "DEBMIN", "B01", "M-115"}, {"A01", "DEBMIN", "B01", "M-115"}},
     {"9|", "9|"},
     "M-115"},
    {"InvoiceKeyedByHand",
     Kind::kCreditorInvoice,
     {{"A01", "DEBMIN", "B01", "M-115"}},
     {"2|[GSMCRI] - CRDINV A01/M1 No. 90 (0 HAND) is held already for a document this server did not book; not "
      "booked for A01/A01 DEBMIN B01 M1 (115 1 line"},
     "HAND",
     "INSERT INTO CRDDocHdr (CO, Branch, TxTp, TxNo, Account, DocNo, Reference) VALUES "
     "('B01','B01','CRDINT',90,'A01','M1','HAND');"},
    // Sales and returns booked as vouchers.
    {"SalesOfTwoStores",
     Kind::kVoucher,
     {{"A01", "POSASL", "B01", "PO-1"}, {"A02", "POSASL", "B01", "PO-2"}},
     {"9|", "9|"},
     "STKGRV|PO-1;STKGRV|PO-2"},
    {"ReturnsOfTwoTypes",
     Kind::kVoucher,
     {{"A01", "POSACR", "B01", "PO-1"}, {"A01", "POSARN", "B01", "PO-2"}},
     {"9|", "9|"},
     "STKRTD|PO-1;STKRTD|PO-2"},
    {"OneSaleTwice",
     Kind::kVoucher,
     {{"A01", "POSASL", "B01", "PO-1"}, {"A01", "POSASL", "B01", "PO-1"}},
     {"9|", "9|"},
     "STKGRV|PO-1"},
    // Head office's manual documents copied into the store.
    {"ManualDocumentsOfTwoAccounts",
     Kind::kManualDocument,
     {{"A01", "GSMMIN", "C9", "D-1"}, {"A01", "GSMMIN", "C8", "D-2"}},
     {"9|", "9|"},
     "DEBMIN|D-1;DEBMIN|D-2"},
    {"InvoiceAndCreditOfOneNumber",
     Kind::kManualDocument,
     {{"A01", "GSMMIN", "C9", "D-1"}, {"A01", "GSMMCR", "C9", "D-2"}},
     {"9|", "9|"},
     "DEBMIN|D-1;DEBMCR|D-2"},
    {"OneManualDocumentTwice",
     Kind::kManualDocument,
     {{"A01", "GSMMCR", "C9", "D-1"}, {"A01", "GSMMCR", "C9", "D-1"}},
     {"9|", "9|"},
     "DEBMCR|D-1"},
    {"ManualDocumentKeyedByHand",
     Kind::kManualDocument,
     {{"A01", "GSMMIN", "C9", "D-1"}},
     {"2|[GSMMIN] - DEBMIN C9/D7 No. D7 (0 HAND) is held already for a document this server did not book; not "
      "booked for A01/A01 GSMMIN C9 D7 (115 1 line"},
     "DEBMIN|HAND",
     "INSERT INTO DEBDocHdr (CO, Branch, TxTp, DocNo, Account, Reference) VALUES "
     "('A01','A01','DEBMIN','D7','C9','HAND');"},
};

std::string Replaced(std::string sql, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = sql.find(from, at)) != std::string::npos; at += to.size()) sql.replace(at, from.size(), to);
  return sql;
}
std::string Q(const std::string& v) { return QuotedStr(v); }

class SharedNumberFixture : public GrvTest {
 protected:
  virtual Kind DocKind() const = 0;
  std::string BuyerCo() const {
    return DocKind() == Kind::kCreditNote || DocKind() == Kind::kManualDocument || DocKind() == Kind::kUpload ? "A01"
                                                                                                              : "B01";
  }

  // The source document at head office and the common rows of the buyer.
  void AddSource(const Source& s) {
    switch (DocKind()) {
      case Kind::kCreditNote:
        Exec(hq_db,
             "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo, DocNo, TaxIndicator, DocTax, "
             "DocTotalExcl, DocTotalIncl) VALUES ('B01'," +
                 Q(s.store) + ",'A01'," + Q(s.type) + ",5," + Q(s.tag) +
                 ",'I',15,100,115);"
                 "INSERT INTO STKGRVDetl (CO, Branch, Account, TxTp, GRVNo, LineNo, StockCode, LinkCode, "
                 "Description1, RecvQty, RecvPrice, RecvTax, LinkQty, RecvTaxCode, TaxRate) VALUES ('B01'," +
                 Q(s.store) + ",'A01'," + Q(s.type) + ",5,1,'S1','','Item',1,115,15,1,'S',15);");
        break;
      case Kind::kCreditorInvoice:
        Exec(hq_db, "INSERT INTO DEBDocHdr (CO, Branch, TxTp, DocNo, Account, Reference, AmountIncl) VALUES ('A01'," +
                        Q(s.store) + "," + Q(s.type) + ",'M1'," + Q(s.account) + "," + Q(s.tag) +
                        ",115);"
                        "INSERT INTO DEBDocSplitGL (CO, Branch, TxTp, DocNo, Account, GLSplitNo, GLAccNo, AmountIncl) "
                        "VALUES ('A01'," +
                        Q(s.store) + "," + Q(s.type) + ",'M1'," + Q(s.account) + ",1,4000,115);");
        break;
      case Kind::kVoucher: {
        std::string sql = Replaced(ForType(kSale, s.type), "'PO-77'", Q(s.tag));
        sql = Replaced(sql, "('A01','A01',", "('A01'," + Q(s.store) + ",");
        sql = Replaced(sql, "('A01'," + Q(s.store) + ",'A01',", "('A01'," + Q(s.store) + "," + Q(s.store) + ",");
        Exec(hq_db, sql);
        break;
      }
      case Kind::kManualDocument:
        Exec(hq_db,
             "INSERT INTO DEBDocHdr (CO, Branch, TxTp, DocNo, Account, Reference, AmountIncl) VALUES "
             "('A01','A01'," +
                 Q(s.type) + ",'D7'," + Q(s.account) + "," + Q(s.tag) +
                 ",115);"
                 "INSERT INTO DEBDocSplitGL (CO, Branch, TxTp, DocNo, Account, GLSplitNo, GLAccNo, AmountIncl) "
                 "VALUES ('A01','A01'," +
                 Q(s.type) + ",'D7'," + Q(s.account) + ",1,4000,115);");
        break;
      case Kind::kUpload:
        Exec(store_db,
             "INSERT INTO DEBDocHdr (CO, Branch, TxTp, DocNo, Account, TranDate, Reference, AmountIncl) VALUES "
             "('A01','A01','DEBMIN','M1','B01','2025/11/30'," +
                 Q(s.tag) +
                 ",115);"
                 "INSERT INTO DEBDocSplitGL (CO, Branch, TxTp, DocNo, Account, GLSplitNo, GLAccNo, AmountIncl) "
                 "VALUES ('A01','A01','DEBMIN','M1','B01',1,4000,115);");
        break;
    }
  }
  void AddBuyer(const char* store_rows = "") {
    const std::string store = StoreFile(BuyerCo());
    switch (DocKind()) {
      case Kind::kCreditNote:
        Exec(store,
             "INSERT INTO DEBMaster (CO, Branch, Account, Name, GroupCode) VALUES "
             "('A01','A01','B01','Company B','GRP');");
        break;
      case Kind::kCreditorInvoice:
        Exec(store,
             "INSERT INTO CRDMaster (CO, Branch, Account, Name, Trade) VALUES "
             "('B01','B01','A01','Company A','Y');");
        break;
      case Kind::kVoucher:
        Exec(hq_db, kGlobalItem);
        Exec(store, kBuyer);
        break;
      case Kind::kManualDocument:
        break;
      case Kind::kUpload:
        Exec(store,
             "INSERT INTO DEBMaster (CO, Branch, Account, InterCompany, ICCompanyCode, ICBranchCode, ICCrdAccount) "
             "VALUES ('A01','A01','B01','Y','B01','B01','A01');");
        break;
    }
    Exec(store, store_rows);
  }
  int64_t Row(const Source& s) {
    switch (DocKind()) {
      case Kind::kCreditNote:
        return Insert(
            HeadOfficeDB(),
            {.TxTp = "GSMCRN", .StockCode = s.type, .Account = "A01", .DocNo = "5", .Text1 = "B01", .Text2 = s.store});
      case Kind::kCreditorInvoice:
        return Insert(HeadOfficeDB(), {.TxTp = "GSMCRI",
                                       .CO = "B01",
                                       .Branch = "B01",
                                       .StockCode = s.type,
                                       .Account = s.account,
                                       .DocNo = "M1",
                                       .Text1 = "A01",
                                       .Text2 = s.store,
                                       .Text3 = "A01"});
      case Kind::kVoucher:
        return Insert(HeadOfficeDB(), {.TxTp = "GSMGRV",
                                       .CO = "B01",
                                       .Branch = "B01",
                                       .StockCode = s.type,
                                       .Account = s.account,
                                       .DocNo = "D7",
                                       .Text1 = "A01",
                                       .Text2 = s.store});
      case Kind::kManualDocument:
        return Insert(HeadOfficeDB(), {.TxTp = s.type, .Account = s.account, .DocNo = "D7"});
      case Kind::kUpload:
        return Insert(StoreDB(), {.TxTp = "DEBMIN", .Account = "B01", .DocNo = "M1"});
    }
    return 0;
  }
  std::string Booked() {
    switch (DocKind()) {
      case Kind::kCreditNote:
        return Store("SELECT Reference FROM POSParkHeader ORDER BY RecID");
      case Kind::kCreditorInvoice:
        return Store("SELECT Reference FROM CRDDocHdr ORDER BY RecID");
      case Kind::kVoucher:
        return Store("SELECT TxTp, DocReference FROM STKGRVHead ORDER BY RecID");
      case Kind::kManualDocument:
        return Store("SELECT TxTp, Reference FROM DEBDocHdr ORDER BY RecID");
      case Kind::kUpload:
        return HeadOffice("SELECT TxTp, Reference FROM DEBDocHdr ORDER BY RecID");
    }
    return "";
  }
};

class SharedNumberTest : public EngineCaseTest<SharedNumberFixture, SharedNumber> {
 protected:
  const SharedNumber& Case() const { return GetParam(); }
  Kind DocKind() const override { return GetParam().kind; }
};

TEST_P(SharedNumberTest, EachDocumentBookedOnce) {
  const SharedNumber& c = Case();
  At(BuyerCo());
  std::set<Source> added;
  for (const Source& s : c.rows)
    if (added.insert(s).second) AddSource(s);
  AddBuyer(c.store_rows);
  std::vector<int64_t> ids;
  for (const Source& s : c.rows) ids.push_back(Row(s));
  for (int pass = 1; pass <= 2; ++pass) {  // answered again: nothing more is booked
    SCOPED_TRACE(pass);
    ProcessRemoteTriggers();
    for (size_t i = 0; i < ids.size(); ++i) {
      const std::string outcome = Outcome(HeadOfficeDB(), ids[i]);
      EXPECT_EQ(outcome.substr(0, std::string(c.ends[i]).size()), c.ends[i]) << "row " << i << ": " << outcome;
    }
    EXPECT_EQ(Booked(), c.booked);
    Reopen(HeadOfficeDB());
  }
}

// Every database call of the pass failing in turn, with every fault kind: the
// document is booked whole or not at all (with its record of the source), an
// outage never closes the row, and the next clean pass books it once.
// The cases of one document answered twice, but the voucher's (which has a
// sweep of its own).
std::vector<SharedNumber> OneDocumentTwice() {
  std::vector<SharedNumber> out;
  for (const SharedNumber& c : kCases)
    if (c.kind != Kind::kVoucher && c.rows.size() == 2 && !(c.rows[0] < c.rows[1]) && !(c.rows[1] < c.rows[0]))
      out.push_back(c);
  return out;
}

class SharedNumberSweepTest : public SharedNumberTest {};

TEST_P(SharedNumberSweepTest, FaultSweepBooksTheDocumentOnce) {
  const SharedNumber& c = Case();
  At(BuyerCo());
  AddSource(c.rows[0]);
  AddBuyer(c.store_rows);
  const char* clear = c.kind == Kind::kCreditNote        ? "DELETE FROM POSParkHeader; DELETE FROM POSParkDetails;"
                      : c.kind == Kind::kCreditorInvoice ? "DELETE FROM CRDDocHdr; DELETE FROM CRDDocSplitGL;"
                                                         : "DELETE FROM DEBDocHdr; DELETE FROM DEBDocSplitGL;";
  SweepPass({.head_office = true,
             .clear = [&] { StoreDB().ExecuteBatch(std::string(clear) + "DELETE FROM SvrBookedDoc;"); },
             .row = [&] { return Row(c.rows[0]); },
             .at = [&] { return Booked() + "|" + Store("SELECT COUNT(*) FROM SvrBookedDoc"); },
             .none = "|0",
             .done = std::string(c.booked) + "|1",
             .processed = c.kind == Kind::kCreditorInvoice ? "" : "9|"});
}

INSTANTIATE_TEST_SUITE_P(Documents, SharedNumberTest, OnBothEngines(kCases), EngineCaseName());
INSTANTIATE_TEST_SUITE_P(Documents, SharedNumberSweepTest, CasesOnBothEngines(::testing::ValuesIn(OneDocumentTwice())),
                         EngineCaseName());

// ---- sequences of issues, re-issues, re-runs, cancels and upgrades ----------------------

// One step of a sequence, on the source document of a store (vouchers: the
// sales of A01 and A02, both numbered D7; the others: one document).
enum class Op {
  kIssue,      // the source issued with the total (again: deleted and issued anew)
  kRun,        // its trigger row answered: the outcome begins with expect
  kCancel,     // the target's copy removed (the buyer cancels it)
  kForget,     // its record removed: booked before records were kept (an upgrade)
  kAge,        // its record as the previous version wrote it: no number, no content
  kOldForm,    // its record's content as the previous version wrote it (amounts unrounded)
  kCents,      // a line amount of the source gets a third decimal (VAT 15.652)
  kKeepCents,  // the target keeps amounts to cents and dates with a time
  kQuantity,   // a line quantity of the voucher's source changes in its third decimal
  kRecords,    // the target's records are expect: store|number of each
  kWithdraw,   // the source deleted where it was issued
  kNumber,     // the site gives the store's record the number expect (TargetNo)
  kDate,       // the store's document dated 2026/03/04, head office's copy of it kept as expect
};
struct Step {
  Op op;
  const char* store = "A01";
  int total = 0;
  const char* expect = "";
};
struct Sequence {
  const char* name;
  Kind kind;
  std::vector<Step> steps;
  const char* held;  // the target's documents at the end: reference|total
};
void PrintTo(const Sequence& c, std::ostream* os) { *os << c.name; }

Step Issue(const char* store, int total) { return {.op = Op::kIssue, .store = store, .total = total}; }
Step Run(const char* store, const char* expect) { return {.op = Op::kRun, .store = store, .expect = expect}; }
Step Cancel(const char* store) { return {.op = Op::kCancel, .store = store}; }
Step Forget(const char* store) { return {.op = Op::kForget, .store = store}; }
Step Age(const char* store) { return {.op = Op::kAge, .store = store}; }
Step Records(const char* expect) { return {.op = Op::kRecords, .expect = expect}; }
Step Withdraw(const char* store) { return {.op = Op::kWithdraw, .store = store}; }
Step Number(const char* store, const char* number) { return {.op = Op::kNumber, .store = store, .expect = number}; }
Step DateAs(const char* text) { return {.op = Op::kDate, .expect = text}; }

const Sequence kSequences[] = {
    // A01's voucher cancelled, A02's booked before records were kept, A02's
    // row raised again: A02's held voucher is not booked twice (no record
    // tells it from another store's sale of its values), A01's stays cancelled.
    {"NoDoubleBookingAfterACancel",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Cancel("A01"), Issue("A02", 345), Run("A02", "9|"), Forget("A02"),
      Run("A02", "2|[GSMGRV] - STKGRV A01/D7 No. 2 (2026/01/10 345 PO-A02) keeps the values of A01/A02 POSASL B01 D7"),
      Run("A01", "9|")},
     "PO-A02|345"},
    {"SaleReRun", Kind::kVoucher, {Issue("A01", 345), Run("A01", "9|"), Run("A01", "9|")}, "PO-A01|345"},
    {"SaleReIssued",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Issue("A01", 230),
      Run("A01", "2|[GSMGRV] - STKGRV A01/D7 was booked from A01/A01 POSASL B01 D7 (2026/01/10 345 3 lines #"),
      Run("A01", "2|[GSMGRV] - STKGRV A01/D7 was booked from A01/A01 POSASL B01 D7 (2026/01/10 345 3 lines #")},
     "PO-A01|345"},
    {"CancelledVoucherStaysCancelled",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Cancel("A01"), Run("A01", "9|")},
     ""},
    {"SaleReIssuedAfterTheBuyerCancelled",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Cancel("A01"), Issue("A01", 230),
      Run("A01", "2|[GSMGRV] - STKGRV A01/D7 was booked from A01/A01 POSASL B01 D7 (2026/01/10 345 3 lines #")},
     ""},
    {"UpgradeSameSale",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Forget("A01"),
      Run("A01",
          "2|[GSMGRV] - STKGRV A01/D7 No. 1 (2026/01/10 345 PO-A01) keeps the values of A01/A01 POSASL B01 D7 but no "
          "record names its source: not booked; record whose it is (TargetNo 1)")},
     "PO-A01|345"},
    {"UpgradeSaleReIssued",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Forget("A01"), Issue("A01", 230),
      Run("A01",
          "2|[GSMGRV] - STKGRV A01/D7 No. 1 (2026/01/10 345 PO-A01) is held already for a document this server did "
          "not book; not booked for A01/A01 POSASL B01 D7 (2026/01/10 230 3 lines #")},
     "PO-A01|345"},
    {"UpgradeAnotherStoresSale",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Forget("A01"), Issue("A02", 345),
      Run("A02",
          "2|[GSMGRV] - STKGRV A01/D7 No. 1 (2026/01/10 345 PO-A01) is held already for a document this server did "
          "not book; not booked for A01/A02 POSASL B01 D7 (2026/01/10 345 3 lines #")},
     "PO-A01|345"},
    {"EachStoresSaleOnce",
     Kind::kVoucher,
     {Issue("A01", 345), Issue("A02", 230), Run("A01", "9|"), Run("A02", "9|"), Run("A01", "9|"), Run("A02", "9|")},
     "PO-A01|345;PO-A02|230"},
    // Records the previous version wrote (no number, no content): a record is
    // given the number of the sale that keeps its source's values, and
    // another store's sale of the number is booked; one that keeps the same
    // values (A02s: A02's sale with A01's reference) is refused until the site
    // records whose the held sale is; A01's re-run is "9".
    {"UpgradedRecordThenAnotherStoresSale",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Age("A01"), Issue("A02", 230), Run("A02", "9|"), Records("A01|1;A02|2"),
      Run("A01", "9|"), Run("A02", "9|")},
     "PO-A01|345;PO-A02|230"},
    {"UpgradedRecordThenAnotherStoresSameSale",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Age("A01"), Run("A01", "9|"), Issue("A02s", 345),
      Run("A02s",
          "2|[GSMGRV] - STKGRV A01/D7 No. 1 (2026/01/10 345 PO-A01) may be this document's or A01/A01 POSASL B01 D7's "
          "(no TargetNo; its source keeps 2026/01/10 345 PO-A01): record whose it is (TargetNo 1)"),
      Records("A01|"), Number("A01", "1"), Run("A02s", "9|"), Run("A02s", "9|"), Run("A01", "9|")},
     "PO-A01|345;PO-A01|345"},
    // Two such records and their two sales: a third store's sale is booked.
    {"UpgradedRecordsThenAThirdStoresSale",
     Kind::kVoucher,
     {Issue("A01", 345), Issue("A02", 230), Run("A01", "9|"), Run("A02", "9|"), Age("A01"), Age("A02"),
      Issue("A03", 120), Run("A03", "9|"), Records("A01|1;A02|2;A03|3"), Run("A01", "9|"), Run("A02", "9|"),
      Run("A03", "9|")},
     "PO-A01|345;PO-A02|230;PO-A03|120"},
    // No record: a held sale that keeps another store's values cannot be told from its own.
    {"NoRecordThenAnotherStoresSameSale",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Forget("A01"), Issue("A02s", 345),
      Run("A02s",
          "2|[GSMGRV] - STKGRV A01/D7 No. 1 (2026/01/10 345 PO-A01) keeps the values of A01/A02 POSASL B01 D7 but no "
          "record names its source: not booked; record whose it is (TargetNo 1)")},
     "PO-A01|345"},
    // A record without its number beside a sale no record names: the record
    // is given its own sale's number; A02's held sale is not booked again.
    // With the record's sale deleted at the buyer, A02's cannot be told
    // from it: the record keeps no number and nothing is booked.
    {"UpgradedRecordAndNoRecord",
     Kind::kVoucher,
     {Issue("A01", 345), Issue("A02", 230), Run("A01", "9|"), Run("A02", "9|"), Age("A01"), Forget("A02"),
      Run("A02",
          "2|[GSMGRV] - STKGRV A01/D7 No. 2 (2026/01/10 230 PO-A02) keeps the values of A01/A02 POSASL B01 D7 but no "
          "record names its source: not booked; record whose it is (TargetNo 2)"),
      Records("A01|1"), Run("A01", "9|")},
     "PO-A01|345;PO-A02|230"},
    {"UpgradedRecordItsSaleDeletedAndNoRecord",
     Kind::kVoucher,
     {Issue("A01", 345), Issue("A02", 230), Run("A01", "9|"), Run("A02", "9|"), Age("A01"), Forget("A02"),
      Cancel("A01"),
      Run("A02",
          "2|[GSMGRV] - STKGRV A01/D7 No. 2 (2026/01/10 230 PO-A02) may be this document's or A01/A01 POSASL B01 D7's "
          "(no TargetNo; its source keeps 2026/01/10 345 PO-A01): record whose it is (TargetNo 2)"),
      Records("A01|"), Run("A02", "2|[GSMGRV] - STKGRV A01/D7 No. 2 (2026/01/10 230 PO-A02) may be this")},
     "PO-A02|230"},
    // A record whose source is gone, or whose source's values two sales
    // keep, is given no number: another store's sale is refused.
    {"UpgradedRecordWhoseSourceIsGone",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Age("A01"), Withdraw("A01"), Issue("A02", 230),
      Run("A02",
          "2|[GSMGRV] - STKGRV A01/D7 No. 1 (2026/01/10 345 PO-A01) may be this document's or A01/A01 POSASL B01 D7's "
          "(no TargetNo; its source is gone): record whose it is (TargetNo 1)"),
      Records("A01|")},
     "PO-A01|345"},
    {"UpgradedRecordsOneSourceGone",
     Kind::kVoucher,
     {Issue("A01", 345), Issue("A02", 230), Run("A01", "9|"), Run("A02", "9|"), Age("A01"), Age("A02"), Withdraw("A02"),
      Issue("A03", 120),
      Run("A03", "2|[GSMGRV] - STKGRV A01/D7 No. 1 (2026/01/10 345 PO-A01) and No. 2 (2026/01/10 230 PO-A02) may be"),
      Records("A01|;A02|")},
     "PO-A01|345;PO-A02|230"},
    {"UpgradedRecordBesideTwoSalesOfItsValues",
     Kind::kVoucher,
     {Issue("A01", 345), Issue("A02s", 345), Run("A01", "9|"), Run("A02s", "9|"), Age("A01"), Forget("A02s"),
      Issue("A03", 120),
      Run("A03",
          "2|[GSMGRV] - STKGRV A01/D7 No. 1 (2026/01/10 345 PO-A01) and No. 2 (2026/01/10 345 PO-A01) may be this "
          "document's or A01/A01 POSASL B01 D7's (no TargetNo; its source keeps 2026/01/10 345 PO-A01): record"),
      Records("A01|")},
     "PO-A01|345;PO-A01|345"},
    {"UpgradedReturnItsNoteDeletedAndNoRecord",
     Kind::kCreditNote,
     {Issue("A01", 115), Run("A01", "9|"), Age("A01"), Cancel("A01"), Issue("A02", 230), Run("A02", "9|"),
      Forget("A02"),
      Run("A02",
          "2|[GSMCRN] - ICOCRN 5 No. 5 (B01 230 R-A02) may be this document's or B01/B01 STKRTD A01 5's (no TargetNo; "
          "its source keeps B01 115 R-A01): record whose it is (TargetNo 5); not booked for B01/B02")},
     "R-A02|230"},
    // A record given its number compares with that sale alone: A01's sale
    // issued again (with values no sale keeps, then with those A02's keeps)
    // is refused naming both; once the site removes No. 1 and its record,
    // the new sale is booked.
    {"CompletedRecordsSaleReIssued",
     Kind::kVoucher,
     {Issue("A01", 345), Run("A01", "9|"), Age("A01"), Issue("A02", 230), Run("A02", "9|"), Records("A01|1;A02|2"),
      Issue("A01", 120),
      Run("A01",
          "2|[GSMGRV] - STKGRV A01/D7 No. 1 (2026/01/10 345 PO-A01) was booked from A01/A01 POSASL B01 D7 before its "
          "content was recorded; not booked for A01/A01 POSASL B01 D7 (2026/01/10 120 3 lines #"),
      Issue("A01x", 230),
      Run("A01",
          "2|[GSMGRV] - STKGRV A01/D7 No. 1 (2026/01/10 345 PO-A01) was booked from A01/A01 POSASL B01 D7 before its "
          "content was recorded; not booked for A01/A01 POSASL B01 D7 (2026/01/10 230 3 lines #"),
      Cancel("A01"), Forget("A01"), Run("A01", "9|"), Run("A01", "9|")},
     "PO-A02|230;PO-A02|230"},
    // Amounts of three decimals: the record compares to cents, and one the
    // previous version wrote (amounts unrounded) still tells a re-run.
    {"SaleOfThreeDecimalsReRun",
     Kind::kVoucher,
     {Issue("A01", 345),
      {.op = Op::kCents},
      Run("A01", "9|"),
      Run("A01", "9|"),
      {.op = Op::kOldForm},
      Run("A01", "9|"),
      Issue("A01", 230),
      Run("A01", "2|[GSMGRV] - STKGRV A01/D7 was booked from A01/A01 POSASL B01 D7 (2026/01/10 345 3 lines #")},
     "PO-A01|345"},
    // A quantity's third decimal (a weighed item) is the document's content:
    // changed, the sale is issued again.
    {"SaleQuantityOfThreeDecimalsReIssued",
     Kind::kVoucher,
     {Issue("A01", 345),
      Run("A01", "9|"),
      {.op = Op::kQuantity},
      Run("A01", "2|[GSMGRV] - STKGRV A01/D7 was booked from A01/A01 POSASL B01 D7 (2026/01/10 345 3 lines #")},
     "PO-A01|345"},
    // Head office's manual invoice copied into the store.
    {"ManualInvoiceReRun",
     Kind::kManualDocument,
     {Issue("A01", 115), Run("A01", "9|"), Run("A01", "9|")},
     "PO-A01|115"},
    {"ManualInvoiceReIssued",
     Kind::kManualDocument,
     {Issue("A01", 115), Run("A01", "9|"), Issue("A01", 230),
      Run("A01", "2|[GSMMIN] - DEBMIN C9/D7 was booked from A01/A01 GSMMIN C9 D7 (115 1 line #")},
     "PO-A01|115"},
    {"ManualInvoiceReIssuedAfterTheStoreRemovedIt",
     Kind::kManualDocument,
     {Issue("A01", 115), Run("A01", "9|"), Cancel("A01"), Issue("A01", 230),
      Run("A01", "2|[GSMMIN] - DEBMIN C9/D7 was booked from A01/A01 GSMMIN C9 D7 (115 1 line #")},
     ""},
    {"UpgradeSameManualInvoice",
     Kind::kManualDocument,
     {Issue("A01", 115), Run("A01", "9|"), Forget("A01"), Run("A01", "9|")},
     "PO-A01|115"},
    {"UpgradeManualInvoiceReIssued",
     Kind::kManualDocument,
     {Issue("A01", 115), Run("A01", "9|"), Forget("A01"), Issue("A01", 230),
      Run("A01",
          "2|[GSMMIN] - DEBMIN C9/D7 No. D7 (115 PO-A01) is held already for a document this server did not book; "
          "not booked for A01/A01 GSMMIN C9 D7 (230 1 line #")},
     "PO-A01|115"},
    // The store's manual debtor document uploaded to head office.
    {"DebtorDocumentReRun", Kind::kUpload, {Issue("A01", 115), Run("A01", "9|"), Run("A01", "9|")}, "PO-A01|115|1"},
    {"DebtorDocumentReIssued",
     Kind::kUpload,
     {Issue("A01", 115), Run("A01", "9|"), Issue("A01", 230),
      Run("A01", "2|[DEBMIN] - Manual Document B01/M1 is at head office already (2025/11/30 115 1 line #"),
      Run("A01", "2|[DEBMIN] - Manual Document B01/M1 is at head office already (2025/11/30 115 1 line #")},
     "PO-A01|115|1"},
    // Head office keeps the VAT to cents and the date with a time: a re-run
    // is "9", a re-issue still refused.
    {"DebtorDocumentKeptToCentsReRun",
     Kind::kUpload,
     {Issue("A01", 115),
      {.op = Op::kCents},
      Run("A01", "9|"),
      {.op = Op::kKeepCents},
      Run("A01", "9|"),
      Issue("A01", 230),
      Run("A01", "2|[DEBMIN] - Manual Document B01/M1 is at head office already (2025/11/30 115 1 line #")},
     "PO-A01|115|1"},
    // Head office renders the date in ISO forms: a re-run is "9".
    {"DebtorDocumentDatedAsDateTimeReRun",
     Kind::kUpload,
     {Issue("A01", 115), Run("A01", "9|"), DateAs("2026-03-04T00:00:00"), Run("A01", "9|")},
     "PO-A01|115|1"},
    {"DebtorDocumentDatedAsDateReRun",
     Kind::kUpload,
     {Issue("A01", 115), Run("A01", "9|"), DateAs("2026-03-04"), Run("A01", "9|")},
     "PO-A01|115|1"},
    {"ManualInvoiceOfThreeDecimalsReRun",
     Kind::kManualDocument,
     {Issue("A01", 115),
      {.op = Op::kCents},
      Run("A01", "9|"),
      {.op = Op::kOldForm},
      Run("A01", "9|"),
      Issue("A01", 230),
      Run("A01", "2|[GSMMIN] - DEBMIN C9/D7 was booked from A01/A01 GSMMIN C9 D7 (115 1 line #")},
     "PO-A01|115"},
};

class SequenceTest : public EngineCaseTest<SharedNumberFixture, Sequence> {
 protected:
  Kind DocKind() const override { return GetParam().kind; }
  static Source SourceOf(const char* store) {
    static const std::map<std::string, Source> sources = {
        {"A01/v", {"A01", "POSASL", "B01", "PO-A01"}},  {"A02/v", {"A02", "POSASL", "B01", "PO-A02"}},
        {"A02s/v", {"A02", "POSASL", "B01", "PO-A01"}}, {"A03/v", {"A03", "POSASL", "B01", "PO-A03"}},
        {"A01x/v", {"A01", "POSASL", "B01", "PO-A02"}}, {"A01/m", {"A01", "GSMMIN", "C9", "PO-A01"}},
        {"A01/u", {"A01", "DEBMIN", "B01", "PO-A01"}},  {"A01/c", {"B01", "STKRTD", "A01", "R-A01"}},
        {"A02/c", {"B02", "STKRTD", "A01", "R-A02"}}};
    static const std::map<Kind, const char*> kinds = {
        {Kind::kVoucher, "/v"}, {Kind::kUpload, "/u"}, {Kind::kManualDocument, "/m"}, {Kind::kCreditNote, "/c"}};
    const char* kind = kinds.at(GetParam().kind);
    return sources.at(store + std::string(kind));
  }
  // The source's database and its tables of the store's document (the
  // header first), with the condition that finds it there.
  struct SourceRows {
    std::string db;
    std::vector<std::string> tables;
    std::string where;
  };
  SourceRows RowsOf(const Source& s) const {
    switch (GetParam().kind) {
      case Kind::kVoucher:
        return {hq_db, {"DOCHeader", "DOCDetails", "DOCSerials"}, " WHERE Branch = " + Q(s.store)};
      case Kind::kUpload:
        return {store_db, {"DEBDocHdr", "DEBDocSplitGL"}, " WHERE TxTp = 'DEBMIN'"};
      case Kind::kCreditNote:
        return {hq_db, {"STKGRVHead", "STKGRVDetl"}, " WHERE Branch = " + Q(s.store)};
      default:
        return {hq_db, {"DEBDocHdr", "DEBDocSplitGL"}, " WHERE TxTp = " + Q(s.type)};
    }
  }
  void IssueSource(const Source& s, int total) {
    const SourceRows rows = RowsOf(s);
    for (const std::string& table : rows.tables) Exec(rows.db, "DELETE FROM " + table + rows.where + ";");
    AddSource(s);
    const Kind kind = GetParam().kind;
    const char* column = kind == Kind::kVoucher      ? "TotalIncl"
                         : kind == Kind::kCreditNote ? "DocTotalIncl"
                                                     : "AmountIncl";
    Exec(rows.db, "UPDATE " + rows.tables[0] + " SET " + column + " = " + Q(std::to_string(total)) + rows.where + ";");
  }
  // The content of the store's source as the previous version recorded it.
  std::string OldFormContent(const Source& s) {
    const SourceRows rows = RowsOf(s);
    db::Connection& source = rows.db == store_db ? StoreDB() : HeadOfficeDB();
    const db::ResultSet header = source.Query("SELECT * FROM " + rows.tables[0] + rows.where);
    const db::ResultSet lines = source.Query("SELECT * FROM " + rows.tables[1] + rows.where);
    if (GetParam().kind == Kind::kVoucher)
      return DocumentContent(TextOf(header, 0, "TranDate"), FloatOf(header, 0, "TotalIncl"), lines,
                             {"StockCode", "LinkCode", "Quantity:f", "LineTotalIncl:f"}, ContentForm::kUnrounded);
    return DocumentContent(TextOf(header, 0, "TranDate"), FloatOf(header, 0, "AmountIncl"), lines,
                           {"GLAccNo:f", "GLSubAccNo:f", "AmountIncl:f", "VATAmount:f"}, ContentForm::kUnrounded);
  }
  // The target's documents.
  std::string Held() {
    switch (GetParam().kind) {
      case Kind::kVoucher:
        return Store("SELECT DocReference, DocTotalIncl FROM STKGRVHead ORDER BY RecID");
      case Kind::kCreditNote:
        return Store("SELECT Reference, TotalIncl FROM POSParkHeader ORDER BY RecID");
      case Kind::kUpload:
        return HeadOffice(
            "SELECT Reference, AmountIncl, (SELECT COUNT(*) FROM SvrTrig WHERE TxTp = 'GSMCRI') FROM "
            "DEBDocHdr ORDER BY RecID");
      default:
        return Store("SELECT Reference, AmountIncl FROM DEBDocHdr ORDER BY RecID");
    }
  }
  void CancelCopy(const Source& s) {
    if (GetParam().kind == Kind::kVoucher)
      Exec(StoreFile(BuyerCo()), "DELETE FROM STKGRVHead WHERE DocReference = " + Q(s.tag) + ";");
    else if (GetParam().kind == Kind::kCreditNote)
      Exec(StoreFile(BuyerCo()), "DELETE FROM POSParkHeader WHERE Reference = " + Q(s.tag) + ";");
    else if (GetParam().kind == Kind::kUpload)
      Exec(hq_db, "DELETE FROM DEBDocHdr WHERE Reference = " + Q(s.tag) + ";");
    else
      Exec(StoreFile(BuyerCo()), "DELETE FROM DEBDocHdr WHERE Reference = " + Q(s.tag) + ";");
  }
};

TEST_P(SequenceTest, BooksEachDocumentOnceAndRefusesReIssues) {
  const Sequence& c = GetParam();
  At(BuyerCo());
  AddBuyer();
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const Source s = SourceOf(step.store);
    switch (step.op) {
      case Op::kIssue:
        IssueSource(s, step.total);
        break;
      case Op::kRun: {
        const bool upload = c.kind == Kind::kUpload;
        const int64_t id = Row(s);
        upload ? ProcessLocalTriggers() : ProcessRemoteTriggers();
        const std::string outcome = Outcome(upload ? StoreDB() : HeadOfficeDB(), id);
        EXPECT_EQ(outcome.substr(0, std::string(step.expect).size()), step.expect) << outcome;
        break;
      }
      case Op::kCancel:
        CancelCopy(s);
        break;
      case Op::kForget:
        Exec(StoreFile(BuyerCo()), "DELETE FROM SvrBookedDoc WHERE SrcBranch = " + Q(s.store) + ";");
        break;
      case Op::kAge:
        Exec(StoreFile(BuyerCo()),
             "UPDATE SvrBookedDoc SET TargetNo = '', SrcContent = '' WHERE SrcBranch = " + Q(s.store) + ";");
        break;
      case Op::kOldForm:
        Exec(StoreFile(BuyerCo()),
             "UPDATE SvrBookedDoc SET SrcContent = " + Q(OldFormContent(s)) + " WHERE SrcBranch = " + Q(s.store) + ";");
        break;
      case Op::kCents: {
        const SourceRows rows = RowsOf(s);
        Exec(rows.db, c.kind == Kind::kVoucher
                          ? "UPDATE DOCDetails SET LineTotalIncl = LineTotalIncl + 0.004" + rows.where + ";"
                          : "UPDATE DEBDocSplitGL SET VATAmount = 15.652" + rows.where + ";");
        break;
      }
      case Op::kRecords:
        EXPECT_EQ(Store("SELECT SrcBranch, TargetNo FROM SvrBookedDoc ORDER BY RecID"), step.expect);
        break;
      case Op::kQuantity: {
        const SourceRows rows = RowsOf(s);
        Exec(rows.db, "UPDATE DOCDetails SET Quantity = Quantity + 0.002" + rows.where + ";");
        break;
      }
      case Op::kWithdraw: {
        const SourceRows rows = RowsOf(s);
        for (const std::string& table : rows.tables) Exec(rows.db, "DELETE FROM " + table + rows.where + ";");
        break;
      }
      case Op::kNumber:
        Exec(StoreFile(BuyerCo()),
             "UPDATE SvrBookedDoc SET TargetNo = " + Q(step.expect) + " WHERE SrcBranch = " + Q(s.store) + ";");
        break;
      case Op::kDate:
        Exec(store_db, "UPDATE DEBDocHdr SET TranDate = '2026/03/04';");
        Exec(hq_db, "UPDATE DEBDocHdr SET TranDate = " + Q(step.expect) + ";");
        break;
      case Op::kKeepCents:
        Exec(hq_db,
             "UPDATE DEBDocSplitGL SET VATAmount = ROUND(VATAmount, 2); "
             "UPDATE DEBDocHdr SET TranDate = '2025-11-30 00:00:00.000';");
        break;
    }
  }
  EXPECT_EQ(Held(), c.held);
}

INSTANTIATE_TEST_SUITE_P(Documents, SequenceTest, OnBothEngines(kSequences), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
