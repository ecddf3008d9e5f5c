/*
 * Registers the store uploads in two ways: balances, statistics and costs come as definitions run
 * by the copy engine, while the STKX* upload, which also carries an image, is registered with a
 * handler function of its own.
 */
#include "core/copy/copy_engine.h"
#include "core/triggers/handlers.h"
#include "documents/contract_upload.h"
#include "documents/register.h"
#include "documents/upload_tables.h"

namespace tarvo {

void RegisterStoreUploads() {
  // Balances, statistics and costs: copies run by the copy engine.
  for (const CopyDef& def : StoreUploadDefs()) RegisterCopy(def);

  RegisterHandler({.name = "svexa_stkpdf_Process",
                   .kind = HandlerKind::kStoreUpload,
                   .contract = "STKX*: replace head office's STKCprHdr of CO/Branch/DocNo with the store's (Source G, "
                               "OnlineRange N) and its PromoImage as a bound parameter; one unit of work"},
                  svexa_stkpdf_Process);
}

}  // namespace tarvo
