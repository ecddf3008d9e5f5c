// The copy engine's target key, close type, marked head-office rows, System
// Error notes and start notes, on a balance download of the tests' own: the
// store's rows of one item found by the target check decide whether the copy
// replaces them or, for the close type, only closes the first one found.
// (The checks of these fields are in copy_engine_test.cpp.)
#include <gtest/gtest.h>

#include "core/copy/copy_engine.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/triggers/handlers.h"
#include "tests/support/test_support.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo {
namespace {

// Drives one definition through its three outcomes: replacing the store's rows of an item, closing
// the first of them, or writing nothing after a failure. ItemBalances builds the definition, and
// Run resets the trigger, registers the copy and calls it by handler name. The tests then compare
// the whole store table with fixed pictures of it. This condition serves the read, the target
// check and the delete, so they agree on which rows belong to the item.
constexpr const char* kItem = "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [StockCode] = {StockCode}";

CopyDef ItemBalances() {
  CopyDef d;
  d.type = "TSTBAL";
  d.handler = "tst_Balances";
  d.contract = "TSTBAL: replace the store's balances of StockCode; TSTBALC closes the first";
  d.sources.reads = {{.table = "STKBalance", .where = kItem}};
  d.sources.read_error = {{.text = "read {Table}: {Msg}"}};
  // With min_rows 0 an item the store lacks is not an error; the copy goes on and simply has no
  // target.
  d.target_check.read = CopyRead{
      .table = "STKBalance", .where = kItem, .min_rows = 0, .on_error = CopyNotes{{.text = "check {Table}: {Msg}"}}};
  // RecID of the first row found becomes {Target} in the close statements.
  d.target_check.key = "RecID";
  // The delete is tied to the check having found rows, so it has no part in a first copy.
  d.writes.deletes = {{.table = "STKBalance", .where = kItem, .only_when_target = true}};
  d.writes.inserts = {{.table = "STKBalance", .read = 0, .columns = "[CO], [Branch], [StockCode], [WH], [OnHand]:f"}};
  d.close.type = "TSTBALC";
  // {=closed} stands for the literal text closed, while {Target} is filled from the target check.
  d.close.statements = {"UPDATE STKBalance SET [Lastsupplier] = {=closed} WHERE [RecID] = {Target}"};
  d.close.on_failed = {{.text = "close failed {StockCode}"}};
  d.notes.on_insert_failed = {{.text = "write failed"}};
  return d;
}

class CopyCloseTest : public test::TriggerPassTest {
 protected:
  // Head office: S1 in W1 and W2. Store: S1 in W8 and W9 (RecID 1 and 2), S2.
  void SetUp() override {
    TriggerPassTest::SetUp();
    if (IsSkipped()) return;
    HeadOfficeDB().ExecuteBatch(
        "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','01','S1','W1',1),('A','01','S1','W2',2);");
    StoreDB().ExecuteBatch(
        "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','01','S1','W8',8),('A','01','S1','W9',9),"
        "('A','01','S2','W1',5);");
  }
  // Each call starts from a fresh trigger and an emptied registry, because a test may run the same
  // handler name twice with different definitions.
  static bool Run(const CopyDef& def, const std::string& txtp) {
    RemoteTrigger = TTriggerRecord{};
    RemoteTrigger.CO = "A";
    RemoteTrigger.Branch = "01";
    RemoteTrigger.TxTp = txtp;
    RemoteTrigger.StockCode = "S1";
    ClearHandlerRegistry();
    RegisterCopy(def);
    return test::CallHandler(def.handler);
  }
  // A NULL Lastsupplier shows as "-", so an untouched row can be told from a closed one.
  static std::string Store() {
    return test::QueryRows(
        StoreDB(), "SELECT StockCode, WH, OnHand, IFNULL(Lastsupplier, '-') FROM STKBalance ORDER BY StockCode, WH");
  }
  static constexpr const char* kBefore = "S1|W8|8|-;S1|W9|9|-;S2|W1|5|-";
  // S2 appears in both pictures because the condition names S1; losing it would mean that the
  // delete reached too far.
  static constexpr const char* kCopied = "S1|W1|1|-;S1|W2|2|-;S2|W1|5|-";
};

TEST_F(CopyCloseTest, TheCloseTypeClosesTheFirstRowTheCheckFinds) {
  EXPECT_TRUE(Run(ItemBalances(), "TSTBALC")) << RemoteTrigger.ReturnMsg;
  // RecID 1 is the W8 row. W9 stays open, and head office's W1 and W2 do not arrive, so closing
  // takes the place of the copy.
  EXPECT_EQ(Store(), "S1|W8|8|closed;S1|W9|9|-;S2|W1|5|-");
  EXPECT_EQ(RemoteTrigger.Status, "");
}

TEST_F(CopyCloseTest, TheCloseTypeCopiesWhatTheTargetLacks) {
  // With no row left to close, the close type falls through to an ordinary copy.
  StoreDB().ExecuteBatch("DELETE FROM STKBalance WHERE StockCode = 'S1'");
  EXPECT_TRUE(Run(ItemBalances(), "TSTBALC ")) << RemoteTrigger.ReturnMsg;  // compared trimmed
  EXPECT_EQ(Store(), kCopied);
}

TEST_F(CopyCloseTest, OtherTypesReplaceAndAMarkedCopySetsItsStatus) {
  CopyDef d = ItemBalances();
  // Without this flag a successful run leaves Status empty, as the close test above expects.
  d.finish.mark_processed = true;
  EXPECT_TRUE(Run(d, "TSTBAL"));
  EXPECT_EQ(Store(), kCopied);
  EXPECT_EQ(RemoteTrigger.Status, "9");
}

TEST_F(CopyCloseTest, AFailedCheckOrCloseWritesNothing) {
  // The fault is counted on the store connection alone, so head office's read does not use it up.
  db::FaultInjector::Arm({.at = 1, .target = db::ConnectionRole::kStore});  // the check
  EXPECT_FALSE(Run(ItemBalances(), "TSTBAL"));
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "check STKBalance: injected fault");
  // Disarmed before Store() queries the same connection.
  db::FaultInjector::Disarm();
  EXPECT_EQ(Store(), kBefore);

  CopyDef d = ItemBalances();
  // The first statement is valid and the second names a table that does not exist. The unchanged
  // picture below shows that the first one was undone with it.
  d.close.statements = {"UPDATE STKBalance SET [Lastsupplier] = {=closed} WHERE [RecID] = {Target}",
                        "UPDATE Nowhere SET x = 1"};
  EXPECT_FALSE(Run(d, "TSTBALC"));
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "close failed S1");
  EXPECT_EQ(Store(), kBefore);
}

TEST_F(CopyCloseTest, StartNotesAndSystemErrorNotes) {
  CopyDef d = ItemBalances();
  d.keys.start_notes = {{.text = "[{TxTp}] - starting {StockCode}", .to = kToLog}};
  // One note goes to two places. No error number is given here, yet 999999 is expected in the
  // System Error.
  d.sources.read_error = {{.text = "SQL Error on Table: {Table} :-\r{Msg}",
                           .to = kToSystemError | kToReturnMsg,
                           .program = "Doz",
                           .routine = "tst_Read"}};
  db::FaultInjector::Arm({.at = 1, .target = db::ConnectionRole::kHeadOffice});  // the read
  EXPECT_FALSE(Run(d, "TSTBAL"));
  db::FaultInjector::Disarm();
  EXPECT_TRUE(fe.Logged("[TSTBAL] - starting S1"));
  ASSERT_EQ(fe.system_errors.size(), 1u);
  EXPECT_EQ(fe.system_errors[0].ErrorNo, "999999");
  // The System Error text starts with an extra carriage return that ReturnMsg does not have.
  EXPECT_EQ(fe.system_errors[0].Message, "\rSQL Error on Table: STKBalance :-\rinjected fault");
  EXPECT_EQ(fe.system_errors[0].PrgName, "Doz");
  EXPECT_EQ(fe.system_errors[0].Routine, "tst_Read");
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "SQL Error on Table: STKBalance :-\rinjected fault");
  EXPECT_EQ(Store(), kBefore);
}

}  // namespace
}  // namespace tarvo
