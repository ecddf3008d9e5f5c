// The copy engine's audit row (written only when its write writes the row),
// writes left out for one type, and the last error text in the notes of a
// failed write.
#include <gtest/gtest.h>

#include "core/copy/copy_engine.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/triggers/handlers.h"
#include "tests/support/server_day.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo {
namespace {

// Runs a copy of one price from head office to the store and checks that SysAudit gains a row just
// when the price itself is written. PriceDownload builds the definition, the fixture seeds head
// office and fills RemoteTrigger, and each test changes the write mode, the trigger type or the
// audit fields. The condition here selects by the trigger's keys and is shared by the read and, in
// one test, the delete, so both address the same price.
constexpr const char* kPriceRow = "WHERE [CO] = {CO} AND [StockCode] = {StockCode} AND [PriceCode] = {PriceCode}";

// Head office's price of the trigger's keys goes into the store, audited.
CopyDef PriceDownload(CopyWrite write, const std::string& when) {
  CopyDef d;
  d.type = "STKSP";
  d.handler = "test_price";
  d.contract = "STKSP: the price of StockCode/PriceCode, audited";
  d.sources.reads = {{.table = "STKPrice", .where = kPriceRow}};
  // The keyed modes find an existing row by CO, StockCode and PriceCode, so plain kReplace gets no
  // keys. Branch is copied without being part of the match.
  d.writes.inserts = {{.table = "STKPrice",
                       .read = 0,
                       .columns = "[CO], [Branch], [StockCode], [PriceCode], [Excl]:f, [Description]",
                       .first_row_only = true,
                       .write = write,
                       .keys = write == CopyWrite::kReplace ? "" : "[CO], [StockCode], [PriceCode]",
                       .when = when}};
  // The old and new values name columns of the row read from head office. With Incl 3 and Excl
  // 12.5 there, the audit says 3 became 12.5, even where the store held Excl 0 before.
  d.writes.audit = CopyAudit{.mod_code = "GSM",
                             .form_code = "GSMPRC",
                             .account = "{PriceCode}",
                             .stock_code = "{StockCode}",
                             .field_name = "PRICE",
                             .field_desc = "PRICE : {PriceCode}",
                             .old_value = "Incl",
                             .new_value = "Excl"};
  d.notes.on_insert_failed = {{.text = "[{TxTp}] - {LastError}"}};
  return d;
}

class CopyAuditTest : public test::TriggerPassTest {
 protected:
  void SetUp() override {
    TriggerPassTest::SetUp();
    // The base set-up can skip the test, and returning then keeps the seeding below from running.
    if (IsSkipped()) return;
    // P2 is a decoy: the copy is for P1, so a second price in the store would show that the read
    // ignored PriceCode.
    HeadOfficeDB().ExecuteBatch(
        "INSERT INTO STKPrice (CO, Branch, StockCode, PriceCode, Excl, Incl, Description) VALUES "
        "('A','01','S1','P1',12.5,3,'3'),('A','01','S1','P2',1,1,'1');");
    // The trigger record is process-wide, so it is reset whole before the keys are set and nothing
    // remains from an earlier test.
    RemoteTrigger = TTriggerRecord{};
    RemoteTrigger.CO = "A";
    RemoteTrigger.Branch = "01";
    RemoteTrigger.TxTp = "STKSP";
    RemoteTrigger.StockCode = "S1";
    RemoteTrigger.PriceCode = "P1";
    // These two values are expected back in DTOUser and DTOMacID of the audit row.
    SessionContext.UserCode = "U1";
    SessionContext.ComputerName = "PC1";
  }
  // Flattens a result with a bar before each later column and a semicolon before each later row,
  // so two rows of two columns read a|b;c|d.
  static std::string Store(const std::string& sql) {
    db::ResultSet rs = StoreDB().Query(sql);
    std::string out;
    for (size_t r = 0; r < rs.RowCount(); ++r)
      for (size_t c = 0; c < rs.ColumnCount(); ++c) out += (c ? "|" : (r ? ";" : "")) + rs.Get(r, c).AsString();
    return out;
  }
};

struct AuditCase {
  const char* name;
  CopyWrite write;
  const char* when;
  const char* store;  // the store's P1 row before ("" none)
  const char* price;  // Excl|Description of P1 afterwards
  bool audited;
};

// The condition is judged on the store's row: Excl 0 lets the replacement through and 5 blocks it.
// Head office's 12.5 would fail the same condition, so judging the source row instead would break
// the second case.
const AuditCase kAudits[] = {
    {"ReplaceWhenMissing", CopyWrite::kReplaceWhen, "COALESCE([Excl], 0) = 0", "", "12.5|3", true},
    {"ReplaceWhenConditionHolds", CopyWrite::kReplaceWhen, "COALESCE([Excl], 0) = 0", "(0,'old')", "12.5|3", true},
    {"ReplaceWhenConditionFails", CopyWrite::kReplaceWhen, "COALESCE([Excl], 0) = 0", "(5,'old')", "5|old", false},
    {"InsertMissingFindsTheRow", CopyWrite::kInsertMissing, "", "(5,'old')", "5|old", false},
    {"InsertMissingAdds", CopyWrite::kInsertMissing, "", "", "12.5|3", true},
    {"UpsertAlways", CopyWrite::kUpsert, "", "(5,'old')", "12.5|3", true},
};

void PrintTo(const AuditCase& c, std::ostream* os) { *os << c.name; }

class CopyAuditWriteTest : public CopyAuditTest, public ::testing::WithParamInterface<AuditCase> {};

TEST_P(CopyAuditWriteTest, AuditsOnlyWhatItWrites) {
  const AuditCase& c = GetParam();
  // The store text is one bracketed pair of Excl and Description, and column1 and column2 are the
  // database's own names for the columns of a bare VALUES list. An empty text leaves the store
  // without a price.
  if (*c.store)
    StoreDB().ExecuteBatch(std::string("INSERT INTO STKPrice (CO, Branch, StockCode, PriceCode, Excl, Description) "
                                       "SELECT 'A', '01', 'S1', 'P1', column1, column2 FROM (VALUES ") +
                           c.store + ")");
  const CopyDef d = PriceDownload(c.write, c.when);
  // A refused definition stops the test here, before a run whose result would mean nothing.
  ASSERT_NO_THROW(CheckCopyDef(d));

  // Created before the copy because the audit's date is compared through it afterwards.
  const test::ServerDay day;
  EXPECT_TRUE(RunCopy(d, RemoteTrigger)) << RemoteTrigger.ReturnMsg;

  EXPECT_EQ(Store("SELECT Excl, Description FROM STKPrice WHERE PriceCode = 'P1'"), c.price);
  // One row in each mode means that P1 was not doubled and P2 did not come along.
  EXPECT_EQ(Store("SELECT COUNT(*) FROM STKPrice"), "1");
  if (c.audited) {
    EXPECT_EQ(Store("SELECT CO, Branch, ModCode, FormCode, Account, StockCode, FieldName, FieldDesc, OldValue, "
                    "NewValue, DTOTime, DTOUser, DTOMacID FROM SysAudit"),
              "A|01|GSM|GSMPRC|P1|S1|PRICE|PRICE : P1|3|12.5|14:05:09|U1|PC1");
    EXPECT_EQ(day.Same(Store("SELECT DTODate FROM SysAudit")), day.First());
  } else {
    EXPECT_EQ(Store("SELECT COUNT(*) FROM SysAudit"), "0");
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, CopyAuditWriteTest, ::testing::ValuesIn(kAudits),
                         [](const ::testing::TestParamInfo<AuditCase>& i) { return std::string(i.param.name); });

TEST_F(CopyAuditTest, AWriteLeftOutForItsTypeKeepsTheDeletesAndWritesNoAudit) {
  StoreDB().ExecuteBatch(
      "INSERT INTO STKPrice (CO, Branch, StockCode, PriceCode, Excl) VALUES ('A','01','S1','P1',5),('A','01','S1','P9',9)");
  // Plain kReplace removes nothing by itself here; the delete added below clears P1 and leaves P9.
  CopyDef d = PriceDownload(CopyWrite::kReplace, "");
  d.writes.deletes = {{.table = "STKPrice", .where = kPriceRow}};
  d.writes.inserts[0].except_type = "STKSPD";
  RemoteTrigger.TxTp = "STKSPD";

  EXPECT_TRUE(RunCopy(d, RemoteTrigger));
  EXPECT_EQ(Store("SELECT PriceCode FROM STKPrice"), "P9");
  EXPECT_EQ(Store("SELECT COUNT(*) FROM SysAudit"), "0");

  RemoteTrigger.TxTp = "STKSPDX";  // the exact type only
  // The first run already deleted P1, so this one has to insert it anew. It also shows that
  // STKSPDX is not taken for STKSPD by its beginning.
  EXPECT_TRUE(RunCopy(d, RemoteTrigger));
  EXPECT_EQ(Store("SELECT PriceCode, Excl FROM STKPrice ORDER BY 1"), "P1|12.5;P9|9");
  EXPECT_EQ(Store("SELECT COUNT(*) FROM SysAudit"), "1");
}

TEST_F(CopyAuditTest, AFailedWriteNamesItsErrorAndAuditsNothing) {
  // The rebuilt table lacks the audit's other columns, so the audit insert fails while the price
  // insert on its own would work. The empty STKPrice below proves that both belong to one unit of
  // work.
  StoreDB().ExecuteBatch("DROP TABLE SysAudit; CREATE TABLE SysAudit (CO TEXT)");
  const CopyDef d = PriceDownload(CopyWrite::kReplaceWhen, "COALESCE([Excl], 0) = 0");

  EXPECT_FALSE(RunCopy(d, RemoteTrigger));

  EXPECT_EQ(RemoteTrigger.ReturnMsg, "[STKSP] - " + SessionContext.LastError);
  // rfind with position 0 tests for a prefix: it yields 0 on a match and npos otherwise.
  EXPECT_EQ(RemoteTrigger.ReturnMsg.rfind("[STKSP] - SQL Error\r", 0), 0u) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Store("SELECT COUNT(*) FROM STKPrice"), "0");
}

TEST_F(CopyAuditTest, AuditDefinitionsAreChecked) {
  // Takes the definition by value and requires both the exception and a telling part of its
  // message, so a refusal for some other reason does not pass.
  auto refused = [](CopyDef d, const std::string& says) {
    try {
      CheckCopyDef(d);
      ADD_FAILURE() << "accepted: " << says;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  };
  CopyDef d = PriceDownload(CopyWrite::kUpsert, "");
  // The definition has a single insert, index 0, so an audit of write 1 points past the end.
  d.writes.audit->write = 1;
  refused(d, "audit of write 1");
  // Rebuilt for each case, as the previous fault would otherwise still be present and could be the
  // one refused.
  d = PriceDownload(CopyWrite::kUpsert, "");
  d.writes.audit->field_desc = "{Price}";
  refused(d, "{Price}");
  d = PriceDownload(CopyWrite::kUpsert, "");
  // Kind, source and target are turned round together, which leaves the audit as the part that
  // does not fit the direction.
  d.kind = HandlerKind::kStoreUpload;
  d.source = Database::kStore;
  d.target = Database::kHeadOffice;
  refused(d, "outside a head-office download");
}

}  // namespace
}  // namespace tarvo
