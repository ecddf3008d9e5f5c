// TPrices: selling prices (entity PRICES). The store's price code is the
// platform's price-list id, Text1 of the trigger the price type.
//
// BEEPRA: the price rows (STKPrice joined to STKMaster: item not of stock
//   type 'P', not of status 'X', IsEnabled 'Y') of the trigger's CO and the
//   login's stock branch (StockBranch), and of its StockCode, LinkCode and PriceCode where given, ordered
//   by stock and link code, name the price codes to publish, in the order
//   first met. Each code is put once: {type Text1, ids, prices} with one
//   price per item of the code (of the trigger's item where one is named)
//   whose cost is not above its selling price: selling price Excl rounded to
//   SellDecimal, cost (AvgCostExcl when CO 3 is "A" in any case, otherwise
//   LastCostExcl) rounded to CostDecimal; an item above cost is skipped with
//   "Skipping...Cost price is higher than the selling price for item: "name"."
//   and a code with no item left with "Skipping...No Price Found to Create
//   Price Payload for price code: "code"." (both logged, the run goes on). A
//   price: type "PER_UNIT", vendorItemId, sku, basePrice (Excl to 2
//   decimals), measureUnit (the container's unit, when the container is
//   found), minimumPrice 0.01, quantityPerPallet, taxes [{taxId "VAT", type
//   "%", value (the VAT rate of the item's code today), hidden false}].
//   A run that puts nothing because every row was skipped succeeds with
//   "No Prices Sent: every price row was skipped. " + the last skip text.
// BEEPRD: the company's price codes (SysPrices; the trigger's PriceCode when
//   given) and the stock branch's items (the trigger's StockCode and LinkCode when
//   given): {type Text1, ids, vendorItemIds}, deleted.
// APIRequest is emptied first; each successful send appends "Trace #Id:" +
// trace + CR + "Listed Price: " + code (empty for a delete) + CR + "Price
// Payload: " + the payload's JSON text + CR + CR; APIResponse is the last
// reply; ReturnMsg the last trace text or skip text. A failed send ends the
// run with "Price PUT Failed: " / "Price Delete Failed: " + the client's
// message; what was sent before stays sent and listed.
#pragma once

#include "bees/catalogue.h"

namespace tarvo::bees {

const CatalogueDef& PricePublisher();

}  // namespace tarvo::bees
