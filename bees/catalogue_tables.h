// The table-shaped catalogue publishers: one source step, one payload, one
// send (catalogue.h).
//
// The items of a row that names a branch are read where the login keeps its
// stock (StockBranch); the payloads name the row's branch, the store's own,
// as the delivery centre.
//
// TInventory (BEEINA post / BEEIND delete, entity INVENTORY): the distinct
//   Branch, StockCode, StockType of STKMaster of the trigger's CO, Branch and
//   StockCode (each only when not blank), StockType not 'C' and, for BEEINA,
//   Status not 'X'. Delete: deliveryCenterIds (the row's branch, or each
//   item's own when the row names none) and vendorItemIds (the stock codes),
//   one element per row. Create: deliveryCenterIds and inventories
//   {vendorItemId, quantity, itemType "SKU", isSimpleInventory false}; the
//   quantity is sk_GetAvailOnhandStock of the stock code (sk_GetKitOnhandStock
//   for StockType "K") of the login company and stock branch, truncated, 0
//   when negative.
// TProductAssortIncl (BEEPIA post / BEEPID delete, PRODUCT_ASSORTMENT_
//   INCLUSION): Branch, StockCode, LinkCode of STKMaster of the trigger's CO,
//   Branch, StockCode and LinkCode (each only when not blank), StockType not
//   'P' and, for BEEPIA, Status not 'X', BeverageItem and IsEnabled 'Y'.
//   Payload: deliveryCenterIds (the row's branch; without one the items'
//   branches, distinct, first met), vendorItemIds and, for
//   BEEPIA, itemAttribute.deliveryMethods ["PICKUP", "STANDARD"].
// TProductAssortUnav (BEEPUA post / BEEPUD delete, PRODUCT_ASSORTMENT_
//   UNAVAILABLE): the platform accounts of the login's debtor branch without a
//   licence number (DEBMaster BEESInd 'Y', LicenseNo ''), then the alcoholic
//   beverages of the login's stock branch (BeverageItem, IsEnabled 'Y',
//   AlcoholVolume above 0). Payload: deliveryCenterId (the trigger's Branch),
//   vendorAccountIds, vendorItemIds.
#pragma once

#include "bees/catalogue.h"

namespace tarvo::bees {

const CatalogueDef& InventoryPublisher();
const CatalogueDef& AssortmentInclusionPublisher();
const CatalogueDef& AssortmentUnavailablePublisher();

}  // namespace tarvo::bees
