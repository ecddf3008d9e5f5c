/*
 * Turns promotion header rows into the create and delete payloads for the platform. Two
 * PromotionKind definitions hold what differs between the kinds, and one publisher class works
 * from whichever it is given. The inherited chain calls GetSourceData first, which fills zHeaders,
 * then BuildPayload, which works from those rows; a false from either ends the chain before
 * anything is sent.
 */
#include "bees/promotions.h"

#include "bees/commerce_support.h"
#include "bees/json_text.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"

namespace tarvo::bees {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const PromotionKind& StandardPromotions() {
  static const PromotionKind kKind = {
      .name = "TStdPromotions",
      .table = "STKCPRHdr",
      .number = "CPRNo",
      .whole_number = false,
      .not_found = "No Standard Promotions Found to Create Promotions Payload.",
      .read_error = "SQL Error Getting Standard Promotions Data [STKCPRHdr]: ",
      .codes = {{"BEEXAA",
                 "CreatePromotions",
                 {"Failed to Generate Access Token for Promotions: ", "Group Standard Promotions Creation Failed: "}},
                {"BEEXAD",
                 "DeletePromotions",
                 {"Failed to Generate Access Token for Standard Promotions: ",
                  "Standard Promotions Deletion Failed: "}}},
  };
  return kKind;
}

const PromotionKind& VariantPromotions() {
  // Both variant codes share one token failure text, so it is written once.
  static const std::string kToken = "Failed to Generate Access Token for Variant Promotions: ";
  static const PromotionKind kKind = {
      .name = "TVarPromotions",
      .table = "STKVarPromHdr",
      .number = "VarPromNo",
      .whole_number = true,
      .not_found = "No Variant Promotions Found to Create Promotions Payload.",
      .read_error = "SQL Error Getting Variant Promotions Data [STKVarPromHdr]: ",
      .codes = {{"BEEVXA", "CreatePromotions", {kToken, "Group Variant Promotions Creation Failed: "}},
                {"BEEVXD", "DeletePromotions", {kToken, "Variant Promotions Deletion Failed: "}}},
  };
  return kKind;
}

bool TPromotionPublisher::GetSourceData() {
  const TTriggerRecord& trig = Row();
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", trig.CO).Text("Branch", trig.Branch);
  // Without a DocNo the read covers the whole branch, so a delete trigger then names each
  // promotion found there.
  if (!trig.DocNo.empty()) keys.Text(zKind.number, trig.DocNo);
  return ReadSource(Select().From(zKind.table).Where(keys, kPlainAnd), zKind.read_error, zKind.not_found, zHeaders);
}

bool TPromotionPublisher::BuildPayload(const PublisherCode& code, Json& payload) {
  // Both payloads take the number from here, so a promotion is deleted under the same id it was
  // created with.
  auto number = [&](const SourceRow& row) {
    return zKind.whole_number ? IntToStr(row.Whole(zKind.number)) : row.Text(zKind.number);
  };
  if (code.operation == "DeletePromotions") {
    Json ids = Json::array();
    for (size_t i = 0; i < zHeaders.RowCount(); ++i) ids.push_back(number(SourceRow(zHeaders, i)));
    payload = Json::object();
    payload["vendorPromotionIds"] = ids;
    return true;
  }
  payload = Json::array();
  for (size_t i = 0; i < zHeaders.RowCount(); ++i) {
    SourceRow row(zHeaders, i);
    const std::string id = number(row);
    std::string start, end;
    // One header whose period fails stops the whole payload: with three headers and a bad second
    // one, none is sent.
    if (!PromotionPeriod(DateForm::kUTC, row, "promotion " + id, start, end, Row())) return false;
    Json promotion = Json::object();
    promotion["vendorPromotionId"] = id;
    promotion["title"] = row.Text("Description");
    if (!row.Text("Description").empty()) promotion["description"] = row.Text("Description");
    promotion["type"] = "DISCOUNT";
    promotion["startDate"] = start;
    promotion["endDate"] = end;
    payload.push_back(promotion);
  }
  return true;
}

}  // namespace tarvo::bees
