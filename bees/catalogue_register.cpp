/*
 * Ties the name and contract text of each catalogue trigger handler to the definition that drives
 * it. One call registers them all with factories, and a factory builds a TCataloguePublisher
 * around its definition when it is invoked. The publishers share one class, so a new one needs a
 * definition and an entry in the table here.
 */
#include <memory>
#include <utility>

#include "bees/accounts.h"
#include "bees/catalogue_tables.h"
#include "bees/delivery_windows.h"
#include "bees/items.h"
#include "bees/prices.h"
#include "bees/register.h"
#include "core/triggers/handlers.h"

namespace tarvo::bees {

// Walks a local table and registers one factory per entry; no publisher object is created by this
// loop itself.
void RegisterCataloguePublishers() {
  constexpr HandlerKind kPublisher = HandlerKind::kPublisher;
  // The table holds pointers, and TCataloguePublisher keeps a reference to the same definition, so
  // a definition must outlive the publishers made from it. A function-local static, returned by
  // reference, meets that.
  const std::pair<HandlerContract, const CatalogueDef*> kPublishers[] = {
      {{.name = "TBEESItem",
        .kind = kPublisher,
        .contract = "BEEITA puts the beverage items of CO/Branch (StockCode when given) to ITEMS; BEEITD deletes "
                    "their vendor item ids; Trace #Id, payload and reply in the row"},
       &ItemPublisher()},
      {{.name = "TAccounts",
        .kind = kPublisher,
        .contract = "BEEACA posts the platform debtors of CO and the debtor branch (Account when given) to "
                    "ACCOUNTS; BEEACD deletes them; Trace #Id, payload and reply in the row"},
       &AccountPublisher()},
      {{.name = "TInventory",
        .kind = kPublisher,
        .contract = "BEEINA posts the available quantities of the items of CO (Branch, StockCode when given) to "
                    "INVENTORY; BEEIND deletes them; Trace #Id, payload and reply in the row"},
       &InventoryPublisher()},
      {{.name = "TPrices",
        .kind = kPublisher,
        .contract = "BEEPRA puts each price code of the CO/Branch prices (StockCode, LinkCode, PriceCode when given) "
                    "not below cost to PRICES; BEEPRD deletes price codes of items; every send listed in APIRequest"},
       &PricePublisher()},
      {{.name = "TProductAssortIncl",
        .kind = kPublisher,
        .contract = "BEEPIA posts the beverage items of CO (Branch, StockCode, LinkCode when given) to "
                    "PRODUCT_ASSORTMENT_INCLUSION; BEEPID deletes them; Trace #Id, payload and reply in the row"},
       &AssortmentInclusionPublisher()},
      {{.name = "TProductAssortUnav",
        .kind = kPublisher,
        .contract =
            "BEEPUA marks the alcoholic beverages of CO/Branch unavailable to the unlicensed platform "
            "debtors (PRODUCT_ASSORTMENT_UNAVAILABLE); BEEPUD lifts it; Trace #Id, payload and reply in the row"},
       &AssortmentUnavailablePublisher()},
      {{.name = "TDeliveryWindow",
        .kind = kPublisher,
        .contract = "BEEDWA posts the express windows of the next seven days of the Text1 weekday mask with the "
                    "Text2/Text3 fee to DELIVERY_WINDOWS; BEEDWD deletes window DocNo; Trace #Id, payload and reply"},
       &DeliveryWindowPublisher()},
  };
  // The table is gone once this function returns, so the lambda copies the name and the definition
  // pointer instead of referring to the entry. Each invocation makes a new publisher, which
  // therefore starts with its own empty rows.
  for (const auto& [contract, def] : kPublishers)
    RegisterPublisher(contract,
                      [name = contract.name, def = def] { return std::make_unique<TCataloguePublisher>(name, *def); });
}

}  // namespace tarvo::bees
