// Voucher orders in parts of 200 and the redeemed-voucher exchange from one
// store to another: the progress lines, a failed part leaving the store's old
// vouchers, the announcement rows, and order numbers that are no whole number.
#include <gtest/gtest.h>

#include <ostream>

#include "core/strings.h"
#include "core/triggers/passes.h"
#include "tests/documents/orders_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/server_day.h"

namespace tarvo::test {
namespace {

class VoucherTest : public OrdersTest {
 protected:
  // n vouchers of order ACC/5 at head office; the store holds three old ones.
  void VoucherOrder(int n) {
    std::string sql = "DELETE FROM POSVouchers;";
    for (int i = 1; i <= n; ++i)
      sql += "INSERT INTO POSVouchers (CO, VoucherNo, Account, OrderNo, Amount) VALUES ('A','N" + IntToStr(i) +
             "','ACC',5,10);";
    Exec(hq_db, sql);
    Exec(store_db,
         "DELETE FROM POSVouchers; INSERT INTO POSVouchers (VoucherNo, Account, OrderNo) VALUES ('O1','ACC',5),"
         "('O2','ACC',5),('O3','ACC',5);");
    SetTrigger(RemoteTrigger, "POSVON", "", "ACC", "5");
  }
  // Log lines that contain text, in order.
  std::vector<std::string> Logged(const std::string& text) const {
    std::vector<std::string> out;
    for (const std::string& l : fe.lines)
      if (l.find(text) != std::string::npos) out.push_back(l.substr(l.find("]  ") + 3));
    return out;
  }
};

struct ProgressCase {
  const char* name;
  int vouchers;
  std::vector<std::string> lines;
};

const ProgressCase kProgress[] = {
    {"FourHundredFifty",
     450,
     {"Voucher Order: Downloading Vouchers: 200/450", "Voucher Order: Downloading Vouchers: 400/450",
      "Voucher Order: Downloading Vouchers: 450/450", "Voucher Order: Vouchers Downloaded"}},
    {"FourHundredExactly",
     400,
     {"Voucher Order: Downloading Vouchers: 200/400", "Voucher Order: Downloading Vouchers: 400/400",
      "Voucher Order: Downloading Vouchers: 400/400", "Voucher Order: Vouchers Downloaded"}},
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class VoucherProgressTest : public VoucherTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(VoucherProgressTest, LogsAProgressLinePerPartOf200) {
  const ProgressCase& c = GetParam();
  VoucherOrder(c.vouchers);
  ASSERT_TRUE(Call("svexa_posvon_Process"));
  EXPECT_EQ(Logged("Voucher Order: "), c.lines);
  EXPECT_EQ(Logged("[POSVON]"),
            (std::vector<std::string>{"[POSVON] - Voucher Order Processing", "[POSVON] - Account : ACC - Order No: 5",
                                      "[POSVON] - VOucher Order Processing...DONE"}));
  EXPECT_EQ(Store("SELECT COUNT(*) FROM POSVouchers"), IntToStr(c.vouchers));
}

INSTANTIATE_TEST_SUITE_P(Parts, VoucherProgressTest, ::testing::ValuesIn(kProgress),
                         [](const ::testing::TestParamInfo<ProgressCase>& i) { return std::string(i.param.name); });

// Every database call failing in turn: the store keeps its three old vouchers
// or holds all 450, never the parts sent before the failure.
TEST_F(VoucherTest, AFailedPartLeavesTheStoresOldVouchers) {
  bool ok = false;
  SweepDatabaseFaults([&] { VoucherOrder(450); }, [&] { ok = Call("svexa_posvon_Process"); },
                      [&](int64_t) {
                        const std::string old = Store("SELECT COUNT(*) FROM POSVouchers WHERE VoucherNo LIKE 'O%'");
                        const std::string added = Store("SELECT COUNT(*) FROM POSVouchers WHERE VoucherNo LIKE 'N%'");
                        EXPECT_EQ(old + "/" + added, ok ? "0/450" : "3/0");
                      });
  EXPECT_TRUE(ok);
}

// The road of a redemption: store A/01 redeems, head office announces it to
// A/02, and A/02's head-office pass brings the voucher into its store.
TEST_F(VoucherTest, ARedemptionReachesTheOtherBranchesStores) {
  Exec(store_db,
       "INSERT INTO POSVouchers (CO, VoucherNo, Account, OrderNo, Status, PaidDate, Name, Amount, BufferPeriod) VALUES "
       "('A','V1','ACC',42,'R','2026/01/13','Ann',50,3);");
  Exec(
      hq_db,
      "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('A','01','Y','S'),('A','02','Y','S');");
  const int64_t redeemed =
      InsertTrigger(StoreDB(), {.TxTp = "POSVVU", .StockCode = "V1", .DocNo = "00042", .Account = "ACC"});
  const ServerDay day;
  ProcessLocalTriggers();
  EXPECT_EQ(ReadTrigger(StoreDB(), redeemed).ReturnMsg, "Processed Successfully.");
  EXPECT_EQ(
      day.Same(HeadOffice("SELECT Status, CO, Branch, TxTp, StockCode, LinkCode, Description1, PriceCode, Account, "
                          "SubAccount, DocNo, TillNo, Text1, Text2, Text3, CreateDate, CreateTime, CreateUser, "
                          "CreateMacID, ProcessDate, ProcessTime, ProcessUser, ProcessMacID, ReturnMsg, RetryCnt, "
                          "APIRequest, APIResponse FROM SvrTrig")),
      "0|A|02|POSVVR|V1||||ACC||42|||||" + day.First() + "|14:05:09|SYSTEM|TESTPC||||||0||");

  // Branch A/02's service row, with the same store database standing in for its store.
  Exec(store_db, "DELETE FROM POSVouchers;");
  ServiceContext.ServiceBranch = SessionContext.Branch = "02";
  ProcessRemoteTriggers();
  EXPECT_EQ(HeadOffice("SELECT Status, ReturnMsg FROM SvrTrig"), "9|Processed Successfully");
  EXPECT_EQ(Store("SELECT VoucherNo, Status, PaidDate, Name, Amount, BufferPeriod FROM POSVouchers"),
            "V1|R|2026/01/13|Ann|50|0");
}

struct BadOrderNo {
  const char* name;
  bool store_row;
  const char* doc_no;
};

const BadOrderNo kBadOrderNos[] = {
    {"UploadText", true, "4x2"},
    {"UploadBlank", true, ""},
    {"UploadBeyondTheColumn", true, "4294967338"},  // 2^32 + 42: not order 42
    {"UploadBelowTheColumn", true, "-2147483649"},
    {"DownloadText", false, "42a"},
    {"DownloadBeyondTheColumn", false, "2147483648"},
};

void PrintTo(const BadOrderNo& c, std::ostream* os) { *os << c.name; }

class BadOrderNoTest : public VoucherTest, public ::testing::WithParamInterface<BadOrderNo> {};

TEST_P(BadOrderNoTest, FailsBeforeAnyDatabaseCall) {
  const BadOrderNo& c = GetParam();
  TTriggerRecord& t = c.store_row ? LocalTrigger : RemoteTrigger;
  const std::string txtp = c.store_row ? "POSVVU" : "POSVVR";
  SetTrigger(t, txtp, "V1", "ACC", c.doc_no);
  db::FaultInjector::Disarm();
  EXPECT_FALSE(Call(c.store_row ? "svexa_posvvu_Process" : "svexa_posvvr_Process"));
  EXPECT_EQ(db::FaultInjector::Calls(), 0);
  const std::string text = "[" + txtp + "] - Voucher Order Number is not a whole number : " + c.doc_no;
  EXPECT_EQ(t.ReturnMsg, text);
  EXPECT_TRUE(fe.Logged(text));
  EXPECT_EQ(t.Status, "");
}

INSTANTIATE_TEST_SUITE_P(Keys, BadOrderNoTest, ::testing::ValuesIn(kBadOrderNos),
                         [](const ::testing::TestParamInfo<BadOrderNo>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarvo::test
