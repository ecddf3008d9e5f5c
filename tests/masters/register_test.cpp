// What the master registration leaves in the registry, derived from the
// contracts it declares and the dispatch tables: every contract is a name a
// table calls as that kind, every copy definition checks, and a table name
// nobody registered answers "not available" through the real passes.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/triggers/dispatch.h"
#include "core/triggers/passes.h"
#include "masters/copy_tables.h"
#include "tests/masters/copy_fixture.h"
#include "tests/support/anomaly.h"

namespace tarvo::test {
namespace {

class RegisterTest : public CopyTest {
 protected:
  // Reduces the contracts to a set of names, so two contracts of one name count once. The tests
  // look table names up in it.
  static std::set<std::string> Registered() {
    std::set<std::string> names;
    for (const HandlerContract& c : RegisteredContracts()) names.insert(c.name);
    return names;
  }
};

TEST_F(RegisterTest, EveryContractIsATableNameOfItsKind) {
  std::map<std::string, HandlerKind> dispatched;
  // A name that several rows call keeps the kind of its last row, since each assignment overwrites
  // the one before.
  for (const DispatchedHandler& d : DispatchedHandlers()) dispatched[d.name] = d.kind;
  const std::vector<HandlerContract> contracts = RegisteredContracts();
  // With no contracts the loop below would pass without checking anything.
  ASSERT_FALSE(contracts.empty());
  for (const HandlerContract& c : contracts) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.contract.empty());
    EXPECT_TRUE(FindHandler(c.name));
    // This must stop the test: reading dispatched[c.name] for a missing name would insert a
    // default kind and compare against that.
    ASSERT_TRUE(dispatched.count(c.name)) << "no dispatch row calls it";
    EXPECT_EQ(dispatched[c.name], c.kind);
  }
  const std::set<std::string> registered = Registered();
  for (const CopyDef& d : MasterCopyDefs()) EXPECT_TRUE(registered.count(d.handler)) << d.handler;
}

TEST_F(RegisterTest, EveryCopyDefinitionChecks) {
  std::set<std::string> handlers;
  for (const CopyDef& d : MasterCopyDefs()) {
    EXPECT_NO_THROW(CheckCopyDef(d)) << d.handler;
    // insert gives false in second when the handler is already in the set, so two copy definitions
    // for one handler fail here.
    EXPECT_TRUE(handlers.insert(d.handler).second) << "twice: " << d.handler;
  }
}

TEST_F(RegisterTest, ATableNameNobodyRegisteredIsNotAvailable) {
  const std::set<std::string> registered = Registered();
  std::map<int64_t, std::string> remote, local;
  for (bool global : {false, true}) {
    // The first round expects each row to go to its plain handler. The second, with "G", expects
    // the global handler where the row names one and the plain one where it does not.
    ModuleParams.Set("CO", 65, global ? "G" : "");
    // Rows of the first round were answered by the first pass, so the second round checks only the
    // ids it inserts itself.
    remote.clear();
    for (const RemoteDispatchRow& r : RemoteDispatchTable()) {
      const std::string& name = global && !r.global_handler.empty() ? r.global_handler : r.handler;
      // One trigger is enough for a row, so only its first code is used. For a code ABC the
      // expected answer is "[ABC] - not available in this build".
      if (!registered.count(name)) remote[InsertTrigger(HeadOfficeDB(), {.TxTp = r.codes[0]})] = r.codes[0];
    }
    ASSERT_FALSE(remote.empty());
    ProcessRemoteTriggers();
    for (const auto& [id, txtp] : remote) {
      StoredTrigger t = ReadTrigger(HeadOfficeDB(), id);
      EXPECT_EQ(t.Status, "2") << txtp;
      EXPECT_EQ(t.ReturnMsg, "[" + txtp + "] - not available in this build");
    }
  }
  // Rows that are only marked processed are left out, because they are not expected to answer "not
  // available".
  for (const LocalDispatchRow& r : LocalDispatchTable())
    if (r.action != LocalAction::kMarkProcessed && !registered.count(r.handler))
      local[InsertTrigger(StoreDB(), {.TxTp = r.codes[0]})] = r.codes[0];
  ProcessLocalTriggers();
  for (const auto& [id, txtp] : local) {
    StoredTrigger t = ReadTrigger(StoreDB(), id);
    EXPECT_EQ(t.Status, "2") << txtp;
    EXPECT_EQ(t.ReturnMsg, "[" + txtp + "] - not available in this build");
  }
}

}  // namespace
}  // namespace tarvo::test
