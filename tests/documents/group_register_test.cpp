// What the group-document registration leaves in the registry: each of its
// contracts is a name a dispatch row calls as that kind, its copy
// definitions check, and none of its types answers "not available".
#include <gtest/gtest.h>

#include <map>

#include "core/copy/copy_engine.h"
#include "core/triggers/dispatch.h"
#include "documents/group_grv_upload.h"
#include "documents/group_manual_documents.h"
#include "tests/documents/group_fixture.h"

namespace tarvo::test {
namespace {

class GroupRegisterTest : public GroupTest {};

TEST_F(GroupRegisterTest, EveryHandlerHasItsDispatchRow) {
  const std::map<std::string, HandlerKind> expected = {{"debmin_Upload_ManualDoc", HandlerKind::kStoreUpload},
                                                       {"svexa_stkgrv_UploadGRV", HandlerKind::kStoreUpload},
                                                       {"crdinv_Create_ManualInvoice", HandlerKind::kHeadOffice},
                                                       {"debdoc_Create_ManualDoc", HandlerKind::kHeadOffice},
                                                       {"stkrtd_Create_CRN", HandlerKind::kHeadOffice}};
  EXPECT_EQ(RegisteredAsDispatched(), expected);
  for (const CopyDef& d : {DebminUploadDef(), DebdocDownloadDef(), GrvUploadDef()})
    EXPECT_NO_THROW(CheckCopyDef(d)) << d.handler;
}

TEST_F(GroupRegisterTest, EveryTypeReachesItsHandler) {
  std::map<int64_t, std::string> remote, local;
  for (const char* txtp : {"GSMCRI", "GSMCRN", "GSMMIN", "GSMMCR"})
    remote[Insert(HeadOfficeDB(), {.TxTp = txtp, .DocNo = "1"})] = txtp;
  for (const char* txtp : {"DEBMIN", "STKGRV", "STKRTD"}) local[Insert(StoreDB(), {.TxTp = txtp, .DocNo = "1"})] = txtp;
  ProcessRemoteTriggers();
  ProcessLocalTriggers();
  for (auto& [rows, db] : {std::pair{&remote, &HeadOfficeDB}, std::pair{&local, &StoreDB}})
    for (const auto& [id, txtp] : *rows) {
      const std::string outcome = Outcome(db(), id);
      EXPECT_EQ(outcome.substr(0, 2), "2|") << txtp;  // nothing to book: failed by the handler itself
      EXPECT_EQ(outcome.find("not available"), std::string::npos) << txtp << ": " << outcome;
    }
}

}  // namespace
}  // namespace tarvo::test
