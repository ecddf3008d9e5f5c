#include "bees/prices.h"

#include <string>
#include <vector>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/lookups.h"
#include "core/params.h"
#include "core/strings.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

constexpr const char* kReadPrices = "SQL Error Getting Prices [STKPrice]:";
constexpr const char* kItemColumns =
    "T0.*, T1.[Description1], T1.[VATCode], T1.[ContainerID], T1.[PackageID], T1.[PalletQuantity], "
    "T1.[LastCostExcl], T1.[AvgCostExcl], T1.[CostDecimal], T1.[SellDecimal]";

// Price rows of the trigger's items, of price_code (or every code when empty).
std::string PriceRowsSql(const std::string& price_code) {
  SqlRow filter;
  filter.Text("T0.[CO]", LocalTrigger.CO).Text("T0.[Branch]", LocalTrigger.Branch);
  WhenGiven(filter, "T0.[StockCode]", LocalTrigger.StockCode);
  WhenGiven(filter, "T0.[LinkCode]", LocalTrigger.LinkCode);
  WhenGiven(filter, "T0.[PriceCode]", price_code);
  filter.Compare("T1.[StockType]", "<>", "P").Compare("T1.[Status]", "<>", "X").Text("T1.[IsEnabled]", "Y");
  return StoreRead(StoreDB().dialect(), kItemColumns,
                   "STKPrice T0 INNER JOIN STKMaster T1 ON T1.[CO] = T0.[CO] AND T1.[Branch] = T0.[Branch]"
                   " AND T1.[StockCode] = T0.[StockCode] AND T1.[LinkCode] = T0.[LinkCode]",
                   filter, " ORDER BY T0.[StockCode], T0.[LinkCode]", false);
}

void Skip(std::string& last_skip, const std::string& text) {
  last_skip = text;
  LocalTrigger.ReturnMsg = text;
  LogNote(text, 1, 1);
}

// The price passes the cost check of its item.
bool NotBelowCost(const db::ResultSet& rows, size_t i) {
  const bool average = SameText(Trim(ModuleParams.Get("CO", 3)), "A");
  const double cost = RoundDecimals(static_cast<int>(rows.Get(i, "CostDecimal").AsInteger()),
                                    rows.Get(i, average ? "AvgCostExcl" : "LastCostExcl").AsFloat());
  const double sell =
      RoundDecimals(static_cast<int>(rows.Get(i, "SellDecimal").AsInteger()), rows.Get(i, "Excl").AsFloat());
  return cost <= sell;
}

Json PriceObject(const db::ResultSet& rows, size_t i) {
  Json price = Json::object();
  price["type"] = "PER_UNIT";
  price["vendorItemId"] = VendorItemId(rows, i);
  price["sku"] = rows.Get(i, "StockCode").AsString();
  price["basePrice"] = RoundDecimals(2, rows.Get(i, "Excl").AsFloat());
  if (sld_GetUOMContainer(rows.Get(i, "ContainerID").AsString())) price["measureUnit"] = LookupResults.Text[3];
  price["minimumPrice"] = 0.01;
  price["quantityPerPallet"] = rows.Get(i, "PalletQuantity").AsInteger();
  Json tax = Json::object();
  tax["taxId"] = "VAT";
  tax["type"] = "%";
  tax["value"] = GetVATRate(rows.Get(i, "VATCode").AsString(), "");
  tax["hidden"] = false;
  price["taxes"] = Json::array({tax});
  return price;
}

// Sends payload and adds its block to APIRequest.
bool SendListed(const PublisherCode& code, const BeesOperation& op, const std::string& price_code,
                const Json& payload) {
  const std::string earlier = LocalTrigger.APIRequest;
  if (!SendToPlatform(op, payload, code.texts, LocalTrigger)) return false;
  LocalTrigger.APIRequest = earlier + LocalTrigger.ReturnMsg + "\r" + "Listed Price: " + price_code + "\r" +
                            "Price Payload: " + LocalTrigger.APIRequest + "\r\r";
  return true;
}

bool CreatePrices(const PublisherCode& code, const BeesOperation& op) {
  db::ResultSet source;
  if (!ReadPublisherSource(PriceRowsSql(LocalTrigger.PriceCode), kReadPrices, "No Items Found to Create Price Payload.",
                           source, LocalTrigger))
    return false;
  std::string last_skip;
  int sent = 0;
  for (const std::string& price_code : DistinctTexts(source, "PriceCode")) {
    db::ResultSet rows;
    if (!ReadPublisherSource(PriceRowsSql(price_code), kReadPrices, "", rows, LocalTrigger)) return false;
    Json ids = Json::array(), prices = Json::array();
    for (size_t i = 0; i < rows.RowCount(); ++i) {
      if (!NotBelowCost(rows, i)) {
        Skip(last_skip,
             "Skipping...Cost price is higher than the selling price for item: \"" + VendorItemId(rows, i) + "\".");
        continue;
      }
      ids.push_back(rows.Get(i, "PriceCode").AsString());
      prices.push_back(PriceObject(rows, i));
    }
    if (prices.empty()) {
      if (rows.Empty())
        Skip(last_skip, "Skipping...No Price Found to Create Price Payload for price code: \"" + price_code + "\".");
      continue;
    }
    Json payload = Json::object();
    payload["type"] = LocalTrigger.Text1;
    payload["ids"] = ids;
    payload["prices"] = prices;
    if (!SendListed(code, op, price_code, payload)) return false;
    ++sent;
  }
  if (sent == 0) LocalTrigger.ReturnMsg = "No Prices Sent: every price row was skipped. " + last_skip;
  return true;
}

bool DeletePrices(const PublisherCode& code, const BeesOperation& op) {
  const db::Dialect& d = StoreDB().dialect();
  SqlRow code_filter(SqlRow::kBracketed);
  code_filter.Text("CO", LocalTrigger.CO);
  WhenGiven(code_filter, "PriceCode", LocalTrigger.PriceCode);
  db::ResultSet codes;
  if (!ReadPublisherSource(
          StoreRead(d, "[PriceCode]", "SysPrices", code_filter, "", false),
          "SQL Error Getting Price Codes [SysPrices]:", "No Price Codes Found to Create Price Payload.", codes, LocalTrigger))
    return false;
  SqlRow item_filter(SqlRow::kBracketed);
  item_filter.Text("CO", LocalTrigger.CO).Text("Branch", LocalTrigger.Branch);
  WhenGiven(item_filter, "StockCode", LocalTrigger.StockCode);
  WhenGiven(item_filter, "LinkCode", LocalTrigger.LinkCode);
  db::ResultSet items;
  if (!ReadPublisherSource(
          StoreRead(d, "[StockCode], [LinkCode], [CostDecimal], [SellDecimal]", "STKMaster", item_filter, "", false),
          "SQL Error Getting Items [SysPrices]:", "No Items Found to Create Price Payload.", items, LocalTrigger))
    return false;
  Json payload = Json::object();
  payload["type"] = LocalTrigger.Text1;
  payload["ids"] = ColumnTexts(codes, "PriceCode");
  payload["vendorItemIds"] = VendorItemIds(items);
  return SendListed(code, op, "", payload);
}

bool ServePrices(const PublisherCode& code, const BeesOperation& op) {
  LocalTrigger.APIRequest.clear();
  return code.txtp == "BEEPRD" ? DeletePrices(code, op) : CreatePrices(code, op);
}

}  // namespace

const CatalogueDef& PricePublisher() {
  static const std::string kToken = "Failed to Generate Access Token for Prices: ";
  static const CatalogueDef def{.codes = {{"BEEPRD", "DeletePrice", {kToken, "Price Delete Failed: "}},
                                          {"BEEPRA", "CreatePrice", {kToken, "Price PUT Failed: "}}},
                                .serve = ServePrices};
  return def;
}

}  // namespace tarvo::bees
