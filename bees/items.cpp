/*
 * Turns the stock master rows a trigger points at into the body of an item request. BuildItems,
 * handed out by ItemPublisher, picks the builder by code: creation gives an array of item objects,
 * deletion one object with a list of ids. Creation has two stages: LoadBEESItems fills a vector
 * with one record per stock row and does the lookups for it, then ItemJson turns each record into
 * JSON, so the payload is not touched before every row has loaded. The trigger record travels
 * through the whole path: it supplies the company and stock code for the reads and takes the
 * failure text. Nothing is kept between runs except the static publisher definition.
 */
#include "bees/items.h"

#include <cmath>
#include <stdexcept>

#include "bees/json_text.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/lookups.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace items {

namespace {

// An empty text leaves the member out altogether instead of sending "". Members assigned directly
// in ItemJson are present even when their text is empty.
void SetIf(Json& object, const char* member, const std::string& value) {
  if (!value.empty()) object[member] = value;
}

}  // namespace

// Json keeps members in the order they are added, so the order of these statements is the order of
// the text that is sent. Moving a line changes the output.
Json ItemJson(const TBEESItem& item) {
  Json o = Json::object();
  o["abv"] = item.Abv;
  SetIf(o, "agingGroup", item.AgingGroup);
  o["brandId"] = item.BrandId;
  SetIf(o, "brandName", item.BrandName);
  SetIf(o, "casingDescriptionTemplate", item.CasingDescriptionTemplate);
  SetIf(o, "classification", item.Classification);
  Json container = Json::object();
  container["material"] = item.Container.Material;
  container["name"] = item.Container.Name;
  container["returnable"] = item.Container.Returnable;
  container["size"] = item.Container.Size;
  container["unitOfMeasurement"] = item.Container.UnitOfMeasurement;
  o["container"] = container;
  SetIf(o, "countryOfOrigin", item.CountryOfOrigin);
  SetIf(o, "defaultLanguage", item.DefaultLanguage);
  SetIf(o, "description", item.Description);
  SetIf(o, "distributorProductType", item.DistributorProductType);
  if (!item.DynamicAttributes.empty()) {
    Json list = Json::array();
    for (const TDynamicAttribute& a : item.DynamicAttributes) {
      Json translations = Json::object();
      // The inner braces form an object such as {"fieldValue": "..."}, because the JSON library
      // reads a list of pairs that start with a string as an object. A language that occurs twice
      // keeps its last value.
      for (const auto& [language, t] : a.Translations) translations[language] = {{"fieldValue", t.FieldValue}};
      list.push_back({{"fieldId", a.FieldId}, {"fieldValue", a.FieldValue}, {"translations", translations}});
    }
    o["dynamicAttributes"] = list;
  }
  o["enabled"] = item.Enabled;
  o["hidden"] = item.Hidden;
  // Zero means "no value" here and leaves the member out, whereas abv above is written even when
  // it is 0.
  if (item.IBU != 0) o["ibu"] = item.IBU;
  SetIf(o, "image", item.Image);
  o["isAlcoholic"] = item.IsAlcoholic;
  o["isNarcotic"] = item.IsNarcotic;
  SetIf(o, "itemType", item.ItemType);
  // Limits are written only when positive. LoadBEESItems cuts them to whole numbers first, so a
  // MinQty of 0.5 becomes 0 and the member is left out.
  if (item.MinOrderQuantity > 0) o["minOrderQuantity"] = item.MinOrderQuantity;
  if (item.MaxOrderQuantity > 0) o["maxOrderQuantity"] = item.MaxOrderQuantity;
  o["name"] = item.Name;
  if (item.OzVolume != 0) o["ozVolume"] = item.OzVolume;
  Json package = Json::object();
  package["count"] = item.Package.Count;
  package["id"] = item.Package.ID;
  // GetPackage makes this text from a number, so a count of 0 arrives as "0", which is not empty
  // and is written.
  SetIf(package, "itemCount", item.Package.ItemCount);
  package["name"] = item.Package.Name;
  SetIf(package, "pack", item.Package.Pack);
  if (item.Package.Size != 0) package["size"] = item.Package.Size;
  SetIf(package, "unitOfMeasurement", item.Package.UnitOfMeasurement);
  o["package"] = package;
  if (item.PalletQuantity != 0) o["palletQuantity"] = item.PalletQuantity;
  SetIf(o, "productClass", item.ProductClass);
  o["sku"] = item.Sku;
  Json source = Json::object();
  source["vendorItemId"] = item.SourceData.VendorItemId;
  SetIf(source, "mfrShortCode", item.SourceData.MfrShortCode);
  SetIf(source, "mfrItemId", item.SourceData.MfrItemId);
  o["sourceData"] = source;
  SetIf(o, "subBrandName", item.SubBrandName);
  SetIf(o, "supplierShortName", item.SupplierShortName);
  o["uncategorized"] = item.Uncategorized;
  SetIf(o, "upc", item.Upc);
  SetIf(o, "upcCase", item.UpcCase);
  SetIf(o, "upcUnit", item.UpcUnit);
  o["variableWeight"] = item.VariableWeight;
  o["variant"] = item.Variant;
  return o;
}

std::string EncodeImageAddress(const std::string& address) {
  static constexpr std::string_view kPathPlain = "/!$&'()*+,;=:@";
  static constexpr std::string_view kQueryPlain = "/!$&'()*+,;=:@?";
  size_t start = 0;
  const size_t scheme = address.find("://");
  // The search begins 3 characters on, behind "://", so that its slashes are not taken for the
  // start of the path. Without a scheme, start stays 0 and the whole text counts as path and
  // query.
  if (scheme != std::string::npos) start = address.find_first_of("/?#", scheme + 3);
  // A scheme and host with nothing after them leave nothing to encode.
  if (start == std::string::npos) return address;
  const size_t query = address.find('?', start);
  std::string out = address.substr(0, start);
  out +=
      UrlEncode(std::string_view(address).substr(start, query == std::string::npos ? std::string::npos : query - start),
                kPathPlain);
  // The first "?" is put back by hand because it divides the two parts; later ones belong to the
  // query, whose plain set includes "?".
  if (query != std::string::npos) out += "?" + UrlEncode(std::string_view(address).substr(query + 1), kQueryPlain);
  return out;
}

}  // namespace items

namespace {

using items::TBEESItem;

// The selection both codes share. Creation narrows it further with BeverageItem, so a condition
// added here affects deletions too.
SqlRow TriggerItems(const TTriggerRecord& trig) {
  SqlRow filter(SqlRow::kBracketed);
  filter.Text("CO", trig.CO).Text("Branch", StockBranch());
  WhenGiven(filter, "StockCode", trig.StockCode);
  filter.Compare("StockType", "<>", "P").Compare("Status", "<>", "X");
  return filter;
}

// The first row of table whose key is id, for the trigger's company.
bool ReadUnit(TTriggerRecord& trig, const char* table, const char* key, const std::string& id, const std::string& what,
              const std::string& noun, db::ResultSet& rows) {
  SqlRow filter(SqlRow::kBracketed);
  filter.Text("CO", trig.CO).Text(key, id);
  return ReadPublisherSource(Select().From(table).Where(filter), what + "SQL Error - ", what + noun + " not found",
                             rows, trig);
}

// c is filled only after a successful read. The id is looked up even when it is empty, so an item
// without one stops the load unless such a row exists.
bool GetContainer(TTriggerRecord& trig, const std::string& id, items::TContainer& c) {
  db::ResultSet rows;
  if (!ReadUnit(trig, "STKUOMContainer", "ContainerID", id, "Failed to load container: ", "Container", rows))
    return false;
  c.Material = TextOf(rows, 0, "Material");
  c.Name = TextOf(rows, 0, "Name");
  c.Returnable = FlagOf(rows, 0, "Returnable");
  c.Size = FloatOf(rows, 0, "Size");
  c.UnitOfMeasurement = TextOf(rows, 0, "UnitOfMeasurement");
  return true;
}

bool GetPackage(TTriggerRecord& trig, const std::string& id, items::TPackage& p) {
  db::ResultSet rows;
  if (!ReadUnit(trig, "STKUOMPackage", "PackageID", id, "Failed to load package: ", "Package", rows)) return false;
  p.Count = WholeOf(rows, 0, "Count");
  p.ID = TextOf(rows, 0, "PackageID");
  // A whole number in the table, but a text in the item record.
  p.ItemCount = IntToStr(WholeOf(rows, 0, "ItemCount"));
  p.Name = TextOf(rows, 0, "Name");
  p.Pack = TextOf(rows, 0, "Pack");
  p.Size = FloatOf(rows, 0, "Size");
  p.UnitOfMeasurement = TextOf(rows, 0, "UnitOfMeasurement");
  return true;
}

// Empty when not found or unreadable (the read error is logged).
std::string GetSupplierName(TTriggerRecord& trig, const std::string& supplier) {
  SqlRow filter(SqlRow::kBracketed);
  filter.Text("CO", trig.CO).Text("Branch", SessionContext.SHCRD).Text("Account", supplier);
  db::ResultSet rows;
  // The not-found text is passed empty and the rows are tested here instead, because a missing
  // supplier is no failure: the "" returned makes ItemJson leave out supplierShortName and the
  // item is still sent.
  if (!ReadPublisherSource(Select("[Name]").From("CRDMaster").Where(filter),
                           "Failed to get supplier name: ERROR Reading CRDMaster ", "", rows, trig) ||
      rows.Empty())
    return "";
  return TextOf(rows, 0, "Name");
}

std::string GetItemImage(TTriggerRecord& trig, const std::string& stock_code, const std::string& link_code) {
  SqlRow filter(SqlRow::kBracketed);
  // The comparison with "" drops rows whose Src is NULL or empty, so the row picked below has an
  // address.
  filter.Text("CO", SessionContext.CO).Compare("Src", ">", "").Text("Platform", "BEES");
  // The image of the link code when it has one, else the stock code's.
  const Condition linked =
      Condition::AllOf({Condition::NotNull("[LinkCode]"),
                        SqlRow::Bracketed().Compare("LinkCode", "<>", "").Text("LinkCode", link_code)});
  // An image counts as unlinked whether its LinkCode is NULL or empty. An item without a link code
  // can only match this side, since the linked side demands a non-empty code.
  const Condition unlinked =
      Condition::AllOf({Condition::AnyOf({Condition::IsNull("[LinkCode]"), SqlRow::Bracketed().Text("LinkCode", "")}),
                        SqlRow::Bracketed().Text("StockCode", stock_code)});
  db::ResultSet rows;
  // One read covers both cases. Descending order puts a filled link code before an empty one, so
  // row 0 is the linked image when there is one, and among equal link codes the lowest RecID comes
  // first.
  ReadOrFail(Database::kStore,
             Select("[Src]")
                 .From("STKMstImages")
                 .Where(filter)
                 .And(Condition::AnyOf({linked, unlinked}))
                 .OrderBy("[LinkCode] DESC, [RecID]"),
             rows,
             {.text = "SQL Error Reading STKMstImages: ",
              .level = 2,
              .direction = 1,
              .row = &trig,
              .raise = true,
              .separator = ""});
  return rows.Empty() ? "" : items::EncodeImageAddress(TextOf(rows, 0, "Src"));
}

std::string BrandName(const std::string& id) {
  // Starts empty, so a lookup that sets nothing gives "" and the brand member is left out.
  std::string name;
  sld_GetBrandName(id, name);
  return name;
}

// Appends one record per stock row. After a false, list may hold the rows loaded before the
// failure; BuildCreatePayload then drops it.
bool LoadBEESItems(TTriggerRecord& trig, std::vector<TBEESItem>& list) {
  SqlRow filter = TriggerItems(trig);
  filter.Text("BeverageItem", "Y");
  const Select read = Select().From("STKMaster").Where(filter).OrderBy("[StockCode], [LinkCode]");
  db::ResultSet rows;
  if (!ReadPublisherSource(read, "[LoadBEESItems] - ERROR Reading STKMaster - ", "", rows, trig)) return false;
  // No rows is handled here rather than by the read, so that the trigger's message can carry the
  // SQL that found nothing.
  if (rows.Empty()) {
    trig.ReturnMsg = "Failed to load BEES item information. SQL Query:\r\r" + read.Sql(StoreDB().dialect());
    LogNote("[LoadBEESItems] Failed to load BEES item information. Source Data not Found", 2, 1);
    return false;
  }
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    const ResultRow row(rows, i);
    TBEESItem item;
    item.Enabled = row.Text("IsEnabled") == "Y";
    item.Hidden = row.Text("IsHidden") == "Y";
    item.IsAlcoholic = row.Text("IsAlcoholic") == "Y";
    item.IsNarcotic = row.Text("IsNarcotic") == "Y";
    item.VariableWeight = row.Text("VariableWeight") == "Y";
    item.Variant = row.Text("IsVariant") == "Y";
    // A Food column that is empty or only blanks marks the item as uncategorized.
    item.Uncategorized = Trim(row.Text("Food")).empty();
    item.Abv = static_cast<double>(row.Whole("AlcoholVolume"));
    item.AgingGroup = "REGULAR";
    item.BrandId = row.Text("BrandID");
    item.BrandName = BrandName(item.BrandId);
    item.CasingDescriptionTemplate = row.Text("CasingTemplate");
    item.Classification = "classification";
    if (!GetContainer(trig, row.Text("ContainerID"), item.Container)) return false;
    item.CountryOfOrigin = row.Text("CountryOfOrigin");
    sld_GetDefaultLanguage(row.Text("DefaultLanguage"), item.DefaultLanguage);
    item.Description = row.Text("BriefDescription");
    item.ItemType = row.Text("DeptCode");
    // Fractions are cut off, not rounded: 2.9 becomes 2.
    item.MinOrderQuantity = static_cast<int64_t>(std::trunc(row.Float("MinQty")));
    item.MaxOrderQuantity = static_cast<int64_t>(std::trunc(row.Float("MaxQty")));
    item.Name = row.Text("FriendlyName");
    if (!GetPackage(trig, row.Text("PackageID"), item.Package)) return false;
    item.PalletQuantity = row.Whole("PalletQuantity");
    item.ProductClass = row.Text("DeptCode");
    item.Sku = row.Text("StockCode");
    // Filled by position, so the values must keep the member order of TSourceData: the supplier
    // account goes to MfrShortCode and the supplier's code to MfrItemId.
    item.SourceData = {VendorItemId(rows, i), row.Text("Supplier"), row.Text("SuppCode")};
    item.SubBrandName = BrandName(row.Text("SubBrandID"));
    item.SupplierShortName = GetSupplierName(trig, row.Text("Supplier"));
    item.Upc = row.Text("BarCode");
    item.Image = GetItemImage(trig, row.Text("StockCode"), row.Text("LinkCode"));
    list.push_back(std::move(item));
  }
  return true;
}

bool BuildCreatePayload(TTriggerRecord& trig, Json& payload) {
  std::vector<TBEESItem> list;
  if (!LoadBEESItems(trig, list)) return false;
  // Only the JSON steps are inside the try. An error raised by the reads above passes through with
  // its own handling and is not reworded as a JSON failure.
  try {
    payload = Json::array();
    for (const TBEESItem& item : list) payload.push_back(items::ItemJson(item));
    JsonText(payload);  // what cannot be sent fails here, before any request
  } catch (const std::exception& e) {
    return FailRow(trig, std::string("Failed to create item JSON object: ") + e.what());
  }
  return true;
}

// Without the BeverageItem condition, an item whose flag has since been cleared can still be
// deleted from the catalogue.
bool BuildDeletePayload(TTriggerRecord& trig, Json& payload) {
  db::ResultSet rows;
  if (!ReadPublisherSource(Select("[StockCode], [LinkCode]").From("STKMaster").Where(TriggerItems(trig)),
                           "Failed to build vendor item Ids - ERROR Reading STKMaster - ",
                           "Failed to build vendor item Ids - Source Data not Found", rows, trig))
    return false;
  payload = Json::object();
  payload["vendorItemIds"] = VendorItemIds(rows);
  return true;
}

// Every code other than BEEITD ends in creation, so a code added to ItemPublisher needs its own
// branch here. The source rows go unused because the builders do their own reads.
bool BuildItems(const PublisherCode& code, const SourceRows&, Json& payload, TTriggerRecord& trig) {
  return code.txtp == "BEEITD" ? BuildDeletePayload(trig, payload) : BuildCreatePayload(trig, payload);
}

}  // namespace

const CatalogueDef& ItemPublisher() {
  static const std::string kToken = "Failed to Generate Access Token for Items: ";
  // Each code carries two failure texts, first for the access token and then for the request
  // itself. kToken must stay above def, whose initializer copies it.
  static const CatalogueDef def{.codes = {{"BEEITD", "DeleteItems", {kToken, "Items Deletion Failed: "}},
                                          {"BEEITA", "CreateItems", {kToken, "Items Creation Failed: "}}},
                                .build = BuildItems};
  return def;
}

}  // namespace tarvo::bees
