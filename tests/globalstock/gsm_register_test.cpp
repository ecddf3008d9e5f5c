// What the global stock registration leaves in the registry: every global
// handler a head-office dispatch row names (and the posting groups) is
// registered as a head-office handler, every definition checks, and no type
// of a company with CO 65 "G" answers "not available in this build".
#include <gtest/gtest.h>

#include <set>

#include "core/triggers/dispatch.h"
#include "core/triggers/passes.h"
#include "globalstock/gsm_copy_tables.h"
#include "tests/globalstock/gsm_fixture.h"

namespace tarvo::test {
namespace {

using GlobalRegisterTest = GlobalStockTest;

TEST_F(GlobalRegisterTest, EveryGlobalHandlerOfTheTableIsRegistered) {
  std::set<std::string> names = {"svexa_stkigp_Process"};
  for (const RemoteDispatchRow& r : RemoteDispatchTable())
    if (!r.global_handler.empty()) names.insert(r.global_handler);
  std::map<std::string, HandlerKind> kinds;
  for (const HandlerContract& c : RegisteredContracts()) kinds[c.name] = c.kind;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(kinds.count(name));
    EXPECT_EQ(kinds[name], HandlerKind::kHeadOffice);
  }
}

TEST_F(GlobalRegisterTest, EveryDefinitionChecksOnce) {
  std::set<std::string> handlers;
  for (const CopyDef& d : GlobalStockCopyDefs()) {
    EXPECT_NO_THROW(CheckCopyDef(d)) << d.handler;
    EXPECT_TRUE(handlers.insert(d.handler).second) << "twice: " << d.handler;
  }
  EXPECT_FALSE(handlers.count("svexa_gsmms_Process"));  // hand-written
}

TEST_F(GlobalRegisterTest, NoGlobalTypeIsUnavailable) {
  std::map<int64_t, std::string> rows;
  for (const RemoteDispatchRow& r : RemoteDispatchTable())
    if (!r.global_handler.empty() || r.codes[0] == "STKIGP")
      rows[InsertTrigger(HeadOfficeDB(), {.TxTp = r.codes[0]})] = r.codes[0];
  ProcessRemoteTriggers();
  for (const auto& [id, txtp] : rows)
    EXPECT_NE(ReadTrigger(HeadOfficeDB(), id).ReturnMsg, "[" + txtp + "] - not available in this build") << txtp;
}

}  // namespace
}  // namespace tarvo::test
