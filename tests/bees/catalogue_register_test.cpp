// The catalogue registration: every contract names a publisher the store
// dispatch table calls, and each of its types reaches its publisher.
#include <gtest/gtest.h>

#include <map>

#include "core/triggers/dispatch.h"
#include "tests/bees/catalogue_fixture.h"

namespace tarvo::test {
namespace {

TEST_F(CatalogueTest, EveryContractIsAPublisherOfTheStoreTable) {
  std::map<std::string, HandlerKind> dispatched;
  for (const DispatchedHandler& d : DispatchedHandlers()) dispatched[d.name] = d.kind;
  const std::vector<HandlerContract> contracts = RegisteredContracts();
  ASSERT_EQ(contracts.size(), 7u);
  for (const HandlerContract& c : contracts) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.contract.empty());
    EXPECT_TRUE(FindPublisher(c.name));
    ASSERT_TRUE(dispatched.count(c.name));
    EXPECT_EQ(dispatched[c.name], HandlerKind::kPublisher);
  }
  // Each type reaches a publisher (it fails on the empty store, not as "not available").
  for (const LocalDispatchRow& row : LocalDispatchTable()) {
    if (!FindPublisher(row.handler)) continue;
    for (const std::string& code : row.codes) {
      StoredTrigger t = Run({.TxTp = code, .Text1 = "YYYYYYY"});
      EXPECT_EQ(t.ReturnMsg.find("not available"), std::string::npos) << code << ": " << t.ReturnMsg;
    }
  }
}

}  // namespace
}  // namespace tarvo::test
