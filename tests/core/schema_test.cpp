// The unique keys of the shipped schemas (cases as data: STKMaster's item
// and link code, STKGRVHead's voucher): a new database holds each; an
// existing one whose rows already share a key keeps them and gets no index,
// and its creation says so (the embedded engine through the database tool's
// own command line, the server through the block its schema runs); once the
// doubles are gone the same creation makes the index.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/schema.h"
#include "core/strings.h"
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

struct UniqueKeyCase {
  const char* name;
  const char* index;
  const char* table;
  const char* row;     // one row's INSERT
  const char* others;  // rows that differ from it in one key column each
  const char* rows;    // the table's rows with the row's double
  const char* same;    // the key's condition, to remove the double
};
void PrintTo(const UniqueKeyCase& c, std::ostream* os) { *os << c.name; }

const UniqueKeyCase kUniqueKeys[] = {
    {"ItemAndLinkCode", "UX_STKMaster", "STKMaster",
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1) VALUES ('A','02','S1','L6','one')",
     // Another link code, branch, company or stock code is another key.
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES "
     "('A','02','S1',''),('A','03','S1','L6'),('B','02','S1','L6'),('A','02','S2','L6')",
     "6", "StockCode = 'S1' AND LinkCode = 'L6' AND Branch = '02' AND CO = 'A'"},
    {"Voucher", "UX_STKGRVHead", "STKGRVHead",
     "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo, DocNo) VALUES ('A','02','C1','STKGRV',5,'D7')",
     // Another company, branch, supplier, type or number is another voucher.
     "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo) VALUES ('B','02','C1','STKGRV',5),"
     "('A','03','C1','STKGRV',5),('A','02','C2','STKGRV',5),('A','02','C1','STKRTD',5),('A','02','C1','STKGRV',6)",
     "7", "CO = 'A' AND Branch = '02' AND Account = 'C1' AND TxTp = 'STKGRV' AND GRVNo = 5"},
};

class UniqueKeyTest : public EngineCaseTest<DatabaseTest, UniqueKeyCase> {
 protected:
  int64_t Indexes() {
    const std::string index = GetParam().index;
    const std::string sql =
        OnServer() ? "SELECT COUNT(*) AS n FROM pg_indexes WHERE indexname = " + QuotedStr(LowerCase(index))
                   : "SELECT COUNT(*) AS n FROM sqlite_master WHERE name = " + QuotedStr(index);
    return HeadOfficeDB().Query(sql).Get(0, "n").AsInteger();
  }
  // The shipped creation run again on the head-office database.
  ToolRun CreateAgain() {
    if (!OnServer()) return RunDbTool("create '" + hq_db + "' company");
    const std::string schema = ServerSchemaSql("company");
    const size_t from =
        schema.find("DO $$ BEGIN\n  CREATE UNIQUE INDEX IF NOT EXISTS " + std::string(GetParam().index) + " ");
    const size_t to = schema.find("END $$;", from);
    if (from == std::string::npos || to == std::string::npos) return {};
    HeadOfficeDB().ExecuteBatch(schema.substr(from, to + 7 - from));
    return {.status = 0, .errors = ""};
  }
};

TEST_P(UniqueKeyTest, DoublesOfAnExistingDatabaseAreReportedAndKept) {
  const UniqueKeyCase& c = GetParam();
  ASSERT_EQ(Indexes(), 1);
  Exec(hq_db, c.row);
  EXPECT_ANY_THROW(Exec(hq_db, c.row));
  Exec(hq_db, c.others);

  // A database made before the index, whose rows share a key.
  Exec(hq_db, "DROP INDEX " + std::string(c.index));
  Exec(hq_db, c.row);
  if (!OnServer()) Exec(hq_db, "DROP TABLE GSMMaster");  // and a table it lacks
  ToolRun run = CreateAgain();
  EXPECT_EQ(run.status, OnServer() ? 0 : 1) << run.errors;
  if (!OnServer()) {
    EXPECT_NE(run.errors.find(c.index), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("UNIQUE constraint failed: " + std::string(c.table) + ".CO"), std::string::npos)
        << run.errors;
    EXPECT_EQ(QueryRows(HeadOfficeDB(), "SELECT COUNT(*) FROM GSMMaster"), "0");
  }
  EXPECT_EQ(Indexes(), 0);
  EXPECT_EQ(QueryRows(HeadOfficeDB(), "SELECT COUNT(*) FROM " + std::string(c.table)), c.rows);

  Exec(hq_db, "DELETE FROM " + std::string(c.table) + " WHERE RecID = (SELECT MAX(RecID) FROM " + c.table + " WHERE " +
                  c.same + ")");
  run = CreateAgain();
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Indexes(), 1);
  EXPECT_ANY_THROW(Exec(hq_db, c.row));
}

INSTANTIATE_TEST_SUITE_P(Schema, UniqueKeyTest, OnBothEngines(kUniqueKeys), EngineCaseName());

// Mistakes on the tool's command line: another command or number of words
// prints the usage (exit code 2); create on a database of the other kind
// names both kinds, exits 1 and leaves the file as it was.
TEST(DbTool, Mistakes) {
  TempDir dir;
  const std::string common = dir.File("common.db"), company = dir.File("company.db");
  CreateEmbeddedDatabase(common, "common");
  CreateEmbeddedDatabase(company, "company");
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string common_before = bytes(common), company_before = bytes(company);
  struct Case {
    std::string arguments;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"", 2, "usage: tarvo-db create FILE common|company"},
      {"frobnicate a b", 2, "usage: tarvo-db create FILE common|company"},
      {"create '" + dir.File("x.db") + "' company extra", 2, "usage: "},
      {"create '" + dir.File("x.db") + "'", 2, "usage: "},
      {"create '" + dir.File("x.db") + "' shop", 2, "usage: "},
      {"query '" + common + "'", 2, "usage: "},
      {"exec '" + common + "' 'SELECT 1' more", 2, "usage: "},
      {"server-schema", 2, "usage: "},
      {"server-schema common extra", 2, "usage: "},
      {"create '" + company + "' common", 1,
       "tarvo-db: " + company + " is a company database, not a common database: it is left unchanged"},
      {"create '" + common + "' company", 1,
       "tarvo-db: " + common + " is a common database, not a company database: it is left unchanged"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunDbTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.errors;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.arguments << "\n" << run.errors;
  }
  for (const char* left : {"x.db", "common.db-wal", "company.db-wal", "common.db-shm", "company.db-shm"})
    EXPECT_FALSE(std::filesystem::exists(dir.File(left))) << left;
  EXPECT_EQ(bytes(common), common_before);
  EXPECT_EQ(bytes(company), company_before);
  EXPECT_EQ(
      QueryRows(*OpenEmbedded(dir.path(), "common.db"), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'SvrTrig'"),
      "0");
  EXPECT_EQ(QueryRows(*OpenEmbedded(dir.path(), "company.db"),
                      "SELECT COUNT(*) FROM sqlite_master WHERE name = 'vcServicesTV'"),
            "0");
  // The right kind still completes a file.
  EXPECT_EQ(RunDbTool("create '" + company + "' company").status, 0);
}

}  // namespace
}  // namespace tarvo::test
