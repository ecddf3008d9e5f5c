/*
 * Turns debtor accounts into credit lines with limit, balance, overdue amount and a status.
 * GetSourceData must run first: it fills zDebtors, which BuildPayload then walks, asking
 * GetBalanceDue for the overdue amount of each debtor. One failed balance ends the build with
 * false. The embedded routine answers the same procedure name on the embedded engine, so
 * GetBalanceDue does not need to know which engine it talks to.
 */
#include "bees/credits.h"

#include <cmath>
#include <cstdlib>

#include "bees/commerce_support.h"
#include "bees/json_text.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo::bees {

namespace {

constexpr const char* kProcedure = "DEB_Get_BalanceDue";

db::ResultSet EmbeddedBalanceDue(db::Connection& conn, const db::Params& params) {
  // The parameters arrive in the order CO, Branch, Account, Days.
  db::Params p = params;
  // The names are replaced by position, P0 to P3, to match the placeholders below. A change to the
  // parameter order in GetBalanceDue must therefore be made here too.
  for (size_t i = 0; i < p.size(); ++i) p[i].name = "P" + std::to_string(i);
  const SqlRow keys = SqlRow::Bracketed().Sql("CO", ":P0").Sql("Branch", ":P1").Sql("Account", ":P2");
  // Text comparison works because year/month/day text sorts like dates. The test is strict: with
  // 30 days, a document dated exactly 30 days ago is not yet counted.
  const Condition before = Condition::Expression(
      "[TranDate]", "<", "strftime('%Y/%m/%d', 'now', 'localtime', '-' || CAST(:P3 AS INTEGER) || ' days')");
  // A SUM without grouping gives one row even when no document matches, so the "no row returned"
  // failure of GetBalanceDue does not arise from this routine.
  return conn.Query(Select("SUM([Balance]) AS TotalDUE")
                        .From("DOCHeader")
                        .WithoutNoLock()
                        .Where(keys, kPlainAnd)
                        .And(before)
                        .Sql(conn.dialect()),
                    p);
}

}  // namespace

void RegisterEmbeddedBalanceDue() { db::RegisterEmbeddedProcedure(kProcedure, EmbeddedBalanceDue); }

int64_t BalanceDueDays(const std::string& term_from, int64_t term_value, int today_day_of_month) {
  if (term_from != "S") return std::llabs(term_value);
  // On day 10 of the month, a value of 25 gives 25 and a value of 7 gives 17; a value of 10 does
  // not exceed the day and gives 20.
  return term_value > today_day_of_month ? term_value : today_day_of_month + term_value;
}

// The spaces belong to the known words only: 2, "S" and "M" give "2 MONTHS FROM STATEMENT", while
// an unknown type "X" with no term code gives "30X" for 30.
std::string PaymentTermsText(const std::string& term_from, int64_t term_value, const std::string& term_type) {
  std::string text = IntToStr(term_value);
  text += term_type == "D" ? " DAYS" : term_type == "M" ? " MONTHS" : term_type;
  text += term_from == "I" ? " FROM INVOICE" : term_from == "S" ? " FROM STATEMENT" : term_from;
  return Trim(text);
}

const std::vector<PublisherCode>& TCredits::Codes() const {
  static const std::vector<PublisherCode> kCodes = {
      {"BEECRD", "CreateCredits", {"Failed to Generate Credits Bearer Token: ", "Credits Creation Failed: "}},
  };
  return kCodes;
}

bool TCredits::GetSourceData() {
  SqlRow keys(SqlRow::kBracketed);
  // The same debtor branch is passed to the procedure in GetBalanceDue, so limits and overdue
  // amounts come from one branch.
  keys.Text("CO", Row().CO).Text("Branch", DebtorBranch());
  WhenGiven(keys, "Account", Row().Account);
  return ReadSource(
      Select().From("DEBMaster").Where(keys, kPlainAnd),
      "SQL Error Getting Credit Accounts Data [DEBMaster]: ", "No Debtors Found to Create Credits Payload.", zDebtors);
}

bool TCredits::GetBalanceDue(const std::string& account, int64_t days, int64_t& overdue) {
  overdue = 0;
  const std::string failure = std::string("SQL Error Executing Stored Procedure: ") + kProcedure + ": ";
  db::ResultSet due;
  if (!CallOrFail(Database::kStore, kProcedure,
                  {{"CO", Row().CO}, {"Branch", DebtorBranch()}, {"Account", account}, {"Days", IntToStr(days)}}, due,
                  {.text = failure, .level = 2, .direction = 1, .row = &Row(), .separator = ""}))
    return false;
  if (due.Empty()) return FailRow(Row(), failure + "no row returned for account " + account);
  // Truncation drops the cents toward zero: 12.99 becomes 12, and 0.99 becomes 0, which
  // BuildPayload does not treat as overdue.
  overdue = static_cast<int64_t>(std::trunc(FloatOf(due, 0, "TotalDUE")));
  return true;
}

bool TCredits::BuildPayload(const PublisherCode&, Json& payload) {
  const std::string today = GetServerDate(0);
  int year = 0, month = 0, day = 0;
  ParseDate(today, year, month, day);
  payload = Json::array();
  for (size_t i = 0; i < zDebtors.RowCount(); ++i) {
    SourceRow row(zDebtors, i);
    const std::string account = row.Text("Account");
    const std::string term_from = row.Text("TermFrom");
    const int64_t term_value = row.Whole("TermFromValue");
    const double limit = row.Float("CreditLimit");
    const double balance = row.Float("Balance");

    double total = Amount(limit);
    // The dates are compared as text, so TempCRLimitDate must have the form GetServerDate gives. A
    // temporary limit dated today still counts.
    if (row.Float("TempCRLimit") != 0 && row.Text("TempCRLimitDate") >= today)
      total = Amount(limit + row.Float("TempCRLimit"));
    // Rounding comes before the tests below, so a remainder of 0.001 counts as exactly 0.
    double available = Amount(limit - balance);
    int64_t overdue = 0;
    if (!GetBalanceDue(account, BalanceDueDays(term_from, term_value, day), overdue)) return false;

    // Each later rule overrides the earlier ones.
    std::string status = "active", reason;
    auto situation_is = [&](const char* s, const char* r) {
      status = s;
      reason = r;
    };
    // Tested before a negative amount is set to 0, so an overdrawn account does not match it.
    // Limit 500 and balance 620 give -120, sent as 0 with "blocked"; an overdue amount then
    // changes the reason, and a Status other than "O" finally makes it "inactive".
    if (available == 0) situation_is("inactive", "credit_inactive");
    if (available < 0) {
      available = 0;
      situation_is("blocked", "credit_overdue");
    }
    if (overdue > 0) situation_is("blocked", "credit_balance_overdue");
    if (Trim(row.Text("Status")) != "O") situation_is("inactive", "credit_inactive");

    Json line = Json::object();
    line["accountIds"] = TextArray({account});
    line["available"] = available;
    // Only the balance sent is cut at 0. A debtor with limit 500 and balance -50 shows balance 0
    // but 550 available.
    line["balance"] = Amount(balance < 0 ? 0 : balance);
    line["consumption"] = 0;
    line["overdue"] = overdue < 0 ? 0 : overdue;
    line["paymentTerms"] = PaymentTermsText(term_from, term_value, row.Text("TermFromType"));
    line["total"] = total < 0 ? 0 : total;
    Json situation = Json::object();
    situation["status"] = status;
    if (!reason.empty()) situation["reason"] = reason;
    line["creditLineSituation"] = situation;
    payload.push_back(line);
  }
  return true;
}

}  // namespace tarvo::bees
