// What the order, deal and voucher registration leaves in the registry: each
// contract names a handler the dispatch tables call as that kind, every copy
// definition checks, and no type of the family answers "not available".
#include <gtest/gtest.h>

#include <map>

#include "core/strings.h"
#include "core/triggers/dispatch.h"
#include "core/triggers/passes.h"
#include "documents/order_deal_voucher_tables.h"
#include "tests/documents/orders_fixture.h"
#include "tests/support/anomaly.h"

namespace tarvo::test {
namespace {

TEST_F(OrdersTest, EveryContractIsATableNameOfItsKind) {
  std::map<std::string, HandlerKind> dispatched;
  for (const DispatchedHandler& d : DispatchedHandlers()) dispatched[d.name] = d.kind;
  const std::vector<HandlerContract> contracts = RegisteredContracts();
  EXPECT_EQ(contracts.size(), 7u);
  for (const HandlerContract& c : contracts) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.contract.empty());
    ASSERT_TRUE(dispatched.count(c.name)) << "no dispatch row calls it";
    EXPECT_EQ(dispatched[c.name], c.kind);
  }
  for (const CopyDef& d : OrderDealVoucherCopyDefs()) {
    EXPECT_NO_THROW(CheckCopyDef(d)) << d.handler;
    EXPECT_TRUE(HandlerRegistered(d.handler)) << d.handler;
  }
}

TEST_F(OrdersTest, EveryTypeOfTheFamilyReachesItsHandler) {
  std::map<int64_t, std::string> remote, local;
  for (const char* txtp : {"PURORD", "PURDLA", "PURDLC", "POSVCT", "POSVON", "POSVVR"})
    remote[InsertTrigger(HeadOfficeDB(), {.TxTp = txtp, .DocNo = "7"})] = txtp;
  for (const char* txtp : {"PURORD", "POSVVU"}) local[InsertTrigger(StoreDB(), {.TxTp = txtp, .DocNo = "7"})] = txtp;
  ProcessRemoteTriggers();
  ProcessLocalTriggers();
  for (auto& [rows, db] : {std::pair{&remote, &HeadOfficeDB()}, std::pair{&local, &StoreDB()}})
    for (const auto& [id, txtp] : *rows) {
      const StoredTrigger t = ReadTrigger(*db, id);
      EXPECT_EQ(t.Status, "2") << txtp;  // nothing to copy
      EXPECT_EQ(t.ReturnMsg.find("not available"), std::string::npos) << txtp << ": " << t.ReturnMsg;
      EXPECT_NE(Trim(t.ReturnMsg), "") << txtp;
    }
}

}  // namespace
}  // namespace tarvo::test
