// Document header, line and serial records: checks, the composed INSERTs and
// their execution on every target table of the embedded store database.
#include <gtest/gtest.h>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/records/doc_header.h"
#include "core/records/doc_lines.h"
#include "tests/support/records_fixture.h"

namespace tarvo {
namespace {

// Runs the header, line and serial records against a real database instead of only comparing text.
// A test fills a record, calls GenerateSQL and checks its answer, which is "0" for success or a
// numbered message. It then executes ReturnSQL itself, because composing stores nothing, and reads
// the row back from the table behind each document table code. Prepare has to come before the
// fields are set: it supplies defaults such as the table code, and the same object is reused from
// case to case.
class RecordDocTest : public test::RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    // A skip in the base SetUp only leaves that function, so this one must return too before it
    // touches the store database.
    if (IsSkipped()) return;
    // WHERE 0 copies the columns without rows. SQLite does not carry column defaults over in
    // CREATE TABLE AS, so a default value found later in these tables must have come from the
    // INSERT. The names are those a TMP record uses when the test sets no TempTableName.
    StoreDB().ExecuteBatch(
        "CREATE TABLE TempHeader AS SELECT * FROM DOCHeader WHERE 0;"
        "CREATE TABLE TempDetails AS SELECT * FROM DOCDetails WHERE 0;"
        "CREATE TABLE TempSerials AS SELECT * FROM DOCSerials WHERE 0");
  }
  static db::ResultSet All(const std::string& table) { return StoreDB().Query("SELECT * FROM " + table); }
  // Bracketed names before VALUES.
  static size_t ColumnCount(const std::string& sql) {
    // Cutting at VALUES keeps a bracket inside a value from being counted. Without that marker
    // find returns npos and the whole text is counted.
    std::string head = sql.substr(0, sql.find(" ) VALUES ( "));
    size_t n = 0;
    for (char c : head) n += c == '[';
    return n;
  }
  // Several values are longer than what is stored, to show which columns are cut: TillNo loses its
  // sixth character, while CellPhone keeps all 300. DocTable is left to Prepare, which gives DOC.
  void FillHeader(TDocHeader& h) {
    h.Prepare();
    h.CO = "A";
    h.Branch = "01";
    h.TxTp = "INV";
    h.TillNo = "T0001X";
    h.DocNo = "D1";
    h.Account = "AC1";
    // 60 characters, of which 50 are kept: 40 n, the 6 of O'Hara and 4 z. The cut is counted
    // before the quote is doubled, so the literal in the statement is one character longer.
    h.Name = std::string(40, 'n') + "O'Hara" + std::string(14, 'z');
    h.SalesRep = "REP1";
    h.Dispatched = "Y";
    h.TotalIncl = 1234.5;
    h.AP = 7;
    h.CellPhone = std::string(300, '9');
  }
};

TEST_F(RecordDocTest, HeaderChecks) {
  struct Case {
    const char *co, *branch, *table, *temp, *result;
  };
  // The first failing check decides: the first row lacks company and branch and reports only the
  // company. A blank counts as empty for the branch, but the table code is compared exactly, so
  // lower case or a leading blank makes it invalid. The last row passes although no such table
  // exists, since nothing is executed here.
  const Case cases[] = {
      {"", "", "DOC", "", "1 - Company Code is Blank"},
      {"A", " ", "DOC", "", "2 - Branch Code is Blank"},
      {"A", "01", "", "", "3 - Document Table Code is Blank"},
      {"A", "01", "doc", "", "4 - Document Table Code is Invalid"},
      {"A", "01", " DOC", "", "4 - Document Table Code is Invalid"},
      {"A", "01", "TMP", "TempHeader; DROP TABLE DOCHeader", "5 - Temporary Table Name is Invalid"},
      {"A", "01", "TMP", "", "5 - Temporary Table Name is Invalid"},
      {"A", "01", "TMP", "#Work_1", "0"},
  };
  TDocHeader h(StoreDB());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    h.Prepare();
    h.CO = c.co;
    h.Branch = c.branch;
    h.DocTable = c.table;
    h.TempTableName = c.temp;
    EXPECT_EQ(h.GenerateSQL(), c.result);
  }
  // Without Prepare the table code stays blank, so a record with company and branch set stops at
  // the third check.
  TDocHeader never_prepared(StoreDB());
  never_prepared.CO = "A";
  never_prepared.Branch = "01";
  EXPECT_EQ(never_prepared.GenerateSQL(), "3 - Document Table Code is Blank");
}

TEST_F(RecordDocTest, HeaderInsertRunsOnEveryTable) {
  TDocHeader h(StoreDB());
  FillHeader(h);
  ASSERT_EQ(h.GenerateSQL(), "0");
  const std::string& sql = h.ReturnSQL();
  EXPECT_EQ(ColumnCount(sql), 134u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(sql.rfind("INSERT INTO DOCHeader ( [CO], [Branch], [TxTp], [Tillno], [CashierID], [DocNo], [Account], ", 0),
            0u);
  EXPECT_NE(sql.find("[Salesrep], [Reference]"), std::string::npos);
  EXPECT_NE(sql.find("[DeliveryDate], [Dispatch], [Cash]"), std::string::npos);
  // Spans the end of the column list and the first ten values, which ties the values to their
  // columns: the cut till number is fourth, the unset CashierID is empty and the name is tenth.
  EXPECT_NE(sql.find(", [DocOrigin], [DocOriginRef] ) VALUES ( 'A','01','INV','T0001','','D1','AC1','','','" +
                     std::string(40, 'n') + "O''Hara" + std::string(4, 'z') + "',"),
            std::string::npos);
  EXPECT_NE(sql.find("'1234.5'"), std::string::npos);
  EXPECT_EQ(sql.back(), ')');
  // Defaults stay in the properties.
  EXPECT_EQ(h.SourceBranch, "01");
  // Exact date and time can be expected only while the test clock stands still.
  EXPECT_EQ(h.DTODate, "2026/01/13");
  EXPECT_EQ(h.DTOTime, "14:05:09");
  EXPECT_EQ(h.DTOUser, "SYSTEM");
  EXPECT_EQ(h.DTOMacID, "NOT-DEFINED");

  // Each pass fills the record anew and then changes the table code, because Prepare inside
  // FillHeader would put DOC back.
  for (const char* table : {"DOC", "ORD", "PRK", "TMP"}) {
    SCOPED_TRACE(table);
    FillHeader(h);
    h.DocTable = table;
    ASSERT_EQ(h.GenerateSQL(), "0");
    StoreDB().ExecuteBatch(h.ReturnSQL());
  }
  // The tables stand in the order of the codes above. One row in each proves that no code wrote to
  // another code's table.
  for (const char* table : {"DOCHeader", "ORDHeader", "POSParkHeader", "TempHeader"}) {
    SCOPED_TRACE(table);
    db::ResultSet rs = All(table);
    ASSERT_EQ(rs.RowCount(), 1u);
    EXPECT_EQ(rs.Get(0, "Tillno").AsString(), "T0001");
    EXPECT_EQ(rs.Get(0, "Name").AsString().size(), 50u);
    EXPECT_EQ(rs.Get(0, "Salesrep").AsString(), "REP1");
    EXPECT_EQ(rs.Get(0, "Dispatch").AsString(), "Y");
    EXPECT_EQ(rs.Get(0, "TotalIncl").AsFloat(), 1234.5);
    EXPECT_EQ(rs.Get(0, "TotalVAT").AsFloat(), 0);
    EXPECT_EQ(rs.Get(0, "AP").AsInteger(), 7);
    // The test never sets Status, Version or InUse. TempHeader has no column defaults, so these
    // values come from the record.
    EXPECT_EQ(rs.Get(0, "Status").AsString(), "0");
    EXPECT_EQ(rs.Get(0, "Version").AsString(), "0.0.0.0");
    EXPECT_EQ(rs.Get(0, "InUse").AsString(), "N");
    EXPECT_EQ(rs.Get(0, "CellPhone").AsString().size(), 300u);
  }
}

TEST_F(RecordDocTest, HeaderDuplicateCheck) {
  StoreDB().ExecuteBatch("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo) VALUES ('A','01','INV','D1')");
  TDocHeader h(StoreDB());
  struct Case {
    const char *check, *table, *co, *branch, *txtp, *doc_no, *result;
  };
  // Only the same company, branch, type and number is the stored document.
  const Case cases[] = {
      {"Y", "DOC", "A", "01", "INV", "D1", "98 - Duplicate Document Found. Doc.No : D1  [INV]"},
      {"Y", "DOC", "B", "01", "INV", "D1", "0"},
      {"Y", "DOC", "A", "02", "INV", "D1", "0"},
      {"Y", "DOC", "A", "01", "CRN", "D1", "0"},
      {"Y", "DOC", "A", "01", "INV", "D2", "0"},
      {"y", "DOC", "A", "01", "INV", "D1", "0"},
      {"Y", "ORD", "A", "01", "INV", "D1", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.co) + "/" + c.branch + "/" + c.txtp + "/" + c.doc_no);
    // Must precede the assignments below, or it would overwrite the keys of the case.
    FillHeader(h);
    // Only an upper-case Y turns the check on: the row with y repeats the stored keys and still
    // passes.
    h.CheckDuplicate = c.check;
    h.DocTable = c.table;
    h.CO = c.co;
    h.Branch = c.branch;
    h.TxTp = c.txtp;
    h.DocNo = c.doc_no;
    EXPECT_EQ(h.GenerateSQL(), c.result);
  }
  // A failing check after a good statement keeps that statement.
  std::string good = h.ReturnSQL();
  // The last case left an ORD record with company A, branch 01 and type INV. Switching to DOC with
  // the unused number D2 leaves the injected fault as the only possible failure.
  h.CheckDuplicate = "Y";
  h.DocTable = "DOC";
  h.DocNo = "D2";
  db::FaultInjector::Arm(1);
  EXPECT_EQ(h.GenerateSQL(), "99 - SQL Error Reading DOCHEADER. - injected fault");
  db::FaultInjector::Disarm();
  EXPECT_EQ(h.ReturnSQL(), good);
  // The same record succeeds once the fault is gone, so a failed lookup leaves nothing behind that
  // blocks a retry.
  EXPECT_EQ(h.GenerateSQL(), "0");
}

TEST_F(RecordDocTest, LineAndSerialChecks) {
  struct Case {
    const char *table, *co, *txtp, *docno, *account, *temp, *result;
  };
  // The blank table code is checked before the company, as the first row lacks both, and the
  // document number before the account, as the fourth row shows. Number 3 is used for two
  // different failures, so only the full text tells them apart.
  const Case cases[] = {
      {"", "", "X", "D", "A", "", "3 - [vtDocDetails]-Document Table Code is Blank"},
      {"DOC", "", "X", "D", "A", "", "1 - [vtDocDetails]-Company Code is Blank"},
      {"DOC", "A", " ", "D", "A", "", "3 - [vtDocDetails]-TxTp is Blank"},
      {"DOC", "A", "X", "", "", "", "4 - [vtDocDetails]-Document Number is Blank"},
      {"DOC", "A", "X", "D", "", "", "5 - [vtDocDetails]-Account is Blank"},
      {"doc", "A", "X", "D", "A", "", "6 - [vtDocDetails]-Document Table Code is Invalid"},
      {"TMP", "A", "X", "D", "A", "x'y", "7 - [vtDocDetails]-Temporary Table Name is Invalid"},
  };
  TDocDetails d;
  TDocSerials s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    d.Prepare();
    d.DocTable = c.table;
    d.CO = c.co;
    d.Branch = "01";
    d.TxTp = c.txtp;
    d.DocNo = c.docno;
    d.Account = c.account;
    d.TempTableName = c.temp;
    EXPECT_EQ(d.GenerateSQL(), c.result);
    s.Prepare();
    s.DocTable = c.table;
    s.CO = c.co;
    s.Branch = "01";
    s.TxTp = c.txtp;
    s.DocNo = c.docno;
    s.Account = c.account;
    s.TempTableName = c.temp;
    std::string serial = c.result;
    // Both records share the messages except for this 12-letter name. Every case must contain it:
    // for an expected "0", find would return npos and replace would throw.
    serial.replace(serial.find("vtDocDetails"), 12, "vtDocSerials");
    EXPECT_EQ(s.GenerateSQL(), serial);
  }
}

TEST_F(RecordDocTest, LineInsertRunsOnEveryTable) {
  TDocDetails d;
  auto fill = [&d](const char* table) {
    d.Prepare();
    d.DocTable = table;
    d.CO = "A";
    d.Branch = "01";
    d.TxTp = "INV";
    d.DocNo = "D1";
    d.Account = "AC1";
    d.LineNo = 3;
    // Only 25 of the 30 characters are stored, whereas the 300 of LineNotes and the 120 of
    // PORequest are kept whole.
    d.StockCode = std::string(30, 's');
    d.Quantity = 2.5;
    d.LineNotes = std::string(300, 'l');
    d.PORequest = std::string(120, 'p');
  };
  fill("DOC");
  ASSERT_EQ(d.GenerateSQL(), "0");
  EXPECT_EQ(ColumnCount(d.ReturnSQL()), 135u);
  EXPECT_EQ(d.ReturnSQL().rfind("INSERT INTO DOCDetails ( [CO], [Branch], [TxTp], [TillNo], [DocNo], ", 0), 0u);
  EXPECT_NE(d.ReturnSQL().find(" ) VALUES ( 'A','01','INV','','D1','AC1','','3','" + std::string(25, 's') + "',''"),
            std::string::npos);
  EXPECT_NE(d.ReturnSQL().find("'2.5'"), std::string::npos);
  EXPECT_NE(d.ReturnSQL().find("'N','" + std::string(120, 'p') + "','0','0')"), std::string::npos);

  // Lines accept PLB in addition to the four codes used for headers.
  for (const char* table : {"DOC", "ORD", "PRK", "PLB", "TMP"}) {
    fill(table);
    ASSERT_EQ(d.GenerateSQL(), "0") << table;
    StoreDB().ExecuteBatch(d.ReturnSQL());
  }
  for (const char* table : {"DOCDetails", "ORDDetails", "POSParkDetails", "POSLBDetail", "TempDetails"}) {
    SCOPED_TRACE(table);
    db::ResultSet rs = All(table);
    ASSERT_EQ(rs.RowCount(), 1u);
    EXPECT_EQ(rs.Get(0, "StockCode").AsString(), std::string(25, 's'));
    EXPECT_EQ(rs.Get(0, "LineNotes").AsString().size(), 300u);
    EXPECT_EQ(rs.Get(0, "Quantity").AsFloat(), 2.5);
    EXPECT_EQ(rs.Get(0, "LineNo").AsInteger(), 3);
    EXPECT_EQ(rs.Get(0, "DispatchItem").AsString(), "N");
  }
}

TEST_F(RecordDocTest, SerialInsertRunsOnEveryTable) {
  TDocSerials s;
  auto fill = [&s](const char* table) {
    s.Prepare();
    s.DocTable = table;
    s.CO = "A";
    s.Branch = "01";
    s.TxTp = "INV";
    s.DocNo = "D1";
    s.Account = "AC1";
    s.LineNo = 1;
    s.SerialNo = std::string(60, 'x');
    s.NoOfBox = 2;
  };
  // The blanks around the code are ignored for serials, unlike in a header, where " DOC" is
  // invalid.
  fill(" PRK ");
  ASSERT_EQ(s.GenerateSQL(), "0");
  EXPECT_EQ(s.ReturnSQL().rfind("INSERT INTO POSParkSerials ([CO], [Branch], ", 0), 0u);
  // Covers the complete value list, with the serial number cut from 60 to 50 characters.
  EXPECT_NE(s.ReturnSQL().find("[DispatchNo], [NoOfBox] ) VALUES ( 'A','01','INV','','D1','AC1','','1','','','" +
                               std::string(50, 'x') + "','','0','2')"),
            std::string::npos);
  for (const char* table : {" PRK ", "DOC", "TMP"}) {
    fill(table);
    ASSERT_EQ(s.GenerateSQL(), "0") << table;
    StoreDB().ExecuteBatch(s.ReturnSQL());
  }
  for (const char* table : {"POSParkSerials", "DOCSerials", "TempSerials"}) {
    db::ResultSet rs = All(table);
    ASSERT_EQ(rs.RowCount(), 1u) << table;
    EXPECT_EQ(rs.Get(0, "SerialNo").AsString().size(), 50u);
  }
  // ORD is valid for headers and lines but has no place among the serial tables.
  fill("ORD");
  EXPECT_EQ(s.GenerateSQL(), "6 - [vtDocSerials]-Document Table Code is Invalid");
}

}  // namespace
}  // namespace tarvo
