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

class CreditsTest : public test::CommerceTest {
 protected:
  void SetUp() override {
    CommerceTest::SetUp();
    stub.Install();
    today = GetServerDate(0);
  }

  // A debtor of the debtor branch; columns = values, e.g. "[Balance] = 10".
  void Debtor(const std::string& account, const std::string& sets = "") {
    Store(
        "INSERT INTO DEBMaster (CO, Branch, Account, Status, TermFrom, TermFromValue, TermFromType, CreditLimit) "
        "VALUES ('A', 'D1', " +
        QuotedStr(account) + ", 'O', 'I', 30, 'D', 1000)");
    if (!sets.empty()) Store("UPDATE DEBMaster SET " + sets + " WHERE Account = " + QuotedStr(account));
  }

  StoredTrigger RunCredits(const std::string& account = "AC1") {
    test::TriggerRow row = Trigger("BEECRD");
    row.Account = account;
    return Run(row);
  }

  BalanceDueStub stub;
  std::string today;
};

struct CreditCase {
  const char* name;
  const char* sets;   // debtor columns; {today} / {yesterday} stand for dates
  const char* total;  // TotalDUE the procedure answers
  const char* days;   // days it is asked for
  const char* line;   // the credit line sent
};

void PrintTo(const CreditCase& c, std::ostream* os) { *os << c.name; }

class CreditLineTest : public CreditsTest, public ::testing::WithParamInterface<CreditCase> {};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
  return text;
}

TEST_P(CreditLineTest, SendsTheAccountsCreditLine) {
  const CreditCase& c = GetParam();
  int y, m, d;
  ASSERT_TRUE(ParseDate(today, y, m, d));
  std::string sets = Replace(Replace(c.sets, "{today}", today), "{yesterday}", AddDays(y, m, d, -1));
  Debtor("AC1", sets);
  stub.total = c.total;
  StoredTrigger t = RunCredits();
  PlatformRequest r = Sent("POST", "CREDITS", "v1", "credits-post-v1-");
  ExpectPublished(t, r);
  EXPECT_EQ(r.Payload(), Parse(std::string("[") + c.line + "]"));
  EXPECT_EQ(stub.calls, std::vector<std::string>{std::string("A|D1|AC1|") + c.days});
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

INSTANTIATE_TEST_SUITE_P(Lines, CreditLineTest, ::testing::ValuesIn(kCreditCases),
                         [](const ::testing::TestParamInfo<CreditCase>& i) { return std::string(i.param.name); });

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
  int y, m, d;
  ASSERT_TRUE(ParseDate(today, y, m, d));
  // Terms up to today's day count from the end of last month; longer ones as they are.
  Debtor("AC1", "[TermFrom] = 'S', [TermFromValue] = " + std::to_string(d));
  Debtor("AC2", "[TermFrom] = 'S', [TermFromValue] = " + std::to_string(d + 1));
  EXPECT_EQ(RunCredits("").Status, "9");
  EXPECT_EQ(stub.calls,
            (std::vector<std::string>{"A|D1|AC1|" + std::to_string(2 * d), "A|D1|AC2|" + std::to_string(d + 1)}));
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

// The embedded procedure: the open balances of the account's documents older
// than the days.
TEST_F(CreditsTest, EmbeddedProcedureSumsTheOlderBalances) {
  RegisterEmbeddedBalanceDue();
  int y, m, d;
  ASSERT_TRUE(ParseDate(today, y, m, d));
  auto doc = [&](const char* account, int days_ago, const char* balance) {
    Store("INSERT INTO DOCHeader (CO, Branch, Account, TranDate, Balance) VALUES ('A', 'D1', " + QuotedStr(account) +
          ", " + QuotedStr(AddDays(y, m, d, -days_ago)) + ", " + balance + ")");
  };
  doc("AC1", 40, "100.5");
  doc("AC1", 31, "20");
  doc("AC1", 30, "7");  // exactly 30 days old: not yet overdue for 30 days
  doc("AC1", 2, "1000");
  doc("AC2", 60, "55");
  auto due = [](const char* account, const char* days) {
    db::ResultSet rs = StoreDB().CallProcedure("DEB_Get_BalanceDue",
                                               {{"CO", "A"}, {"Branch", "D1"}, {"Account", account}, {"Days", days}});
    return rs.Get(0, "TotalDUE").IsNull() ? std::string("NULL") : rs.Get(0, "TotalDUE").AsString();
  };
  EXPECT_EQ(due("AC1", "30"), "120.5");
  EXPECT_EQ(due("AC1", "1"), "1127.5");
  EXPECT_EQ(due("AC3", "30"), "NULL");

  Debtor("AC1");
  StoredTrigger t = RunCredits();
  EXPECT_EQ(t.Status, "9");
  EXPECT_EQ(server.Requests("POST", kIngestion).at(0).Payload()[0]["overdue"], 120);
}

}  // namespace
}  // namespace tarvo::bees
