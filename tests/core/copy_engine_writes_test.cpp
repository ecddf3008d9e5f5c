// The copy engine's update-only write with the change stamp, computed keys,
// read column lists and notes, and writes with progress and notes of their
// own, emitted as the unit of work reaches them; and the checks of those
// fields.
#include <gtest/gtest.h>

#include "core/copy/copy_engine.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/triggers/handlers.h"
#include "tests/support/test_support.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo {
namespace {

// Builds one note aimed at the log, with its placeholders such as {Table} still unfilled. The
// definition below and one of the bad definitions both use it.
CopyNote Log(std::string text) { return {std::move(text), kToLog}; }

// Store prices of S1 update head office's (an update per price, stamped) and
// are added again under the price code the run works out.
CopyDef PriceUpdate() {
  CopyDef d;
  d.type = "TSTUPD";
  d.handler = "tst_update";
  d.contract = "TSTUPD: update head office's prices, add them under the run's code";
  d.kind = HandlerKind::kStoreUpload;
  d.source = Database::kStore;
  d.target = Database::kHeadOffice;
  // The key gives T7 whatever the trigger holds. The read uses it as {Tag} to leave out prices
  // already under that code, and the second write stores it through @Tag.
  d.keys.computed = {{.name = "Tag", .value = [](const TTriggerRecord&) { return std::string("T7"); }}};
  d.sources.reads = {{.table = "STKPrice",
                      .where = "WHERE [CO] = {CO} AND [PriceCode] <> {Tag}",
                      .order_by = "ORDER BY [PriceCode]",
                      .columns = "CO, Branch, StockCode, PriceCode, Excl",
                      .before = {Log("reading {Table} {Tag}")}}};
  // Both writes take their rows from read 0, so the same three store prices are first matched
  // against head office and then added again. With every = 2 and three rows, each write logs
  // progress once, at 2/3.
  d.writes.inserts = {{.table = "STKPrice",
                       .read = 0,
                       .columns = "[CO], [Branch], [StockCode], [PriceCode], [Excl]:f",
                       .write = CopyWrite::kUpdate,
                       .keys = "[CO], [Branch], [StockCode], [PriceCode]",
                       .stamp = true,
                       .progress = {.every = 2, .text = "upd {Done}/{Count}"},
                       .before = {Log("upd start")},
                       .after = {Log("upd end")}},
                      {.table = "STKPrice",
                       .read = 0,
                       .columns = "[CO], [Branch], [StockCode], [PriceCode]=@Tag, [Excl]:f",
                       .progress = {.every = 2, .text = "ins {Done}/{Count}"},
                       .before = {Log("ins start")},
                       .after = {Log("ins end")}}};
  d.notes.after_write = {Log("written")};
  return d;
}

// Each test starts with three prices at the store and two at head office, so the update meets both
// keys that match and one that doesn't.
class CopyWritesTest : public test::TriggerPassTest {
 protected:
  void SetUp() override {
    TriggerPassTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be asked for again
    // here before the databases are used.
    if (IsSkipped()) return;
    RegisterCopy(PriceUpdate());
    Exec(store_db,
         "INSERT INTO STKPrice (CO, Branch, StockCode, PriceCode, Excl) VALUES ('A','01','S1','P1',10),"
         "('A','01','S1','P2',20),('A','01','S1','P3',30);");
    // The price 1 and the user 'old' differ from what the update writes, so a changed price and a
    // changed stamp both show in Prices().
    Exec(hq_db,
         "INSERT INTO STKPrice (CO, Branch, StockCode, PriceCode, Excl, DTOUser) VALUES ('A','01','S1','P1',1,'old'),"
         "('A','01','S1','P2',1,'old');");
    // LocalTrigger is a global. Resetting it keeps a status or message of an earlier run out of
    // this one, and CO then supplies {CO} in the read.
    LocalTrigger = TTriggerRecord{};
    LocalTrigger.CO = "A";
    LocalTrigger.TxTp = "TSTUPD";
  }
  // Gives head office's prices as code|price|user, joined by semicolons. Sorting by price within a
  // code fixes the order of the several rows that share T7.
  static std::string Prices() {
    db::ResultSet rs = HeadOfficeDB().Query("SELECT PriceCode, Excl, DTOUser FROM STKPrice ORDER BY 1, 2");
    std::string out;
    for (size_t r = 0; r < rs.RowCount(); ++r)
      out += (r ? ";" : "") + rs.Get(r, 0).AsString() + "|" + rs.Get(r, 1).AsString() + "|" + rs.Get(r, 2).AsString();
    return out;
  }
  // The log lines the definition's notes wrote, in order.
  std::string Notes() const {
    std::string out;
    for (const std::string& l : fe.lines) {
      // Cuts what stands before the text, up to and including the first "]  ", which is three
      // characters long. A line without that mark is compared whole.
      const size_t at = l.find("]  ");
      const std::string text = at == std::string::npos ? l : l.substr(at + 3);
      // Keeps only lines that begin like one of the definition's own notes, so the engine's other
      // log lines don't disturb the expected order.
      if (text.rfind("reading", 0) == 0 || text.rfind("upd", 0) == 0 || text.rfind("ins", 0) == 0 || text == "written")
        out += (out.empty() ? "" : ", ") + text;
    }
    return out;
  }
};

TEST_F(CopyWritesTest, UpdatesWhatTheKeysFindAndLogsEachWriteAsItRuns) {
  ASSERT_TRUE(test::CallHandler("tst_update")) << LocalTrigger.ReturnMsg;
  EXPECT_EQ(LocalTrigger.Status, "9");
  // P3 is nowhere at head office: the update adds nothing.
  EXPECT_EQ(Prices(), "P1|10|SYSTEM;P2|20|SYSTEM;T7|10|;T7|20|;T7|30|");
  // The insert's notes begin only after the update's end note, so the writes run one after the
  // other in the order of the definition.
  EXPECT_EQ(Notes(), "reading STKPrice T7, upd start, upd 2/3, upd end, ins start, ins 2/3, ins end, written");
}

TEST_F(CopyWritesTest, AFailedPartEndsTheNotesAndLeavesTheTargetAsItWas) {
  // The trigger lets 10 and 20 through and refuses the third insert. By then the update has run
  // too, so the old prices come back only if both writes share one transaction.
  Exec(hq_db,
       "CREATE TRIGGER refuse BEFORE INSERT ON STKPrice WHEN NEW.Excl = 30 BEGIN SELECT RAISE(ABORT, 'no'); END;");
  EXPECT_FALSE(test::CallHandler("tst_update"));
  EXPECT_EQ(Prices(), "P1|1|old;P2|1|old");
  // Rolled back: no progress or end line of the work, one line that says so.
  EXPECT_EQ(Notes(), "reading STKPrice T7, upd start, ins start, written");
  size_t rolled_back = 0;
  // Each comparison adds 0 or 1, so the sum is the number of lines that tell of the rollback and
  // its reason.
  for (const std::string& line : fe.lines) rolled_back += line.find("rolled back : no") != std::string::npos;
  EXPECT_EQ(rolled_back, 1u);
}

// One way to break a definition that is otherwise good: spoil changes it in place, and says is a
// part of the message the check must give.
struct BadDefCase {
  const char* name;
  void (*spoil)(CopyDef&);
  const char* says;
};
// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const BadDefCase& c, std::ostream* os) { *os << c.name; }

const BadDefCase kBadDefs[] = {
    {"StampOnAnInsert", [](CopyDef& d) { d.writes.inserts[1].stamp = true; }, "only an update carries the stamp"},
    {"UpdateWithoutKeys", [](CopyDef& d) { d.writes.inserts[0].keys.clear(); }, "has no keys"},
    {"ProgressWithoutText", [](CopyDef& d) { d.writes.inserts[0].progress.text.clear(); }, "progress needs a text"},
    {"UnknownKeyInAWriteNote", [](CopyDef& d) { d.writes.inserts[0].after = {Log("{Done}")}; }, "{Done}"},
    {"ComputedKeyTakesATriggerName", [](CopyDef& d) { d.keys.computed[0].name = "CO"; }, "is a key already"},
    {"ComputedKeyWithoutValue", [](CopyDef& d) { d.keys.computed[0].value = nullptr; }, "without a name or a value"},
    {"SkipZeroWithoutWholeKey", [](CopyDef& d) { d.keys.skip_zero_key = true; }, "skip_zero_key without a whole_key"},
};

class CopyWritesCheckTest : public ::testing::TestWithParam<BadDefCase> {};

TEST_P(CopyWritesCheckTest, RefusesTheDefinition) {
  // A fresh definition for each case, so the only fault CheckCopyDef can meet is the one spoil
  // puts in.
  CopyDef d = PriceUpdate();
  GetParam().spoil(d);
  try {
    CheckCopyDef(d);
    // Reached only when the check lets the definition pass. An exception of another type isn't
    // caught here and fails the test as well.
    FAIL() << "the definition checked";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
}

// The case's name becomes the end of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Writes, CopyWritesCheckTest, ::testing::ValuesIn(kBadDefs),
                         [](const ::testing::TestParamInfo<BadDefCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarvo
