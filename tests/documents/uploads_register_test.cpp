// What the store-upload registration leaves in the registry: every contract
// is a store-upload name of the dispatch table, every definition checks, and
// none of the upload types answers "not available in this build".
#include <gtest/gtest.h>

#include <map>

#include "core/triggers/dispatch.h"
#include "core/triggers/passes.h"
#include "documents/upload_tables.h"
#include "tests/documents/uploads_fixture.h"
#include "tests/support/anomaly.h"

namespace tarvo::test {
namespace {

TEST_F(UploadTest, EveryContractIsAStoreUploadOfTheTable) {
  std::map<std::string, HandlerKind> dispatched;
  for (const DispatchedHandler& d : DispatchedHandlers()) dispatched[d.name] = d.kind;
  const std::vector<HandlerContract> contracts = RegisteredContracts();
  EXPECT_EQ(contracts.size(), StoreUploadDefs().size() + 1);
  for (const HandlerContract& c : contracts) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dispatched.count(c.name));
    EXPECT_EQ(dispatched[c.name], HandlerKind::kStoreUpload);
    EXPECT_EQ(c.kind, HandlerKind::kStoreUpload);
  }
  for (const CopyDef& d : StoreUploadDefs()) EXPECT_NO_THROW(CheckCopyDef(d)) << d.handler;
}

TEST_F(UploadTest, EveryUploadTypeReachesItsHandler) {
  std::map<int64_t, std::string> rows;
  for (const char* txtp : {"STKBAL", "STKBLD", "STKDST", "STKCOS", "STKX", "STKXA"})
    rows[InsertTrigger(StoreDB(), {.TxTp = txtp})] = txtp;
  ProcessLocalTriggers();
  for (const auto& [id, txtp] : rows)
    EXPECT_NE(ReadTrigger(StoreDB(), id).ReturnMsg, "[" + txtp + "] - not available in this build");
}

}  // namespace
}  // namespace tarvo::test
