// The file publisher through the store pass against the test platform:
// announcements with and without their optional members, withdrawals, and
// dates that cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "tests/bees/commerce_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::bees {
namespace {

using test::PlatformRequest;
using test::StoredTrigger;

// Seeds three files, runs file triggers through the store pass, and checks the stored row together
// with what the platform received. F1 has its optional members filled, F2 has them blank, and F3
// belongs to branch 02, so a run for branch 01 must leave it out. The rows are stored in SetUp,
// before the site wrapper shares the branches, and each test then starts its own runs.
class FilesFixture : public test::CommerceTest {
 protected:
  void SetUp() override {
    CommerceTest::SetUp();
    if (IsSkipped()) return;
    Store(
        "INSERT INTO SysFiles (CO, Branch, FileId, FileName, FileTitle, FileType, FilePurpose, FileUrl, FileExpDate, "
        "FileExpTime, Account, TranDate, CreditBalance) VALUES "
        "('A', '01', 'F1', 'stmt-0225.pdf', 'February statement', 'PDF', 'STATEMENT', 'https://files.example/s.pdf', "
        "'2025/03/31', '18:00:00', 'AC1', '2025/02/14', '1250.00'),"
        "('A', '01', 'F2', 'price list.xlsx', 'Price list', 'XLSX', 'PRICES', 'https://files.example/p.xlsx', "
        "'  ', '', '', '', ''),"
        "('A', '02', 'F3', 'other.pdf', 'Other store', 'PDF', 'X', 'https://files.example/o.pdf', '', '', '', '', '')");
  }

  // The purpose travels in Text1 of the inserted row, while the name is written to Text2 by an
  // update before the pass runs; an empty name skips that update.
  StoredTrigger RunFiles(const std::string& txtp, const std::string& file, const std::string& purpose = "",
                         const std::string& name = "") {
    test::TriggerRow row = Trigger(txtp);
    row.DocNo = file;
    row.Text1 = purpose;
    return Run(row, name);
  }
};

class FilesTest : public test::SiteTest<FilesFixture> {};

TEST_P(FilesTest, AnnouncesEveryFileOfTheBranch) {
  // An empty DocNo names no single file, so F1 and F2 go out in one request.
  StoredTrigger t = RunFiles("BEEFLA", "");
  PlatformRequest r = Sent("PATCH", "FILES", "v1", "files-post-v1-");
  ExpectPublished(t, r);
  // The +02:00 comes from the fixture's fixed time zone. F2's expiry date is two spaces and counts
  // as blank, so expiresAt is absent, while metadata stays as an empty object.
  EXPECT_EQ(t.APIRequest,
            R"([{"expiresAt":"2025-03-31T18:00:00+02:00","fileName":"stmt-0225.pdf",)"
            R"("metadata":{"accountId":"AC1","date":"2025-02-14","creditBalance":"1250.00"},"purpose":"STATEMENT",)"
            R"("title":"February statement","type":"PDF","url":"https://files.example/s.pdf"},)"
            R"({"fileName":"price list.xlsx","metadata":{},"purpose":"PRICES","title":"Price list","type":"XLSX",)"
            R"("url":"https://files.example/p.xlsx"}])");
}

TEST_P(FilesTest, WithdrawsThePurposeAndNameOfTheTrigger) {
  StoredTrigger t = RunFiles("BEEFLD", "F1", "STATEMENT", "stmt-0225.pdf");
  PlatformRequest r = Sent("DELETE", "FILES", "v1", "files-delete-v1-");
  ExpectPublished(t, r);
  EXPECT_EQ(r.Payload(), Parse(R"({"purpose":"STATEMENT","filename":"stmt-0225.pdf"})"));
}

TEST_P(FilesTest, DatesThatCannotBeReadFailTheRow) {
  struct Case {
    const char* set;
    const char* text;
  } cases[] = {
      {"FileExpTime = ''", "[BEEFLA] - Invalid date or time format in FileExpDate of file F1: '2025/03/31' ''"},
      {"TranDate = '14/02/2025'", "[BEEFLA] - Invalid date format in TranDate of file F1: '14/02/2025'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // Puts readable values back first, so the second case is judged on its TranDate without the
    // empty time left by the first.
    Store("UPDATE SysFiles SET FileExpTime = '18:00:00', TranDate = '2025/02/14'");
    Store(std::string("UPDATE SysFiles SET ") + c.set + " WHERE FileId = 'F1'");
    StoredTrigger t = RunFiles("BEEFLA", "F1");
    EXPECT_EQ(t.Status, "2");
    EXPECT_EQ(t.ReturnMsg, c.text);
    // The dates are checked before any call, so not even a token is requested.
    EXPECT_TRUE(server.Journal().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Publishers, FilesTest, test::EverySite(), test::SiteParamName);

}  // namespace
}  // namespace tarvo::bees
