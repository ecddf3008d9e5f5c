// Settings of the embedded engine on a real database file: WAL, the
// durability level NORMAL, and no memory statistics.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/db/connection.h"
#include "core/db/sqlite/sqlite_connection.h"
#include "core/strings.h"
#include "tests/support/test_support.h"

namespace tarvo::db {
namespace {

TEST(SqliteSettings, WalNormalAndNoMemoryStatistics) {
  test::TempDir dir;
  CreateSqliteDatabase(dir.File("settings.db"), "CREATE TABLE t (k INTEGER)");
  ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = dir.path();
  spec.database = "settings.db";
  auto c = CreateConnection(spec.connector);
  c->Open(spec);
  c->ExecuteBatch("INSERT INTO t (k) VALUES (1)");
  EXPECT_EQ(LowerCase(c->Query("PRAGMA journal_mode").Get(0, size_t{0}).AsString()), "wal");
  EXPECT_EQ(c->Query("PRAGMA synchronous").Get(0, size_t{0}).AsInteger(), 1);  // NORMAL
  EXPECT_EQ(sqlite3_memory_used(), 0);                                         // counted only with statistics on
}

}  // namespace
}  // namespace tarvo::db
