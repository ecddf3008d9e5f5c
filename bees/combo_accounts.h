// TComboAccounts: the store's combo promotions with the platform accounts that
// may buy them, to the platform's COMBOS_ACCOUNTS entity.
//
//   BEECXA  POST   {vendorAccountIds, combos: [combo with its items ...]}
//   BEECXU  PATCH  one object per account describing the first combo read
//   BEECXD  DELETE [{vendorAccountIds, vendorComboIds}]
//
// Source: the STKComboHdr rows of the trigger's CO and Branch (the store's
// own, where the combo download keeps them: stores that share a stock branch
// keep a combo each; the trigger's StockCode as ComboNo when one is given)
// and the distinct DEBMaster accounts of the trigger's CO and the login's
// debtor branch with BEESInd 'Y' (the trigger's Account when one is given),
// in account order; either read empty fails the row. The create reads each
// combo's STKComboDet lines of that branch with the container of the item of
// the login's stock branch (StockBranch; returnable flag from
// STKUOMContainer). The delivery centre named is the trigger's branch.
// Combos are always sent disabled; amounts rounded to 2 decimals; dates of
// the update in UTC, of the create in local time with the machine's offset.
#pragma once

#include <string>
#include <vector>

#include "bees/publisher.h"
#include "core/db/connection.h"

namespace tarvo::bees {

class TComboAccounts : public TBeesPublisher {
 protected:
  std::string Name() const override { return "TComboAccounts"; }
  const std::vector<PublisherCode>& Codes() const override;
  bool GetSourceData() override;
  bool BuildPayload(const PublisherCode& code, Json& payload) override;

 private:
  bool BuildCreatePayload(Json& payload, TTriggerRecord& trig);
  bool GetComboItems(const std::string& combo_no, Json& combo, TTriggerRecord& trig);

  db::ResultSet zCombos, zAccounts;
};

}  // namespace tarvo::bees
