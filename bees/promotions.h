// The promotion publishers: promotion headers to the platform's PROMOTIONS
// entity, one definition per kind of promotion.
//
//   TStdPromotions  STKCPRHdr      BEEXAA create, BEEXAD delete
//   TVarPromotions  STKVarPromHdr  BEEVXA create, BEEVXD delete
//
// Source: the header rows of the trigger's CO and Branch, the trigger's
// DocNo as the promotion number when it is not empty; none fails the row.
// Create (POST): one object per header {vendorPromotionId, title,
// description (only when not empty), type "DISCOUNT", startDate, endDate}
// with the dates at 00:00:01 and 23:59:59 local time converted to UTC.
// Delete (DELETE): {vendorPromotionIds: every number read}. The number is
// sent as read (standard) or as decimal text (variant).
#pragma once

#include <string>
#include <vector>

#include "bees/commerce_support.h"
#include "bees/publisher.h"
#include "core/db/connection.h"

namespace tarvo::bees {

struct PromotionKind {
  std::string name;           // the publisher's name
  std::string table, number;  // header table and its number column
  bool whole_number = false;  // the number is sent as decimal text
  std::string not_found, read_error;
  std::vector<PublisherCode> codes;  // create first, then delete
};

const PromotionKind& StandardPromotions();
const PromotionKind& VariantPromotions();

class TPromotionPublisher : public TKindPublisher<PromotionKind> {
 public:
  using TKindPublisher::TKindPublisher;

 protected:
  bool GetSourceData() override;
  bool BuildPayload(const PublisherCode& code, Json& payload) override;

 private:
  db::ResultSet zHeaders;
};

using TStdPromotions = TPublisherOf<TPromotionPublisher, StandardPromotions>;
using TVarPromotions = TPublisherOf<TPromotionPublisher, VariantPromotions>;

}  // namespace tarvo::bees
