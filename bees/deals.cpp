/*
 * Turns the promotion lines of one trigger row into platform deals. The DealKind decides which
 * tables GetSourceData reads and which few deal fields differ; the lines end up in zLines and the
 * accounts in zAccounts, and BuildPayload works from these two and the trigger row. A delete needs
 * just the ids of the lines, while a create calls BuildDeal once per line and gives up the whole
 * payload when one deal cannot be built. Both take the deal id from the line's RecID, so a delete
 * names the same deals as the create did.
 */
#include "bees/deals.h"

#include "bees/commerce_support.h"
#include "bees/json_text.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"

namespace tarvo::bees {

namespace {

// The join of the line's item (T2), an enabled beverage item of the store's stock.
SqlRow BeverageItem(SqlRow on) {
  // These conditions belong to the join, so a promotion line whose item is disabled or no beverage
  // item drops out of the result instead of becoming a deal.
  on.Text("T2.[BeverageItem]", "Y").Text("T2.[IsEnabled]", "Y");
  return on;
}

// The promotion's lines (T0) with their header (T1) and item (T2).
Select PromotionLines(const std::string& lines, const std::string& header, const std::string& number,
                      const SqlRow& item) {
  // The number argument is the name of the promotion number column, not its value. The header is
  // joined on company, branch and that column so that each line carries the FromDate and ToDate of
  // its promotion.
  return Select("T0.*, T1.[FromDate], T1.[ToDate], T2.[StockCode], T2.[LinkCode]")
      .From(lines + " T0")
      .Join(header + " T1", SameColumns("T1", "T0", {"CO", "Branch", number}))
      .Join("STKMaster T2", BeverageItem(item))
      .WithoutNoLock();
}

// For the joined query: CO and Branch stand in the header table too, so they need the T0 alias,
// and callers pass number_column with its alias already on it.
SqlRow LineKeys(const TTriggerRecord& trig, const std::string& number_column) {
  SqlRow keys;
  keys.Text("T0.[CO]", trig.CO).Text("T0.[Branch]", trig.Branch).Text(number_column, trig.DocNo);
  return keys;
}

// For tables read on their own, without an alias: the same three values as in LineKeys, with
// number_column a bare name.
SqlRow PromotionKeys(const TTriggerRecord& trig, const std::string& number_column) {
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", trig.CO).Text("Branch", trig.Branch).Text(number_column, trig.DocNo);
  return keys;
}

}  // namespace

// BuildPayload recognises a delete by the operation text "DeleteDeals", so a changed name here
// would make the delete code send a create payload. The static object lives until the program
// ends, so the reference stays valid.
const DealKind& StandardDeals() {
  static const std::string kToken = "Failed to Generate Access Token for Standard Promotion Deals: ";
  static const DealKind kKind = {
      .name = "TStdDeals",
      .standard = true,
      .codes = {{"BEEXDA", "CreateDeals", {kToken, "Standard Promotions Deals Creation Failed: "}},
                {"BEEXDD", "DeleteDeals", {kToken, "Standard Promotions Deals Deletion Failed: : "}}},
  };
  return kKind;
}

// The operation names equal those of the standard kind, which lets BuildPayload serve both;
// standard = false switches the tables, the price column and the free goods.
const DealKind& VariantDeals() {
  static const std::string kToken = "Failed to Generate Access Token for Variant Promotion Deals: ";
  static const DealKind kKind = {
      .name = "TVarDeals",
      .standard = false,
      .codes = {{"BEEVDA", "CreateDeals", {kToken, "Variant Promotions Deals Creation Failed: "}},
                {"BEEVDD", "DeleteDeals", {kToken, "Variant Promotions Deals Deletion Failed: : "}}},
  };
  return kKind;
}

// The choice depends on the kind alone, not on create or delete. A delete therefore also needs the
// lines to be in the store still, since its ids come from their RecID.
bool TDealPublisher::GetSourceData() { return zKind.standard ? GetStandardData() : GetVariantData(); }

bool TDealPublisher::GetStandardData() {
  TTriggerRecord& trig = Row();
  SqlRow keys = LineKeys(trig, "T0.[CPRNo]");
  WhenGiven(keys, "T0.[StockCode]", trig.StockCode);
  WhenGiven(keys, "T0.[LinkCode]", trig.LinkCode);
  if (!ReadSource(PromotionLines("STKCPRDet", "STKCPRHdr", "CPRNo", StockItemOf("T2", "T0"))
                      .Where(keys, kPlainAnd)
                      .OrderBy("T0.[RecID]"),
                  "SQL Error Getting Standard Promotions Data [STKCPRDet]: ",
                  "No Standard Promotions Details Lines Found to Create Deals Payload.", zLines))
    return false;
  // Finding no account is a valid result, so this read takes no message for an empty set, unlike
  // the one above; BuildPayload then addresses the branch.
  return ReadStoreRows(
      Select("[Account]").From("STKCPRDeb").WithoutNoLock().Where(PromotionKeys(trig, "CPRNo"), kPlainAnd),
      "SQL Error Getting Variant Promotions Vendor Accounts Data [STKCPRDeb]: ", zAccounts, trig);
}

// The header rows are read only to prove that the promotion exists, which gives a missing
// promotion its own message, and are dropped on return. The trigger's StockCode is compared with
// VariantCode here, so it has to hold a variant, not an item.
bool TDealPublisher::GetVariantData() {
  TTriggerRecord& trig = Row();
  db::ResultSet header;
  if (!ReadSource(Select().From("STKVarPromHdr").WithoutNoLock().Where(PromotionKeys(trig, "VarPromNo"), kPlainAnd),
                  "SQL Error Getting Variant Promotions Data [STKVarPromHdr]: ",
                  "No Variant Promotions Found to Create Deals Payload.", header))
    return false;
  SqlRow keys = LineKeys(trig, "T0.[VarPromNo]");
  WhenGiven(keys, "T0.[VariantCode]", trig.StockCode);
  // Joining on the variant turns one band into a row for each matching item: a band whose variant
  // has three enabled beverage items gives three rows with one RecID. The item codes in the sort
  // order keep such rows in a fixed sequence.
  if (!ReadSource(PromotionLines("STKVarPromDet", "STKVarPromHdr", "VarPromNo",
                                 StockItemOf("T2", "T0", {}).Sql("T2.[Variant]", "T0.[VariantCode]"))
                      .Where(keys, kPlainAnd)
                      .OrderBy("T0.[RecID], T2.[StockCode], T2.[LinkCode]"),
                  "SQL Error Getting Variant Promotions Data [STKVarPromDet]: ",
                  "No Variant Promotions Details Lines Found to Create Deals Payload.", zLines))
    return false;
  return ReadStoreRows(
      Select("[Account]").From("STKVarPromDeb").WithoutNoLock().Where(PromotionKeys(trig, "VarPromNo"), kPlainAnd),
      "SQL Error Getting Variant Promotions Vendor Accounts Data [STKVarPromDeb]: ", zAccounts, trig);
}

bool TDealPublisher::BuildPayload(const PublisherCode& code, Json& payload) {
  payload = Json::object();
  Json ids = Json::array();
  for (size_t i = 0; i < zAccounts.RowCount(); ++i) ids.push_back(TextOf(zAccounts, i, "Account"));
  payload["type"] = ids.empty() ? "DELIVERY_CENTER" : "ACCOUNT";
  // The type above and the ids must switch together: account numbers go with "ACCOUNT", the
  // trigger's branch with "DELIVERY_CENTER".
  payload["ids"] = ids.empty() ? TextArray({Row().Branch}) : ids;
  // A delete returns before any promotion date is read, so an unreadable date cannot stop a deal
  // from being withdrawn. A line with RecID 418 is sent as "DEAL418".
  if (code.operation == "DeleteDeals") {
    Json deal_ids = Json::array();
    for (size_t i = 0; i < zLines.RowCount(); ++i)
      deal_ids.push_back("DEAL" + IntToStr(SourceRow(zLines, i).Whole("RecID")));
    payload["vendorDealIds"] = deal_ids;
    return true;
  }
  Json deals = Json::array();
  for (size_t i = 0; i < zLines.RowCount(); ++i) {
    Json deal;
    if (!BuildDeal(i, deal)) return false;
    deals.push_back(deal);
  }
  payload["deals"] = deals;
  return true;
}

// The period comes first because it is the one step that can fail; deal is assigned only at the
// end, so a failure leaves it untouched.
bool TDealPublisher::BuildDeal(size_t line, Json& deal) {
  const SourceRow row(zLines, line);
  const bool standard = zKind.standard;
  const std::string deal_id = "DEAL" + IntToStr(row.Whole("RecID"));
  std::string start, end;
  if (!PromotionPeriod(DateForm::kUTC, row, "deal " + deal_id, start, end, Row())) return false;
  const Json item = TextArray({row.VendorItemId()});

  Json period = Json::object();
  period["startDateTime"] = start;
  period["endDateTime"] = end;
  Json line_item = Json::object();
  line_item["vendorItemIds"] = item;
  // The minimum keeps its decimals while maxQuantity below is cut to a whole number: 12.5 stays
  // 12.5 here but would be sent as 12 there.
  line_item["minimumQuantity"] = row.Float("FromQty");
  line_item["sharedMinimumQuantity"] = standard;
  line_item["crossDiscount"] = standard;
  Json conditions = Json::object();
  conditions["paymentMethod"] = "CASH";
  conditions["simulationDateTime"] = period;
  conditions["lineItem"] = line_item;

  Json discount = Json::object();
  discount["vendorItemIds"] = item;
  discount["type"] = "@";
  // The price column differs by kind, PriceExcl for standard lines and Excl for variant bands;
  // 12.346 is sent as 12.35.
  discount["discount"] = Amount(row.Float(standard ? "PriceExcl" : "Excl"));
  discount["maxQuantity"] = row.Whole("ToQty");
  Json output = Json::object();
  output["lineItemDiscount"] = discount;
  if (standard) {
    // The stock code wins over the link code. With neither, the output has no freeGoods key at
    // all, rather than an empty one.
    std::string free_item = row.Text("FreeStockCode");
    if (free_item.empty()) free_item = row.Text("FreeLinkCode");
    if (!free_item.empty()) {
      Json vendor_item = Json::object();
      vendor_item["vendorItemId"] = free_item;
      Json free_line = Json::object();
      free_line["vendorItems"] = Json::array({vendor_item});
      free_line["quantity"] = row.Whole("FreeQty");
      Json free_goods = Json::object();
      free_goods["proportion"] = row.Whole("FreePer");
      free_goods["partial"] = false;
      free_goods["items"] = Json::array({free_line});
      output["freeGoods"] = free_goods;
    }
  }

  deal = Json::object();
  deal["vendorDealId"] = deal_id;
  deal["vendorPromotionId"] = standard ? row.Text("CPRNo") : IntToStr(row.Whole("VarPromNo"));
  deal["accumulationType"] = "ADD";
  deal["priority"] = 1;
  deal["level"] = 0;
  deal["enforced"] = false;
  deal["enableVariantGroupingAndConversion"] = !standard;
  deal["hiddenOnBrowse"] = false;
  deal["hiddenOnDeals"] = false;
  deal["conditions"] = conditions;
  deal["output"] = output;
  return true;
}

}  // namespace tarvo::bees
