// The deal publishers: one platform deal per promotion line, to the
// platform's DEALS entity.
//
//   TStdDeals  STKCPRDet lines of standard promotions, accounts STKCPRDeb;
//              BEEXDA create, BEEXDD delete
//   TVarDeals  STKVarPromDet bands of variant promotions, one row per band
//              and item of the band's variant, accounts STKVarPromDeb;
//              BEEVDA create, BEEVDD delete
//
// Source: the lines of the trigger's CO, Branch and promotion number (DocNo)
// whose item, of the login's stock branch, is an enabled beverage item
// (standard: only the trigger's StockCode and LinkCode when given; variant:
// only the variant of the trigger's StockCode when given; the variant header
// must exist first), and the promotion's accounts (may be none). No line
// fails the row.
// Target: type "ACCOUNT" with the accounts, or "DELIVERY_CENTER" with the
// trigger's Branch when there are none. Deal id "DEAL" + the line's RecID.
// Delete (DELETE): {type, ids, vendorDealIds}. Create (PUT): {type, ids,
// deals: [deal ...]}; discounts rounded to 2 decimals, quantities of the
// output truncated; dates at 00:00:01 and 23:59:59 local time, in UTC.
#pragma once

#include <string>
#include <vector>

#include "bees/commerce_support.h"
#include "bees/publisher.h"
#include "core/db/connection.h"

namespace tarvo::bees {

struct DealKind {
  std::string name;
  bool standard = true;
  std::vector<PublisherCode> codes;  // create first, then delete
};

const DealKind& StandardDeals();
const DealKind& VariantDeals();

class TDealPublisher : public TKindPublisher<DealKind> {
 public:
  using TKindPublisher::TKindPublisher;

 protected:
  bool GetSourceData() override;
  bool BuildPayload(const PublisherCode& code, Json& payload) override;

 private:
  bool GetStandardData();
  bool GetVariantData();
  bool BuildDeal(size_t line, Json& deal);

  db::ResultSet zLines, zAccounts;
};

using TStdDeals = TPublisherOf<TDealPublisher, StandardDeals>;
using TVarDeals = TPublisherOf<TDealPublisher, VariantDeals>;

}  // namespace tarvo::bees
