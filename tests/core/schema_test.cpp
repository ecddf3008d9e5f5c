// The unique key of STKMaster (CO, Branch, StockCode, LinkCode) in the
// shipped schemas: a new database holds it; an existing one whose rows
// already share a key keeps them and gets no index, and its creation says so
// (the embedded engine through the database tool's own command line, the
// server through the block its schema runs); once the doubles are gone the
// same creation makes the index.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/schema.h"
#include "tests/support/engine_cases.h"
#include "tests/support/test_support.h"

namespace tarvo::test {
namespace {

// The tool's exit code and what it wrote on standard error.
struct ToolRun {
  int status = -1;
  std::string errors;
};

ToolRun RunDbTool(const std::string& arguments) {
  ToolRun run;
  FILE* p = popen((std::string(TARVO_DB_TOOL) + " " + arguments + " 2>&1").c_str(), "r");
  if (!p) return run;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), p)) run.errors += buffer.data();
  const int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class UniqueItemKeyTest : public EngineTest<DatabaseTest> {
 protected:
  int64_t Indexes() {
    const std::string sql = OnServer() ? "SELECT COUNT(*) AS n FROM pg_indexes WHERE indexname = 'ux_stkmaster'"
                                       : "SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'UX_STKMaster'";
    return HeadOfficeDB().Query(sql).Get(0, "n").AsInteger();
  }
  // The shipped creation run again on the head-office database.
  ToolRun CreateAgain() {
    if (!OnServer()) return RunDbTool("create '" + hq_db + "' company");
    const std::string schema = ServerSchemaSql("company");
    const size_t from = schema.find("DO $$ BEGIN\n  CREATE UNIQUE INDEX IF NOT EXISTS UX_STKMaster");
    const size_t to = schema.find("END $$;", from);
    if (from == std::string::npos || to == std::string::npos) return {};
    HeadOfficeDB().ExecuteBatch(schema.substr(from, to + 7 - from));
    return {.status = 0, .errors = ""};
  }
  static constexpr const char* kItem =
      "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1) VALUES ('A','02','S1','L6','one')";
};

TEST_P(UniqueItemKeyTest, DoublesOfAnExistingDatabaseAreReportedAndKept) {
  ASSERT_EQ(Indexes(), 1);
  Exec(hq_db, kItem);
  EXPECT_ANY_THROW(Exec(hq_db, kItem));
  // Another link code, branch, company or stock code is another key.
  Exec(hq_db,
       "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES "
       "('A','02','S1',''),('A','03','S1','L6'),('B','02','S1','L6'),('A','02','S2','L6')");

  // A database made before the index, whose rows share a key.
  Exec(hq_db, "DROP INDEX UX_STKMaster");
  Exec(hq_db, kItem);
  if (!OnServer()) Exec(hq_db, "DROP TABLE GSMMaster");  // and a table it lacks
  ToolRun run = CreateAgain();
  EXPECT_EQ(run.status, OnServer() ? 0 : 1) << run.errors;
  if (!OnServer()) {
    EXPECT_NE(run.errors.find("UX_STKMaster"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("UNIQUE constraint failed: STKMaster.CO"), std::string::npos) << run.errors;
    EXPECT_EQ(QueryRows(HeadOfficeDB(), "SELECT COUNT(*) FROM GSMMaster"), "0");
  }
  EXPECT_EQ(Indexes(), 0);
  EXPECT_EQ(QueryRows(HeadOfficeDB(), "SELECT COUNT(*) FROM STKMaster"), "6");

  Exec(hq_db,
       "DELETE FROM STKMaster WHERE RecID = (SELECT MAX(RecID) FROM STKMaster WHERE StockCode = 'S1' AND "
       "LinkCode = 'L6' AND Branch = '02' AND CO = 'A')");
  run = CreateAgain();
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Indexes(), 1);
  EXPECT_ANY_THROW(Exec(hq_db, kItem));
}

INSTANTIATE_TEST_SUITE_P(Schema, UniqueItemKeyTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
