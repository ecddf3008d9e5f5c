/*
 * Fills the handler table at start-up: the table-driven copy definitions go in first, then the two
 * hand-written head-office handlers, each with its kind, a contract text and the function to run.
 */
#include "masters/register.h"

#include "core/copy/copy_engine.h"
#include "core/triggers/handlers.h"
#include "masters/copy_tables.h"
#include "masters/selling_price.h"
#include "masters/stock_item.h"

namespace tarvo {

void RegisterMasterHandlers() {
  // Every copy run by the copy engine, under its own routine name.
  for (const CopyDef& def : MasterCopyDefs()) RegisterCopy(def);

  // The name string is what a trigger finds the handler by, so it has to stay as it is even when
  // the C++ function is renamed.
  RegisterHandler(
      {.name = "svexa_stkms_Process",
       .kind = HandlerKind::kHeadOffice,
       .contract = "STKMS*: upsert the item's STKMaster rows (every link code of StockCode) with kit lines, "
                   "split codes, zero STKBalance rows and an audit row; kit costs; offline-till STKMST rows "
                   "when BRANCH 134 is Y; STKMSD deletes; text in ReturnMsg"},
      svexa_stkms_Process);
  RegisterHandler({.name = "svexa_stksp_Process",
                   .kind = HandlerKind::kHeadOffice,
                   .contract = "STKSP*: replace the selling price of StockCode/LinkCode/PriceCode with an audit row; "
                               "offline-till STKSPA rows; text in ReturnMsg"},
                  svexa_stksp_Process);
}

}  // namespace tarvo
