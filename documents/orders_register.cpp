/*
 * Registers the table copies from one definition list, then two voucher handlers that pass a
 * redemption on: the upload queues POSVVR rows at head office, and the second handler brings the
 * voucher into a store.
 */
#include "core/copy/copy_engine.h"
#include "core/triggers/handlers.h"
#include "documents/order_deal_voucher_tables.h"
#include "documents/register.h"
#include "documents/vouchers.h"

namespace tarvo {

void RegisterOrderDealVoucherHandlers() {
  // Purchase orders both ways, supplier deals, voucher types and voucher orders.
  for (const CopyDef& def : OrderDealVoucherCopyDefs()) RegisterCopy(def);

  RegisterHandler({.name = "svexa_posvvu_Process",
                   .kind = HandlerKind::kStoreUpload,
                   .contract = "POSVVU: upsert the redeemed voucher StockCode/Account/DocNo at head office with a "
                               "POSVVR row for every other trading branch, one unit of work; Status 9"},
                  svexa_posvvu_Process);
  // Writes to the store only, so it queues no further rows, and unlike the upload it sets no
  // Status.
  RegisterHandler({.name = "svexa_posvvr_Process",
                   .kind = HandlerKind::kHeadOffice,
                   .contract = "POSVVR: upsert head office's voucher StockCode/Account/DocNo into the store"},
                  svexa_posvvr_Process);
}

}  // namespace tarvo
