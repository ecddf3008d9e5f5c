// Group documents booked once, keyed by the whole source document: two
// documents that share a number (across stores, branches, types and
// accounts) are each booked once, the same document answered twice is
// booked once, and a document of the number that cannot be told from this
// one refuses the row with both named.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/documents/grv_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::test {
namespace {

enum class Kind { kCreditNote, kCreditorInvoice, kVoucher, kManualDocument };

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
     {"9|", "2|[GSMCRN] - ICOCRN 5 is held already for B01/B01 STKRTD A01 5; not booked for B01/B02 STKRTD A01 5"},
     "R-115"},
    {"OneReturnTwice",
     Kind::kCreditNote,
     {{"B01", "STKRTD", "A01", "R-115"}, {"B01", "STKRTD", "A01", "R-115"}},
     {"9|", "9|"},
     "R-115"},
    {"ReturnOfANoteParkedByHand",
     Kind::kCreditNote,
     {{"B01", "STKRTD", "A01", "R-115"}},
     {"2|[GSMCRN] - ICOCRN 5 is held already for a document this server did not book; not booked for B01/B01 "
      "STKRTD A01 5"},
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
     {"2|[GSMCRI] - CRDINV A01/M1 is held already for a document this server did not book; not booked for A01/A01 "
      "DEBMIN B01 M1"},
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
     {"2|[GSMMIN] - DEBMIN C9/D7 is held already for a document this server did not book; not booked for A01/A01 "
      "GSMMIN C9 D7"},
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
  virtual const SharedNumber& Case() const = 0;
  std::string BuyerCo() const {
    return Case().kind == Kind::kCreditNote || Case().kind == Kind::kManualDocument ? "A01" : "B01";
  }

  // The source document at head office and the common rows of the buyer.
  void AddSource(const Source& s) {
    switch (Case().kind) {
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
    }
  }
  void AddBuyer() {
    const std::string store = StoreFile(BuyerCo());
    switch (Case().kind) {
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
    }
    Exec(store, Case().store_rows);
  }
  int64_t Row(const Source& s) {
    switch (Case().kind) {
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
    }
    return 0;
  }
  std::string Booked() {
    switch (Case().kind) {
      case Kind::kCreditNote:
        return Store("SELECT Reference FROM POSParkHeader ORDER BY RecID");
      case Kind::kCreditorInvoice:
        return Store("SELECT Reference FROM CRDDocHdr ORDER BY RecID");
      case Kind::kVoucher:
        return Store("SELECT TxTp, DocReference FROM STKGRVHead ORDER BY RecID");
      case Kind::kManualDocument:
        return Store("SELECT TxTp, Reference FROM DEBDocHdr ORDER BY RecID");
    }
    return "";
  }
};

class SharedNumberTest : public EngineCaseTest<SharedNumberFixture, SharedNumber> {
 protected:
  const SharedNumber& Case() const override { return GetParam(); }
};

TEST_P(SharedNumberTest, EachDocumentBookedOnce) {
  const SharedNumber& c = Case();
  At(BuyerCo());
  std::set<Source> added;
  for (const Source& s : c.rows)
    if (added.insert(s).second) AddSource(s);
  AddBuyer();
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
  AddBuyer();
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

}  // namespace
}  // namespace tarvo::test
