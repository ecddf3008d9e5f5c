// The credit publisher through the store pass against the test platform:
// the credit line of each debtor, the overdue amount its terms ask
// DEB_Get_BalanceDue for, and what a failing procedure does to the row.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bees/credits.h"
#include "core/data_modules.h"
#include "core/strings.h"
#include "tests/bees/commerce_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/server_day.h"

namespace tarvo::bees {
namespace {

using test::PlatformRequest;
using test::StoredTrigger;

// Stands in for DEB_Get_BalanceDue: records its calls and answers total.
struct BalanceDueStub {
  std::vector<std::string> calls;  // "CO|Branch|Account|Days"
  std::string total = "0";
  std::optional<db::DbError> fail;

  void Install() {
    db::RegisterEmbeddedProcedure("DEB_Get_BalanceDue", [this](db::Connection&, const db::Params& params) {
      std::string call;
      for (const db::Param& p : params) call += (call.empty() ? "" : "|") + p.value.value_or("NULL");
      calls.push_back(call);
      if (fail) throw *fail;
      return db::ResultSet({"TotalDUE"}, {{total}});
    });
  }
};

class CreditsFixture : public test::CommerceTest {
 protected:
  void SetUp() override {
    CommerceTest::SetUp();
    if (IsSkipped()) return;
    today = GetServerDate(0);
  }

  // A debtor of the debtor branch; columns = values, e.g. "[Balance] = 10".
  void Debtor(const std::string& account, const std::string& sets = "") {
    Store(
        "INSERT INTO DEBMaster (CO, Branch, Account, Status, TermFrom, TermFromValue, TermFromType, CreditLimit) "
        "VALUES ('A', " +
        QuotedStr(debtor_branch) + ", " + QuotedStr(account) + ", 'O', 'I', 30, 'D', 1000)");
    if (!sets.empty())
      Store("UPDATE DEBMaster SET " + sets + " WHERE Account = " + QuotedStr(account) +
            " AND Branch = " + QuotedStr(debtor_branch));
  }

  // A document of account in company co, branch branch (the debtor branch
  // when empty), dated days_ago before today.
  void Document(const std::string& account, int days_ago, const std::string& balance, const std::string& co = "A",
                std::string branch = "") {
    if (branch.empty()) branch = debtor_branch;
    int y, m, d;
    ASSERT_TRUE(ParseDate(today, y, m, d));
    Store("INSERT INTO DOCHeader (CO, Branch, Account, TranDate, Balance) VALUES (" + QuotedStr(co) + ", " +
          QuotedStr(branch) + ", " + QuotedStr(account) + ", " + QuotedStr(AddDays(y, m, d, -days_ago)) + ", " +
          balance + ")");
  }

  // For a run again on the server's next day (test::OnOneServerDay): no
  // debtor or document of AC1/AC2, no row, no request, today read anew.
  void Afresh() {
    Store(
        "DELETE FROM DOCHeader WHERE Account IN ('AC1', 'AC2'); DELETE FROM DEBMaster WHERE Account IN ('AC1', "
        "'AC2'); DELETE FROM SvrTrig");
    server.ClearJournal();
    today = GetServerDate(0);
  }

  StoredTrigger RunCredits(const std::string& account = "AC1") {
    test::TriggerRow row = Trigger("BEECRD");
    row.Account = account;
    return Run(row);
  }

  std::string today;
};

// With a stand-in for the procedure (the embedded engine's registry).
class CreditsTest : public CreditsFixture {
 protected:
  void SetUp() override {
    CreditsFixture::SetUp();
    if (IsSkipped()) return;
    stub.Install();
  }

  BalanceDueStub stub;
};

struct CreditCase {
  const char* name;
  const char* sets;   // debtor columns; {today} / {yesterday} stand for dates
  const char* total;  // the Balance of the account's document one day older than the days
  const char* days;   // the days of the terms
  const char* line;   // the credit line sent
};

void PrintTo(const CreditCase& c, std::ostream* os) { *os << c.name; }

// On each engine its own procedure: the overdue amount is the balance of
// the account's document one day older than the days of its terms; those of
// a document exactly that old, of another account, branch or company are not.
class CreditLineTest : public test::SiteCaseTest<CreditsFixture, CreditCase> {};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
  return text;
}

TEST_P(CreditLineTest, SendsTheAccountsCreditLine) {
  const CreditCase& c = GetParam();
  test::OnOneServerDay([&] {
    Afresh();
    int y, m, d;
    ASSERT_TRUE(ParseDate(today, y, m, d));
    std::string sets = Replace(Replace(c.sets, "{today}", today), "{yesterday}", AddDays(y, m, d, -1));
    Debtor("AC1", sets);
    const int days = std::stoi(c.days);
    Document("AC1", days + 1, c.total);
    Document("AC1", days, "1000");
    Document("AC2", days + 1, "1000");
    Document("AC1", days + 1, "1000", "A", "01");
    Document("AC1", days + 1, "1000", "B");
    StoredTrigger t = RunCredits();
    PlatformRequest r = Sent("POST", "CREDITS", "v1", "credits-post-v1-");
    ExpectPublished(t, r);
    EXPECT_EQ(r.Payload(), Parse(std::string("[") + c.line + "]"));
  });
}

const CreditCase kCreditCases[] = {
    {"OpenWithinLimit", "[Balance] = 200.125", "0", "30",
     R"({"accountIds":["AC1"],"available":799.88,"balance":200.12,"consumption":0,"overdue":0,)"
     R"("paymentTerms":"30 DAYS FROM INVOICE","total":1000,"creditLineSituation":{"status":"active"}})"},
    {"ClosedEvenWhenOverdue", "[Status] = 'C', [Balance] = 100", "50", "30",
     R"({"accountIds":["AC1"],"available":900,"balance":100,"consumption":0,"overdue":50,)"
     R"("paymentTerms":"30 DAYS FROM INVOICE","total":1000,)"
     R"("creditLineSituation":{"status":"inactive","reason":"credit_inactive"}})"},
    {"OverTheLimit", "[Balance] = 1200", "0", "30",
     R"({"accountIds":["AC1"],"available":0,"balance":1200,"consumption":0,"overdue":0,)"
     R"("paymentTerms":"30 DAYS FROM INVOICE","total":1000,)"
     R"("creditLineSituation":{"status":"blocked","reason":"credit_overdue"}})"},
    {"OverTheLimitAndOverdue", "[Balance] = 1200", "10.7", "30",
     R"({"accountIds":["AC1"],"available":0,"balance":1200,"consumption":0,"overdue":10,)"
     R"("paymentTerms":"30 DAYS FROM INVOICE","total":1000,)"
     R"("creditLineSituation":{"status":"blocked","reason":"credit_balance_overdue"}})"},
    {"AtTheLimit", "[Balance] = 1000", "0", "30",
     R"({"accountIds":["AC1"],"available":0,"balance":1000,"consumption":0,"overdue":0,)"
     R"("paymentTerms":"30 DAYS FROM INVOICE","total":1000,)"
     R"("creditLineSituation":{"status":"inactive","reason":"credit_inactive"}})"},
    {"TemporaryLimitUntilToday", "[TempCRLimit] = 500, [TempCRLimitDate] = '{today}', [Balance] = 100", "0", "30",
     R"({"accountIds":["AC1"],"available":900,"balance":100,"consumption":0,"overdue":0,)"
     R"("paymentTerms":"30 DAYS FROM INVOICE","total":1500,"creditLineSituation":{"status":"active"}})"},
    {"TemporaryLimitEndedYesterday", "[TempCRLimit] = 500, [TempCRLimitDate] = '{yesterday}', [Balance] = 100", "0",
     "30",
     R"({"accountIds":["AC1"],"available":900,"balance":100,"consumption":0,"overdue":0,)"
     R"("paymentTerms":"30 DAYS FROM INVOICE","total":1000,"creditLineSituation":{"status":"active"}})"},
    {"NegativesAsZero", "[Balance] = -20, [CreditLimit] = -5", "-3", "30",
     R"({"accountIds":["AC1"],"available":15,"balance":0,"consumption":0,"overdue":0,)"
     R"("paymentTerms":"30 DAYS FROM INVOICE","total":0,"creditLineSituation":{"status":"active"}})"},
    {"SevenDaysFromInvoice", "[TermFromValue] = 7", "0", "7",
     R"({"accountIds":["AC1"],"available":1000,"balance":0,"consumption":0,"overdue":0,)"
     R"("paymentTerms":"7 DAYS FROM INVOICE","total":1000,"creditLineSituation":{"status":"active"}})"},
    {"WeeksAppendedAsTheyAre", "[TermFromValue] = 14, [TermFromType] = 'W'", "0", "14",
     R"({"accountIds":["AC1"],"available":1000,"balance":0,"consumption":0,"overdue":0,)"
     R"("paymentTerms":"14W FROM INVOICE","total":1000,"creditLineSituation":{"status":"active"}})"},
    {"MonthsFromOtherTerms", "[TermFromValue] = 2, [TermFromType] = 'M', [TermFrom] = 'X'", "0", "2",
     R"({"accountIds":["AC1"],"available":1000,"balance":0,"consumption":0,"overdue":0,)"
     R"("paymentTerms":"2 MONTHSX","total":1000,"creditLineSituation":{"status":"active"}})"},
};

INSTANTIATE_TEST_SUITE_P(Lines, CreditLineTest, test::OnEverySite(kCreditCases), test::SiteCaseName());

TEST(BalanceDueDaysTest, TermsFromInvoiceOrStatement) {
  EXPECT_EQ(BalanceDueDays("I", 7, 12), 7);
  EXPECT_EQ(BalanceDueDays("I", -7, 12), 7);
  EXPECT_EQ(BalanceDueDays("", 10, 12), 10);
  EXPECT_EQ(BalanceDueDays("S", 30, 12), 30);  // processed on the 12th
  EXPECT_EQ(BalanceDueDays("S", 30, 31), 61);  // processed on the 31st
  EXPECT_EQ(BalanceDueDays("S", 12, 12), 24);
  EXPECT_EQ(PaymentTermsText("S", 30, "D"), "30 DAYS FROM STATEMENT");
}

TEST_F(CreditsTest, StatementTermsCountFromTodaysDayOfTheMonth) {
  test::OnOneServerDay([&] {
    Afresh();
    stub.calls.clear();
    int y, m, d;
    ASSERT_TRUE(ParseDate(today, y, m, d));
    // Terms up to today's day count from the end of last month; longer ones as they are.
    Debtor("AC1", "[TermFrom] = 'S', [TermFromValue] = " + std::to_string(d));
    Debtor("AC2", "[TermFrom] = 'S', [TermFromValue] = " + std::to_string(d + 1));
    EXPECT_EQ(RunCredits("").Status, "9");
    EXPECT_EQ(stub.calls,
              (std::vector<std::string>{"A|D1|AC1|" + std::to_string(2 * d), "A|D1|AC2|" + std::to_string(d + 1)}));
  });
}

TEST_F(CreditsTest, ExactTextOfThePayload) {
  Debtor("AC1", "[Balance] = 12.5, [TermFromValue] = 14");
  StoredTrigger t = RunCredits();
  EXPECT_EQ(t.APIRequest,
            R"([{"accountIds":["AC1"],"available":987.5,"balance":12.5,"consumption":0,"overdue":0,)"
            R"("paymentTerms":"14 DAYS FROM INVOICE","total":1000,"creditLineSituation":{"status":"active"}}])");
}

TEST_F(CreditsTest, WithoutAccountEveryDebtorOfTheDebtorBranch) {
  Debtor("AC1");
  Debtor("AC2", "[Balance] = 1");
  Debtor("AC3", "[Branch] = '01'");  // the trigger's branch is not the debtor branch
  Store("INSERT INTO DEBMaster (CO, Branch, Account) VALUES ('B', 'D1', 'AC4')");
  StoredTrigger t = RunCredits("");
  PlatformRequest r = Sent("POST", "CREDITS", "v1", "credits-post-v1-");
  ExpectPublished(t, r);
  std::vector<std::string> sent;
  for (const auto& line : r.Payload()) sent.push_back(line["accountIds"][0].get<std::string>());
  EXPECT_EQ(sent, (std::vector<std::string>{"AC1", "AC2"}));
  EXPECT_EQ(stub.calls, (std::vector<std::string>{"A|D1|AC1|30", "A|D1|AC2|30"}));
}

TEST_F(CreditsTest, AFailingProcedureFailsTheRowAndSendsNothing) {
  Debtor("AC1");
  stub.fail = db::DbError("Could not find stored procedure 'DEB_Get_BalanceDue'.");
  StoredTrigger t = RunCredits();
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg,
            "SQL Error Executing Stored Procedure: DEB_Get_BalanceDue: Could not find stored procedure "
            "'DEB_Get_BalanceDue'.");
  EXPECT_EQ(t.APIRequest, "earlier request");
  EXPECT_TRUE(server.Journal().empty());
  EXPECT_TRUE(fe.Logged(t.ReturnMsg));
}

TEST_F(CreditsTest, AProcedureMeetingAnOutageLeavesTheRowOpen) {
  Debtor("AC1");
  stub.fail = db::DbError("lock request time out period exceeded", db::DbErrorKind::kTransient);
  StoredTrigger t = RunCredits();
  EXPECT_EQ(t.Status, "0");
  EXPECT_TRUE(server.Journal().empty());
}

class CreditProcedureTest : public test::SiteTest<CreditsFixture> {};

// The procedure of each engine: the open balances of the account's documents
// older than the days.
TEST_P(CreditProcedureTest, SumsTheOlderBalances) {
  test::OnOneServerDay([&] {
    Afresh();
    Document("AC1", 40, "100.5");
    Document("AC1", 31, "20");
    Document("AC1", 30, "7");  // exactly 30 days old: not yet overdue for 30 days
    Document("AC1", 2, "1000");
    Document("AC2", 60, "55");
    auto due = [&](const char* account, const char* days) {
      db::ResultSet rs = StoreDB().CallProcedure(
          "DEB_Get_BalanceDue", {{"CO", "A"}, {"Branch", debtor_branch}, {"Account", account}, {"Days", days}});
      return rs.Get(0, "TotalDUE").IsNull() ? std::string("NULL") : rs.Get(0, "TotalDUE").AsString();
    };
    EXPECT_EQ(due("AC1", "30"), "120.5");
    EXPECT_EQ(due("AC1", "1"), "1127.5");
    EXPECT_EQ(due("AC3", "30"), "NULL");

    Debtor("AC1");
    StoredTrigger t = RunCredits();
    EXPECT_EQ(t.Status, "9");
    EXPECT_EQ(server.Requests("POST", kIngestion).at(0).Payload()[0]["overdue"], 120);
  });
}

// The procedure's own statement error fails the row with the database's reason.
TEST_P(CreditProcedureTest, AProcedureThatCannotReadFailsTheRow) {
  Debtor("AC1");
  Store("ALTER TABLE DOCHeader RENAME TO DOCHeaderGone");
  StoredTrigger t = RunCredits();
  EXPECT_EQ(t.Status, "2");
  const std::string text = test::MissingTableReasons(
      store_db, "SQL Error Executing Stored Procedure: DEB_Get_BalanceDue: no such table: DOCHeader");
  EXPECT_EQ(t.ReturnMsg.substr(0, text.size()), text) << t.ReturnMsg;
  EXPECT_TRUE(server.Journal().empty());
}

INSTANTIATE_TEST_SUITE_P(Credits, CreditProcedureTest, test::EverySite(), test::SiteParamName);

}  // namespace
}  // namespace tarvo::bees
