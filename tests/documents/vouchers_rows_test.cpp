// The redeemed voucher exchange compared with its source column by column,
// every column of the voucher holding a value of its own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/data_modules.h"
#include "core/globals.h"
#include "tests/documents/orders_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

class VoucherRowTest : public EngineTest<OrdersTest> {};

TEST_P(VoucherRowTest, ARedeemedVoucherTravelsWhole) {
  const std::vector<std::string> key = {"CO", "VoucherNo", "Account", "OrderNo"};
  const std::string row = "SELECT * FROM POSVouchers WHERE VoucherNo = 'V1'";
  Exec(store_db, "INSERT INTO POSVouchers (CO, VoucherNo, Account, OrderNo) VALUES ('A','V1','ACC',42);");
  VaryRows(StoreDB(), "POSVouchers", "", key);
  Exec(hq_db, "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('A','01','Y','S');");

  // Head office lacks it: every column but the store's own BufferPeriod.
  SetTrigger(LocalTrigger, "POSVVU", "V1", "ACC", "42");
  ASSERT_TRUE(Call("svexa_posvvu_Process")) << LocalTrigger.ReturnMsg;
  ExpectSameRow(StoreDB(), row, HeadOfficeDB(), row, {"BufferPeriod"});
  EXPECT_EQ(HeadOffice("SELECT BufferPeriod FROM POSVouchers"), "NULL");

  // Redeemed again: head office's voucher takes the ten redeemed columns and
  // keeps the others.
  const std::string first = HeadOffice("SELECT Amount, Name, ReferenceNo FROM POSVouchers");
  VaryRows(StoreDB(), "POSVouchers", "", key, 1);
  SetTrigger(LocalTrigger, "POSVVU", "V1", "ACC", "42");
  ASSERT_TRUE(Call("svexa_posvvu_Process")) << LocalTrigger.ReturnMsg;
  ExpectSameRow(StoreDB(), row, HeadOfficeDB(),
                "SELECT Status, PaidDate, PaidTillNo, PaidTxTp, PaidDocNo, Cashed, DTODate, DTOTime, DTOUser, DTOMacID "
                "FROM POSVouchers WHERE VoucherNo = 'V1'",
                {});
  EXPECT_EQ(HeadOffice("SELECT Amount, Name, ReferenceNo FROM POSVouchers"), first);

  // A store that lacks it gets head office's whole row.
  Exec(store_db, "DELETE FROM POSVouchers;");
  SetTrigger(RemoteTrigger, "POSVVR", "V1", "ACC", "42");
  ASSERT_TRUE(Call("svexa_posvvr_Process")) << RemoteTrigger.ReturnMsg;
  ExpectSameRow(HeadOfficeDB(), row, StoreDB(), row, {});
}

// Vouchers of another number, account or order number beside the redeemed
// one come through its upload (new and again) and its download whole.
TEST_P(VoucherRowTest, NeighbourVouchersComeThroughWhole) {
  Exec(store_db, "INSERT INTO POSVouchers (CO, VoucherNo, Account, OrderNo) VALUES ('A','V1','ACC',42);");
  Exec(hq_db, "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('A','01','Y','S');");
  const std::map<std::string, std::string> keys = {{"VoucherNo", "V1"}, {"Account", "ACC"}, {"OrderNo", "42"}};
  NeighbourRows hq(Database::kHeadOffice, "svexa_posvvu_Process", {"POSVouchers"}, keys);
  hq.Seed();
  for (const char* run : {"new voucher", "redeemed again"}) {
    SCOPED_TRACE(run);
    SetTrigger(LocalTrigger, "POSVVU", "V1", "ACC", "42");
    ASSERT_TRUE(Call("svexa_posvvu_Process")) << LocalTrigger.ReturnMsg;
    EXPECT_EQ(
        HeadOffice("SELECT COUNT(*) FROM POSVouchers WHERE VoucherNo = 'V1' AND Account = 'ACC' AND OrderNo = 42"),
        "1");
    hq.ExpectUntouched();
  }

  NeighbourRows store(Database::kStore, "svexa_posvvr_Process", {"POSVouchers"}, keys);
  store.Seed();
  for (const char* run : {"voucher the store holds", "voucher the store lacks"}) {
    SCOPED_TRACE(run);
    if (std::string(run) == "voucher the store lacks")
      Exec(store_db, "DELETE FROM POSVouchers WHERE VoucherNo = 'V1' AND Account = 'ACC' AND OrderNo = 42;");
    SetTrigger(RemoteTrigger, "POSVVR", "V1", "ACC", "42");
    ASSERT_TRUE(Call("svexa_posvvr_Process")) << RemoteTrigger.ReturnMsg;
    EXPECT_EQ(Store("SELECT COUNT(*) FROM POSVouchers WHERE VoucherNo = 'V1' AND Account = 'ACC' AND OrderNo = 42"),
              "1");
    store.ExpectUntouched();
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, VoucherRowTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
