// The document records filled from a result row: a document copied from the
// store to head office through Assign arrives column for column, NULLs as ""
// and 0, the columns named as kept untouched; a result without a column of
// the record is refused.
#include <gtest/gtest.h>

#include <string>

#include "core/data_modules.h"
#include "core/records/doc_header.h"
#include "core/records/doc_lines.h"
#include "tests/support/records_fixture.h"

namespace tarvo {
namespace {

// Adds a text dump of a table, by which the store's rows and their head-office copies are compared
// in one step.
class RecordAssignTest : public test::RecordTest {
 protected:
  // Every column but RecID of every row of table, "|" between the values.
  static std::string Dump(db::Connection& c, const std::string& table) {
    // RecID gives the row order but stays out of the text, so copies match even if their numbers
    // differ. Values are written without column names, so both tables need the same column order.
    db::ResultSet rs = c.Query("SELECT * FROM " + table + " ORDER BY RecID");
    std::string out;
    for (size_t r = 0; r < rs.RowCount(); ++r) {
      for (size_t k = 0; k < rs.ColumnCount(); ++k)
        if (rs.Columns()[k] != "RecID") out += rs.Get(r, k).AsString() + "|";
      out += "\n";
    }
    return out;
  }
};

TEST_F(RecordAssignTest, DocumentCopiedColumnForColumn) {
  // The values are picked to go wrong in a careless copy: a name with a quote, NULL texts,
  // fractions and a negative quantity.
  StoreDB().ExecuteBatch(
      "INSERT INTO DOCHeader (CO, Branch, TxTp, Tillno, DocNo, Account, Name, EMail, TotalIncl, AP, Status, "
      "ServerDate, CellPhone, DocOriginRef, SourceBranch, DTODate, DTOTime, DTOUser, DTOMacID) VALUES ('A','01',"
      "'POSASL','T1','D1','B01','O''Hara','a@b.c',1234.56,7,'P','2026/01/01',NULL,'long ref','02','2025/12/01',"
      "'10:00:00','CLERK','PC1');"
      "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, Account, LineNo, StockCode, Quantity, Units, LineNotes, "
      "POReqQty) VALUES ('A','01','POSASL','D1','B01',1,'S1',2.5,6,'note',0.5),"
      "('A','01','POSASL','D1','B01',2,'S2',-1,1,NULL,0.125);"
      "INSERT INTO DOCSerials (CO, Branch, TxTp, DocNo, Account, LineNo, StockCode, SerialNo, DispatchNo, NoOfBox) "
      "VALUES ('A','01','POSASL','D1','B01',1,'S1','SN1',4,2)");
  const db::ResultSet header = StoreDB().Query("SELECT * FROM DOCHeader");
  // The lines are copied in LineNo order, which is also the order they were inserted in, so the
  // RecID order used by Dump lines up on both sides.
  const db::ResultSet lines = StoreDB().Query("SELECT * FROM DOCDetails ORDER BY LineNo");
  const db::ResultSet serials = StoreDB().Query("SELECT * FROM DOCSerials");

  TDocHeader h(StoreDB());
  h.Prepare();
  h.Assign(header, 0);
  // GenerateSQL gives "0" when the record passes its checks. The test stops on anything else,
  // since ReturnSQL would then not hold a statement for this record.
  ASSERT_EQ(h.GenerateSQL(), "0");
  HeadOfficeDB().ExecuteBatch(h.ReturnSQL());
  TDocDetails d;
  for (size_t r = 0; r < lines.RowCount(); ++r) {
    d.Prepare();
    d.Assign(lines, r);
    ASSERT_EQ(d.GenerateSQL(), "0");
    HeadOfficeDB().ExecuteBatch(d.ReturnSQL());
  }
  TDocSerials s;
  s.Prepare();
  s.Assign(serials, 0);
  ASSERT_EQ(s.GenerateSQL(), "0");
  HeadOfficeDB().ExecuteBatch(s.ReturnSQL());

  for (const char* table : {"DOCHeader", "DOCDetails", "DOCSerials"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Dump(HeadOfficeDB(), table), Dump(StoreDB(), table));
  }
  EXPECT_EQ(h.Name, "O'Hara");
  EXPECT_EQ(h.TotalIncl, 1234.56);
  EXPECT_EQ(h.AP, 7);
  EXPECT_EQ(h.Status, "P");
  EXPECT_EQ(d.POReqQty, 0.125);
  EXPECT_EQ(d.LineNotes, "");
  EXPECT_EQ(s.DispatchNo, 4);
}

TEST_F(RecordAssignTest, KeptColumnsAndMissingColumns) {
  StoreDB().ExecuteBatch(
      "INSERT INTO DOCHeader (CO, Branch, DocNo, EMail, ServerStatus, DetailLines, TotalIncl) VALUES "
      "('A','01','D1','a@b.c','S',3,"
      "NULL)");
  const db::ResultSet header = StoreDB().Query("SELECT * FROM DOCHeader");
  TDocHeader h(StoreDB());
  h.Prepare();
  h.EMail = "kept";
  h.TotalIncl = 9;
  // The kept names are matched without regard to case: "email" protects EMail. ServerStatus keeps
  // the empty text it had after Prepare although the row says 'S'. TotalIncl is not on the list,
  // so its 9 gives way to 0 for the NULL.
  h.Assign(header, 0, {"email", "ServerStatus"});
  EXPECT_EQ(h.EMail, "kept");
  EXPECT_EQ(h.ServerStatus, "");
  EXPECT_EQ(h.DetailLines, 3);
  EXPECT_EQ(h.TotalIncl, 0);
  EXPECT_EQ(h.DocNo, "D1");

  const db::ResultSet narrow = StoreDB().Query("SELECT CO, Branch, DocNo FROM DOCHeader");
  // Three columns are not enough for either record. Assign throws rather than leaving the missing
  // fields at their old values unnoticed.
  EXPECT_THROW(h.Assign(narrow, 0), db::DbError);
  TDocSerials s;
  s.Prepare();
  EXPECT_THROW(s.Assign(narrow, 0), db::DbError);
  StoreDB().ExecuteBatch("INSERT INTO DOCDetails (CO, Quantity) VALUES ('A', 'many')");
  TDocDetails d;
  d.Prepare();
  // Here all columns are present but 'many' is no number, so Assign throws a ConversionError
  // instead of taking it as 0.
  EXPECT_THROW(d.Assign(StoreDB().Query("SELECT * FROM DOCDetails"), 0), db::ConversionError);
}

}  // namespace
}  // namespace tarvo
