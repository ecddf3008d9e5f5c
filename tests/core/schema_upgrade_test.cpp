// An embedded database made by an earlier schema is completed by the
// current one: its tables get the columns added since (type, collation and
// default as declared), its rows keep their values, and completing it again
// changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "core/db/connection.h"
#include "core/db/sqlite/sqlite_connection.h"
#include "core/schema.h"
#include "core/strings.h"
#include "tests/support/rows.h"
#include "tests/support/test_support.h"

namespace tarvo::db {
namespace {

std::unique_ptr<Connection> Open(const test::TempDir& dir, const std::string& file) {
  ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = dir.path();
  spec.database = file;
  auto c = CreateConnection(spec.connector);
  c->Open(spec);
  return c;
}

TEST(SchemaUpgrade, TablesGetTheColumnsAddedSince) {
  test::TempDir dir;
  const std::string path = dir.File("old.db");
  CreateSqliteDatabase(path,
                       "CREATE TABLE IF NOT EXISTS T (RecID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "[A] TEXT COLLATE SQLSRV DEFAULT '');"
                       "INSERT INTO T (A) VALUES ('old');");
  const std::string now =
      "CREATE TABLE IF NOT EXISTS T (RecID INTEGER PRIMARY KEY AUTOINCREMENT, [A] TEXT COLLATE SQLSRV DEFAULT '', "
      "[B] TEXT COLLATE SQLSRV DEFAULT '', [N] NUMERIC DEFAULT 0, [Z] TEXT);"
      "CREATE INDEX IF NOT EXISTS IX_T_B ON T (B);"
      "CREATE TABLE IF NOT EXISTS U (K TEXT);";
  for (int run = 1; run <= 2; ++run) {  // completed again: nothing changes
    SCOPED_TRACE(run);
    CreateSqliteDatabase(path, now);
    auto c = Open(dir, "old.db");
    EXPECT_EQ(test::RowsText(*c, "SELECT A, B, N, Z FROM T", ";", false, "NULL"), "old||0|NULL");
    c->ExecuteBatch("UPDATE T SET B = 'Mixed  '");
    // The added column compares as declared: letter case and trailing blanks ignored.
    EXPECT_EQ(test::RowsText(*c, "SELECT COUNT(*) FROM T WHERE B = 'MIXED'", ";", false, "NULL"), "1");
    EXPECT_EQ(test::RowsText(*c, "SELECT COUNT(*) FROM U", ";", false, "NULL"), "0");
    c->ExecuteBatch("UPDATE T SET B = ''");
  }
}

// A company database whose booked-document table predates the content and
// the target number of a booking.
TEST(SchemaUpgrade, BookedDocumentsGetTheirContentColumns) {
  test::TempDir dir;
  const std::string path = dir.File("store.db");
  CreateSqliteDatabase(path,
                       "CREATE TABLE SvrBookedDoc (RecID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "[CO] TEXT COLLATE SQLSRV DEFAULT '', [Branch] TEXT COLLATE SQLSRV DEFAULT '', "
                       "[DocType] TEXT COLLATE SQLSRV DEFAULT '', [TargetKey] TEXT COLLATE SQLSRV DEFAULT '', "
                       "[SrcCO] TEXT COLLATE SQLSRV DEFAULT '', [SrcBranch] TEXT COLLATE SQLSRV DEFAULT '', "
                       "[SrcType] TEXT COLLATE SQLSRV DEFAULT '', [SrcAccount] TEXT COLLATE SQLSRV DEFAULT '', "
                       "[SrcDocNo] TEXT COLLATE SQLSRV DEFAULT '', [DTODate] TEXT COLLATE SQLSRV DEFAULT '', "
                       "[DTOTime] TEXT COLLATE SQLSRV DEFAULT '');"
                       "INSERT INTO SvrBookedDoc (CO, Branch, DocType, TargetKey, SrcCO, SrcBranch, SrcType, "
                       "SrcAccount, SrcDocNo) VALUES ('B01','B01','STKGRV','A01/D7','A01','A01','POSASL','B01','D7');");
  CreateEmbeddedDatabase(path, "company");
  auto c = Open(dir, "store.db");
  EXPECT_EQ(
      test::RowsText(*c, "SELECT TargetKey, SrcDocNo, TargetNo, SrcContent FROM SvrBookedDoc", ";", false, "NULL"),
      "A01/D7|D7||");
  EXPECT_EQ(test::RowsText(*c, "SELECT COUNT(*) FROM STKGRVHead", ";", false, "NULL"), "0");
}

}  // namespace
}  // namespace tarvo::db
