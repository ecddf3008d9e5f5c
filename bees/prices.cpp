/*
 * Publishes selling prices to the platform or deletes them, one trigger row per run. ServePrices
 * empties APIRequest and picks the branch by trigger code. Creating reads the matching price rows
 * once to learn their price codes, then reads and sends each code separately; deleting sends one
 * payload built from two independent lists. Both send through SendListed, which builds up
 * APIRequest block by block, so the trigger row is the state the steps share. PricePublisher hands
 * this out as a catalogue definition.
 */
#include "bees/prices.h"

#include <string>
#include <vector>

#include "bees/json_text.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/lookups.h"
#include "core/params.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

constexpr const char* kReadPrices = "SQL Error Getting Prices [STKPrice]:";
constexpr const char* kItemColumns =
    "T0.*, T1.[Description1], T1.[VATCode], T1.[ContainerID], T1.[PackageID], T1.[PalletQuantity], "
    "T1.[LastCostExcl], T1.[AvgCostExcl], T1.[CostDecimal], T1.[SellDecimal]";

// Price rows of the trigger's items, of price_code (or every code when empty).
Select PriceRows(const TTriggerRecord& trig, const std::string& price_code) {
  // Used twice by CreatePrices: with the trigger's own code to find the codes, then with each code
  // found. The same item conditions hold in both reads, so a code is listed only if an item that
  // may be published carries it.
  SqlRow filter;
  filter.Text("T0.[CO]", trig.CO).Text("T0.[Branch]", StockBranch());
  WhenGiven(filter, "T0.[StockCode]", trig.StockCode);
  WhenGiven(filter, "T0.[LinkCode]", trig.LinkCode);
  WhenGiven(filter, "T0.[PriceCode]", price_code);
  filter.Compare("T1.[StockType]", "<>", "P").Compare("T1.[Status]", "<>", "X").Text("T1.[IsEnabled]", "Y");
  return Select(kItemColumns)
      .From("STKPrice T0")
      .Join("STKMaster T1", SameColumns("T1", "T0", {"CO", "Branch", "StockCode", "LinkCode"}))
      .WithoutNoLock()
      .Where(filter)
      .OrderBy("T0.[StockCode], T0.[LinkCode]");
}

// last_skip keeps the text apart from ReturnMsg, which the next send overwrites and the closing
// message replaces.
void Skip(TTriggerRecord& trig, std::string& last_skip, const std::string& text) {
  last_skip = text;
  trig.ReturnMsg = text;
  LogNote(text, 1, 1);
}

// The price passes the cost check of its item.
bool NotBelowCost(const db::ResultSet& rows, size_t i) {
  const bool average = SameText(Trim(ModuleParams.Get("CO", 3)), "A");
  // Cost and price are each rounded to their own number of decimals before comparing, and equality
  // passes. With two decimals on both sides, a cost of 10.004 counts as 10.00 and does not block a
  // price of 10.00.
  const double cost = RoundDecimals(static_cast<int>(WholeOf(rows, i, "CostDecimal")),
                                    FloatOf(rows, i, average ? "AvgCostExcl" : "LastCostExcl"));
  const double sell = RoundDecimals(static_cast<int>(WholeOf(rows, i, "SellDecimal")), FloatOf(rows, i, "Excl"));
  return cost <= sell;
}

Json PriceObject(const db::ResultSet& rows, size_t i) {
  Json price = Json::object();
  price["type"] = "PER_UNIT";
  price["vendorItemId"] = VendorItemId(rows, i);
  price["sku"] = TextOf(rows, i, "StockCode");
  // Two decimals are sent whatever SellDecimal says: with SellDecimal 3, a price of 1.236 is
  // checked as 1.236 but sent as 1.24.
  price["basePrice"] = RoundDecimals(2, FloatOf(rows, i, "Excl"));
  // The lookup leaves its result in the shared LookupResults, so it is read straight after the
  // call, before another lookup can replace it. When the container is not found the member is left
  // out.
  if (sld_GetUOMContainer(TextOf(rows, i, "ContainerID"))) price["measureUnit"] = LookupResults.Text[3];
  price["minimumPrice"] = 0.01;
  price["quantityPerPallet"] = WholeOf(rows, i, "PalletQuantity");
  Json tax = Json::object();
  tax["taxId"] = "VAT";
  tax["type"] = "%";
  tax["value"] = GetVATRate(TextOf(rows, i, "VATCode"), "");
  tax["hidden"] = false;
  price["taxes"] = Json::array({tax});
  return price;
}

// Sends payload and adds its block to APIRequest.
bool SendListed(TTriggerRecord& trig, const PublisherCode& code, const BeesOperation& op, const std::string& price_code,
                const Json& payload) {
  // SendToPlatform puts this payload into APIRequest and the trace text into ReturnMsg, so the
  // blocks listed so far are saved first and joined in front afterwards.
  const std::string earlier = trig.APIRequest;
  if (!SendToPlatform(op, payload, code.texts, trig)) return false;
  trig.APIRequest = StoredReply(earlier + trig.ReturnMsg + "\r" + "Listed Price: " + price_code + "\r" +
                                    "Price Payload: " + trig.APIRequest + "\r\r",
                                0, "request");
  return true;
}

bool CreatePrices(TTriggerRecord& trig, const PublisherCode& code, const BeesOperation& op) {
  db::ResultSet source;
  if (!ReadPublisherSource(PriceRows(trig, trig.PriceCode), kReadPrices, "No Items Found to Create Price Payload.",
                           source, trig))
    return false;
  std::string last_skip;
  int sent = 0;
  // Each code is sent on its own, so a failure at the third code leaves the first two published.
  for (const std::string& price_code : DistinctTexts(source, "PriceCode")) {
    db::ResultSet rows;
    if (!ReadPublisherSource(PriceRows(trig, price_code), kReadPrices, "", rows, trig)) return false;
    Json ids = Json::array(), prices = Json::array();
    for (size_t i = 0; i < rows.RowCount(); ++i) {
      if (!NotBelowCost(rows, i)) {
        Skip(trig, last_skip,
             "Skipping...Cost price is higher than the selling price for item: \"" + VendorItemId(rows, i) + "\".");
        continue;
      }
      // The code is added once per price kept, so ids and prices have the same length: three kept
      // items of code A give A three times.
      ids.push_back(TextOf(rows, i, "PriceCode"));
      prices.push_back(PriceObject(rows, i));
    }
    if (prices.empty()) {
      // The rows can be gone by this second read. If they were there but all failed the cost
      // check, their own skip texts are already noted and no further text is written.
      if (rows.Empty())
        Skip(trig, last_skip,
             "Skipping...No Price Found to Create Price Payload for price code: \"" + price_code + "\".");
      continue;
    }
    Json payload = Json::object();
    payload["type"] = trig.Text1;
    payload["ids"] = ids;
    payload["prices"] = prices;
    if (!SendListed(trig, code, op, price_code, payload)) return false;
    ++sent;
  }
  // Nothing sent is still a success; the last skip text is added so that the row shows a reason.
  if (sent == 0) trig.ReturnMsg = "No Prices Sent: every price row was skipped. " + last_skip;
  return true;
}

// Works from the company's price codes and the branch's items without looking at STKPrice, so
// codes and items are named even where no price row joins them. Stock type, status and IsEnabled
// are not checked either, so prices of items since disabled can be deleted too. Either list coming
// back empty ends the run before anything is sent.
bool DeletePrices(TTriggerRecord& trig, const PublisherCode& code, const BeesOperation& op) {
  SqlRow code_filter(SqlRow::kBracketed);
  code_filter.Text("CO", trig.CO);
  WhenGiven(code_filter, "PriceCode", trig.PriceCode);
  db::ResultSet codes;
  if (!ReadPublisherSource(
          Select("[PriceCode]").From("SysPrices").WithoutNoLock().Where(code_filter),
          "SQL Error Getting Price Codes [SysPrices]:", "No Price Codes Found to Create Price Payload.", codes, trig))
    return false;
  SqlRow item_filter(SqlRow::kBracketed);
  item_filter.Text("CO", trig.CO).Text("Branch", StockBranch());
  WhenGiven(item_filter, "StockCode", trig.StockCode);
  WhenGiven(item_filter, "LinkCode", trig.LinkCode);
  db::ResultSet items;
  if (!ReadPublisherSource(Select("[StockCode], [LinkCode], [CostDecimal], [SellDecimal]")
                               .From("STKMaster")
                               .WithoutNoLock()
                               .Where(item_filter),
                           "SQL Error Getting Items [SysPrices]:", "No Items Found to Create Price Payload.", items,
                           trig))
    return false;
  Json payload = Json::object();
  payload["type"] = trig.Text1;
  payload["ids"] = ColumnTexts(codes, "PriceCode");
  payload["vendorItemIds"] = VendorItemIds(items);
  // A delete covers all its codes in one payload, so the listed price code stays empty.
  return SendListed(trig, code, op, "", payload);
}

bool ServePrices(const PublisherCode& code, const BeesOperation& op, TTriggerRecord& trig) {
  // SendListed appends to this field, so text left from an earlier run of the row would otherwise
  // be listed as sent now.
  trig.APIRequest.clear();
  return code.txtp == "BEEPRD" ? DeletePrices(trig, code, op) : CreatePrices(trig, code, op);
}

}  // namespace

// The definition is a function static, built at the first call, so the reference stays valid for
// later callers.
const CatalogueDef& PricePublisher() {
  static const std::string kToken = "Failed to Generate Access Token for Prices: ";
  static const CatalogueDef def{.codes = {{"BEEPRD", "DeletePrice", {kToken, "Price Delete Failed: "}},
                                          {"BEEPRA", "CreatePrice", {kToken, "Price PUT Failed: "}}},
                                .serve = ServePrices};
  return def;
}

}  // namespace tarvo::bees
