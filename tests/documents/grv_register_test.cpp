// What the sales-document and voucher registration leaves in the registry:
// each contract is a name a dispatch row calls as that kind, and neither type
// answers "not available" any more.
#include <gtest/gtest.h>

#include <map>

#include "tests/documents/grv_fixture.h"

namespace tarvo::test {
namespace {

class GrvRegisterTest : public GrvTest {};

TEST_F(GrvRegisterTest, EveryHandlerHasItsDispatchRow) {
  ClearHandlerRegistry();
  RegisterGoodsReceivedHandlers();
  EXPECT_EQ(RegisteredAsDispatched(),
            (std::map<std::string, HandlerKind>{{"svexa_possale_Process", HandlerKind::kStoreUpload},
                                                {"stkgrv_Create_GRV", HandlerKind::kHeadOffice}}));
}

TEST_F(GrvRegisterTest, EveryTypeReachesItsHandler) {
  const int64_t grv = Insert(HeadOfficeDB(), {.TxTp = "GSMGRV", .DocNo = "1"});
  std::map<int64_t, std::string> local;
  for (const char* txtp : {"POSASL", "POSACR", "POSA"}) local[Insert(StoreDB(), {.TxTp = txtp, .DocNo = "1"})] = txtp;
  ProcessRemoteTriggers();
  ProcessLocalTriggers();
  // Nothing to book: each row failed by the handler itself.
  EXPECT_EQ(Outcome(HeadOfficeDB(), grv), "2|[stkgrv_Read_SourceData] \"GSMGRV\" - DocHeader Data not Found : 1");
  for (const auto& [id, txtp] : local)
    EXPECT_EQ(Outcome(StoreDB(), id), "2|[110004] Source DocHeader NOT FOUND : [A01/A01] [] [" + txtp + "] [1]");
}

}  // namespace
}  // namespace tarvo::test
