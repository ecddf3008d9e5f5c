#include "bees/combo_accounts.h"

#include "bees/commerce_support.h"
#include "bees/json_text.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/lookups.h"
#include "core/strings.h"

namespace tarvo::bees {

namespace {

constexpr const char* kLanguage = "en-ZA";

Json Accounts(const db::ResultSet& accounts) {
  Json ids = Json::array();
  for (size_t i = 0; i < accounts.RowCount(); ++i) ids.push_back(accounts.Get(i, "Account").AsString());
  return ids;
}

std::string ComboNo(const SourceRow& combo) { return IntToStr(combo.Whole("ComboNo")); }

}  // namespace

const std::vector<PublisherCode>& TComboAccounts::Codes() const {
  static const std::string kToken = "Failed to Generate Combo Accounts Bearer Token: ";
  static const std::vector<PublisherCode> kCodes = {
      {"BEECXD", "DeleteCombosAccounts", {kToken, "Combos Accounts Disassociation Failed: "}},
      {"BEECXU", "UpdateCombosAccounts", {kToken, "Combos Accounts Patch Failed: "}},
      {"BEECXA", "CreateCombosAccounts", {kToken, "Combos Accounts Post: "}},
  };
  return kCodes;
}

bool TComboAccounts::GetSourceData() {
  const TTriggerRecord& trig = Row();
  SqlRow combo_keys(SqlRow::kBracketed);
  combo_keys.Text("CO", trig.CO).Text("Branch", trig.Branch);
  AddIfGiven(combo_keys, "ComboNo", trig.StockCode);
  if (!ReadSource("SELECT * FROM STKComboHdr" + StoreDB().dialect().NoLock() + WhereSql(combo_keys, kPlainAnd),
                  "SQL Error Getting Combo Accounts Data [STKComboHdr]: ",
                  "No Combo Promotions Found to Create Combo Accounts Payload.", zCombos))
    return false;

  SqlRow account_keys(SqlRow::kBracketed);
  account_keys.Text("CO", trig.CO).Text("Branch", SessionContext.SHDEB);
  AddIfGiven(account_keys, "Account", trig.Account);
  account_keys.Text("BEESInd", "Y");
  return ReadSource(
      "SELECT DISTINCT [Account] FROM DEBMaster" + WhereSql(account_keys, kPlainAnd) + " ORDER BY [Account]",
      "SQL Error Getting Combo Accounts Vendor Data [DEBMaster]: ",
      "No Debtor Accounts Found to Create Combo Accounts Payload.", zAccounts);
}

bool TComboAccounts::BuildPayload(const PublisherCode& code, Json& payload) {
  TTriggerRecord& trig = Row();
  if (code.txtp == "BEECXA") return BuildCreatePayload(payload, trig);
  payload = Json::array();
  if (code.txtp == "BEECXD") {
    Json ids = Json::array();
    for (size_t i = 0; i < zCombos.RowCount(); ++i) ids.push_back(ComboNo(SourceRow(zCombos, i)));
    Json withdrawal = Json::object();
    withdrawal["vendorAccountIds"] = Accounts(zAccounts);
    withdrawal["vendorComboIds"] = ids;
    payload.push_back(withdrawal);
    return true;
  }
  // The update: the trigger names one combo, the first read.
  SourceRow combo(zCombos, 0);
  const std::string number = ComboNo(combo);
  std::string start, end;
  if (!PromotionPeriod(DateForm::kUTC, combo, "combo " + number, start, end, trig)) return false;
  for (size_t i = 0; i < zAccounts.RowCount(); ++i) {
    Json change = Json::object();
    change["vendorAccountId"] = zAccounts.Get(i, "Account").AsString();
    change["vendorComboId"] = number;
    change["title"] = combo.Text("Description");
    change["description"] = combo.Text("Description");
    change["enabled"] = false;
    change["startDate"] = start;
    change["endDate"] = end;
    change["virtualDeliveryCenters"] = TextArray({trig.Branch});
    change["defaultLanguage"] = kLanguage;
    payload.push_back(change);
  }
  return true;
}

bool TComboAccounts::BuildCreatePayload(Json& payload, TTriggerRecord& trig) {
  Json combos = Json::array();
  for (size_t i = 0; i < zCombos.RowCount(); ++i) {
    SourceRow row(zCombos, i);
    const std::string number = ComboNo(row);
    std::string start, end;
    if (!PromotionPeriod(DateForm::kLocal, row, "combo " + number, start, end, trig)) return false;
    const double normal = row.Number("DefSellExcl"), price = row.Number("SellExcl");
    const int64_t max_cust = row.Whole("MaxCust");
    Json limit = Json::object();
    limit["daily"] = max_cust;
    limit["monthly"] = max_cust;

    Json combo = Json::object();
    combo["vendorComboId"] = number;
    combo["title"] = row.Text("Description");
    combo["type"] = "D";
    combo["description"] = row.Text("Description");
    combo["enabled"] = false;
    combo["startDate"] = start;
    combo["endDate"] = end;
    if (!GetComboItems(number, combo, trig)) return false;
    combo["limit"] = limit;
    combo["featured"] = 1;
    combo["defaultLanguage"] = kLanguage;
    combo["consumedLimit"] = limit;
    combo["originalPrice"] = Amount(normal);
    combo["price"] = Amount(price);
    combo["discountPercentOff"] = normal == 0 ? 0.0 : (normal - price) / normal * 100;
    combo["score"] = 0;
    combo["virtualDeliveryCenter"] = trig.Branch;
    combos.push_back(combo);
  }
  payload = Json::object();
  payload["vendorAccountIds"] = Accounts(zAccounts);
  payload["combos"] = combos;
  return true;
}

bool TComboAccounts::GetComboItems(const std::string& combo_no, Json& combo, TTriggerRecord& trig) {
  SqlRow keys;
  keys.Text("T0.[CO]", trig.CO).Text("T0.[Branch]", trig.Branch).Text("T0.[ComboNo]", combo_no);
  db::ResultSet lines;
  if (!ReadStoreRows("SELECT T0.*, T1.[ContainerID] FROM STKComboDet T0"
                     " INNER JOIN STKMaster T1 ON T1.[CO] = T0.[CO] AND T1.[Branch] = T0.[Branch]"
                     " AND T1.[StockCode] = T0.[StockCode] AND T1.[LinkCode] = T0.[LinkCode]" +
                         WhereSql(keys, kPlainAnd) + " ORDER BY T0.[RecID]",
                     "SQL ERROR Getting Combo Items [STKComboDet]: ", lines, trig))
    return false;
  if (lines.Empty()) return true;
  Json items = Json::array();
  for (size_t i = 0; i < lines.RowCount(); ++i) {
    SourceRow line(lines, i);
    Json item = Json::object();
    item["vendorItemId"] = line.VendorItemId();
    item["price"] = Amount(line.Number("SellExcl"));
    item["quantity"] = line.Number("Quantity");
    item["returnable"] = sld_GetUOMContainer(line.Text("ContainerID")) && LookupResults.Flag[1];
    items.push_back(item);
  }
  combo["items"] = items;
  return true;
}

}  // namespace tarvo::bees
