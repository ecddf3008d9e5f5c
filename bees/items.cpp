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

void SetIf(Json& object, const char* member, const std::string& value) {
  if (!value.empty()) object[member] = value;
}

}  // namespace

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
      for (const auto& [language, t] : a.Translations) translations[language] = {{"fieldValue", t.FieldValue}};
      list.push_back({{"fieldId", a.FieldId}, {"fieldValue", a.FieldValue}, {"translations", translations}});
    }
    o["dynamicAttributes"] = list;
  }
  o["enabled"] = item.Enabled;
  o["hidden"] = item.Hidden;
  if (item.IBU != 0) o["ibu"] = item.IBU;
  SetIf(o, "image", item.Image);
  o["isAlcoholic"] = item.IsAlcoholic;
  o["isNarcotic"] = item.IsNarcotic;
  SetIf(o, "itemType", item.ItemType);
  if (item.MinOrderQuantity > 0) o["minOrderQuantity"] = item.MinOrderQuantity;
  if (item.MaxOrderQuantity > 0) o["maxOrderQuantity"] = item.MaxOrderQuantity;
  o["name"] = item.Name;
  if (item.OzVolume != 0) o["ozVolume"] = item.OzVolume;
  Json package = Json::object();
  package["count"] = item.Package.Count;
  package["id"] = item.Package.ID;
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
  if (scheme != std::string::npos) start = address.find_first_of("/?#", scheme + 3);
  if (start == std::string::npos) return address;
  const size_t query = address.find('?', start);
  std::string out = address.substr(0, start);
  out +=
      UrlEncode(std::string_view(address).substr(start, query == std::string::npos ? std::string::npos : query - start),
                kPathPlain);
  if (query != std::string::npos) out += "?" + UrlEncode(std::string_view(address).substr(query + 1), kQueryPlain);
  return out;
}

}  // namespace items

namespace {

using items::TBEESItem;

bool Flag(const db::ResultSet& rows, size_t i, const char* column) { return rows.Get(i, column).AsString() == "Y"; }

SqlRow TriggerItems(const TTriggerRecord& trig) {
  SqlRow filter(SqlRow::kBracketed);
  filter.Text("CO", trig.CO).Text("Branch", trig.Branch);
  WhenGiven(filter, "StockCode", trig.StockCode);
  filter.Compare("StockType", "<>", "P").Compare("Status", "<>", "X");
  return filter;
}

// The first row of table whose key is id, for the trigger's company.
bool ReadUnit(TTriggerRecord& trig, const char* table, const char* key, const std::string& id, const std::string& what,
              const std::string& noun, db::ResultSet& rows) {
  SqlRow filter(SqlRow::kBracketed);
  filter.Text("CO", trig.CO).Text(key, id);
  return ReadPublisherSource(StoreRead(StoreDB().dialect(), "*", table, filter), what + "SQL Error - ",
                             what + noun + " not found", rows, trig);
}

bool GetContainer(TTriggerRecord& trig, const std::string& id, items::TContainer& c) {
  db::ResultSet rows;
  if (!ReadUnit(trig, "STKUOMContainer", "ContainerID", id, "Failed to load container: ", "Container", rows))
    return false;
  c.Material = rows.Get(0, "Material").AsString();
  c.Name = rows.Get(0, "Name").AsString();
  c.Returnable = rows.Get(0, "Returnable").AsBoolean();
  c.Size = rows.Get(0, "Size").AsFloat();
  c.UnitOfMeasurement = rows.Get(0, "UnitOfMeasurement").AsString();
  return true;
}

bool GetPackage(TTriggerRecord& trig, const std::string& id, items::TPackage& p) {
  db::ResultSet rows;
  if (!ReadUnit(trig, "STKUOMPackage", "PackageID", id, "Failed to load package: ", "Package", rows)) return false;
  p.Count = rows.Get(0, "Count").AsInteger();
  p.ID = rows.Get(0, "PackageID").AsString();
  p.ItemCount = IntToStr(rows.Get(0, "ItemCount").AsInteger());
  p.Name = rows.Get(0, "Name").AsString();
  p.Pack = rows.Get(0, "Pack").AsString();
  p.Size = rows.Get(0, "Size").AsFloat();
  p.UnitOfMeasurement = rows.Get(0, "UnitOfMeasurement").AsString();
  return true;
}

// Empty when not found or unreadable (the read error is logged).
std::string GetSupplierName(TTriggerRecord& trig, const std::string& supplier) {
  SqlRow filter(SqlRow::kBracketed);
  filter.Text("CO", trig.CO).Text("Branch", SessionContext.SHCRD).Text("Account", supplier);
  db::ResultSet rows;
  if (!ReadPublisherSource(StoreRead(StoreDB().dialect(), "[Name]", "CRDMaster", filter),
                           "Failed to get supplier name: ERROR Reading CRDMaster ", "", rows, trig) ||
      rows.Empty())
    return "";
  return rows.Get(0, "Name").AsString();
}

std::string GetItemImage(TTriggerRecord& trig, const std::string& stock_code, const std::string& link_code) {
  SqlRow filter(SqlRow::kBracketed);
  filter.Text("CO", SessionContext.CO).Compare("Src", ">", "").Text("Platform", "BEES");
  const std::string match =
      "   AND (([LinkCode] IS NOT NULL AND [LinkCode] <> '' AND [LinkCode] = " + QuotedStr(link_code) +
      ") OR (([LinkCode] IS NULL OR [LinkCode] = '') AND [StockCode] = " + QuotedStr(stock_code) + "))";
  db::ResultSet rows;
  ReadOrFail(Database::kStore,
             [&](const db::Dialect& d) {
               return StoreRead(d, "[Src]", "STKMstImages", filter, match + " ORDER BY [LinkCode] DESC, [RecID]");
             },
             rows,
             {.text = "SQL Error Reading STKMstImages: ",
              .level = 2,
              .direction = 1,
              .row = &trig,
              .raise = true,
              .separator = ""});
  return rows.Empty() ? "" : items::EncodeImageAddress(rows.Get(0, "Src").AsString());
}

std::string BrandName(const std::string& id) {
  std::string name;
  sld_GetBrandName(id, name);
  return name;
}

bool LoadBEESItems(TTriggerRecord& trig, std::vector<TBEESItem>& list) {
  SqlRow filter = TriggerItems(trig);
  filter.Text("BeverageItem", "Y");
  const std::string sql = StoreRead(StoreDB().dialect(), "*", "STKMaster", filter, " ORDER BY [StockCode], [LinkCode]");
  db::ResultSet rows;
  if (!ReadPublisherSource(sql, "[LoadBEESItems] - ERROR Reading STKMaster - ", "", rows, trig)) return false;
  if (rows.Empty()) {
    trig.ReturnMsg = "Failed to load BEES item information. SQL Query:\r\r" + sql;
    LogNote("[LoadBEESItems] Failed to load BEES item information. Source Data not Found", 2, 1);
    return false;
  }
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    auto text = [&](const char* column) { return rows.Get(i, column).AsString(); };
    TBEESItem item;
    item.Enabled = Flag(rows, i, "IsEnabled");
    item.Hidden = Flag(rows, i, "IsHidden");
    item.IsAlcoholic = Flag(rows, i, "IsAlcoholic");
    item.IsNarcotic = Flag(rows, i, "IsNarcotic");
    item.VariableWeight = Flag(rows, i, "VariableWeight");
    item.Variant = Flag(rows, i, "IsVariant");
    item.Uncategorized = Trim(text("Food")).empty();
    item.Abv = static_cast<double>(rows.Get(i, "AlcoholVolume").AsInteger());
    item.AgingGroup = "REGULAR";
    item.BrandId = text("BrandID");
    item.BrandName = BrandName(item.BrandId);
    item.CasingDescriptionTemplate = text("CasingTemplate");
    item.Classification = "classification";
    if (!GetContainer(trig, text("ContainerID"), item.Container)) return false;
    item.CountryOfOrigin = text("CountryOfOrigin");
    sld_GetDefaultLanguage(text("DefaultLanguage"), item.DefaultLanguage);
    item.Description = text("BriefDescription");
    item.ItemType = text("DeptCode");
    item.MinOrderQuantity = static_cast<int64_t>(std::trunc(rows.Get(i, "MinQty").AsFloat()));
    item.MaxOrderQuantity = static_cast<int64_t>(std::trunc(rows.Get(i, "MaxQty").AsFloat()));
    item.Name = text("FriendlyName");
    if (!GetPackage(trig, text("PackageID"), item.Package)) return false;
    item.PalletQuantity = rows.Get(i, "PalletQuantity").AsInteger();
    item.ProductClass = text("DeptCode");
    item.Sku = text("StockCode");
    item.SourceData = {VendorItemId(rows, i), text("Supplier"), text("SuppCode")};
    item.SubBrandName = BrandName(text("SubBrandID"));
    item.SupplierShortName = GetSupplierName(trig, text("Supplier"));
    item.Upc = text("BarCode");
    item.Image = GetItemImage(trig, text("StockCode"), text("LinkCode"));
    list.push_back(std::move(item));
  }
  return true;
}

bool BuildCreatePayload(TTriggerRecord& trig, Json& payload) {
  std::vector<TBEESItem> list;
  if (!LoadBEESItems(trig, list)) return false;
  try {
    payload = Json::array();
    for (const TBEESItem& item : list) payload.push_back(items::ItemJson(item));
    JsonText(payload);  // what cannot be sent fails here, before any request
  } catch (const std::exception& e) {
    return FailRow(trig, std::string("Failed to create item JSON object: ") + e.what());
  }
  return true;
}

bool BuildDeletePayload(TTriggerRecord& trig, Json& payload) {
  db::ResultSet rows;
  if (!ReadPublisherSource(StoreRead(StoreDB().dialect(), "[StockCode], [LinkCode]", "STKMaster", TriggerItems(trig)),
                           "Failed to build vendor item Ids - ERROR Reading STKMaster - ",
                           "Failed to build vendor item Ids - Source Data not Found", rows, trig))
    return false;
  payload = Json::object();
  payload["vendorItemIds"] = VendorItemIds(rows);
  return true;
}

bool BuildItems(const PublisherCode& code, const SourceRows&, Json& payload, TTriggerRecord& trig) {
  return code.txtp == "BEEITD" ? BuildDeletePayload(trig, payload) : BuildCreatePayload(trig, payload);
}

}  // namespace

const CatalogueDef& ItemPublisher() {
  static const std::string kToken = "Failed to Generate Access Token for Items: ";
  static const CatalogueDef def{.codes = {{"BEEITD", "DeleteItems", {kToken, "Items Deletion Failed: "}},
                                          {"BEEITA", "CreateItems", {kToken, "Items Creation Failed: "}}},
                                .build = BuildItems};
  return def;
}

}  // namespace tarvo::bees
