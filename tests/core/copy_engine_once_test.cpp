// The copy engine's parts for documents copied once: computed keys, the
// found check on the target, statements of the handler's own that commit
// with the copy, a head-office copy that sets its status, the System Error
// and LastError notes, and the checks of these fields.
#include <gtest/gtest.h>

#include "core/copy/copy_engine.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/triggers/handlers.h"
#include "tests/support/anomaly.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo {
namespace {

// Head office's brands of CO become the store's, each named after the
// trigger's type; a brand "DONE" in the store means the copy was made.
CopyDef BrandsOnce(bool* also_called = nullptr) {
  CopyDef d;
  d.type = "TSTONE";
  d.handler = "tst_brands_once";
  d.contract = "TSTONE: copy head office's brands of CO into the store once";
  d.source = Database::kHeadOffice;
  d.target = Database::kStore;
  // Empties ReturnMsg for the run, so the "old text" set by Trigger() must be gone after a
  // success.
  d.keys.clear_return = true;
  d.finish.mark_processed = true;
  // Worked out from the trigger row: TSTONE gives "by TSTONE". The result is used like a trigger
  // key, as {Label} in texts, @Label in columns and keys.at("Label") in the hook.
  d.keys.computed = {{.name = "Label", .value = [](const TTriggerRecord& row) { return "by " + row.TxTp; }}};
  d.sources.reads = {{.table = "STKBrands", .where = "WHERE [CO] = {CO}"}};
  d.sources.read_empty = {{.text = "[{TxTp}] - none for {Label}"}};
  d.sources.read_error = {{.text = "SQL Error on Table: {Table} :-\r{Msg}",
                           .to = kToSystemError | kToReturnMsg,
                           .error_no = "999999",
                           .program = "Doz",
                           .routine = "tst_read"}};
  // {=DONE} is a literal and not a key. A row found here ends the copy as a success before
  // anything is written.
  d.skip.when_found = CopyRead{.table = "STKBrands", .where = "WHERE [CO] = {CO} AND [BrandID] = {=DONE}"};
  d.skip.on_found = {{.text = "[{TxTp}] - copied already", .to = kToLog}};
  // The lambda keeps the caller's pointer, so the flag must outlive the definition. It may be null
  // when the caller does not care whether the hook ran.
  d.writes.also_write = [also_called](TTriggerRecord&, const std::map<std::string, std::string>& keys,
                                      const std::vector<db::ResultSet>&, WorkPart& part) {
    if (also_called) *also_called = true;
    // The statement joins the copy's own unit of work instead of being executed here. Values are
    // quoted by hand because the hook builds plain SQL, and at() throws if a key is absent.
    part.Add("INSERT INTO STKBrands ([CO], [BrandID], [BrandName]) VALUES (" + QuotedStr(keys.at("CO")) + ",'DONE'," +
             QuotedStr(keys.at("Label")) + ")");
    // True lets the copy carry on; false makes it fail, as a later test shows.
    return true;
  };
  d.writes.inserts = {{.table = "STKBrands", .read = 0, .columns = "[CO], [BrandID], [BrandName]=@Label"}};
  d.notes.on_insert_failed = {{.text = "[{TxTp}] - not copied\r{LastError}"}};
  return d;
}

class CopyOnceTest : public test::TriggerPassTest {
 protected:
  void SetUp() override {
    TriggerPassTest::SetUp();
    if (IsSkipped()) return;
    // Brand X belongs to company B and must stay behind when CO is A.
    HeadOfficeDB().ExecuteBatch("INSERT INTO STKBrands (CO, BrandID) VALUES ('A','B1'),('A','B2'),('B','X')");
  }
  static void Trigger() {
    RemoteTrigger = TTriggerRecord{};
    RemoteTrigger.CO = "A";
    RemoteTrigger.Branch = "01";
    RemoteTrigger.TxTp = "TSTONE";
    RemoteTrigger.ReturnMsg = "old text";
  }
  // Reads the brands of every company in a fixed order, so a stray X would show up too.
  static std::string Brands() {
    db::ResultSet rs = StoreDB().Query("SELECT BrandID, BrandName FROM STKBrands ORDER BY BrandID");
    std::string out;
    for (size_t r = 0; r < rs.RowCount(); ++r)
      out += (r ? ";" : "") + rs.Get(r, 0).AsString() + "|" + rs.Get(r, 1).AsString();
    return out;
  }
};

TEST_F(CopyOnceTest, CopiesWithItsOwnStatementsAndSetsItsStatus) {
  Trigger();
  EXPECT_TRUE(RunCopy(BrandsOnce(), RemoteTrigger));
  EXPECT_EQ(RemoteTrigger.Status, "9");
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "");
  EXPECT_EQ(Brands(), "B1|by TSTONE;B2|by TSTONE;DONE|by TSTONE");
}

TEST_F(CopyOnceTest, AFoundDocumentIsASuccessWithoutWriting) {
  // This is the marker that the copy's own hook leaves behind, put in place as if an earlier run
  // had finished.
  StoreDB().ExecuteBatch("INSERT INTO STKBrands (CO, BrandID, BrandName) VALUES ('A','DONE','before')");
  Trigger();
  bool also_called = false;
  EXPECT_TRUE(RunCopy(BrandsOnce(&also_called), RemoteTrigger));
  // A document copied before still gets status 9, so the trigger counts as done.
  EXPECT_EQ(RemoteTrigger.Status, "9");
  EXPECT_FALSE(also_called);
  EXPECT_EQ(Brands(), "DONE|before");
  EXPECT_TRUE(fe.Logged("[TSTONE] - copied already"));
}

TEST_F(CopyOnceTest, ItsOwnStatementsCommitWithTheCopyOrNotAtAll) {
  bool ok = false;
  test::SweepDatabaseFaults(
      [&] {
        // A successful run leaves DONE behind, which would turn the next run into a found
        // document; each round therefore starts from an empty table.
        StoreDB().ExecuteBatch("DELETE FROM STKBrands");
        Trigger();
      },
      [&] { ok = RunCopy(BrandsOnce(), RemoteTrigger); },
      [&](int64_t) {
        // Two outcomes are allowed: all three rows or none. B1 and B2 without DONE would mean that
        // the hook's statement was committed apart from the copy.
        const std::string now = Brands();
        if (ok)
          EXPECT_EQ(now, "B1|by TSTONE;B2|by TSTONE;DONE|by TSTONE");
        else
          EXPECT_EQ(now, "");
        // Trigger() puts a text there beforehand, so an empty one after a failure means that the
        // copy cleared it and gave no reason.
        EXPECT_FALSE(RemoteTrigger.ReturnMsg.empty() && !ok) << "a failure without a text";
      });
  // Holds the result of the last round, so the sweep has to end with a copy that worked.
  EXPECT_TRUE(ok);
}

// The copy answers the record it is given, and so do its hooks: the
// process-wide records stay as they were.
TEST_F(CopyOnceTest, TheRowItIsGivenIsTheRowItAnswers) {
  // The process-wide record gets another company and type on purpose: a copy that read it by
  // mistake would bring over X or label the brands "by TSTOTHER".
  RemoteTrigger = TTriggerRecord{};
  RemoteTrigger.CO = "B";
  RemoteTrigger.TxTp = "TSTOTHER";
  RemoteTrigger.ReturnMsg = "untouched";
  LocalTrigger = RemoteTrigger;
  TTriggerRecord row;
  row.CO = "A";
  row.Branch = "01";
  row.TxTp = "TSTONE";
  row.ReturnMsg = "old text";

  CopyDef d = BrandsOnce();
  // Collects addresses rather than contents, since a copy of the row would look the same but lose
  // what a hook writes to it.
  std::vector<const TTriggerRecord*> seen;
  // Answers kNotFound so that the copy proceeds and the later hooks get their turn.
  d.skip.found_check = [&seen](TTriggerRecord& r, const std::map<std::string, std::string>&,
                               const std::vector<db::ResultSet>&) {
    seen.push_back(&r);
    return FoundCheck::kNotFound;
  };
  // The original hook is copied out before the field is overwritten; the wrapper calls this copy
  // and so still adds the DONE row.
  const auto also = d.writes.also_write;
  d.writes.also_write = [&seen, also](TTriggerRecord& r, const std::map<std::string, std::string>& keys,
                                      const std::vector<db::ResultSet>& sources, WorkPart& part) {
    seen.push_back(&r);
    return also(r, keys, sources, part);
  };
  d.finish.after_commit = [&seen](TTriggerRecord& r, const std::map<std::string, std::string>&) { seen.push_back(&r); };
  RegisterCopy(d);
  const HandlerFn handler = FindHandler(d.handler);
  // An empty function would throw when called, so the test stops here if the handler was not
  // registered.
  ASSERT_TRUE(handler);
  EXPECT_TRUE(handler(row)) << row.ReturnMsg;

  EXPECT_EQ(row.Status, "9");
  EXPECT_EQ(row.ReturnMsg, "");
  EXPECT_EQ(Brands(), "B1|by TSTONE;B2|by TSTONE;DONE|by TSTONE");
  // One entry each from the found check, the extra statements and the step after the commit.
  EXPECT_EQ(seen, (std::vector<const TTriggerRecord*>{&row, &row, &row}));
  for (const TTriggerRecord* other : {&RemoteTrigger, &LocalTrigger}) {
    EXPECT_EQ(other->Status, "");
    EXPECT_EQ(other->ReturnMsg, "untouched");
  }
}

TEST_F(CopyOnceTest, AHandlerStepThatFailsWritesNothing) {
  CopyDef d = BrandsOnce();
  d.writes.also_write = [](TTriggerRecord&, const std::map<std::string, std::string>&,
                           const std::vector<db::ResultSet>&, WorkPart& part) {
    // Queued before the refusal, to show that a statement already added is dropped as well.
    part.Add("INSERT INTO STKBrands ([CO], [BrandID]) VALUES ('A','DONE')");
    // RunCopy is given RemoteTrigger below, so this sets the text on the very row being answered.
    // The copy must leave it alone and not put its own failure note over it.
    RemoteTrigger.ReturnMsg = "refused";
    return false;
  };
  Trigger();
  EXPECT_FALSE(RunCopy(d, RemoteTrigger));
  EXPECT_EQ(RemoteTrigger.Status, "");
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "refused");
  EXPECT_EQ(Brands(), "");
}

TEST_F(CopyOnceTest, FailureNotesCarryTheWindowAndTheBatchError) {
  Trigger();
  // The fault hits the first database call, which is head office's read, so the read error notes
  // are the ones used.
  db::FaultInjector::Arm(1);  // the source read
  EXPECT_FALSE(RunCopy(BrandsOnce(), RemoteTrigger));
  db::FaultInjector::Disarm();
  ASSERT_EQ(fe.system_errors.size(), 1u);
  EXPECT_EQ(fe.system_errors[0].ErrorNo, "999999");
  EXPECT_EQ(fe.system_errors[0].Routine, "tst_read");
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "SQL Error on Table: STKBrands :-\rinjected fault");

  CopyDef d = BrandsOnce();
  d.writes.also_write = [](TTriggerRecord&, const std::map<std::string, std::string>&,
                           const std::vector<db::ResultSet>&, WorkPart& part) {
    // This fails while the unit of work is being written, unlike the fault above, and so leads to
    // on_insert_failed with {LastError}.
    part.Add("INSERT INTO NoSuchTable (X) VALUES ('1')");
    return true;
  };
  Trigger();
  EXPECT_FALSE(RunCopy(d, RemoteTrigger));
  // The first 30 characters are the 21 of the note, the carriage return and the 8 of "SQL Erro".
  // The rest depends on the database, so just the table name is looked for in it.
  EXPECT_EQ(RemoteTrigger.ReturnMsg.substr(0, 30), "[TSTONE] - not copied\rSQL Erro");
  EXPECT_NE(RemoteTrigger.ReturnMsg.find("NoSuchTable"), std::string::npos) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Brands(), "");
}

TEST_F(CopyOnceTest, DefinitionChecksOfTheNewFields) {
  // The unspoiled definition must pass first; otherwise the refusals below would prove nothing
  // about the single change.
  EXPECT_NO_THROW(CheckCopyDef(BrandsOnce()));
  struct Bad {
    const char* what;
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer.
    void (*spoil)(CopyDef&);
  };
  const Bad bad[] = {
      {"a computed key without its routine", [](CopyDef& d) { d.keys.computed[0].value = nullptr; }},
      {"a computed key named like a trigger key",
       [](CopyDef& d) {
         d.keys.computed.push_back({.name = "DocNo", .value = [](const TTriggerRecord&) { return std::string(); }});
       }},
      {"an unknown key in the found check", [](CopyDef& d) { d.skip.when_found->where = "WHERE [CO] = {Nope}"; }},
      {"an unknown key in on_found", [](CopyDef& d) { d.skip.on_found = {{.text = "{Nope}"}}; }},
      {"a System Error without a number", [](CopyDef& d) { d.sources.read_error[0].error_no.clear(); }},
      {"mark_processed on a store upload",
       [](CopyDef& d) {
         d.kind = HandlerKind::kStoreUpload;
         d.source = Database::kStore;
         d.target = Database::kHeadOffice;
       }},
  };
  for (const Bad& b : bad) {
    // A fresh definition for each case keeps one fault from hiding the next.
    CopyDef d = BrandsOnce();
    b.spoil(d);
    EXPECT_THROW(CheckCopyDef(d), std::invalid_argument) << b.what;
  }
}

}  // namespace
}  // namespace tarvo
