// TBEESItem: the branch's beverage items in the platform's item catalogue
// (entity ITEMS), and the item record it builds them from.
//
// BEEITA: the items of STKMaster of the trigger's CO and the login's stock
//   branch (StockBranch; the trigger's branch where it shares none) (and
//   StockCode when given), not of stock type 'P', not of status 'X', with
//   BeverageItem 'Y', ordered by stock and link code, each with its
//   container and package (STKUOMContainer / STKUOMPackage of the trigger's
//   CO), brand and sub-brand names, language, supplier name (CRDMaster of the
//   login's creditor branch; a read error is logged and gives no name) and
//   image (STKMstImages of the platform BEES: the item's link code first,
//   then its stock code; URL-encoded), put as one array of item objects. An
//   item whose container or package is missing stops the run: nothing is
//   sent.
// BEEITD: the vendor item ids (link code, else stock code) of the same
//   items whatever BeverageItem says, as {"vendorItemIds": [...]}, deleted.
// Texts: "Failed to Generate Access Token for Items: ", "Items Creation
// Failed: " and "Items Deletion Failed: ", each followed by the client's
// message; the read failures of the steps as their texts say
// ("[LoadBEESItems] - ERROR Reading STKMaster - ", "Failed to load
// container: Container not found", ...). A lookup's database error, and one
// of the image read, fail the row with their message; an outage leaves it
// open.
#pragma once

#include <string>
#include <vector>

#include "bees/catalogue.h"

namespace tarvo::bees {

namespace items {

struct TContainer {
  std::string Material, Name;
  bool Returnable = false;
  double Size = 0;
  std::string UnitOfMeasurement;
};

struct TPackage {
  int64_t Count = 0;
  std::string ID, ItemCount, Name, Pack;
  double Size = 0;
  std::string UnitOfMeasurement;
};

struct TSourceData {
  std::string VendorItemId, MfrShortCode, MfrItemId;
};

struct TDynamicAttributeTranslation {
  std::string FieldValue;
};

struct TDynamicAttribute {
  std::string FieldId, FieldValue;
  std::vector<std::pair<std::string, TDynamicAttributeTranslation>> Translations;  // language -> value
};

// One catalogue item, in the platform's terms.
struct TBEESItem {
  double Abv = 0;
  std::string AgingGroup, BrandId, BrandName, CasingDescriptionTemplate, Classification;
  TContainer Container;
  std::string CountryOfOrigin, DefaultLanguage, Description, DistributorProductType;
  std::vector<TDynamicAttribute> DynamicAttributes;
  bool Enabled = false, Hidden = false;
  int64_t IBU = 0;
  std::string Image;
  bool IsAlcoholic = false, IsNarcotic = false;
  std::string ItemType;
  int64_t MinOrderQuantity = 0;
  std::string Name;
  int64_t OzVolume = 0;
  TPackage Package;
  int64_t PalletQuantity = 0;
  std::string ProductClass;
  int64_t SalesRanking = 0;
  std::string Sku;
  TSourceData SourceData;
  std::string StyleType, SubBrandName, SupplierShortName;
  bool Uncategorized = true;
  std::string Upc, UpcCase, UpcUnit;
  bool VariableWeight = false;
  int64_t MaxOrderQuantity = 0;
  bool Variant = false;
};

// The item object of the platform, members in the platform's order.
Json ItemJson(const TBEESItem& item);

// address with its path (and file name) encoded for a URL path and its query
// for a URL query; scheme, host and port kept.
std::string EncodeImageAddress(const std::string& address);

}  // namespace items

const CatalogueDef& ItemPublisher();

}  // namespace tarvo::bees
