#include "globalstock/register.h"

#include "core/copy/copy_engine.h"
#include "core/triggers/handlers.h"
#include "globalstock/gsm_copy_tables.h"
#include "globalstock/gsm_item.h"

namespace tarvo {

void RegisterGlobalStockHandlers() {
  // The global price, sub-master and posting-group copies run by the copy engine.
  for (const CopyDef& def : GlobalStockCopyDefs()) RegisterCopy(def);

  RegisterHandler({.name = "svexa_gsmms_Process",
                   .kind = HandlerKind::kHeadOffice,
                   .contract = "STKMS* (CO 65 G): update or insert every GSMMaster row of StockCode with its kit lines "
                               "and split codes and a GSMMST audit row, never deleting; text in ReturnMsg"},
                  svexa_gsmms_Process);
}

}  // namespace tarvo
