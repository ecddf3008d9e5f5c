// Manual debtor documents: the store upload of a sister company's document
// with its GSMCRI row (refusals, values, the fault sweep: never a document
// without its row or a row without its document) and the head-office
// download of GSMMIN / GSMMCR documents into the store.
#include <gtest/gtest.h>

#include "core/triggers/trigger_record.h"
#include "documents/group_manual_documents.h"
#include "tests/documents/group_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/server_day.h"
#include "tests/support/site_cases.h"
#include "tests/support/sqlserver_shapes.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

// A's document M1 to debtor B01, two splits, and the debtor (a sister
// company) under A's own branch.
constexpr const char* kDocument =
    "INSERT INTO DEBDocHdr (CO, Branch, TxTp, DocNo, Account, MainAccount, TranDate, Reference, Notes, VATRate, "
    "AmountExcl, AmountIncl, AmountVAT, Status, DTOUser, AuthUser, GLSplitNo) VALUES ('A01','A01','DEBMIN','M1',"
    "'B01','MAIN','2025/11/30','Ref ''1''',NULL,15,100,115,NULL,'P','CLERK','BOSS',2);"
    "INSERT INTO DEBDocSplitGL (CO, Branch, TxTp, DocNo, Account, GLSplitNo, GLAccNo, AmountIncl) VALUES "
    "('A01','A01','DEBMIN','M1','B01',1,4000,69),('A01','A01','DEBMIN','M1','B01',2,4100,46);";
constexpr const char* kDebtor =
    "INSERT INTO DEBMaster (CO, Branch, Account, InterCompany, ICCompanyCode, ICBranchCode, ICCrdAccount) VALUES ";

class ManualUploadFixture : public GroupTest {
 protected:
  // A sharing site: A's debtors under the debtor branch (SysBRShare).
  void ShareSite() {
    shared = true;
    ASSERT_TRUE(ShareStockAndDebtors(store_db));
  }
  // The document and A's debtor rows (values of kDebtor); on a sharing site
  // the debtors of A's branch live under its debtor branch, and the branch
  // holds a stale one of the account that is no sister company.
  void Seed(const std::string& debtors) {
    Exec(store_db, std::string(kDocument) + kDebtor + debtors);
    if (shared)
      Exec(store_db, std::string("UPDATE DEBMaster SET Branch = '") + kSharedDebtors + "' WHERE Branch = 'A01';" +
                         kDebtor + "('A01','A01','B01','N','','','');");
  }
  bool shared = false;
  int64_t UploadRow() { return Insert(StoreDB(), {.TxTp = "DEBMIN", .Account = "B01", .DocNo = "M1"}); }
  std::string AtHeadOffice() {
    return HeadOffice(
        "SELECT (SELECT COUNT(*) FROM DEBDocHdr), (SELECT COUNT(*) FROM DEBDocSplitGL), (SELECT COUNT(*) FROM "
        "SvrTrig WHERE TxTp = 'GSMCRI')");
  }
};

class ManualUploadTest : public SiteTest<ManualUploadFixture> {
 protected:
  void SetUp() override {
    SiteTest::SetUp();
    if (!IsSkipped() && Shared()) ShareSite();
  }
};

TEST_P(ManualUploadTest, CopiesTheDocumentAsStoredWithItsRow) {
  Seed("('A01','A01','B01','Y','B01','B01','A01');");
  const int64_t id = UploadRow();
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), id), "9|Processed Successfully.");
  EXPECT_EQ(HeadOffice("SELECT CO, Branch, TxTp, DocNo, Account, MainAccount, TranDate, Reference, Notes, VATRate, "
                       "AmountIncl, AmountVAT, Status, DTOUser, AuthUser, GLSplitNo FROM DEBDocHdr"),
            "A01|A01|DEBMIN|M1|B01|MAIN|2025/11/30|Ref '1'||15|115|0|P|CLERK|BOSS|2");
  EXPECT_EQ(HeadOffice("SELECT GLSplitNo, GLAccNo, AmountIncl FROM DEBDocSplitGL ORDER BY GLSplitNo"),
            "1|4000|69;2|4100|46");
  EXPECT_EQ(AtHeadOffice(), "1|2|1");
}

// The SQL Server texts of the embedded engine's statements.
class ManualUploadTextTest : public ManualUploadFixture {};

TEST_F(ManualUploadTextTest, TheDebtorReadAsSqlServerGetsIt) {
  Seed("('A01','A01','B01','Y','B01','B01','A01');");
  const int64_t id = UploadRow();
  test::SqlServerTexts texts;
  ConnectStoreAt(StoreFile(company));
  ConnectHeadOfficeAt(hq_db);
  ProcessLocalTriggers();
  ASSERT_EQ(Outcome(StoreDB(), id), "9|Processed Successfully.");
  EXPECT_EQ(
      texts.Beginning("SELECT [Account], [Name], [InterCompany]"),
      "SELECT [Account], [Name], [InterCompany],  [ICCompanyCode], [ICBranchCode], [ICCrdAccount]  FROM DEBMaster "
      "WITH (NOLOCK)  WHERE [CO] = 'A01' AND [Branch] = 'A01' AND [Account] = 'B01'");
}

struct Refusal {
  const char* name;
  const char* store;  // A's store rows
  const char* text;   // ReturnMsg of the failed row
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal kRefusals[] = {
    {"DebtorMarkedInLowerCase", "('A01','A01','B01','y','B01','B01','A01');",
     "[DEBMIN] - Debtor NOT an Inter-Company Debtor"},
    {"CreditorAccountBlank", "('A01','A01','B01','Y','B01','B01','  ');",
     "[DEBMIN] - Debtor Inter-Company Settings Blank"},
    {"DebtorOnlyUnderAnotherBranch", "('A01','002','B01','Y','B01','B01','A01');",
     "[DEBMIN] - Failed to add Manual Document"},
    {"DocumentWithoutSplits", "('A01','A01','B01','Y','B01','B01','A01'); DELETE FROM DEBDocSplitGL;",
     "[DEBMIN] - DEBDocSplitGL Data not Found : M1"},
    {"NoDocument", "('A01','A01','B01','Y','B01','B01','A01'); DELETE FROM DEBDocHdr;",
     "[DEBMIN] - DEBDocHdr Data not Found : M1"},
};

class ManualUploadRefusalTest : public SiteCaseTest<ManualUploadFixture, Refusal> {
 protected:
  void SetUp() override {
    SiteCaseTest::SetUp();
    if (!IsSkipped() && Shared()) ShareSite();
  }
};

TEST_P(ManualUploadRefusalTest, WritesNothing) {
  Seed(GetParam().store);
  const int64_t id = UploadRow();
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), id), std::string("2|") + GetParam().text);
  EXPECT_EQ(AtHeadOffice(), "0|0|0");
}

INSTANTIATE_TEST_SUITE_P(Refusals, ManualUploadRefusalTest, OnBothSites(kRefusals), EngineCaseName());

// Every database call failing in turn, with every fault kind, through the
// store pass: head office never holds the document without its GSMCRI row
// or the row without the document, and the next clean passes finish the
// work with one of each.
TEST_P(ManualUploadTest, FaultSweepNeverSplitsDocumentAndRow) {
  Seed("('A01','A01','B01','Y','B01','B01','A01');");
  SweepUpload(
      "DELETE FROM DEBDocHdr; DELETE FROM DEBDocSplitGL;", [&] { return UploadRow(); }, [&] { return AtHeadOffice(); },
      "0|0|0", "1|2|1");
}

// A statement error at each database call in turn: a row failed with the
// debtor step's text carries the database's reason after it.
TEST_P(ManualUploadTest, AFailedDebtorStepSaysWhy) {
  Seed("('A01','A01','B01','Y','B01','B01','A01');");
  const std::string failed = "2|[DEBMIN] - Failed to add Manual Document";
  bool met = false;
  for (int64_t call = 1; call <= 12; ++call) {
    SCOPED_TRACE(call);
    HeadOfficeDB().ExecuteBatch("DELETE FROM DEBDocHdr; DELETE FROM DEBDocSplitGL; DELETE FROM SvrTrig");
    const int64_t id = UploadRow();
    db::FaultInjector::Arm(call);
    ProcessLocalTriggers();
    db::FaultInjector::Disarm();
    Reconnect();
    const std::string outcome = Outcome(StoreDB(), id);
    if (outcome.rfind(failed, 0) != 0) continue;
    met = true;
    EXPECT_NE(outcome.find("injected fault", failed.size()), std::string::npos) << outcome;
  }
  EXPECT_TRUE(met);
}

// ---- download ---------------------------------------------------------------------------

constexpr const char* kHeadOfficeDocument =
    "INSERT INTO DEBDocHdr (CO, Branch, TxTp, DocNo, Account, AmountIncl, Status, DTODate, DTOTime, DTOUser, DTOMacID, "
    "AuthDate, AuthUser) VALUES ('A01','A01','{T}','D7','C9',115,'P','2025/01/01','01:02:03','HQCLERK','HQPC',"
    "'2025/01/02','BOSS');"
    "INSERT INTO DEBDocSplitGL (CO, Branch, TxTp, DocNo, Account, GLSplitNo, GLAccNo, AmountIncl) VALUES "
    "('A01','A01','{T}','D7','C9',1,4000,115);";

struct Download {
  const char* name;
  const char* txtp;
  const char* remove;   // head-office rows removed before the pass
  const char* outcome;  // Status|ReturnMsg of the row
  const char* header;   // the store's DEBDocHdr
  const char* splits;   // the store's DEBDocSplitGL
};
void PrintTo(const Download& d, std::ostream* os) { *os << d.name; }

const Download kDownloads[] = {
    {"Invoice", "GSMMIN", "", "9|", "A01|A01|DEBMIN|D7|C9|115|O|{today}|14:05:09|HQCLERK|HQPC|||", "DEBMIN|4000|115"},
    {"Credit", "GSMMCR", "", "9|", "A01|A01|DEBMCR|D7|C9|115|O|{today}|14:05:09|HQCLERK|HQPC|||", "DEBMCR|4000|115"},
    {"NoDocument", "GSMMIN", "DELETE FROM DEBDocHdr;", "2|Manual Document NOT FOUND : GSMMIN - D7", "", ""},
    {"NoSplits", "GSMMCR", "DELETE FROM DEBDocSplitGL;", "2|Manual Document : GL Splits NOT FOUND : GSMMCR - D7", "",
     ""},
};

class ManualDownloadTest : public EngineCaseTest<GroupTest, Download> {};

TEST_P(ManualDownloadTest, CopiesIntoTheStoreOnce) {
  const Download& c = GetParam();
  std::string sql = kHeadOfficeDocument;
  for (size_t at; (at = sql.find("{T}")) != std::string::npos;) sql.replace(at, 3, c.txtp);
  Exec(hq_db, sql + c.remove);
  std::string header = c.header;
  const ServerDay day;
  if (size_t at = header.find("{today}"); at != std::string::npos) header.replace(at, 7, day.First());
  // The document's rows are compared whole with head office's, each column of its own.
  const CopyDef def = DebdocDownloadDef();
  VarySourceRows(def, sql);
  WholeRowCheck whole(def);
  whole.Before();
  const int64_t id = Insert(HeadOfficeDB(), {.TxTp = c.txtp, .Account = "C9", .DocNo = "D7"});
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    ProcessRemoteTriggers();
    EXPECT_EQ(Outcome(HeadOfficeDB(), id), c.outcome);
    if (pass == 1 && std::string(c.outcome).rfind("9|", 0) == 0) {
      RemoteTrigger = TTriggerRecord{};
      RemoteTrigger.TxTp = c.txtp;
      RemoteTrigger.CO = RemoteTrigger.Branch = "A01";
      RemoteTrigger.Account = "C9";
      RemoteTrigger.DocNo = "D7";
      whole.ExpectCopied();
    }
    EXPECT_EQ(day.Same(Store("SELECT CO, Branch, TxTp, DocNo, Account, AmountIncl, Status, DTODate, DTOTime, DTOUser, "
                             "DTOMacID, AuthDate, AuthUser, AuthMacID FROM DEBDocHdr")),
              header);
    EXPECT_EQ(Store("SELECT TxTp, GLAccNo, AmountIncl FROM DEBDocSplitGL"), c.splits);
    clock.now.second += 1;
    Reopen(HeadOfficeDB());
  }
}

INSTANTIATE_TEST_SUITE_P(Downloads, ManualDownloadTest, OnBothEngines(kDownloads), EngineCaseName());

INSTANTIATE_TEST_SUITE_P(Documents, ManualUploadTest, BothSites(), SiteParamName);

}  // namespace
}  // namespace tarvo::test
