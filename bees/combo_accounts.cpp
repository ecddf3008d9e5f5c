/*
 * Links combo promotions to debtor accounts on the platform, with a different payload for
 * removing, updating and creating the link. GetSourceData reads the combos and then the accounts
 * into zCombos and zAccounts, and BuildPayload combines the two, so the reads must have succeeded
 * first. The create also reads the lines of each combo while it builds. A failed date or line read
 * ends the build with false.
 */
#include "bees/combo_accounts.h"

#include "bees/commerce_support.h"
#include "bees/json_text.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/lookups.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo::bees {

namespace {

constexpr const char* kLanguage = "en-ZA";

Json Accounts(const db::ResultSet& accounts) {
  Json ids = Json::array();
  for (size_t i = 0; i < accounts.RowCount(); ++i) ids.push_back(TextOf(accounts, i, "Account"));
  return ids;
}

// The three payloads take their combo id from here, so a combo is written the same way whether it
// is created, updated or removed.
std::string ComboNo(const SourceRow& combo) { return IntToStr(combo.Whole("ComboNo")); }

}  // namespace

// The table is a static because a reference to it is returned; the code matched in it reaches
// BuildPayload, which chooses the payload by txtp.
const std::vector<PublisherCode>& TComboAccounts::Codes() const {
  static const std::string kToken = "Failed to Generate Combo Accounts Bearer Token: ";
  static const std::vector<PublisherCode> kCodes = {
      {"BEECXD", "DeleteCombosAccounts", {kToken, "Combos Accounts Disassociation Failed: "}},
      {"BEECXU", "UpdateCombosAccounts", {kToken, "Combos Accounts Patch Failed: "}},
      {"BEECXA", "CreateCombosAccounts", {kToken, "Combos Accounts Post: "}},
  };
  return kCodes;
}

// Combos are read before accounts, so when both are missing the row reports the missing combos.
bool TComboAccounts::GetSourceData() {
  const TTriggerRecord& trig = Row();
  SqlRow combo_keys(SqlRow::kBracketed);
  combo_keys.Text("CO", trig.CO).Text("Branch", trig.Branch);
  // The trigger carries the combo number in its StockCode field; when it is blank the combos of
  // the whole branch are read.
  WhenGiven(combo_keys, "ComboNo", trig.StockCode);
  if (!ReadSource(Select().From("STKComboHdr").Where(combo_keys, kPlainAnd),
                  "SQL Error Getting Combo Accounts Data [STKComboHdr]: ",
                  "No Combo Promotions Found to Create Combo Accounts Payload.", zCombos))
    return false;

  SqlRow account_keys(SqlRow::kBracketed);
  // Accounts are looked up in the login's debtor branch, while the combos above use the trigger's
  // own branch.
  account_keys.Text("CO", trig.CO).Text("Branch", DebtorBranch());
  WhenGiven(account_keys, "Account", trig.Account);
  account_keys.Text("BEESInd", "Y");
  return ReadSource(Select("DISTINCT [Account]")
                        .From("DEBMaster")
                        .WithoutNoLock()
                        .Where(account_keys, kPlainAnd)
                        .OrderBy("[Account]"),
                    "SQL Error Getting Combo Accounts Vendor Data [DEBMaster]: ",
                    "No Debtor Accounts Found to Create Combo Accounts Payload.", zAccounts);
}

bool TComboAccounts::BuildPayload(const PublisherCode& code, Json& payload) {
  TTriggerRecord& trig = Row();
  if (code.txtp == "BEECXA") return BuildCreatePayload(payload, trig);
  payload = Json::array();
  if (code.txtp == "BEECXD") {
    // One element covers every pairing: 2 combos and 3 accounts give a single object with 2 combo
    // ids and 3 account ids.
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
  // The period belongs to the combo, so it is worked out once, before the loop over the accounts.
  // It is asked for in UTC form here, while the create uses the local form.
  if (!PromotionPeriod(DateForm::kUTC, combo, "combo " + number, start, end, trig)) return false;
  // The update needs one element per account, so 3 accounts give 3 changes that differ only in
  // vendorAccountId.
  for (size_t i = 0; i < zAccounts.RowCount(); ++i) {
    Json change = Json::object();
    change["vendorAccountId"] = TextOf(zAccounts, i, "Account");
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

// Builds an object, not an array: the accounts are listed once beside the combos and so apply to
// all of them. The payload is assigned only after the loop, so a combo that fails leaves it
// untouched and nothing partial is built.
bool TComboAccounts::BuildCreatePayload(Json& payload, TTriggerRecord& trig) {
  Json combos = Json::array();
  for (size_t i = 0; i < zCombos.RowCount(); ++i) {
    SourceRow row(zCombos, i);
    const std::string number = ComboNo(row);
    std::string start, end;
    if (!PromotionPeriod(DateForm::kLocal, row, "combo " + number, start, end, trig)) return false;
    const double normal = row.Float("DefSellExcl"), price = row.Float("SellExcl");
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
    // Adds the items to this combo directly, and a failed read stops the whole create, not just
    // this combo.
    if (!GetComboItems(number, combo, trig)) return false;
    combo["limit"] = limit;
    combo["featured"] = 1;
    combo["defaultLanguage"] = kLanguage;
    combo["consumedLimit"] = limit;
    combo["originalPrice"] = Amount(normal);
    combo["price"] = Amount(price);
    // A normal price of 0 would divide by zero, so the discount is then 0. From 120 down to 90
    // gives 25; a combo price above the normal one gives a negative figure, as 100 to 110 gives
    // -10.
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

// Reads the lines of one combo, so a create runs this query once per combo. The joined stock item
// supplies the ContainerID that the returnable flag depends on.
bool TComboAccounts::GetComboItems(const std::string& combo_no, Json& combo, TTriggerRecord& trig) {
  SqlRow keys;
  keys.Text("T0.[CO]", trig.CO).Text("T0.[Branch]", trig.Branch).Text("T0.[ComboNo]", combo_no);
  db::ResultSet lines;
  if (!ReadStoreRows(Select("T0.*, T1.[ContainerID]")
                         .From("STKComboDet T0")
                         .Join("STKMaster T1", StockItemOf("T1", "T0"))
                         .WithoutNoLock()
                         .Where(keys, kPlainAnd)
                         .OrderBy("T0.[RecID]"),
                     "SQL ERROR Getting Combo Items [STKComboDet]: ", lines, trig))
    return false;
  // A combo without lines is no error: it is sent without an "items" key.
  if (lines.Empty()) return true;
  Json items = Json::array();
  for (size_t i = 0; i < lines.RowCount(); ++i) {
    SourceRow line(lines, i);
    Json item = Json::object();
    item["vendorItemId"] = line.VendorItemId();
    item["price"] = Amount(line.Float("SellExcl"));
    item["quantity"] = line.Float("Quantity");
    // LookupResults is shared, so its flag is read straight after the lookup and only when that
    // returned true; a failed lookup makes the item not returnable. Swapping the two operands
    // would test the flag before this line's lookup has run.
    item["returnable"] = sld_GetUOMContainer(line.Text("ContainerID")) && LookupResults.Flag[1];
    items.push_back(item);
  }
  combo["items"] = items;
  return true;
}

}  // namespace tarvo::bees
