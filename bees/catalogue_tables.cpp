/*
 * Defines three publishers as static data: the queries that select their rows and the functions
 * that shape those rows into a payload. The queries are lambdas run for each trigger row, since
 * their filters depend on its fields and on the login's branches. A build function finds its rows
 * by the position of the read in the definition, so the reads and the build function must change
 * together. Where one build function serves a create and a delete code, it branches on the code,
 * and the query branches on the row's TxTp in the same way.
 */
#include "bees/catalogue_tables.h"

#include <cmath>
#include <cstdint>

#include "bees/json_text.h"
#include "bees/stock_quantities.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

// ---- inventory ------------------------------------------------------------------

int64_t SellableQuantity(const db::ResultSet& rows, size_t i) {
  const std::string stock = TextOf(rows, i, "StockCode");
  // Kits have their own stock function, so the read must select StockType along with the stock
  // code.
  const double qty = TextOf(rows, i, "StockType") == "K" ? sk_GetKitOnhandStock(stock) : sk_GetAvailOnhandStock(stock);
  // Cut towards zero, then floored at 0: 7.9 gives 7, while 0.6 and -3 both give 0.
  const double whole = std::trunc(qty);
  return whole > 0 ? static_cast<int64_t>(whole) : 0;
}

// The delivery centre of each item: the row's branch when it names one (its
// items are read where the stock branch keeps them), else the item's own.
Json DeliveryCenters(const db::ResultSet& rows, const TTriggerRecord& row) {
  // A blank branch means the items may come from several branches, so each one's own is listed.
  if (Trim(row.Branch).empty()) return ColumnTexts(rows, "Branch");
  Json list = Json::array();
  // The branch is repeated for each item, so both ways return one element per row: three items for
  // branch 01 give 01, 01, 01.
  for (size_t i = 0; i < rows.RowCount(); ++i) list.push_back(row.Branch);
  return list;
}

// Shapes the rows of the single read for both codes; deliveryCenterIds is common to them, and the
// rest depends on the code.
bool BuildInventory(const PublisherCode& code, const SourceRows& source, Json& payload, TTriggerRecord& row) {
  const db::ResultSet& rows = source[0];
  payload = Json::object();
  payload["deliveryCenterIds"] = DeliveryCenters(rows, row);
  // The delete needs only the keys and returns before the loop, so no stock quantity is worked out
  // for it.
  if (code.txtp == "BEEIND") {
    payload["vendorItemIds"] = ColumnTexts(rows, "StockCode");
    return true;
  }
  Json inventories = Json::array();
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    Json item = Json::object();
    // The plain stock code is the id here, as in the delete above; VendorItemId would need
    // LinkCode, which this read does not select.
    item["vendorItemId"] = TextOf(rows, i, "StockCode");
    item["quantity"] = SellableQuantity(rows, i);
    item["itemType"] = "SKU";
    item["isSimpleInventory"] = false;
    inventories.push_back(item);
  }
  payload["inventories"] = inventories;
  return true;
}

// ---- assortment inclusion ---------------------------------------------------------

bool BuildInclusion(const PublisherCode& code, const SourceRows& source, Json& payload, TTriggerRecord& row) {
  const db::ResultSet& rows = source[0];
  payload = Json::object();
  // Unlike the inventory payload, a branch appears once: items of 01, 02, 01 give 01, 02. Both
  // arms are vectors of strings, as the conditional needs one type.
  payload["deliveryCenterIds"] = Trim(row.Branch).empty() ? DistinctTexts(rows, "Branch") : std::vector{row.Branch};
  payload["vendorItemIds"] = VendorItemIds(rows);
  // Only the create carries the delivery methods; the delete sends just the two id lists.
  if (code.txtp == "BEEPIA")
    payload["itemAttribute"] = Json::object({{"deliveryMethods", Json::array({"PICKUP", "STANDARD"})}});
  return true;
}

// ---- assortment unavailability ------------------------------------------------------

bool BuildUnavailable(const PublisherCode&, const SourceRows& source, Json& payload, TTriggerRecord& row) {
  // The code is not looked at: create and delete send the same payload and differ in the client
  // operation. source[0] holds the accounts and source[1] the items, in the order of the reads in
  // the definition.
  payload = Json::object();
  payload["deliveryCenterId"] = row.Branch;
  payload["vendorAccountIds"] = ColumnTexts(source[0], "Account");
  payload["vendorItemIds"] = VendorItemIds(source[1]);
  return true;
}

// The row's items: its company, and its branch (where the login's stock
// branch keeps its items) and stock code when given.
SqlRow GivenItems(const TTriggerRecord& row) {
  // The row's branch only decides whether to filter by branch; the value compared is
  // StockBranch(), so the two may differ.
  SqlRow filter(SqlRow::kBracketed);
  filter.Text("CO", row.CO);
  if (!Trim(row.Branch).empty()) filter.Text("Branch", StockBranch());
  WhenGiven(filter, "StockCode", row.StockCode);
  return filter;
}

}  // namespace

// The definition is a static built on the first call, so the returned reference stays valid for
// the publishers that keep it.
const CatalogueDef& InventoryPublisher() {
  static const SendTexts kCreate{"Failed to Generate Access Token for Inventory: ", "Inventory Create/Update Failed: "};
  static const SendTexts kDelete{"Failed to Generate Access Token for Inventory: ", "Inventory Deletion Failed: "};
  static const CatalogueDef def{
      .codes = {{"BEEIND", "DeleteInventory", kDelete}, {"BEEINA", "CreateInventory", kCreate}},
      .reads = {{.sql =
                     [](const TTriggerRecord& row) {
                       SqlRow filter = GivenItems(row);
                       filter.Compare("StockType", "<>", "C");
                       // Items with Status X are barred from a create but stay in a delete, so
                       // they can still be withdrawn from the platform.
                       if (row.TxTp != "BEEIND") filter.Compare("Status", "<>", "X");
                       return Select("DISTINCT [Branch], [StockCode], [StockType]")
                           .From("STKMaster")
                           .WithoutNoLock()
                           .Where(filter)
                           .OrderBy("[Branch], [StockCode], [StockType]");
                     },
                 .read_error = "SQL Error Getting Inventory Data [STKBalance]:",
                 .not_found = "No Items Found to Create Inventory Payload."}},
      .build = BuildInventory};
  return def;
}

const CatalogueDef& AssortmentInclusionPublisher() {
  static const std::string kToken = "Failed to Generate Access Token for Product Assortment Inclusion: ";
  static const CatalogueDef def{
      .codes = {{"BEEPID", "DeleteProdAssortIncl", {kToken, "Product Assortment Inclusion Deletion Failed: "}},
                {"BEEPIA", "CreateProdAssortIncl", {kToken, "Product Assortment Inclusion Creation Failed: "}}},
      .reads = {{.sql =
                     [](const TTriggerRecord& row) {
                       // Starts from the same company, branch and stock code filter as the
                       // inventory read, then narrows it by link code.
                       SqlRow filter = GivenItems(row);
                       WhenGiven(filter, "LinkCode", row.LinkCode);
                       filter.Compare("StockType", "<>", "P");
                       // The delete skips these three conditions, so an item that no longer meets
                       // them can still be taken out of the assortment.
                       if (row.TxTp != "BEEPID")
                         filter.Compare("Status", "<>", "X").Text("BeverageItem", "Y").Text("IsEnabled", "Y");
                       return Select("[Branch], [StockCode], [LinkCode]")
                           .From("STKMaster")
                           .Where(filter)
                           .OrderBy("[StockCode], [LinkCode]");
                     },
                 .read_error = "SQL ERROR Getting Product Assortment Inclusive Data [STKMaster]:",
                 .not_found = "No Items Linked Found for Product Assortment Inclusive."}},
      .build = BuildInclusion};
  return def;
}

const CatalogueDef& AssortmentUnavailablePublisher() {
  static const std::string kToken = "Failed to Generate Access Token for Product Assortment Unavailable: ";
  static const CatalogueDef def{
      .codes = {{"BEEPUD", "DeleteProdAssortUnavailable", {kToken, "Product Assortment Unavailable Deletion Failed: "}},
                {"BEEPUA",
                 "CreateProdAssortUnavailable",
                 {kToken, "Product Assortment Unavailable Creation Failed: "}}},
      .reads =
          {{.sql =
                [](const TTriggerRecord& row) {
                  // This read comes first: when it finds no account the chain ends with its
                  // not-found text and the items are not read.
                  SqlRow filter(SqlRow::kBracketed);
                  filter.Text("CO", row.CO).Text("Branch", DebtorBranch()).Text("BEESInd", "Y").Text("LicenseNo", "");
                  return Select("[Account]").From("DEBMaster").Where(filter);
                },
            .read_error = "GetSourceData - SQL ERROR reading object \"DEBMaster\": ",
            .not_found = "GetSourceData - No none liquor licenced accounts available."},
           {.sql =
                [](const TTriggerRecord& row) {
                  // The filter uses no stock code from the row, so one trigger covers all the
                  // matching items of the login's stock branch. It also ignores TxTp, so a delete
                  // selects by the same conditions as a create.
                  SqlRow filter(SqlRow::kBracketed);
                  filter.Text("CO", row.CO)
                      .Text("Branch", StockBranch())
                      .Text("BeverageItem", "Y")
                      .Text("IsEnabled", "Y")
                      .Compare("AlcoholVolume", ">", "0");
                  return Select("[StockCode], [LinkCode]").From("STKMaster").Where(filter);
                },
            .read_error = "GetSourceData - SQL ERROR Getting reading object \"STKMaster\":",
            .not_found = "GetSourceData - No alcoholic beverages found"}},
      .build = BuildUnavailable};
  return def;
}

}  // namespace tarvo::bees
