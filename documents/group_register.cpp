/*
 * Registers the group's document handlers: copies that a CopyDef can describe go through
 * RegisterCopy, and those with logic of their own are passed as functions to RegisterHandler.
 */
#include "core/copy/copy_engine.h"
#include "core/triggers/handlers.h"
#include "documents/group_credit_note.h"
#include "documents/group_creditor_invoice.h"
#include "documents/group_grv_upload.h"
#include "documents/group_manual_documents.h"
#include "documents/register.h"

namespace tarvo {

void RegisterGroupDocumentHandlers() {
  // The definition functions run here, at registration, so whatever they work out directly is
  // fixed from then on.
  RegisterCopy(DebminUploadDef());
  RegisterCopy(DebdocDownloadDef());
  RegisterCopy(GrvUploadDef());
  // The name is a plain string that the compiler does not tie to the function, so renaming one
  // leaves the other unchanged.
  RegisterHandler({.name = "crdinv_Create_ManualInvoice",
                   .kind = HandlerKind::kHeadOffice,
                   .contract = "GSMCRI: book the sister company's manual debtor document Text1/Text2/StockCode/Account/"
                               "DocNo as one creditor manual invoice (CRDINT/CRDINN) of creditor Text3 in the store; "
                               "once only; text in ReturnMsg"},
                  crdinv_Create_ManualInvoice);
  RegisterHandler({.name = "stkrtd_Create_CRN",
                   .kind = HandlerKind::kHeadOffice,
                   .contract = "GSMCRN: park the sister company's return Text1/Text2/StockCode/Account/DocNo as an "
                               "ICOCRN credit note in the store; once only; Status 9 itself; text in ReturnMsg"},
                  stkrtd_Create_CRN);
}

}  // namespace tarvo
