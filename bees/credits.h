// TCredits: the credit lines of debtor accounts to the platform's CREDITS
// entity (trigger BEECRD, POST).
//
// Source: every DEBMaster row of the trigger's CO and the login's debtor
// branch (SHDEB), only the trigger's Account when one is given. Per row the
// overdue amount comes from the store procedure DEB_Get_BalanceDue (company,
// branch, account, days as text; column TotalDUE of its first row, truncated
// to a whole number). Amounts are rounded to 2 decimals; negative amounts are
// sent as 0.
//
// A statement error of the procedure fails the row with "SQL Error Executing
// Stored Procedure: DEB_Get_BalanceDue: " + the message, nothing sent; an
// outage goes up and leaves the row open.
//
// On the embedded engine DEB_Get_BalanceDue is the routine that
// RegisterEmbeddedBalanceDue registers: the sum of the Balance of the
// account's DOCHeader rows of that company and branch dated before the server
// date minus the days (NULL when there are none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bees/publisher.h"
#include "core/db/connection.h"

namespace tarvo::bees {

// The days DEB_Get_BalanceDue is asked about: |value| for terms from the
// invoice; for terms from the statement ("S") value when it exceeds today's
// day of the month, else that day + value.
int64_t BalanceDueDays(const std::string& term_from, int64_t term_value, int today_day_of_month);
// "30 DAYS FROM INVOICE": the value, " DAYS" / " MONTHS" (else the type as
// it is), " FROM INVOICE" / " FROM STATEMENT" (else the code), trimmed.
std::string PaymentTermsText(const std::string& term_from, int64_t term_value, const std::string& term_type);

void RegisterEmbeddedBalanceDue();

class TCredits : public TBeesPublisher {
 protected:
  std::string Name() const override { return "TCredits"; }
  const std::vector<PublisherCode>& Codes() const override;
  bool GetSourceData() override;
  bool BuildPayload(const PublisherCode& code, Json& payload) override;

 private:
  // False with the row failed on a statement error.
  bool GetBalanceDue(const std::string& account, int64_t days, int64_t& overdue);

  db::ResultSet zDebtors;
};

}  // namespace tarvo::bees
