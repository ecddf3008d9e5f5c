/*
 * Enters two handlers in the trigger registry by name, one as a store upload and one for head
 * office. They form a chain: the upload of a sister-company sale raises the GSMGRV row that the
 * second handler later books as a voucher or return.
 */
#include "core/triggers/handlers.h"
#include "documents/grv_create.h"
#include "documents/register.h"
#include "documents/sales_upload.h"

namespace tarvo {

void RegisterGoodsReceivedHandlers() {
  // The name is plain text beside the function pointer, so renaming the function leaves the
  // registered name as it was.
  RegisterHandler({.name = "svexa_possale_Process",
                   .kind = HandlerKind::kStoreUpload,
                   .contract = "POSA*: upload the sales document CO/Branch/Account/TxTp/DocNo (DOCHeader, DOCDetails, "
                               "DOCSerials) to head office unless it is there; a sale to a sister company raises "
                               "GSMGRV in the same transaction"},
                  svexa_possale_Process);
  RegisterHandler({.name = "stkgrv_Create_GRV",
                   .kind = HandlerKind::kHeadOffice,
                   .contract = "GSMGRV: book the sister company's sales document Text1/Text2/StockCode/Account/DocNo "
                               "as a goods-received voucher (POSASL) or return in the store, ranging missing items "
                               "first; once only; text in ReturnMsg"},
                  stkgrv_Create_GRV);
}

}  // namespace tarvo
